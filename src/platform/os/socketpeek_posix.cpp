/*
 * Probes a socket with a one-byte, non-blocking peek, so the check neither waits nor takes data
 * from the stream.
 */
#include "platform/os/socketpeek.h"

#include <cerrno>
#include <sys/socket.h>

namespace Platform {

bool peerHasClosed(qintptr descriptor)
{
    if (descriptor < 0)
        return true;
    char byte = 0;
    const auto got = ::recv(int(descriptor), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return got >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
}

} // namespace Platform
