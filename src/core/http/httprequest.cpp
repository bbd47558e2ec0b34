#include "core/http/httprequest.h"

#include "core/http/httpconnection.h"
#include "core/translations.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace Core::Http {

HttpRequest::HttpRequest(HttpConnection* connection, QByteArray method, QByteArray target,
                         QHash<QByteArray, QByteArray> headers, QHostAddress peer)
    : m_connection(connection), m_method(std::move(method)), m_target(std::move(target)),
      m_headers(std::move(headers)), m_peer(std::move(peer))
{
    const qsizetype q = m_target.indexOf('?');
    m_path = QUrl::fromPercentEncoding(q < 0 ? m_target : m_target.left(q));
    if (q >= 0)
        m_query.setQuery(QString::fromUtf8(m_target.mid(q + 1)));
}

QString HttpRequest::queryValue(const QString& key) const { return queryOptValue(key).value_or(QString()); }

std::optional<QString> HttpRequest::queryOptValue(const QString& key) const
{
    if (!m_query.hasQueryItem(key))
        return std::nullopt;
    return m_query.queryItemValue(key, QUrl::FullyDecoded);
}

QString HttpRequest::peerAddressText() const { return m_peer.isNull() ? u"?"_s : m_peer.toString(); }

std::optional<qint64> HttpRequest::contentLength() const
{
    if (!hasHeader("content-length") || header("transfer-encoding").toLower().contains("chunked"))
        return std::nullopt;
    bool ok = false;
    const qint64 n = header("content-length").trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

QCoro::Task<QByteArray> HttpRequest::readChunk() { return m_connection->readBodyChunk(); }

bool HttpRequest::bodyComplete() const { return m_connection->bodyDone(); }

void HttpRequest::abortConnection() { m_connection->abort(); }

QCoro::Task<QByteArray> HttpRequest::readAll(qint64 limit)
{
    // A body over the limit is refused before it can fill memory.
    const auto tooLarge = [] { return UserError(413, tr(u"Richiesta troppo grande."_s)); };
    if (const auto announced = contentLength(); announced && *announced > limit)
        throw tooLarge();
    QByteArray all;
    while (true) {
        const QByteArray chunk = co_await readChunk();
        if (chunk.isEmpty())
            break;
        if (all.size() + chunk.size() > limit)
            throw tooLarge();
        all += chunk;
    }
    co_return all;
}

} // namespace Core::Http
