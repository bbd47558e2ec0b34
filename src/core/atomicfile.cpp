#include "core/atomicfile.h"

#include "core/errors.h"
#include "core/fspath.h"

#include <QFile>
#include <QSaveFile>

#include <filesystem>
#include <system_error>

using namespace Qt::StringLiterals;

namespace Core {

bool commitWhole(QSaveFile& file) { return file.flush() && file.commit(); }

void writeFileAtomically(const QString& path, const QByteArray& bytes, FileAccess access)
{
    const QString tmp = path + u".tmp"_s;
    // QSaveFile is used for its portable flush-to-disk on commit; it fills the sibling
    // through its own private name, so even the sibling is never seen half-written.
    QSaveFile file(tmp);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        throw FileSystemError(u"Impossibile scrivere il file: %1"_s.arg(file.errorString()), tmp);
    // The open file is still empty: narrowing it now means no other user can ever read
    // the content, neither here nor after the rename.
    if (access == FileAccess::OwnerOnly && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw FileSystemError(u"Impossibile proteggere il file: %1"_s.arg(file.errorString()), tmp);
    if (file.write(bytes) != bytes.size() || !commitWhole(file))
        throw FileSystemError(u"Impossibile scrivere il file: %1"_s.arg(file.errorString()), tmp);

    std::error_code ec;
    std::filesystem::rename(toFsPath(tmp), toFsPath(path), ec);  // replaces an existing target atomically
    if (ec) {
        QFile::remove(tmp);
        throw FileSystemError(u"Impossibile sostituire il file: %1"_s.arg(QString::fromStdString(ec.message())), path,
                              ec.value());
    }
}

} // namespace Core
