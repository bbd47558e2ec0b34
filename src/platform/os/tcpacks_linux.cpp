#include "platform/os/tcpacks.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace Platform {

void acknowledgeAtOnce(qintptr socketDescriptor)
{
    if (socketDescriptor < 0)
        return;
    // Not sticky: the kernel may fall back to delayed ACKs, hence a call after every read.
    const int on = 1;
    ::setsockopt(int(socketDescriptor), IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
}

} // namespace Platform
