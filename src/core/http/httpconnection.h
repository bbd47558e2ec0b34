#pragma once
#include "core/http/bodyrateguard.h"
#include "core/http/httplimits.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>

class QSslSocket;

namespace Core::Http {

class HttpRequest;
class HttpResponse;
struct HttpServerShared;

// Handles one request; request and response live until the returned task finishes.
using HttpHandler = std::function<QCoro::Task<>(HttpRequest&, HttpResponse&)>;

// One client's connection: TLS handshake, then requests one after another (keep-alive),
// each head parsed by Beast and handed to the handler with a body it pulls, within the
// body's time and rate limits. What a handler leaves unread after answering is drained
// before the connection goes on or closes. Runs on the server's event loop as one
// coroutine and deletes itself when the connection ends.
class HttpConnection : public QObject {
    Q_OBJECT
public:
    // Takes ownership of the socket, which carries its TLS configuration.
    HttpConnection(QSslSocket* socket, HttpLimits limits, HttpHandler handler, std::shared_ptr<HttpServerShared> shared);
    ~HttpConnection() override;

    void start();
    // Drops the connection at once (server stop, forced close).
    void abort();
    QHostAddress peerAddress() const { return m_peer; }
    // SHA-256 of the certificate the client presented in the handshake (64 upper-case
    // hexadecimal digits); empty when it presented none.
    const QString& peerCertificateFingerprint() const { return m_peerFingerprint; }

signals:
    void finished();

protected:
    bool event(QEvent* e) override;

private:
    friend class HttpRequest;
    friend class HttpResponse;
    struct Parser;
    struct Wake;
    enum class Fill { Data, Closed, TimedOut };
    // How a body is being read: streamed to a handler (with a minimum rate), read whole
    // into memory (by a deadline), or dropped after an early answer (quietly, by a deadline).
    struct BodyRead {
        enum class Kind { Streamed, Whole, Drain } kind;
        QDeadlineTimer deadline;
    };

    QCoro::Task<> run();
    QCoro::Task<bool> handshake();
    // Builds the parser for the next request and sets the time its head may take.
    void startHead(bool first);
    // Parses what has arrived of the head: true once complete, false when the connection
    // is to close (answered or logged), nullopt while more is awaited until m_headDeadline.
    std::optional<bool> readHead(bool first);
    // False (answered, to be closed) for a transfer coding other than chunked alone.
    bool acceptTransferCoding();
    QCoro::Task<bool> drainBody();
    std::optional<QByteArray> parseBodyChunk(QByteArray& out);
    std::optional<QByteArray> takeCountedBody();
    // One wait for more body bytes: the times it is bounded by, fixed when it starts.
    struct BodyWait {
        QDeadlineTimer idle;
        QDeadlineTimer until;
        bool paced;
        QElapsedTimer waiting;
    };
    BodyWait startBodyWait(BodyRead how) const;
    // Judges how a wait ended; throws HttpBodyError (closing when due) for a broken body.
    void endBodyWait(BodyRead how, const BodyWait& w, Fill f);
    [[noreturn]] void breakBody(const QString& logLine, const QString& error, bool abortSocket);
    void logHandshakeFailure(const QString& line);
    QCoro::Task<> closeGracefully();
    // Takes what the socket holds; nullopt while there is nothing to take and no reason to stop.
    std::optional<Fill> tryFill(QDeadlineTimer deadline);
    // Arms the timer for `deadline`; awaiting the result sleeps until the next event.
    Wake waitEvent(QDeadlineTimer deadline);
    void wake();
    void onReadyRead();

    // Used by HttpRequest and HttpResponse.
    QCoro::Task<QByteArray> readBodyChunk(BodyRead how);
    bool bodyDone() const { return m_bodyDone; }
    void writeRaw(const QByteArray& bytes);
    // An empty array to build an answer's head in, kept with its capacity across requests:
    // the socket drops its share of it once the bytes are encrypted.
    QByteArray& answerBuffer();
    // Sends queued bytes now instead of on the next event-loop pass.
    void flush();
    QCoro::Task<bool> waitWritable();
    qint64 pendingWrite() const;
    bool writeBacklogged() const { return pendingWrite() > m_limits.writeBufferBytes; }
    bool isConnected() const;
    void answerError(int status, const QString& message);

    QSslSocket* m_socket;
    HttpLimits m_limits;
    HttpHandler m_handler;
    std::shared_ptr<HttpServerShared> m_shared;
    QHostAddress m_peer;
    QString m_peerText;
    QString m_peerFingerprint;
    std::unique_ptr<Parser> m_parser;
    QByteArray m_in;
    QByteArray m_chunk; // the last piece of body handed out, refilled when no longer shared
    QByteArray m_answer;
    QDeadlineTimer m_headDeadline;
    bool m_headBegun = false; // the first byte of the current request's head has arrived
    QTimer m_timer;
    QDeadlineTimer m_timerDeadline;
    std::coroutine_handle<> m_waiter;
    bool m_bodyDone = true;
    qint64 m_countedBodyLeft = -1; // bytes of a body of announced length still to come; -1: framed by the parser
    bool m_bodyBroken = false;
    bool m_expectContinue = false;
    bool m_readWakeQueued = false;
    BodyRateGuard m_rate;
};

} // namespace Core::Http
