#include "platform/os/durablesync.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace Platform {

int syncFile(int fd)
{
    // The whole inode with the data: the modification time is part of what the store compares.
    return ::fsync(fd) == 0 ? 0 : errno;
}

int syncFolderFd(int fd)
{
    if (::fsync(fd) == 0)
        return 0;
    // Some file systems cannot sync a folder and say so; nothing more can be done there.
    return errno == EINVAL || errno == EROFS ? 0 : errno;
}

int syncFolder(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int error = syncFolderFd(fd);
    ::close(fd);
    return error;
}

} // namespace Platform
