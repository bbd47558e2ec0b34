/*
 * Lists a folder through Qt's directory iterator, giving each entry a name and a type. The
 * readable flag is set before the walk, so an empty folder can be told from one that was refused.
 * Size and time are filled in for regular files only.
 */
#include "platform/os/folderlisting.h"

#include <QDateTime>
#include <QDirIterator>
#include <QFileInfo>

namespace Platform {

FolderListing listFolder(const QString& path)
{
    FolderListing listing;
    const QFileInfo self(path);
    if (!self.isDir() || !self.isReadable() || !self.isExecutable())
        return listing;
    listing.readable = true;
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        FolderEntry entry;
        entry.name = info.fileName();
        // Shortcuts and links count as links, as everywhere else in the program.
        if (info.isSymLink()) {
            // Links are sorted out first because isDir() and isFile() follow a link and answer for
            // its target.
            entry.type = FolderEntry::Type::Other;
        } else if (info.isDir()) {
            entry.type = FolderEntry::Type::Folder;
        } else if (info.isFile()) {
            entry.type = FolderEntry::Type::File;
            entry.size = info.size();
            entry.modifiedMs = info.lastModified().toMSecsSinceEpoch();
        }
        listing.entries.push_back(std::move(entry));
    }
    return listing;
}

} // namespace Platform
