#include "core/privatefiles.h"

#include "core/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace Core {

namespace {

constexpr QFileDevice::Permissions OWNER_FILE = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions OWNER_DIR = OWNER_FILE | QFileDevice::ExeOwner;

void setPermissions(const QString& path, QFileDevice::Permissions permissions)
{
    QFile entry(path);
    if (!entry.setPermissions(permissions))
        throw FileSystemError(u"Impossibile proteggere il file: %1"_s.arg(entry.errorString()), path, entry.error());
}

} // namespace

void restrictToOwner(const QString& filePath)
{
    setPermissions(filePath, OWNER_FILE);
}

QString makePrivateTempDir(const QString& prefix)
{
    QTemporaryDir dir(QDir(QDir::tempPath()).filePath(prefix + u"XXXXXX"_s));
    if (!dir.isValid())
        throw FileSystemError(u"Impossibile creare la cartella temporanea: %1"_s.arg(dir.errorString()), dir.path());
    dir.setAutoRemove(false);
    // QTemporaryDir creates 0700 already; said again so that no umask or platform
    // default can widen it.
    setPermissions(dir.path(), OWNER_DIR);
    return QFileInfo(dir.path()).absoluteFilePath();
}

void removeOwnTempDirs(const QString& prefix, const QString& tempDir)
{
    const QDir temp(tempDir.isEmpty() ? QDir::tempPath() : tempDir);
    // The temporary folder may be shared between users (/tmp): only this user's folders
    // go, the user being the owner of the home folder. Where the system has no owner ids
    // (Windows, whose temporary folder is per user) both sides read the same.
    const uint me = QFileInfo(QDir::homePath()).ownerId();
    const QStringList names = temp.entryList({prefix + u'*'},
                                             QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks);
    for (const QString& name : names) {
        const QString path = temp.filePath(name);
        if (QFileInfo(path).ownerId() == me)
            QDir(path).removeRecursively();
    }
}

void makePrivateDir(const QString& path)
{
    if (!QDir().mkpath(path))
        throw FileSystemError(u"Impossibile creare la cartella"_s, path);
    setPermissions(path, OWNER_DIR);
}

} // namespace Core
