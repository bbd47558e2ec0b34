#pragma once
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <qcoro/qcorotask.h>

namespace Core::Http {

class HttpConnection;

// The answer to one request: either whole (send) or streamed (begin + write, or
// sendFile), with writes that wait while the client is slow to read.
class HttpResponse {
public:
    HttpResponse(HttpConnection* connection, int httpVersion, bool keepAlive);

    void setHeader(const QByteArray& name, const QByteArray& value);
    // Writes status, headers and the whole body at once.
    void send(int status, const QByteArray& contentType, const QByteArray& body);
    // Writes status and headers of a body of exactly `contentLength` bytes, given by write().
    void begin(int status, const QByteArray& contentType, qint64 contentLength);
    // Queues a piece of a begun body and waits until the queue is under the write limit.
    // Throws VellmoraError when the connection is gone.
    QCoro::Task<> write(QByteArray data);
    // Streams the file from `offset` to its end with status 200 (FileSystemError when it
    // cannot be opened; nothing is sent then).
    QCoro::Task<> sendFile(QString path, qint64 offset, QByteArray contentType);

    bool headersSent() const { return m_headersSent; }
    bool finished() const { return m_headersSent && m_remaining == 0; }
    bool keepAlive() const { return m_keepAlive; }
    // Asks for the connection to be closed after this answer.
    void setClose() { m_keepAlive = false; }

private:
    void appendHead(QByteArray& out, int status, const QByteArray& contentType, qint64 contentLength) const;
    qsizetype headCapacity(const QByteArray& contentType) const;

    HttpConnection* m_connection;
    int m_version;
    bool m_keepAlive;
    bool m_headersSent = false;
    qint64 m_remaining = 0;
    QList<QPair<QByteArray, QByteArray>> m_headers;
};

} // namespace Core::Http
