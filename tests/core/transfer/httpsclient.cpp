#include "httpsclient.h"

#include "tests/support/testsupport.h"

#include <QSslConfiguration>

using namespace std::chrono_literals;

HttpsClient::HttpsClient(quint16 port) : m_port(port) {}

HttpsClient::~HttpsClient()
{
    if (m_socket)
        m_socket->abort();
}

bool HttpsClient::connect()
{
    // Destroys the socket of an earlier request, together with any reply not yet read.
    m_socket = std::make_unique<QSslSocket>();
    m_socket->setPeerVerifyMode(QSslSocket::VerifyNone);
    m_socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), m_port);
    // A refused connection ends the wait early instead of using up the 10 s; the second
    // isEncrypted() then tells failure from success.
    return TestSupport::waitUntil(
               [this] { return m_socket->isEncrypted() || m_socket->state() == QAbstractSocket::UnconnectedState; }, 10s)
           && m_socket->isEncrypted();
}

bool HttpsClient::isConnected() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

void HttpsClient::writeAll(const QByteArray& bytes)
{
    // Bytes for a closed connection are dropped silently, so a caller learns of the loss from
    // answer().
    if (!isConnected())
        return;
    m_socket->write(bytes);
    // Keep the queue short so a large body streams instead of piling up here.
    TestSupport::waitUntil(
        [this] { return !isConnected() || m_socket->encryptedBytesToWrite() + m_socket->bytesToWrite() < 256 * 1024; },
        30s);
}

void HttpsClient::begin(const QByteArray& method, const QByteArray& target, qint64 announced,
                        const QHash<QByteArray, QByteArray>& headers)
{
    if (!connect())
        return;
    QByteArray head = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    // A negative `announced` leaves the header out, while 0 is still sent.
    if (announced >= 0)
        head += "Content-Length: " + QByteArray::number(announced) + "\r\n";
    for (auto it = headers.begin(); it != headers.end(); ++it)
        head += it.key() + ": " + it.value() + "\r\n";
    writeAll(head + "\r\n");
}

void HttpsClient::sendMore(const QByteArray& bytes)
{
    writeAll(bytes);
}

HttpsClient::Response HttpsClient::answer()
{
    Response r;
    if (!m_socket)
        return r;
    QByteArray in;
    qsizetype headEnd = -1;
    qint64 length = -1;
    const bool complete = TestSupport::waitUntil(
        [&] {
            in += m_socket->readAll();
            if (headEnd < 0 && (headEnd = in.indexOf("\r\n\r\n")) >= 0) {
                // Splitting at '\n' leaves a '\r' on each line, which trimmed() removes from the
                // header values.
                const QList<QByteArray> lines = in.left(headEnd).split('\n');
                r.status = lines.value(0).split(' ').value(1).toInt();
                for (qsizetype i = 1; i < lines.size(); ++i) {
                    const qsizetype colon = lines[i].indexOf(':');
                    if (colon > 0)
                        r.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
                }
                // Without the header the length stays -1, and only the closing of the connection
                // ends the body.
                length = r.headers.value("content-length", "-1").toLongLong();
            }
            // The 4 is the blank line's "\r\n\r\n": with headEnd 100 and length 20, the reply is
            // whole at 124 bytes.
            if (headEnd >= 0 && length >= 0 && in.size() - headEnd - 4 >= length)
                return true;
            return m_socket->state() == QAbstractSocket::UnconnectedState;
        },
        60s);
    if (headEnd < 0 || !complete) {
        r.status = 0;
        return r;
    }
    r.body = in.mid(headEnd + 4, length >= 0 ? length : -1);
    return r;
}

HttpsClient::Response HttpsClient::get(const QByteArray& target, const QHash<QByteArray, QByteArray>& headers)
{
    if (!connect())
        return {};
    QByteArray head = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    for (auto it = headers.begin(); it != headers.end(); ++it)
        head += it.key() + ": " + it.value() + "\r\n";
    writeAll(head + "\r\n");
    return answer();
}

HttpsClient::Response HttpsClient::post(const QByteArray& target, const QByteArray& body,
                                        const QHash<QByteArray, QByteArray>& headers)
{
    begin("POST", target, body.size(), headers);
    sendMore(body);
    return answer();
}

void HttpsClient::postAndDie(const QByteArray& target, qint64 announced, const QByteArray& body)
{
    begin("POST", target, announced);
    sendMore(body);
    // abort() discards unsent bytes, so the queue must drain first.
    TestSupport::waitUntil([this] { return m_socket->encryptedBytesToWrite() + m_socket->bytesToWrite() == 0; }, 10s);
    m_socket->abort();
}
