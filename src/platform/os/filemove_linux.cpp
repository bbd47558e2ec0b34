#include "platform/os/filemove.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace Platform {

namespace {

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

std::optional<QString> moveWithoutReplacing(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return std::nullopt;
    if (errno != EINVAL && errno != ENOSYS)
        return errorText(errno);
    // File systems without the no-replace flag: check, then rename (not atomic, but
    // nothing else writes into the folder of removed copies).
    struct stat existing {};
    if (::lstat(target.constData(), &existing) == 0)
        return errorText(EEXIST);
    if (::rename(source.constData(), target.constData()) != 0)
        return errorText(errno);
    return std::nullopt;
}

} // namespace Platform
