#include "platform/os/consoleoutput.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <unistd.h>

namespace Platform {
namespace {

// Up to PIPE_BUF bytes go into a pipe whole once poll() says it is writable, so a
// write of this size never waits.
constexpr qsizetype CHUNK_BYTES = PIPE_BUF;

void ignoreBrokenPipe()
{
    // A reader that went away raises SIGPIPE on the next write, which would end the
    // program; the write then fails with EPIPE instead.
    static std::once_flag once;
    std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

bool writableNow(int fd)
{
    pollfd p{fd, POLLOUT, 0};
    int ready = 0;
    do
        ready = ::poll(&p, 1, 0);
    while (ready < 0 && errno == EINTR);
    return ready == 1 && (p.revents & POLLOUT) && !(p.revents & (POLLERR | POLLHUP | POLLNVAL));
}

} // namespace

void ensureStandardStreams()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // open() takes the lowest free number, which is this one.
        const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened != fd && opened >= 0)
            ::close(opened);
    }
}

void writeToConsole(const QByteArray& bytes)
{
    ignoreBrokenPipe();
    const int fd = STDOUT_FILENO;
    for (qsizetype done = 0; done < bytes.size();) {
        if (!writableNow(fd))
            return;
        const qsizetype chunk = std::min(CHUNK_BYTES, bytes.size() - done);
        const ssize_t written = ::write(fd, bytes.constData() + done, size_t(chunk));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        done += written;
    }
}

bool consoleIsTerminal()
{
    return ::isatty(STDOUT_FILENO) == 1;
}

} // namespace Platform
