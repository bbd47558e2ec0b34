#pragma once
#include <QtGlobal>

#include <chrono>

namespace Core::Http {

// Bounds that keep slow, stalled or flooding clients from exhausting the server.
// defaults() holds the production values; tests shorten the times.
struct HttpLimits {
    qsizetype maxHeaderBytes;
    std::chrono::milliseconds headerTimeout;    // first byte of a request to its complete head
    std::chrono::milliseconds idleTimeout;      // no progress while reading a body, writing, or between requests
    std::chrono::milliseconds handshakeTimeout; // TCP accept to finished TLS handshake
    int maxConnections;
    int maxConnectionsPerAddress;
    qsizetype bodyChunkBytes;   // largest piece of a request body handed to a handler
    qsizetype readBufferBytes;  // decrypted bytes the socket may hold before TCP pushes back
    qsizetype writeBufferBytes; // queued response bytes above which a streaming writer waits
    // After an answer given before the body's end, the rest is read and dropped (a lingering
    // close) so that a client still sending gets to read the answer; this much at most, and
    // for this long at most. A body that ends within both keeps the connection.
    qint64 drainBodyBytes;
    std::chrono::milliseconds drainTimeout;
    // A body read whole into memory (readAll, readJson) must arrive within this time.
    std::chrono::milliseconds wholeBodyTimeout;
    // Bytes of whole bodies being read at once on the whole server; beyond it new ones get 503.
    // Each client address may hold at most its share of it. Requests that showed a paired
    // device's token before their body (trustBody) draw instead on a budget of their own,
    // which no unpaired device can touch.
    qint64 wholeBodyBudgetBytes;
    qint64 wholeBodyBudgetPerAddressBytes;
    qint64 trustedBodyBudgetBytes;
    // A streamed body must average at least this rate over `bodyRateWindow` of waiting for
    // the client, or the connection is closed (0: no minimum).
    qint64 minBodyBytesPerSecond;
    std::chrono::milliseconds bodyRateWindow;
    // Failed TLS handshakes logged per client address in each window; the rest are counted.
    int handshakeLogBurst;
    std::chrono::milliseconds handshakeLogWindow;

    static HttpLimits defaults();
};

} // namespace Core::Http
