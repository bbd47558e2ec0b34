#pragma once
// A TLS server on 127.0.0.1 that completes the handshake with the given identity, reads
// and drops whatever comes, and never answers: a peer that has stopped talking.
#include "core/identity/identity.h"

#include <QObject>
#include <QSslServer>

namespace TestSupport {

class SilentTlsServer : public QObject {
public:
    explicit SilentTlsServer(const Core::Identity::Identity& identity);

    quint16 port() const { return m_server.serverPort(); }
    // Connections whose handshake completed.
    int handshakes() const { return m_handshakes; }

private:
    QSslServer m_server;
    int m_handshakes = 0;
};

} // namespace TestSupport
