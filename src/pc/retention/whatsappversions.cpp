/*
 * Finds the label folders of the backup store and deletes folder trees. The way down is backup
 * folder, phone folder, WhatsApp folder, label folder; phones and labels go through the same
 * listing, which includes hidden folders and sorts by name. An error while listing leaves as an
 * exception, so no partial list is returned.
 */
#include "pc/retention/whatsappversions.h"

#include "core/errors.h"
#include "core/fspath.h"
#include "core/transfer/backupstore.h"
#include "core/transfer/storelayout.h"

#include <QDir>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

using namespace Qt::StringLiterals;

namespace Pc::Retention {

void removeTree(const QString& path)
{
    std::error_code ec;
    // On failure part of the tree may already be gone. A path that does not exist is no error.
    std::filesystem::remove_all(Core::toFsPath(path), ec);
    if (ec)
        throw Core::FileSystemError(QString::fromLocal8Bit(ec.message()), path, ec.value());
}

QStringList subfolderNames(const QString& folder)
{
    QDir dir(folder);
    // QDir lists a missing folder as empty, which would pass for a folder without subfolders.
    if (!dir.exists())
        throw Core::FileSystemError(u"Cartella non trovata"_s, folder);
    const QFileInfoList entries = dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::Hidden,
                                                    QDir::Name);
    QStringList names;
    names.reserve(entries.size());
    for (const QFileInfo& e : entries)
        names << e.fileName();
    return names;
}

QStringList labelDirs(const QString& backupFolder, const std::optional<QString>& phoneFolder)
{
    QStringList result;
    if (!QFileInfo(backupFolder).isDir())
        return result;
    const QDir root(backupFolder);
    for (const QString& phone : subfolderNames(backupFolder)) {
        if (phoneFolder && phone != *phoneFolder)
            continue;
        const QString wa = Core::Transfer::StoreLayout(root.filePath(phone)).whatsappFolder();
        const QFileInfo waInfo(wa);
        // isDir() follows links, so a linked folder needs the second test.
        if (!waInfo.isDir() || waInfo.isSymLink())
            continue;
        for (const QString& label : subfolderNames(wa))
            result << QDir(wa).filePath(label);
    }
    return result;
}

} // namespace Pc::Retention
