#include "core/atomicfile.h"

#include "core/diskfull.h"
#include "core/errors.h"
#include "core/fspath.h"
#include "platform/os/durablesync.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <filesystem>
#include <system_error>

using namespace Qt::StringLiterals;

namespace Core {

int syncFolderOf(const QString& path)
{
    return Platform::syncFolder(QFileInfo(path).absolutePath());
}

bool commitWhole(QSaveFile& file)
{
    // QSaveFile syncs the content before its rename, but not the folder after it.
    return file.flush() && file.commit() && syncFolderOf(file.fileName()) == 0;
}

int renameDurably(const QString& from, const QString& to)
{
    {
        QFile source(from);
        if (!source.open(QIODevice::ReadOnly))
            return source.error() == QFileDevice::OpenError ? ENOENT : EIO;
        // A sync through any descriptor writes the file's pending pages.
        if (const int error = Platform::syncFile(source.handle()))
            return error;
    }
    std::error_code ec;
    std::filesystem::rename(toFsPath(from), toFsPath(to), ec); // replaces an existing target atomically
    if (ec)
        return ec.value();
    return syncFolderOf(to);
}

void writeFileAtomically(const QString& path, const QByteArray& bytes, FileAccess access)
{
    const QString tmp = path + u".tmp"_s;
    // QSaveFile is used for its portable flush-to-disk on commit; it fills the sibling
    // through its own private name, so even the sibling is never seen half-written.
    QSaveFile file(tmp);
    file.setDirectWriteFallback(false);
    // The system's code goes with the error, so that a full disk is told as such.
    clearLastOsError();
    if (!file.open(QIODevice::WriteOnly))
        throw FileSystemError(u"Impossibile scrivere il file: %1"_s.arg(file.errorString()), tmp, lastOsError());
    // The open file is still empty: narrowing it now means no other user can ever read
    // the content, neither here nor after the rename.
    if (access == FileAccess::OwnerOnly && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw FileSystemError(u"Impossibile proteggere il file: %1"_s.arg(file.errorString()), tmp);
    if (file.write(bytes) != bytes.size() || !commitWhole(file))
        throw FileSystemError(u"Impossibile scrivere il file: %1"_s.arg(file.errorString()), tmp, lastOsError());

    std::error_code ec;
    std::filesystem::rename(toFsPath(tmp), toFsPath(path), ec); // replaces an existing target atomically
    if (ec) {
        QFile::remove(tmp);
        throw FileSystemError(u"Impossibile sostituire il file: %1"_s.arg(QString::fromStdString(ec.message())), path,
                              ec.value());
    }
    // Without this a power cut may bring back the old file, or no file, after the rename.
    if (const int error = syncFolderOf(path))
        throw FileSystemError(u"Impossibile sostituire il file: %1"_s.arg(
                                  QString::fromStdString(std::system_category().message(error))),
                              path, error);
}

} // namespace Core
