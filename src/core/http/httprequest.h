#pragma once
#include "core/errors.h"
#include "core/http/requesthead.h"
#include "core/jsonutil.h"

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QUrlQuery>
#include <qcoro/qcorotask.h>

#include <optional>

namespace Core::Http {

class HttpConnection;

// The request body could not be read to its end: the connection dropped or stalled, or
// the chunked encoding was broken. The connection is closed after the handler returns.
class HttpBodyError : public VellmoraError {
public:
    using VellmoraError::VellmoraError;
};

// One parsed request head plus a body that the handler pulls chunk by chunk. The
// connection reads the socket only while a chunk is asked for, so a handler that writes
// slowly to disk slows the sender down instead of filling memory. The head is the
// connection's, valid while the request is served.
class HttpRequest {
public:
    HttpRequest(HttpConnection* connection, const RequestHead& head, QHostAddress peer);

    const QByteArray& method() const { return m_head.method(); }
    const QByteArray& target() const { return m_head.target(); }
    // Percent-decoded path without the query.
    const QString& path() const { return m_head.path(); }
    // The query, with "+" read as a space (form encoding).
    const QUrlQuery& query() const { return m_query; }
    QString queryValue(const QString& key) const;
    std::optional<QString> queryOptValue(const QString& key) const;
    // Header by lower-case name; empty when absent.
    QByteArray header(const QByteArray& lowerName) const { return m_head.value(lowerName); }
    bool hasHeader(const QByteArray& lowerName) const { return m_head.contains(lowerName); }
    const QHostAddress& peerAddress() const { return m_peer; }
    // The client certificate's fingerprint (upper case); empty when none was presented.
    const QString& peerCertificateFingerprint() const;
    // The peer's address as text, "?" when the connection has none.
    QString peerAddressText() const;
    // The announced Content-Length; nullopt for chunked bodies and requests without a body header.
    std::optional<qint64> contentLength() const;

    // The next piece of the body; empty once the body is complete. Throws HttpBodyError,
    // also when the body stays below the minimum rate (the connection is then closed).
    QCoro::Task<QByteArray> readChunk();
    // The whole body, which must arrive within the whole-body time. UserError 413 beyond
    // `limit` bytes (before reading when the announced length already exceeds it), 503 when
    // the server's budget for whole bodies (or this address's share of it) is spent, 400
    // when the body breaks off.
    QCoro::Task<QByteArray> readAll(qint64 limit);
    // The whole body as JSON: UserError 400 when nested deeper than MAX_JSON_DEPTH,
    // VellmoraError when it is not JSON.
    QCoro::Task<Json> readJson(qint64 limit);
    bool bodyComplete() const;
    // The request showed a paired device's token before its body (in its head): its whole
    // body is read from the budget that unpaired clients cannot exhaust.
    void trustBody() { m_trusted = true; }
    bool bodyTrusted() const { return m_trusted; }
    // Drops the connection at once (the user stopped this phone's backup); a pending
    // readChunk() then fails with HttpBodyError.
    void abortConnection();

private:
    HttpConnection* m_connection;
    const RequestHead& m_head;
    QUrlQuery m_query;
    QHostAddress m_peer;
    bool m_trusted = false;
};

} // namespace Core::Http
