#include "platform/os/tcpacks.h"

#include <winsock2.h>
#include <mstcpip.h>

namespace Platform {

void acknowledgeAtOnce(qintptr socketDescriptor)
{
    if (socketDescriptor < 0)
        return;
    // Sticky on Windows: an ACK for every segment.
    DWORD frequency = 1;
    DWORD returned = 0;
    ::WSAIoctl(SOCKET(socketDescriptor), SIO_TCP_SET_ACK_FREQUENCY, &frequency, sizeof frequency, nullptr, 0, &returned,
               nullptr, nullptr);
}

} // namespace Platform
