#include "core/http/httpresponse.h"

#include "core/errors.h"
#include "core/http/httpconnection.h"

#include <QFile>

using namespace Qt::StringLiterals;

namespace Core::Http {
namespace {

constexpr qint64 FILE_READ_BYTES = 256 * 1024;

QByteArray reasonPhrase(int status)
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

} // namespace

HttpResponse::HttpResponse(HttpConnection* connection, int httpVersion, bool keepAlive)
    : m_connection(connection), m_version(httpVersion), m_keepAlive(keepAlive)
{
}

void HttpResponse::setHeader(const QByteArray& name, const QByteArray& value) { m_headers.append({name, value}); }

QByteArray HttpResponse::head(int status, const QByteArray& contentType, qint64 contentLength) const
{
    QByteArray h;
    h.reserve(256);
    h += m_version == 10 ? "HTTP/1.0 " : "HTTP/1.1 ";
    h += QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    if (!contentType.isEmpty())
        h += "content-type: " + contentType + "\r\n";
    h += "content-length: " + QByteArray::number(contentLength) + "\r\n";
    for (const auto& [name, value] : m_headers)
        h += name + ": " + value + "\r\n";
    if (!m_keepAlive)
        h += "connection: close\r\n";
    else if (m_version == 10)
        h += "connection: keep-alive\r\n";
    h += "\r\n";
    return h;
}

void HttpResponse::send(int status, const QByteArray& contentType, const QByteArray& body)
{
    if (m_headersSent)
        throw VellmoraError(u"risposta già iniziata"_s);
    m_headersSent = true;
    m_remaining = 0;
    m_connection->writeRaw(head(status, contentType, body.size()) + body);
    m_connection->flush();
}

void HttpResponse::begin(int status, const QByteArray& contentType, qint64 contentLength)
{
    if (m_headersSent)
        throw VellmoraError(u"risposta già iniziata"_s);
    m_headersSent = true;
    m_remaining = contentLength;
    m_connection->writeRaw(head(status, contentType, contentLength));
}

QCoro::Task<> HttpResponse::write(QByteArray data)
{
    if (!m_headersSent || data.size() > m_remaining)
        throw VellmoraError(u"scrittura oltre la lunghezza annunciata della risposta"_s);
    if (!m_connection->isConnected())
        throw VellmoraError(u"connessione chiusa durante la risposta"_s);
    m_remaining -= data.size();
    m_connection->writeRaw(data);
    const bool writable = co_await m_connection->waitWritable();
    if (!writable)
        throw VellmoraError(u"connessione chiusa durante la risposta"_s);
}

QCoro::Task<> HttpResponse::sendFile(QString path, qint64 offset, QByteArray contentType)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileSystemError(file.errorString(), path, int(file.error()));
    const qint64 size = file.size();
    offset = std::clamp<qint64>(offset, 0, size);
    if (offset > 0 && !file.seek(offset))
        throw FileSystemError(file.errorString(), path, int(file.error()));
    begin(200, contentType, size - offset);
    while (m_remaining > 0) {
        const QByteArray piece = file.read(std::min(FILE_READ_BYTES, m_remaining));
        if (piece.isEmpty())
            throw FileSystemError(u"file accorciato durante l'invio"_s, path);
        co_await write(piece);
    }
}

} // namespace Core::Http
