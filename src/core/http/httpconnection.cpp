#include "core/http/httpconnection.h"

#include "core/async.h"
#include "core/http/httprequest.h"
#include "core/http/httpresponse.h"
#include "core/http/httpservershared.h"
#include "core/http/requestparser.h"
#include "core/http/tcpacks.h"
#include "core/jsonutil.h"
#include "core/log.h"
#include "core/refusallog.h"
#include "core/translations.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QEvent>
#include <QSslCertificate>
#include <QSslSocket>

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/error.hpp>

using namespace Qt::StringLiterals;
namespace beast_http = boost::beast::http;

namespace Core::Http {

// Made once per connection; each request's parser is built in place and fills the
// connection's head, whose arrays are reused from one request to the next.
struct HttpConnection::Parser {
    RequestHead head;
    std::optional<RequestParser> p;
};

// Resumes the connection's coroutine on the next socket event or timer expiry.
struct HttpConnection::Wake {
    HttpConnection* connection;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) noexcept { connection->m_waiter = h; }
    void await_resume() const noexcept {}
};

namespace {

constexpr qsizetype KEPT_ANSWER_BYTES = 64 * 1024;

QEvent::Type readWakeEvent()
{
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

qint64 seconds(std::chrono::milliseconds d)
{
    return std::max<qint64>(1, (d.count() + 999) / 1000);
}

QDeadlineTimer earlier(QDeadlineTimer a, QDeadlineTimer b)
{
    return a.deadlineNSecs() <= b.deadlineNSecs() ? a : b;
}

} // namespace

HttpConnection::HttpConnection(QSslSocket* socket, HttpLimits limits, HttpHandler handler,
                               std::shared_ptr<HttpServerShared> shared)
    : m_socket(socket), m_limits(limits), m_handler(std::move(handler)), m_shared(std::move(shared)),
      m_parser(std::make_unique<Parser>()), m_rate(limits.minBodyBytesPerSecond, limits.bodyRateWindow)
{
    m_socket->setParent(this);
    m_peer = m_socket->peerAddress();
    m_peerText = m_peer.isNull() ? u"?"_s : m_peer.toString();
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &HttpConnection::wake);
    connect(m_socket, &QSslSocket::readyRead, this, &HttpConnection::onReadyRead);
    connect(m_socket, &QSslSocket::encrypted, this, &HttpConnection::wake);
    connect(m_socket, &QSslSocket::bytesWritten, this, &HttpConnection::wake);
    connect(m_socket, &QSslSocket::encryptedBytesWritten, this, &HttpConnection::wake);
    connect(m_socket, &QSslSocket::disconnected, this, &HttpConnection::wake);
    connect(m_socket, &QSslSocket::errorOccurred, this, &HttpConnection::wake);
}

HttpConnection::~HttpConnection() = default;

void HttpConnection::start()
{
    runDetached(run(), u"Connessione da "_s + m_peerText);
}

void HttpConnection::abort()
{
    m_socket->abort();
}

void HttpConnection::onReadyRead()
{
    // readyRead comes from inside the TLS backend's decrypt loop, once per 4 KiB record.
    // The handler is woken once that loop has run, to take all it decrypted in one piece;
    // one queued wake per pass rather than per record, each of which cost an event.
    if (m_readWakeQueued)
        return;
    m_readWakeQueued = true;
    QCoreApplication::postEvent(this, new QEvent(readWakeEvent()));
}

bool HttpConnection::event(QEvent* e)
{
    if (e->type() != readWakeEvent())
        return QObject::event(e);
    m_readWakeQueued = false;
    wake();
    return true;
}

void HttpConnection::wake()
{
    if (auto h = std::exchange(m_waiter, {}))
        h.resume();
}

bool HttpConnection::isConnected() const
{
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

HttpConnection::Wake HttpConnection::waitEvent(QDeadlineTimer deadline)
{
    // The timer is restarted only for a deadline earlier than the one it runs for: every
    // waiter checks its own deadline when woken, so a timer that fires too early costs one
    // stray wake-up, while restarting it for each request's fresh idle time cost two timer
    // registrations per request.
    if (!deadline.isForever() && (!m_timer.isActive() || deadline.deadlineNSecs() < m_timerDeadline.deadlineNSecs())) {
        m_timerDeadline = deadline;
        m_timer.start(std::max<qint64>(0, deadline.remainingTime()));
    }
    return Wake{this};
}

QCoro::Task<> HttpConnection::run()
{
    // Requests are served here rather than in helper coroutines: each coroutine call is a
    // heap frame, and a keep-alive connection serves thousands of requests.
    bool open = co_await handshake();
    for (bool first = true; open; first = false) {
        // A client that sends requests without reading the answers waits here.
        const bool writable = writeBacklogged() ? co_await waitWritable() : isConnected();
        if (!writable)
            break;
        startHead(first);
        std::optional<bool> headRead;
        while (!(headRead = readHead(first)))
            co_await waitEvent(m_headDeadline);
        if (!*headRead)
            break;
        m_parser->p->eager(true);
        const RequestHead& head = m_parser->head;
        m_bodyDone = m_parser->p->is_done();
        // A body of announced length is counted off the input rather than copied through the
        // parser: the bytes the socket gave become the handler's pieces as they are.
        const auto announced = m_parser->p->content_length();
        m_countedBodyLeft = !m_bodyDone && !m_parser->p->chunked() && announced ? qint64(*announced) : -1;
        m_bodyBroken = false;
        m_rate = BodyRateGuard(m_limits.minBodyBytesPerSecond, m_limits.bodyRateWindow);
        m_expectContinue = !m_bodyDone && head.contains("expect") && head.value("expect").toLower() == "100-continue";
        HttpRequest request(this, head, m_peer);
        HttpResponse response(this, head.version(), m_parser->p->keep_alive());

        QString failure;
        try {
            co_await m_handler(request, response);
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
        if (!failure.isNull())
            Log::e(u"Richiesta %1 da %2 non riuscita"_s.arg(request.path(), m_peerText), failure);
        if (!response.finished()) {
            if (response.headersSent()) {
                // The announced length can no longer be met; only closing tells the client.
                m_socket->abort();
                break;
            }
            Log::e(u"Richiesta %1 da %2: nessuna risposta dal gestore"_s.arg(request.path(), m_peerText));
            response.setClose();
            response.send(500, "application/json; charset=utf-8",
                          dumpJson(Json{{"message", toStd(Core::tr(u"Errore interno"_s))}}));
        }
        if (m_bodyBroken || !isConnected())
            break;
        if (!m_bodyDone && !co_await drainBody())
            break;
        open = response.keepAlive();
    }
    co_await closeGracefully();
    emit finished();
    deleteLater();
}

QCoro::Task<bool> HttpConnection::handshake()
{
    m_socket->startServerEncryption();
    const QDeadlineTimer deadline(m_limits.handshakeTimeout);
    while (!m_socket->isEncrypted()) {
        if (!isConnected()) {
            logHandshakeFailure(u"Connessione TLS da %1 non riuscita: %2"_s.arg(m_peerText, m_socket->errorString()));
            co_return false;
        }
        if (deadline.hasExpired()) {
            logHandshakeFailure(u"Connessione TLS da %1 chiusa: negoziazione non conclusa entro %2 s"_s.arg(m_peerText)
                                    .arg(seconds(m_limits.handshakeTimeout)));
            co_return false;
        }
        co_await waitEvent(deadline);
    }
    // A client certificate proves who holds its key: pairing binds a phone to it.
    const QSslCertificate presented = m_socket->peerCertificate();
    if (!presented.isNull())
        m_peerFingerprint = QString::fromLatin1(presented.digest(QCryptographicHash::Sha256).toHex().toUpper());
    co_return true;
}

void HttpConnection::logHandshakeFailure(const QString& line)
{
    // Anyone on the network can fail handshakes as fast as they like; the log's history
    // must survive that, so each address gets a few lines and then a count.
    if (!m_shared->handshakeLog.allow(m_peerText))
        return;
    if (const qint64 left = m_shared->handshakeLog.takeSuppressed(m_peerText); left > 0)
        Log::i(u"Connessioni TLS da %1 non riuscite e non registrate: %2"_s.arg(m_peerText).arg(left));
    Log::i(line);
}

std::optional<HttpConnection::Fill> HttpConnection::tryFill(QDeadlineTimer deadline)
{
    if (m_socket->bytesAvailable() > 0) {
        // The socket's array is taken as it is when nothing is left over, not copied.
        QByteArray read = m_socket->read(std::min(m_socket->bytesAvailable(), qint64(m_limits.readBufferBytes)));
        if (m_in.isEmpty())
            m_in = std::move(read);
        else
            m_in += read;
        // Only a sender of a body waits for ACKs; a request's head is answered anyway.
        if (m_parser->p && m_parser->p->is_header_done())
            acknowledgeAtOnce(m_socket->socketDescriptor());
        return Fill::Data;
    }
    if (!isConnected())
        return Fill::Closed;
    if (deadline.hasExpired())
        return Fill::TimedOut;
    return std::nullopt;
}

void HttpConnection::writeRaw(const QByteArray& bytes)
{
    if (isConnected())
        m_socket->write(bytes);
}

QByteArray& HttpConnection::answerBuffer()
{
    // A large answer's array is not kept for the rest of the connection.
    if (m_answer.capacity() > KEPT_ANSWER_BYTES)
        m_answer = QByteArray();
    m_answer.resize(0);
    return m_answer;
}

void HttpConnection::flush()
{
    if (isConnected())
        m_socket->flush();
}

qint64 HttpConnection::pendingWrite() const
{
    return m_socket->bytesToWrite() + m_socket->encryptedBytesToWrite();
}

QCoro::Task<bool> HttpConnection::waitWritable()
{
    auto pending = [this] { return pendingWrite(); };
    qint64 last = pending();
    QDeadlineTimer deadline(m_limits.idleTimeout);
    while (pending() > m_limits.writeBufferBytes) {
        if (!isConnected())
            co_return false;
        if (pending() < last) {
            last = pending();
            deadline.setRemainingTime(m_limits.idleTimeout);
        }
        if (deadline.hasExpired()) {
            Log::i(u"Connessione da %1 chiusa: la risposta non viene letta da %2 s"_s.arg(m_peerText)
                       .arg(seconds(m_limits.idleTimeout)));
            m_socket->abort();
            co_return false;
        }
        co_await waitEvent(deadline);
    }
    co_return isConnected();
}

void HttpConnection::answerError(int status, const QString& message)
{
    HttpResponse response(this, 11, false);
    response.send(status, "application/json; charset=utf-8", dumpJson(Json{{"message", toStd(message)}}));
}

void HttpConnection::startHead(bool first)
{
    m_parser->p.emplace(m_parser->head);
    m_parser->p->header_limit(std::uint32_t(m_limits.maxHeaderBytes));
    m_parser->p->body_limit(boost::none);
    // Between requests the client may stay silent for the idle time; once the first byte
    // of a request is there, the whole head must follow within the header time.
    m_headDeadline = QDeadlineTimer(first ? m_limits.headerTimeout : m_limits.idleTimeout);
    m_headBegun = !m_in.isEmpty();
    if (m_headBegun)
        m_headDeadline = QDeadlineTimer(m_limits.headerTimeout);
}

bool HttpConnection::acceptTransferCoding()
{
    // Only chunked is implemented. Another coding framed by Content-Length would leave the
    // rest of the body to be read as a request of its own (RFC 9112: 501 for an unknown
    // coding, 400 when chunked is not the last one; the connection is closed either way).
    const RequestHead& head = m_parser->head;
    if (!head.contains("transfer-encoding"))
        return true;
    const QList<QByteArray> codings = head.value("transfer-encoding").toLower().split(',');
    bool onlyChunked = true;
    for (const QByteArray& coding : codings)
        onlyChunked = onlyChunked && coding.trimmed() == "chunked";
    if (onlyChunked && codings.size() == 1)
        return true;
    const bool chunkedLast = codings.last().trimmed() == "chunked";
    RefusalLog::info(m_peerText, u"Richiesta da %1 rifiutata: codifica del corpo non gestita (%2)"_s
                                     .arg(m_peerText, QString::fromLatin1(head.value("transfer-encoding"))));
    answerError(chunkedLast ? 501 : 400, Core::tr(u"Richiesta non valida."_s));
    return false;
}

std::optional<bool> HttpConnection::readHead(bool first)
{
    if (!m_headBegun) {
        const std::optional<Fill> filled = tryFill(m_headDeadline);
        if (!filled)
            return std::nullopt;
        if (*filled == Fill::TimedOut && first)
            RefusalLog::info(m_peerText, u"Connessione da %1 chiusa: nessuna richiesta entro %2 s"_s.arg(m_peerText)
                                             .arg(seconds(m_limits.headerTimeout)));
        if (*filled != Fill::Data)
            return false;
        m_headBegun = true;
        m_headDeadline = QDeadlineTimer(m_limits.headerTimeout);
    }
    auto& parser = *m_parser->p;
    while (true) {
        boost::beast::error_code ec;
        const auto used = parser.put(boost::asio::buffer(m_in.constData(), size_t(m_in.size())), ec);
        m_in.remove(0, qsizetype(used));
        if (parser.is_header_done())
            return acceptTransferCoding();
        if (ec == beast_http::error::header_limit) {
            RefusalLog::info(m_peerText, u"Richiesta da %1 rifiutata: intestazioni oltre %2 byte"_s.arg(m_peerText)
                                             .arg(m_limits.maxHeaderBytes));
            answerError(431, Core::tr(u"Intestazioni della richiesta troppo grandi."_s));
            return false;
        }
        if (ec && ec != beast_http::error::need_more) {
            RefusalLog::info(m_peerText,
                             u"Richiesta non valida da %1: %2"_s.arg(m_peerText, QString::fromStdString(ec.message())));
            answerError(400, Core::tr(u"Richiesta non valida."_s));
            return false;
        }
        const std::optional<Fill> filled = tryFill(m_headDeadline);
        if (!filled)
            return std::nullopt;
        if (*filled == Fill::TimedOut) {
            RefusalLog::info(m_peerText,
                             u"Connessione da %1 chiusa: intestazioni non complete entro %2 s"_s.arg(m_peerText)
                                 .arg(seconds(m_limits.headerTimeout)));
            return false;
        }
        if (*filled == Fill::Closed) {
            RefusalLog::info(m_peerText, u"Connessione da %1 chiusa a metà delle intestazioni"_s.arg(m_peerText));
            return false;
        }
    }
}

QCoro::Task<bool> HttpConnection::drainBody()
{
    // An answer given before the body's end (a refusal, a full disk) must reach a client
    // that is still sending: closing now, with its bytes unread, would make TCP reset the
    // connection and the client could lose the answer. So the rest is read and dropped,
    // within bounds, as a lingering close; a body that ends in time keeps the connection.
    // A client waiting for "100 Continue" has sent nothing more and is not asked to.
    if (m_expectContinue)
        co_return false;
    const QDeadlineTimer deadline(m_limits.drainTimeout);
    qint64 dropped = 0;
    while (!m_bodyDone) {
        if (dropped > m_limits.drainBodyBytes)
            co_return false;
        try {
            dropped += (co_await readBodyChunk(BodyRead{BodyRead::Kind::Drain, deadline})).size();
        } catch (const HttpBodyError&) {
            co_return false;
        }
    }
    co_return true;
}

std::optional<QByteArray> HttpConnection::parseBodyChunk(QByteArray& out)
{
    auto& parser = *m_parser->p;
    while (true) {
        parser.setOutput(out.data(), size_t(out.size()));
        boost::beast::error_code ec = beast_http::error::need_more;
        std::size_t used = 0;
        if (!m_in.isEmpty())
            used = parser.put(boost::asio::buffer(m_in.constData(), size_t(m_in.size())), ec);
        m_in.remove(0, qsizetype(used));
        const qsizetype got = out.size() - qsizetype(parser.room());
        parser.setOutput(nullptr, 0);
        if (parser.is_done()) {
            m_bodyDone = true;
            out.truncate(got);
            return out;
        }
        if (got > 0 || ec == beast_http::error::need_buffer) {
            out.truncate(got);
            return out;
        }
        if (ec && ec != beast_http::error::need_more)
            breakBody(u"Corpo della richiesta non valido da %1: %2"_s.arg(m_peerText,
                                                                          QString::fromStdString(ec.message())),
                      u"corpo della richiesta non valido: "_s + QString::fromStdString(ec.message()), false);
        if (used == 0)
            return std::nullopt;
    }
}

std::optional<QByteArray> HttpConnection::takeCountedBody()
{
    if (m_in.isEmpty())
        return std::nullopt;
    const qsizetype n = qsizetype(std::min({qint64(m_in.size()), m_countedBodyLeft, qint64(m_limits.bodyChunkBytes)}));
    QByteArray piece;
    if (n == m_in.size()) {
        piece = std::exchange(m_in, QByteArray());
    } else {
        piece = m_in.first(n);
        m_in.remove(0, n);
    }
    m_countedBodyLeft -= n;
    if (m_countedBodyLeft == 0)
        m_bodyDone = true;
    return piece;
}

void HttpConnection::breakBody(const QString& logLine, const QString& error, bool abortSocket)
{
    m_bodyBroken = true;
    if (!logLine.isEmpty())
        RefusalLog::info(m_peerText, logLine);
    if (abortSocket)
        m_socket->abort();
    throw HttpBodyError(error);
}

HttpConnection::BodyWait HttpConnection::startBodyWait(BodyRead how) const
{
    using Kind = BodyRead::Kind;
    BodyWait w{QDeadlineTimer(m_limits.idleTimeout), how.deadline, false, {}};
    if (how.kind != Kind::Drain)
        w.until = earlier(w.idle, how.deadline);
    w.paced = how.kind == Kind::Streamed && m_limits.minBodyBytesPerSecond > 0;
    if (w.paced)
        w.until = earlier(w.until, QDeadlineTimer(m_rate.untilJudged()));
    w.waiting.start();
    return w;
}

void HttpConnection::endBodyWait(BodyRead how, const BodyWait& w, Fill f)
{
    using Kind = BodyRead::Kind;
    if (w.paced)
        m_rate.waited(std::chrono::milliseconds(w.waiting.elapsed()));
    if (how.kind == Kind::Drain) {
        // The client closing or going quiet after reading the answer is the expected end.
        if (f != Fill::Data)
            breakBody({}, u"resto del corpo non letto"_s, false);
        return;
    }
    if (f == Fill::Closed)
        breakBody(u"Connessione da %1 chiusa a metà del corpo della richiesta"_s.arg(m_peerText),
                  u"connessione chiusa a metà del corpo della richiesta"_s, false);
    if (w.paced && m_rate.tooSlow())
        breakBody(u"Connessione da %1 chiusa: corpo della richiesta più lento di %2 byte/s"_s.arg(m_peerText)
                      .arg(m_limits.minBodyBytesPerSecond),
                  u"corpo della richiesta troppo lento"_s, true);
    if (f != Fill::TimedOut)
        return;
    if (how.kind == Kind::Whole && how.deadline.hasExpired())
        breakBody(u"Connessione da %1 chiusa: corpo della richiesta non completo entro %2 s"_s.arg(m_peerText)
                      .arg(seconds(m_limits.wholeBodyTimeout)),
                  u"corpo della richiesta non completo entro %1 s"_s.arg(seconds(m_limits.wholeBodyTimeout)), true);
    if (w.idle.hasExpired())
        breakBody(u"Connessione da %1 chiusa: nessun dato del corpo per %2 s"_s.arg(m_peerText)
                      .arg(seconds(m_limits.idleTimeout)),
                  u"nessun dato del corpo della richiesta per %1 s"_s.arg(seconds(m_limits.idleTimeout)), true);
}

QCoro::Task<QByteArray> HttpConnection::readBodyChunk(BodyRead how)
{
    if (m_bodyDone)
        co_return QByteArray();
    if (m_bodyBroken)
        throw HttpBodyError(u"corpo della richiesta già interrotto"_s);
    if (m_expectContinue) {
        m_expectContinue = false;
        writeRaw("HTTP/1.1 100 Continue\r\n\r\n");
    }
    const bool counted = m_countedBodyLeft >= 0;
    if (!counted) {
        // The previous piece's array is filled again once its reader has let go of it; a new
        // one for each piece of a large body costs an allocation every time.
        if (m_chunk.isDetached() && m_chunk.capacity() >= m_limits.bodyChunkBytes)
            m_chunk.resize(m_limits.bodyChunkBytes);
        else
            m_chunk = QByteArray(m_limits.bodyChunkBytes, Qt::Uninitialized);
    }
    // The wait is inline rather than a helper coroutine: a frame per wait otherwise.
    while (true) {
        if (auto piece = counted ? takeCountedBody() : parseBodyChunk(m_chunk)) {
            m_rate.received(piece->size());
            co_return *piece;
        }
        const BodyWait w = startBodyWait(how);
        std::optional<Fill> filled;
        while (!(filled = tryFill(w.until)))
            co_await waitEvent(w.until);
        endBodyWait(how, w, *filled);
    }
}

QCoro::Task<> HttpConnection::closeGracefully()
{
    // Let queued answer bytes and the TLS close reach the client before the socket goes.
    if (isConnected()) {
        m_socket->disconnectFromHost();
        const QDeadlineTimer deadline(m_limits.idleTimeout);
        while (m_socket->state() != QAbstractSocket::UnconnectedState && !deadline.hasExpired())
            co_await waitEvent(deadline);
    }
    m_socket->abort();
}

} // namespace Core::Http
