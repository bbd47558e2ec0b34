/*
 * Opens a TLS connection, writes bytes as given and picks HTTP answers out of what comes back.
 * Bytes read from the socket gather in m_buffer, which readResponse() and waitClosed() share, so
 * what one reads is not lost to the other. httpsRequest() wraps the whole sequence, with a new
 * client for each request.
 */
#include "tests/support/rawtlsclient.h"

#include "core/identity/identity.h"
#include "tests/support/testsupport.h"

#include <QSslCertificate>
#include <QSslKey>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace TestSupport {

RawTlsClient::RawTlsClient() : m_socket(std::make_unique<QSslSocket>())
{
    // With verification on, a certificate that no known authority signed would end the handshake.
    m_socket->setPeerVerifyMode(QSslSocket::VerifyNone);
}

void RawTlsClient::presentCertificate(const Core::Identity::Identity& identity)
{
    m_socket->setLocalCertificate(QSslCertificate(identity.certPem().toUtf8(), QSsl::Pem));
    m_socket->setPrivateKey(QSslKey(identity.keyPem().toUtf8(), QSsl::Rsa, QSsl::Pem));
}

bool RawTlsClient::connectTo(quint16 port, const QHostAddress& host, const QHostAddress& local,
                             std::chrono::milliseconds timeout)
{
    if (!local.isNull())
        m_socket->bind(local);
    m_socket->connectToHostEncrypted(host.toString(), port);
    // A refused connection also ends the wait, without using up the timeout; the second
    // isEncrypted() tells the two outcomes apart.
    return waitUntil([this] { return m_socket->isEncrypted() || m_socket->state() == QAbstractSocket::UnconnectedState; },
                     timeout)
           && m_socket->isEncrypted();
}

void RawTlsClient::send(const QByteArray& bytes)
{
    m_socket->write(bytes);
}

bool RawTlsClient::isConnected() const
{
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

void RawTlsClient::abort()
{
    m_socket->abort();
}

std::optional<RawResponse> RawTlsClient::readResponse(std::chrono::milliseconds timeout)
{
    std::optional<RawResponse> result;
    auto parse = [&] {
        m_buffer += m_socket->readAll();
        const qsizetype end = m_buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return false;
        RawResponse r;
        r.head = m_buffer.left(end);
        // In `HTTP/1.1 403 Forbidden` the code starts at index 9.
        r.status = r.head.mid(9, 3).toInt();
        static const QRegularExpression length(u"(?i)\\r\\ncontent-length:\\s*(\\d+)"_s);
        const auto m = length.match(QString::fromLatin1(r.head));
        const qsizetype bodyLength = m.hasMatch() ? m.captured(1).toLongLong() : 0;
        if (m_buffer.size() < end + 4 + bodyLength)
            return false;
        r.body = m_buffer.mid(end + 4, bodyLength);
        // Only this answer is taken out; bytes of a following one stay for the next call.
        m_buffer.remove(0, end + 4 + bodyLength);
        result = r;
        return true;
    };
    // The wait also ends once the connection is closed and nothing is left to read, so a cut-off
    // answer gives nullopt without using up the timeout.
    waitUntil([&] { return parse() || (!isConnected() && m_socket->bytesAvailable() == 0 && !parse()); }, timeout);
    return result;
}

bool RawTlsClient::waitClosed(std::chrono::milliseconds timeout)
{
    return waitUntil(
        [this] {
            // Keeping these bytes lets readResponse() still find an answer that came just before
            // the close.
            m_buffer += m_socket->readAll();
            return m_socket->state() == QAbstractSocket::UnconnectedState;
        },
        timeout);
}

std::optional<RawResponse> httpsRequest(quint16 port, const QByteArray& method, const QByteArray& target,
                                        const QByteArray& body, const QByteArray& extraHeaders,
                                        const Core::Identity::Identity* identity)
{
    RawTlsClient client;
    if (identity)
        client.presentCertificate(*identity);
    if (!client.connectTo(port))
        return std::nullopt;
    // content-length is sent even for an empty body. Each line in extraHeaders has to end with
    // \r\n, because the \r\n added after them closes the head.
    client.send(method + ' ' + target + " HTTP/1.1\r\nhost: 127.0.0.1\r\ncontent-length: "
                + QByteArray::number(body.size()) + "\r\n" + extraHeaders + "\r\n" + body);
    return client.readResponse();
}

} // namespace TestSupport
