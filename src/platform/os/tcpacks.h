#pragma once
// Acknowledging received TCP segments at once instead of after the delayed-ACK timer.
// Clients that write a request in several small pieces with Nagle's algorithm on (Qt's
// HTTP client is one) hold each piece until the previous one is acknowledged; with the
// receiver delaying its ACKs every request then waits about 40 ms. Called after reads.
#include <QtGlobal>

namespace Platform {

void acknowledgeAtOnce(qintptr socketDescriptor);

} // namespace Platform
