#pragma once
#include <QtGlobal>

#include <chrono>

namespace Core::Http {

// Bounds that keep slow, stalled or flooding clients from exhausting the server.
// defaults() holds the production values; tests shorten the times.
struct HttpLimits {
    qsizetype maxHeaderBytes;
    std::chrono::milliseconds headerTimeout;     // first byte of a request to its complete head
    std::chrono::milliseconds idleTimeout;       // no progress while reading a body, writing, or between requests
    std::chrono::milliseconds handshakeTimeout;  // TCP accept to finished TLS handshake
    int maxConnections;
    int maxConnectionsPerAddress;
    qsizetype bodyChunkBytes;    // largest piece of a request body handed to a handler
    qsizetype readBufferBytes;   // decrypted bytes the socket may hold before TCP pushes back
    qsizetype writeBufferBytes;  // queued response bytes above which a streaming writer waits
    qint64 drainBodyBytes;       // unread body discarded after an answer to keep the connection

    static HttpLimits defaults();
};

} // namespace Core::Http
