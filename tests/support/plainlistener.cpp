/*
 * Listens on a local port and keeps the bytes of each connection in its own buffer, so that a test
 * can ask what kind of traffic came. accept() gives a connection its slot in m_received; take()
 * fills it and decides after each read whether to cut, answer or go on waiting. Both run from
 * signals, so the test has to let the event loop run.
 */
#include "tests/support/plainlistener.h"

#include <QTcpSocket>

namespace TestSupport {
namespace {

constexpr char TLS_HANDSHAKE_RECORD = 0x16;

// The length of a complete clear-text request in `bytes` (head and Content-Length body),
// or -1 while it is incomplete.
qsizetype completeRequest(const QByteArray& bytes)
{
    const qsizetype headEnd = bytes.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return -1;
    qint64 length = 0;
    for (const QByteArray& line : bytes.left(headEnd).split('\n')) {
        // Splitting on '\n' leaves a '\r' at the end of the line, which trimmed() drops. Without
        // this header the length stays 0.
        if (line.toLower().startsWith("content-length:"))
            length = line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    }
    // With the head ending at 40 and a length of 10, the request takes 40 + 4 + 10 = 54 bytes; at
    // 53 it is still incomplete.
    const qsizetype total = headEnd + 4 + qsizetype(length);
    return bytes.size() >= total ? total : -1;
}

} // namespace

PlainListener::PlainListener()
{
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, &PlainListener::accept);
}

void PlainListener::accept()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        // An index, not a reference: a later append may move the buffers, but slots are never
        // removed.
        const qsizetype index = m_received.size();
        m_received.append(QByteArray());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, index] { take(socket, index); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void PlainListener::take(QTcpSocket* socket, qsizetype index)
{
    QByteArray& bytes = m_received[index];
    bytes += socket->readAll();
    if (bytes.startsWith(TLS_HANDSHAKE_RECORD)) {
        socket->abort();
        return;
    }
    if (completeRequest(bytes) >= 0) {
        socket->write("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        // Unlike abort(), this sends the written answer before closing.
        socket->disconnectFromHost();
    }
}

QByteArray PlainListener::received() const
{
    QByteArray all;
    for (const QByteArray& bytes : m_received)
        all += bytes;
    return all;
}

bool PlainListener::onlyTlsHandshakes() const
{
    // A connection that has sent nothing passes, and so does an empty list; connections() tells
    // whether anyone came.
    for (const QByteArray& bytes : m_received) {
        if (!bytes.isEmpty() && !bytes.startsWith(TLS_HANDSHAKE_RECORD))
            return false;
    }
    return true;
}

bool PlainListener::onlyTlsHandshakesAndDescriptorProbes() const
{
    for (const QByteArray& bytes : m_received) {
        // The first blank line must be the last four bytes, which leaves no room for a body or a
        // second request.
        const bool probe = bytes.startsWith("GET /api/localsend/v2/info HTTP/1.1\r\n")
                           && bytes.indexOf("\r\n\r\n") == bytes.size() - 4;
        if (!bytes.isEmpty() && !bytes.startsWith(TLS_HANDSHAKE_RECORD) && !probe)
            return false;
    }
    return true;
}

} // namespace TestSupport
