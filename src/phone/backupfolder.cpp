/*
 * Checks the default folder table against the disk and turns times into minute-precise local
 * stamps.
 */
#include "phone/backupfolder.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace Phone {

QList<BackupFolder> existingDefaultFolders(const QString& storageRoot)
{
    QList<BackupFolder> found;
    for (const BackupFolder& folder : defaultBackupFolders()) {
        // A missing path or a plain file of that name is left out; a link to a directory counts.
        if (QFileInfo(QDir(storageRoot).filePath(folder.rel)).isDir())
            found << folder;
    }
    return found;
}

QString stampOf(const QDateTime& time)
{
    // Two times within the same local minute give the same stamp, and an invalid time gives an
    // empty string.
    return time.toLocalTime().toString(u"yyyy-MM-dd HH.mm"_s);
}

} // namespace Phone
