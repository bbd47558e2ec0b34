/*
 * Builds the bytes of one HTTP answer and hands them to the connection. The head is sized by
 * headCapacity() and then written in one pass by appendHead(), whether the body goes out with it
 * through send() or follows in pieces after begin(). m_headersSent lets an answer start only once,
 * and m_remaining counts the announced bytes still owed, so write() can refuse a surplus and
 * sendFile() knows when to stop.
 */
#include "core/http/httpresponse.h"

#include "core/errors.h"
#include "core/http/httpconnection.h"

#include <QFile>

#include <charconv>
#include <cstring>

using namespace Qt::StringLiterals;

namespace Core::Http {
namespace {

constexpr qint64 FILE_READ_BYTES = 256 * 1024;

QByteArrayView reasonPhrase(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 206: return "Partial Content";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 413: return "Content Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    case 507: return "Insufficient Storage";
    default: return "Status";
    }
}

// Writes into room reserved beforehand: a small answer is mostly its head, and the checks
// of one array append per piece cost more than the copying.
class HeadWriter {
public:
    explicit HeadWriter(char* at) : m_at(at) {}
    void put(QByteArrayView bytes)
    {
        std::memcpy(m_at, bytes.data(), size_t(bytes.size()));
        m_at += bytes.size();
    }
    // Twenty characters hold any qint64, sign included, so to_chars cannot run out of room here.
    void putNumber(qint64 n) { m_at = std::to_chars(m_at, m_at + 20, n).ptr; }
    char* end() const { return m_at; }

private:
    char* m_at;
};

} // namespace

HttpResponse::HttpResponse(HttpConnection* connection, int httpVersion, bool keepAlive)
    : m_connection(connection), m_version(httpVersion), m_keepAlive(keepAlive)
{}

void HttpResponse::setHeader(const QByteArray& name, const QByteArray& value)
{
    // Kept in order without a check for duplicates: a name set twice goes out as two lines. A
    // header set after the head was written no longer reaches the client.
    m_headers.append({name, value});
}

void HttpResponse::appendHead(QByteArray& out, int status, const QByteArray& contentType, qint64 contentLength) const
{
    const qsizetype start = out.size();
    // Grows to the upper bound first, because HeadWriter checks no limits; whatever is added to
    // the head below must also be counted in headCapacity().
    out.resize(start + headCapacity(contentType));
    HeadWriter w(out.data() + start);
    w.put(m_version == 10 ? "HTTP/1.0 " : "HTTP/1.1 ");
    w.putNumber(status);
    w.put(" ");
    w.put(reasonPhrase(status));
    w.put("\r\n");
    if (!contentType.isEmpty()) {
        w.put("content-type: ");
        w.put(contentType);
        w.put("\r\n");
    }
    w.put("content-length: ");
    w.putNumber(contentLength);
    w.put("\r\n");
    for (const auto& [name, value] : m_headers) {
        w.put(name);
        w.put(": ");
        w.put(value);
        w.put("\r\n");
    }
    // HTTP/1.1 keeps connections open by default and HTTP/1.0 closes them, so only the departure
    // from each default is spelled out.
    if (!m_keepAlive)
        w.put("connection: close\r\n");
    else if (m_version == 10)
        w.put("connection: keep-alive\r\n");
    w.put("\r\n");
    // Cuts off the unused part of the estimate; the difference also covers the bytes that stood
    // before `start`.
    out.truncate(w.end() - out.constData());
}

qsizetype HttpResponse::headCapacity(const QByteArray& contentType) const
{
    // The fixed parts take at most 134 bytes (longest reason, 20-digit numbers).
    qsizetype n = 160 + contentType.size();
    // The 4 is ": " plus the line end: "etag" with the value "abc" takes 4 + 3 + 4 = 11 bytes.
    for (const auto& [name, value] : m_headers)
        n += name.size() + value.size() + 4;
    return n;
}

void HttpResponse::send(int status, const QByteArray& contentType, const QByteArray& body)
{
    if (m_headersSent)
        throw VellmoraError(u"risposta già iniziata"_s);
    m_headersSent = true;
    // Nothing is owed after a whole answer, so finished() is true at once and a later write() of
    // any bytes throws.
    m_remaining = 0;
    QByteArray& out = m_connection->answerBuffer();
    out.reserve(headCapacity(contentType) + body.size());
    appendHead(out, status, contentType, body.size());
    out += body;
    m_connection->writeRaw(out);
    m_connection->flush();
}

void HttpResponse::begin(int status, const QByteArray& contentType, qint64 contentLength)
{
    if (m_headersSent)
        throw VellmoraError(u"risposta già iniziata"_s);
    m_headersSent = true;
    m_remaining = contentLength;
    QByteArray& out = m_connection->answerBuffer();
    out.reserve(headCapacity(contentType));
    appendHead(out, status, contentType, contentLength);
    m_connection->writeRaw(out);
}

QCoro::Task<> HttpResponse::write(QByteArray data)
{
    // Checked before anything is queued, since on a kept connection surplus bytes would be read as
    // the start of the next answer. After begin() with 10 and a write of 6, a write of 5 throws
    // and 4 stay owed.
    if (!m_headersSent || data.size() > m_remaining)
        throw VellmoraError(u"scrittura oltre la lunghezza annunciata della risposta"_s);
    if (!m_connection->isConnected())
        throw VellmoraError(u"connessione chiusa durante la risposta"_s);
    m_remaining -= data.size();
    m_connection->writeRaw(data);
    // Suspends only when the queue is backlogged; otherwise the coroutine runs straight through.
    const bool writable = m_connection->writeBacklogged() ? co_await m_connection->waitWritable()
                                                          : m_connection->isConnected();
    if (!writable)
        throw VellmoraError(u"connessione chiusa durante la risposta"_s);
}

QCoro::Task<> HttpResponse::sendFile(QString path, qint64 offset, QByteArray contentType)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileSystemError(file.errorString(), path, int(file.error()));
    const qint64 size = file.size();
    // An offset past the end becomes the size: 1500 in a file of 1000 bytes announces a length of
    // 0 and the loop never runs. A negative one starts at 0.
    offset = std::clamp<qint64>(offset, 0, size);
    if (offset > 0 && !file.seek(offset))
        throw FileSystemError(file.errorString(), path, int(file.error()));
    // Begun only after open and seek have succeeded, so a failure up to here still leaves room for
    // an error answer.
    begin(200, contentType, size - offset);
    // write() lowers m_remaining, which drives the loop: 600 KiB go out as 256, 256 and 88. Bytes
    // appended to the file meanwhile are not sent.
    while (m_remaining > 0) {
        const QByteArray piece = file.read(std::min(FILE_READ_BYTES, m_remaining));
        if (piece.isEmpty())
            throw FileSystemError(u"file accorciato durante l'invio"_s, path);
        co_await write(piece);
    }
}

} // namespace Core::Http
