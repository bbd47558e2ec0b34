#include "core/http/tcpacks.h"

#if defined(Q_OS_LINUX)
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#elif defined(Q_OS_WIN)
#include <winsock2.h>
#include <mstcpip.h>
#endif

namespace Core::Http {

void acknowledgeAtOnce(qintptr socketDescriptor)
{
    if (socketDescriptor < 0)
        return;
#if defined(Q_OS_LINUX)
    // Not sticky: the kernel may fall back to delayed ACKs, hence a call after every read.
    const int on = 1;
    ::setsockopt(int(socketDescriptor), IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
#elif defined(Q_OS_WIN)
    // Sticky on Windows: an ACK for every segment.
    DWORD frequency = 1;
    DWORD returned = 0;
    ::WSAIoctl(SOCKET(socketDescriptor), SIO_TCP_SET_ACK_FREQUENCY, &frequency, sizeof frequency, nullptr, 0,
               &returned, nullptr, nullptr);
#endif
}

} // namespace Core::Http
