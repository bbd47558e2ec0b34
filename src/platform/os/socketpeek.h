#pragma once
// Whether the peer of an idle kept-alive connection has already closed it (sent its FIN) or
// sent anything at all: such a connection cannot carry another request, and the socket
// notifier may not have told Qt yet. The socket's data stays unread. Any thread.
#include <QtGlobal>

namespace Platform {

// True for a closed socket (-1) too. Windows: always false (the request that follows finds out).
bool peerHasClosed(qintptr descriptor);

} // namespace Platform
