#pragma once
// A plain TCP listener on 127.0.0.1 standing for whoever sent a forged descriptor: it keeps
// every byte it receives. A connection that opens with a TLS record is cut at once (the
// client's handshake then fails quickly); a clear-text HTTP request gets a 403 once its
// body is in, so that a client talking plain HTTP is answered rather than left waiting.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpServer>

class QTcpSocket;

namespace TestSupport {

class PlainListener : public QObject {
public:
    PlainListener();

    quint16 port() const { return m_server.serverPort(); }
    int connections() const { return int(m_received.size()); }
    // Every byte of every connection, in the order of the connections.
    QByteArray received() const;
    // True when every connection so far began with a TLS handshake record: nothing
    // readable came.
    bool onlyTlsHandshakes() const;
    // True when every connection so far began with a TLS handshake record or was a bare
    // plain-HTTP GET of the public descriptor route (a client probing for plain HTTP).
    bool onlyTlsHandshakesAndDescriptorProbes() const;

private:
    void accept();
    void take(QTcpSocket* socket, qsizetype index);

    QTcpServer m_server;
    QList<QByteArray> m_received; // per connection
};

} // namespace TestSupport
