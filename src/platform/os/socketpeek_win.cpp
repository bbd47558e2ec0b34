/*
 * Answers false for every descriptor, without looking at the socket.
 */
#include "platform/os/socketpeek.h"

namespace Platform {

bool peerHasClosed(qintptr)
{
    return false;
}

} // namespace Platform
