/*
 * Carries one request at a time over a TLS socket whose certificate must match a fixed
 * fingerprint, and hands the outcome to a waiting coroutine. request() holds an Exchange in its
 * own frame, start() points m_exchange at it, and socket signals then move m_phase from Connecting
 * through Sending to Receiving; a reused socket skips Connecting. Success, failure, timeout and
 * cancellation meet in finish(), which clears m_exchange, stores the result in the shared
 * Completion and posts the resume. A call that can reach finish() leaves the exchange and perhaps
 * the socket gone, so callers recheck m_phase before going on.
 */
#include "core/transfer/pinnedconnection.h"

#include "core/log.h"
#include "core/transfer/clientcertificate.h"
#include "platform/os/socketpeek.h"

#include <QBuffer>
#include <QSslConfiguration>
#include <QSslSocket>

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include <coroutine>
#include <optional>
#include <stdexcept>

using namespace Qt::StringLiterals;
namespace beast_http = boost::beast::http;

namespace Core::Transfer {
namespace {

constexpr qint64 CHUNK_BYTES = 64 * 1024;
// Checked before each chunk, not after, so the queue can pass it by one chunk: with 255 KiB
// waiting, another 64 KiB still goes in.
constexpr qint64 WRITE_LIMIT_BYTES = 256 * 1024;
constexpr std::uint32_t MAX_HEADER_BYTES = 64 * 1024;

using Failure = PinnedClient::Failure;
using Platform::peerHasClosed;

// Parks the coroutine until its completion is resumed from a posted event.
struct Parked {
    std::coroutine_handle<>* slot;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) const noexcept { *slot = waiting; }
    void await_resume() const noexcept {}
};

} // namespace

// Shared by the coroutine, the connection and the posted resume, so it stays valid when the
// connection is deleted first.
struct PinnedConnection::Completion {
    std::optional<Answer> answer;
    std::exception_ptr error;
    bool retryable = false;
    bool finished = false;
    bool destroyed = false; // the connection object is gone: the coroutine must not touch it
    // Filled when the coroutine suspends, which is after start() has returned. A request that ends
    // inside start() still works because its resume is only posted.
    std::coroutine_handle<> waiter;
};

// Lives in the frame of request(); m_exchange merely borrows it until finish() sets that pointer
// to null.
struct PinnedConnection::Exchange {
    QByteArray method;
    QUrl url;
    Headers headers;
    QIODevice* body = nullptr;
    qint64 length = 0;
    std::function<void(qint64)> onSent;
    qint64 sent = 0;
    bool answerStarted = false;
    // Received bytes the parser has not consumed yet. Bytes left here after a complete answer stop
    // the socket from being kept.
    QByteArray in;
    std::optional<beast_http::response_parser<beast_http::string_body>> parser;

    void resetParser()
    {
        // A parser handles a single message, so each attempt, and the answer after an interim one,
        // needs a new one.
        parser.emplace();
        parser->eager(true);
        parser->body_limit(std::uint64_t(MAX_ANSWER_BYTES));
        parser->header_limit(MAX_HEADER_BYTES);
        // An answer to HEAD may announce a Content-Length but carries no body; without this the
        // parser would wait for bytes that do not come.
        parser->skip(method == "HEAD");
    }
};

PinnedConnection::PinnedConnection(QString fingerprint, std::chrono::milliseconds connectTimeout,
                                   std::chrono::milliseconds inactivityLimit, QObject* parent)
    : QObject(parent), m_fingerprint(fingerprint.toUpper()), m_connectTimeout(connectTimeout),
      m_inactivityLimit(inactivityLimit)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &PinnedConnection::onTimer);
}

PinnedConnection::~PinnedConnection()
{
    if (m_completion) {
        // The posted resume is not tied to this object, so the coroutine wakes after the
        // destructor and finds both the error and the destroyed flag. An outcome already stored is
        // left as it is.
        if (!m_completion->finished)
            failNetwork(u"connessione chiusa"_s, false);
        m_completion->destroyed = true;
    }
    dropSocket();
}

QCoro::Task<PinnedConnection::Answer> PinnedConnection::request(QByteArray method, QUrl url, Headers headers,
                                                                QIODevice* body, qint64 bodyLength,
                                                                std::function<void(qint64)> onSent)
{
    // Stays set until the coroutine has been resumed, so a second request is also refused between
    // finish() and that resume.
    if (m_completion)
        throw std::logic_error("PinnedConnection: a request is already running on this connection");
    if (bodyLength < 0 || (bodyLength > 0 && !body))
        throw std::invalid_argument("PinnedConnection: a body of the announced length is missing");
    PinnedClient::requireHttps(url);
    Exchange exchange;
    exchange.method = std::move(method);
    exchange.url = std::move(url);
    exchange.headers = std::move(headers);
    exchange.body = body;
    exchange.length = bodyLength;
    exchange.onSent = std::move(onSent);
    for (int attempt = 0;; ++attempt) {
        const auto completion = std::make_shared<Completion>();
        m_completion = completion;
        // May end the request before returning, for instance when the body cannot be read.
        start(&exchange);
        co_await Parked{&completion->waiter};
        // With destroyed set, `this` is dangling: from here on only the local completion and
        // exchange may be used.
        if (!completion->destroyed)
            m_completion.reset();
        if (completion->answer)
            co_return std::move(*completion->answer);
        // A kept-alive connection the server dropped before answering: once more on a new one.
        const bool again = completion->retryable && !completion->destroyed && attempt == 0;
        // The retry sends the body again from its start. A sequential device cannot go back, so in
        // that case the first error is thrown instead.
        if (again && (!body || (!body->isSequential() && body->reset()))) {
            Log::i(u"Connessione con %1 caduta prima della risposta: nuovo tentativo"_s.arg(exchange.url.host()));
            continue;
        }
        std::rethrow_exception(completion->error);
    }
}

QCoro::Task<PinnedConnection::Answer> PinnedConnection::request(QByteArray method, QUrl url, Headers headers,
                                                                QByteArray body)
{
    // The buffer and its bytes live in this coroutine's frame, which is why the inner task is
    // awaited here and not simply returned.
    QBuffer buffer(&body);
    buffer.open(QIODevice::ReadOnly);
    auto task = request(std::move(method), std::move(url), std::move(headers), &buffer, body.size());
    Answer answer = co_await task;
    co_return answer;
}

void PinnedConnection::close()
{
    // A result that is stored but not yet delivered is kept: closing then drops only the socket.
    if (m_completion && !m_completion->finished)
        failNetwork(u"operazione annullata"_s, false);
    dropSocket();
}

void PinnedConnection::start(Exchange* exchange)
{
    m_exchange = exchange;
    // A retry passes the same Exchange again, so everything left by the first attempt is cleared.
    exchange->sent = 0;
    exchange->answerStarted = false;
    exchange->in.clear();
    exchange->resetParser();
    m_reused = reusable(exchange->url);
    if (!m_reused) {
        dropSocket();
        m_phase = Phase::Connecting;
        // Covers the TCP connection and the TLS handshake together, since the phase changes only
        // in onEncrypted().
        m_timer.start(m_connectTimeout);
        openSocket(exchange->url);
        return;
    }
    beginSending();
    // Called from the coroutine, outside any socket signal: send now rather than a turn later.
    if (m_socket && m_phase != Phase::Idle)
        m_socket->flush();
}

void PinnedConnection::beginSending()
{
    // Set before pump(), which returns at once in other phases; the head must also be queued
    // before the first body byte.
    m_phase = Phase::Sending;
    progressed();
    m_timer.start(m_inactivityLimit);
    writeHead();
    pump();
}

bool PinnedConnection::reusable(const QUrl& url) const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState && m_socket->isEncrypted()
           && m_host == url.host() && m_port == url.port(443) && m_socket->bytesAvailable() == 0
           && !peerHasClosed(m_socket->socketDescriptor());
}

void PinnedConnection::openSocket(const QUrl& url)
{
    m_host = url.host();
    m_port = url.port(443);
    m_pinMismatch = false;
    m_socket = new QSslSocket(this);
    QSslConfiguration tls = m_socket->sslConfiguration();
    ClientCertificate::apply(tls);
    m_socket->setSslConfiguration(tls);
    connect(m_socket, &QSslSocket::connected, this, [this] {
        m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        m_socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    });
    // Must stay a direct connection: ignoreSslErrors() has an effect only while this signal is
    // being emitted.
    connect(m_socket, &QSslSocket::sslErrors, this, &PinnedConnection::onSslErrors);
    connect(m_socket, &QSslSocket::encrypted, this, &PinnedConnection::onEncrypted);
    connect(m_socket, &QSslSocket::readyRead, this, &PinnedConnection::readAnswer);
    connect(m_socket, &QSslSocket::bytesWritten, this, &PinnedConnection::pump);
    connect(m_socket, &QSslSocket::encryptedBytesWritten, this, &PinnedConnection::pump);
    // One broken connection can raise both signals. The first to end the request drops the socket,
    // which disconnects the other.
    connect(m_socket, &QSslSocket::disconnected, this, &PinnedConnection::onSocketGone);
    connect(m_socket, &QSslSocket::errorOccurred, this, &PinnedConnection::onSocketGone);
    // Last: a refusal may be reported from inside, and drops the socket.
    m_socket->connectToHostEncrypted(m_host, quint16(m_port));
}

void PinnedConnection::dropSocket()
{
    if (!m_socket)
        return;
    // Closed and deleted later (its destructor aborts): this may run inside one of the
    // socket's own signals, even in the middle of its encrypting and sending.
    QSslSocket* socket = std::exchange(m_socket, nullptr);
    // Without this, a late signal from the old socket could fail a request already running on a
    // new one.
    socket->disconnect(this);
    socket->deleteLater();
}

void PinnedConnection::onSslErrors()
{
    // The chain of a self-signed certificate never validates: the pinned fingerprint
    // decides alone, and only then are the chain errors ignored.
    if (PinnedClient::isPinned(m_fingerprint, m_socket->peerCertificate(), m_host)) {
        m_socket->ignoreSslErrors();
        return;
    }
    // The errors are not ignored, so Qt ends the handshake and onSocketGone() uses this flag to
    // report a Secure failure.
    m_pinMismatch = true;
}

// On a new socket sending starts only from here, so no request byte is queued before the
// fingerprint has matched.
void PinnedConnection::onEncrypted()
{
    // A certificate that validates through some authority must still be the pinned one.
    if (PinnedClient::fingerprintOf(m_socket->peerCertificate()) != m_fingerprint) {
        onSslErrors();
        fail(std::make_exception_ptr(ConnectionError(Failure::Secure, u"certificato non atteso"_s)), false);
        return;
    }
    if (m_phase == Phase::Connecting)
        beginSending();
}

void PinnedConnection::writeHead()
{
    const Exchange* x = m_exchange;
    QByteArray target = x->url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (x->url.hasQuery())
        target += '?' + x->url.query(QUrl::FullyEncoded).toLatin1();
    QByteArray head = x->method + ' ' + target + " HTTP/1.1\r\nHost: "
                      + x->url.adjusted(QUrl::RemoveUserInfo).authority(QUrl::FullyEncoded).toLatin1() + "\r\n";
    // An empty POST still announces a length of 0, while a GET without a body sends no length.
    if (x->length > 0 || (x->method != "GET" && x->method != "HEAD"))
        head += "Content-Length: " + QByteArray::number(x->length) + "\r\n";
    for (const auto& [name, value] : x->headers) {
        // Both follow from the URL and the body; a second copy would make the request invalid.
        const QByteArray lower = name.toLower();
        if (lower != "content-length" && lower != "host")
            head += name + ": " + value + "\r\n";
    }
    head += "\r\n";
    m_socket->write(head);
}

void PinnedConnection::pump()
{
    // Only queues bytes: this runs inside the socket's own bytesWritten, emitted while it
    // encrypts and sends, where a flush would re-enter it. QSslSocket flushes what is
    // queued on the next event-loop turn.
    progressed();
    // Bytes may still be draining after the phase became Receiving; they count as progress, which
    // is why the clock is restarted before this test.
    if (m_phase != Phase::Sending)
        return;
    Exchange* x = m_exchange;
    while (x->sent < x->length) {
        if (m_socket->bytesToWrite() + m_socket->encryptedBytesToWrite() >= WRITE_LIMIT_BYTES)
            return; // resumed by bytesWritten / encryptedBytesWritten
        // A body of 150000 bytes is asked for as 65536, 65536 and 18928.
        const qint64 want = std::min(CHUNK_BYTES, x->length - x->sent);
        QByteArray chunk(want, Qt::Uninitialized);
        const qint64 got = x->body->read(chunk.data(), want);
        // An early end is as fatal as a read error, because the head has already promised the full
        // length.
        if (got <= 0) {
            const QString reason = got < 0 ? x->body->errorString() : u"finito prima del previsto"_s;
            fail(std::make_exception_ptr(BodyReadError(
                     u"contenuto da inviare illeggibile dopo %1 di %2 byte: %3"_s.arg(x->sent).arg(x->length).arg(
                         reason))),
                 false);
            return;
        }
        // A short read is fine, but the unfilled tail of the chunk must not be sent.
        chunk.truncate(got);
        m_socket->write(chunk);
        x->sent += got;
        if (x->onSent) {
            x->onSent(x->sent);
            // The callback may call close(), which clears m_exchange. Comparing x is still valid,
            // as the coroutine owning it resumes only on a later turn.
            if (m_exchange != x || m_phase != Phase::Sending)
                return; // closed by the callback
        }
    }
    m_phase = Phase::Receiving;
    readAnswer();
}

void PinnedConnection::readAnswer()
{
    // Sending is accepted too, because a server may answer, say with a refusal, before it has read
    // the whole body.
    if (m_phase != Phase::Sending && m_phase != Phase::Receiving)
        return;
    Exchange* x = m_exchange;
    if (m_socket->bytesAvailable() <= 0)
        return;
    x->in += m_socket->readAll();
    // Set by the first byte, even of an interim answer; from then on the request is not retried.
    x->answerStarted = true;
    progressed();
    while (!x->in.isEmpty()) {
        boost::beast::error_code ec;
        const auto used = x->parser->put(boost::asio::buffer(x->in.constData(), size_t(x->in.size())), ec);
        x->in.remove(0, qsizetype(used));
        if (ec == beast_http::error::need_more)
            return;
        if (ec == beast_http::error::body_limit) {
            failNetwork(u"risposta oltre %1 byte"_s.arg(MAX_ANSWER_BYTES), false);
            return;
        }
        if (ec) {
            failNetwork(u"risposta non valida: %1"_s.arg(QString::fromStdString(ec.message())), false);
            return;
        }
        if (x->parser->is_done()) {
            const unsigned status = x->parser->get().result_int();
            // 100 gives 100 / 100 == 1 and is skipped as interim; 101 is the exception and ends
            // the request, as 200 does.
            if (status / 100 != 1 || status == 101) {
                succeed();
                return;
            }
            x->resetParser(); // an interim answer (100 Continue): the real one follows
        } else if (used == 0) {
            // The parser took nothing, so looping again on the same bytes would never end.
            return;
        }
    }
}

void PinnedConnection::onSocketGone()
{
    if (m_phase == Phase::Idle) {
        dropSocket(); // a kept-alive connection closed by the server
        return;
    }
    if (m_phase != Phase::Connecting) {
        readAnswer(); // what arrived before the close
        if (m_phase == Phase::Idle)
            return;
        boost::beast::error_code ec;
        if (m_exchange->answerStarted && m_exchange->parser->is_header_done()) {
            // Succeeds only if the message may end here: with a Content-Length of 100 and 40 bytes
            // received it sets an error, and the request fails below.
            m_exchange->parser->put_eof(ec); // a body delimited by the end of the connection
            if (!ec && m_exchange->parser->is_done()) {
                succeed();
                return;
            }
        }
    }
    const bool secure = m_pinMismatch
                        || (m_phase == Phase::Connecting
                            && m_socket->error() == QAbstractSocket::SslHandshakeFailedError);
    // The server may close an idle connection just as a request goes out. Only that case, a reused
    // socket without one byte of answer, is worth repeating.
    const bool retryable = m_reused && m_phase != Phase::Connecting && !m_exchange->answerStarted;
    // This is also the value error() has when no error was set, so its text would say nothing
    // useful.
    const QString message = m_socket->error() == QAbstractSocket::UnknownSocketError
                                ? u"connessione chiusa dal server"_s
                                : m_socket->errorString();
    fail(std::make_exception_ptr(ConnectionError(secure ? Failure::Secure : Failure::Network, message)), retryable);
}

void PinnedConnection::onTimer()
{
    if (m_phase == Phase::Idle)
        return;
    if (m_phase == Phase::Connecting) {
        failNetwork(PinnedClient::connectTimeoutText(m_host, m_connectTimeout), false);
        return;
    }
    // Progress only restarts a clock, not the timer. With a limit of 30 s and the last byte at 20
    // s, the timer fires at 30 s, finds 10 s of quiet and waits 20 s more.
    const auto quiet = std::chrono::milliseconds(m_lastProgress.elapsed());
    if (quiet < m_inactivityLimit) {
        m_timer.start(m_inactivityLimit - quiet);
        return;
    }
    failNetwork(PinnedClient::inactivityText(m_host, m_inactivityLimit), false);
}

QByteArray PinnedConnection::Answer::header(QByteArrayView name) const
{
    // When a header is repeated, the first one wins.
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

void PinnedConnection::succeed()
{
    Exchange* x = m_exchange;
    auto message = x->parser->release();
    Answer answer{int(message.result_int()), QByteArray(message.body().data(), qsizetype(message.body().size())), {}};
    for (const auto& field : message)
        answer.headers.emplace_back(QByteArray(field.name_string().data(), qsizetype(field.name_string().size())),
                                    QByteArray(field.value().data(), qsizetype(field.value().size())));
    // After an early answer the server may still expect the rest of the body, so a partly sent
    // request makes the connection unusable for the next.
    const bool keep = message.keep_alive() && x->sent == x->length && x->in.isEmpty() && m_socket
                      && m_socket->state() == QAbstractSocket::ConnectedState;
    finish(std::move(answer), nullptr, false, keep);
}

void PinnedConnection::fail(std::exception_ptr error, bool retryable)
{
    finish(std::nullopt, std::move(error), retryable, false);
}

void PinnedConnection::finish(std::optional<Answer> answer, std::exception_ptr error, bool retryable, bool keepSocket)
{
    // Callers further up the stack, such as pump() and onSocketGone(), read Idle as the sign that
    // the request is over.
    m_phase = Phase::Idle;
    m_exchange = nullptr;
    m_timer.stop();
    if (!keepSocket)
        dropSocket();
    const auto completion = m_completion;
    // The first outcome wins; a later one must not overwrite it or post a second resume.
    if (!completion || completion->finished)
        return;
    completion->answer = std::move(answer);
    completion->error = std::move(error);
    completion->retryable = retryable;
    completion->finished = true;
    // Never resumed from here: the caller may be inside close() or a socket signal.
    QTimer::singleShot(0, [completion] {
        // The handle is emptied before resuming, so it cannot be resumed twice.
        if (auto h = std::exchange(completion->waiter, {}))
            h.resume();
    });
}

void PinnedConnection::failNetwork(const QString& message, bool retryable)
{
    fail(std::make_exception_ptr(ConnectionError(Failure::Network, message)), retryable);
}

} // namespace Core::Transfer
