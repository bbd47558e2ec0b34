#pragma once
// One folder's entries with what a walk of many files needs, links never followed. POSIX:
// one readdir pass and, for files only, an fstatat on the folder's descriptor (d_type
// spares it for folders and links), each name converted once. Windows: Qt's listing.
// Any thread; touches nothing but the file system.
#include <QString>

#include <vector>

namespace Platform {

struct FolderEntry {
    enum class Type { File, Folder, Other }; // Other: links, devices, sockets, ...
    QString name;
    Type type = Type::Other;
    qint64 size = 0;       // files only
    qint64 modifiedMs = 0; // files only, since the epoch
};

struct FolderListing {
    // False when the folder is missing or lacks read or search permission for this user.
    bool readable = false;
    // In the order the file system gives them. A file gone between listing and stat is
    // left out, and so is a name that is not valid UTF-8: no path this program builds
    // could reach it again.
    std::vector<FolderEntry> entries;
};

FolderListing listFolder(const QString& path);

} // namespace Platform
