/*
 * Walks from the base down through the segments with openat, each step relative to the descriptor
 * of the folder before it, and keeps only the last descriptor. File opens, renames, removals and
 * syncs then go through that descriptor, so they reach the same folder even when its path is
 * renamed meanwhile. A failed walk leaves the object without handles but with an error code, which
 * the later calls hand back.
 */
#include "platform/os/realfolder.h"

#include "platform/os/durablesync.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {
namespace {

// The process's umask is taken off these modes: with umask 022, folders get 0755 and files 0644.
constexpr mode_t NEW_FOLDER_MODE = 0777;
constexpr mode_t NEW_FILE_MODE = 0666;

bool isPlainSegment(const QString& segment)
{
    // O_NOFOLLOW guards only the last part of a name, so a "/" inside a segment would let a link
    // in the middle be followed, and ".." would climb out of the base.
    return !segment.isEmpty() && segment != QLatin1String(".") && segment != QLatin1String("..")
           && !segment.contains(QLatin1Char('/'));
}

int accessFlags(RealFolder::Access access)
{
    switch (access) {
    case RealFolder::Access::Read: return O_RDONLY;
    case RealFolder::Access::ReadWrite: return O_RDWR;
    // O_EXCL makes an existing name fail with EEXIST, even when it is a dangling link.
    case RealFolder::Access::CreateNew: return O_WRONLY | O_CREAT | O_EXCL;
    // O_APPEND moves each write to the current end of the file.
    case RealFolder::Access::AppendOrCreate: return O_WRONLY | O_APPEND | O_CREAT;
    }
    return O_RDONLY;
}

} // namespace

struct RealFolder::Handles {
    int fd = -1;
    ~Handles()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

RealFolder::RealFolder() = default;
RealFolder::RealFolder(RealFolder&& other) noexcept = default;
RealFolder& RealFolder::operator=(RealFolder&& other) noexcept = default;
RealFolder::~RealFolder() = default;

RealFolder RealFolder::open(const QString& base, const QStringList& segments, Create create)
{
    RealFolder folder;
    folder.m_path = base;
    // Stays local until the whole walk has succeeded: an early return closes the descriptor and
    // leaves m_handles empty, which is what isOpen() tests.
    auto handles = std::make_unique<Handles>();
    handles->fd = ::open(QFile::encodeName(base).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handles->fd < 0) {
        folder.m_error = errno;
        return folder;
    }
    for (const QString& segment : segments) {
        folder.m_path += QLatin1Char('/') + segment;
        if (!isPlainSegment(segment)) {
            folder.m_error = EINVAL;
            return folder;
        }
        const QByteArray name = QFile::encodeName(segment);
        // O_NOFOLLOW with O_DIRECTORY: a link fails (ELOOP), a file fails (ENOTDIR).
        constexpr int FLAGS = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        int next = ::openat(handles->fd, name.constData(), FLAGS);
        if (next < 0 && errno == ENOENT && create == Create::Missing) {
            // EEXIST means that someone else made the name since the first try. The second openat
            // still decides whether it is a real folder.
            if (::mkdirat(handles->fd, name.constData(), NEW_FOLDER_MODE) != 0 && errno != EEXIST) {
                folder.m_error = errno;
                return folder;
            }
            next = ::openat(handles->fd, name.constData(), FLAGS);
        }
        if (next < 0) {
            folder.m_error = errno;
            return folder;
        }
        ::close(handles->fd);
        // The parent can be closed only now, because the next folder was opened relative to it.
        handles->fd = next;
    }
    folder.m_handles = std::move(handles);
    return folder;
}

bool RealFolder::isOpen() const
{
    return m_handles && m_handles->fd >= 0;
}

int RealFolder::openFile(const QString& name, Access access, int* error) const
{
    if (!isOpen() || !isPlainSegment(name)) {
        *error = isOpen() ? EINVAL : m_error;
        return -1;
    }
    // O_NONBLOCK: a planted FIFO must not hang the open; it is refused below.
    const int fd = ::openat(m_handles->fd, QFile::encodeName(name).constData(),
                            accessFlags(access) | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, NEW_FILE_MODE);
    if (fd < 0) {
        *error = errno;
        return -1;
    }
    struct stat st {};
    // When fstat fails, st is still all zero, so S_ISDIR is false and the code given is EINVAL.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

int RealFolder::rename(const QString& from, const QString& to) const
{
    if (!isOpen())
        return m_error;
    if (!isPlainSegment(from) || !isPlainSegment(to))
        return EINVAL;
    // Both names are resolved in the held folder. A link at either name is renamed or replaced
    // itself, not followed.
    const int rc = ::renameat(m_handles->fd, QFile::encodeName(from).constData(), m_handles->fd,
                              QFile::encodeName(to).constData());
    return rc == 0 ? 0 : errno;
}

int RealFolder::remove(const QString& name) const
{
    if (!isOpen())
        return m_error;
    if (!isPlainSegment(name))
        return EINVAL;
    // Without AT_REMOVEDIR a folder is refused, and a link is removed rather than its target.
    return ::unlinkat(m_handles->fd, QFile::encodeName(name).constData(), 0) == 0 ? 0 : errno;
}

int RealFolder::sync() const
{
    return isOpen() ? syncFolderFd(m_handles->fd) : m_error;
}

int RealFolder::linkCount(int fd)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? static_cast<int>(st.st_nlink) : -1;
}

bool RealFolder::isLinkRefusal(int code)
{
    // Systems differ in which code they give for a link opened with both O_NOFOLLOW and
    // O_DIRECTORY, so both count. ENOTDIR also stands for a plain file where a folder must be.
    return code == ELOOP || code == ENOTDIR;
}

} // namespace Platform
