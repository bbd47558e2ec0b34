/*
 * Counts each connection the TLS server hands over after its handshake, then reads and discards
 * its data without replying.
 */
#include "tests/support/silenttlsserver.h"

#include <QSslSocket>

namespace TestSupport {

SilentTlsServer::SilentTlsServer(const Core::Identity::Identity& identity)
{
    m_server.setSslConfiguration(identity.securityContext());
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QSslServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            ++m_handshakes;
            // Ties the socket's lifetime to this object, as nothing here closes it.
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
        }
    });
}

} // namespace TestSupport
