#include "core/http/httprequest.h"

#include "core/http/httpconnection.h"
#include "core/http/httpservershared.h"
#include "core/jsonsurrogates.h"
#include "core/translations.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace Core::Http {
namespace {

// Bytes of a whole body taken from the server's budget, given back however the read ends.
class BudgetShare {
public:
    BudgetShare(BodyBudget& budget, QString address) : m_budget(budget), m_address(std::move(address)) {}
    ~BudgetShare() { m_budget.giveBack(m_taken, m_address); }
    BudgetShare(const BudgetShare&) = delete;
    BudgetShare& operator=(const BudgetShare&) = delete;

    // Makes the share at least `bytes`; false when the budget cannot give that much.
    bool growTo(qint64 bytes)
    {
        if (bytes <= m_taken)
            return true;
        if (!m_budget.take(bytes - m_taken, m_address))
            return false;
        m_taken = bytes;
        return true;
    }

private:
    BodyBudget& m_budget;
    QString m_address;
    qint64 m_taken = 0;
};

} // namespace

HttpRequest::HttpRequest(HttpConnection* connection, const RequestHead& head, QHostAddress peer)
    : m_connection(connection), m_head(head), m_peer(std::move(peer))
{
    // Query strings are often form-encoded (a space as "+", a "+" as %2B), which QUrlQuery
    // does not undo by itself.
    if (head.hasQuery())
        m_query.setQuery(QString::fromUtf8(head.query().toByteArray().replace('+', "%20")));
}

QString HttpRequest::queryValue(const QString& key) const
{
    return queryOptValue(key).value_or(QString());
}

std::optional<QString> HttpRequest::queryOptValue(const QString& key) const
{
    if (!m_query.hasQueryItem(key))
        return std::nullopt;
    return m_query.queryItemValue(key, QUrl::FullyDecoded);
}

const QString& HttpRequest::peerCertificateFingerprint() const
{
    return m_connection->peerCertificateFingerprint();
}

QString HttpRequest::peerAddressText() const
{
    return m_peer.isNull() ? u"?"_s : m_peer.toString();
}

std::optional<qint64> HttpRequest::contentLength() const
{
    if (!hasHeader("content-length") || header("transfer-encoding").toLower().contains("chunked"))
        return std::nullopt;
    bool ok = false;
    const qint64 n = header("content-length").trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

QCoro::Task<QByteArray> HttpRequest::readChunk()
{
    return m_connection->readBodyChunk(
        {HttpConnection::BodyRead::Kind::Streamed, QDeadlineTimer(QDeadlineTimer::Forever)});
}

bool HttpRequest::bodyComplete() const
{
    return m_connection->bodyDone();
}

void HttpRequest::abortConnection()
{
    m_connection->abort();
}

QCoro::Task<QByteArray> HttpRequest::readAll(qint64 limit)
{
    // A body over the limit is refused before it can fill memory, and so is one that does
    // not fit the server's budget for bodies being read whole (many clients sending large
    // bodies slowly); the announced length is taken from the budget before reading.
    const auto tooLarge = [] { return UserError(413, tr(u"Richiesta troppo grande."_s)); };
    const auto busy = [] { return UserError(503, tr(u"Il PC è occupato: riprova tra poco."_s)); };
    const auto announced = contentLength();
    if (announced && *announced > limit)
        throw tooLarge();
    HttpServerShared& shared = *m_connection->m_shared;
    BudgetShare share(m_trusted ? shared.trustedBodies : shared.wholeBodies, peerAddressText());
    if (announced && !share.growTo(*announced))
        throw busy();
    const HttpConnection::BodyRead how{HttpConnection::BodyRead::Kind::Whole,
                                       QDeadlineTimer(m_connection->m_limits.wholeBodyTimeout)};
    QByteArray all;
    while (true) {
        QByteArray chunk;
        try {
            chunk = co_await m_connection->readBodyChunk(how);
        } catch (const HttpBodyError&) {
            // The connection has logged why and is closed; nothing more to tell anyone.
            throw UserError(400, tr(u"Richiesta non valida."_s));
        }
        if (chunk.isEmpty())
            break;
        if (all.size() + chunk.size() > limit)
            throw tooLarge();
        if (!share.growTo(all.size() + chunk.size()))
            throw busy();
        all += chunk;
    }
    co_return all;
}

QCoro::Task<Json> HttpRequest::readJson(qint64 limit)
{
    const QByteArray body = co_await readAll(limit);
    auto parsed = parseJson(body);
    if (!parsed) {
        if (jsonNestsDeeperThan(body))
            throw UserError(400, tr(u"Richiesta non valida."_s));
        // A lone surrogate in one file name fails that file's name rules, not the whole body.
        parsed = parseJson(replaceLoneSurrogateEscapes(body));
    }
    if (!parsed)
        throw VellmoraError(u"il corpo della richiesta non è JSON valido"_s);
    co_return std::move(*parsed);
}

} // namespace Core::Http
