#pragma once
// One kept-alive HTTPS/1.1 connection that trusts exactly one certificate (by SHA-256
// fingerprint, as PinnedClient), for the hot path of many small uploads: the socket lives
// on the calling thread's event loop, its events drive a small state machine, and the
// caller's coroutine is resumed once per request, always on a later event-loop turn (so
// close() or the destructor are never re-entered by the code they wake up).
// One request at a time; run several connections for parallelism. Only https URLs; a
// request fails when the connection is not made in time or, once made, when no byte
// moves either way for the inactivity limit.
#include "core/transfer/pinnedclient.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QIODevice;
class QSslSocket;

namespace Core::Transfer {

// The request body could not be read to its announced length: the file's own fault, not
// the network's. The connection it was going over is dropped.
class BodyReadError : public ConnectionError {
public:
    explicit BodyReadError(QString message) : ConnectionError(PinnedClient::Failure::Network, std::move(message)) {}
};

class PinnedConnection : public QObject {
    Q_OBJECT
public:
    using Headers = QList<std::pair<QByteArray, QByteArray>>;
    struct Answer {
        int status = 0;
        QByteArray body;
        Headers headers;
        // The value of a header (names compared without case); empty when absent.
        QByteArray header(QByteArrayView name) const;
    };

    static constexpr qint64 MAX_ANSWER_BYTES = 8 * 1024 * 1024;

    PinnedConnection(QString fingerprint,
                     std::chrono::milliseconds connectTimeout = PinnedClient::DEFAULT_CONNECT_TIMEOUT,
                     std::chrono::milliseconds inactivityLimit = PinnedClient::DEFAULT_INACTIVITY_LIMIT,
                     QObject* parent = nullptr);
    ~PinnedConnection() override;

    // Sends one request and reads its answer. `body` (may be null; must outlive the call)
    // gives exactly `bodyLength` bytes, read synchronously in pieces; `onSent` hears the
    // bytes handed to the socket so far. Host and Content-Length are set here (the same
    // names in `headers` are left out). Throws ConnectionError (BodyReadError when the
    // body falls short; Secure for a URL that is not https, before anything is sent), and
    // std::logic_error while another request is running.
    QCoro::Task<Answer> request(QByteArray method, QUrl url, Headers headers, QIODevice* body, qint64 bodyLength,
                                std::function<void(qint64 sent)> onSent = {});
    QCoro::Task<Answer> request(QByteArray method, QUrl url, Headers headers, QByteArray body);

    // Aborts the request in flight (it fails with ConnectionError) and drops the connection.
    void close();

private:
    struct Completion;
    struct Exchange;
    enum class Phase { Idle, Connecting, Sending, Receiving };

    void start(Exchange* exchange);
    bool reusable(const QUrl& url) const;
    void openSocket(const QUrl& url);
    void dropSocket();
    void beginSending();
    void writeHead();
    void pump();
    void readAnswer();
    void onEncrypted();
    void onSslErrors();
    void onSocketGone();
    void onTimer();
    void progressed() { m_lastProgress.start(); }
    void succeed();
    void fail(std::exception_ptr error, bool retryable);
    void finish(std::optional<Answer> answer, std::exception_ptr error, bool retryable, bool keepSocket);
    void failNetwork(const QString& message, bool retryable);

    QString m_fingerprint;
    std::chrono::milliseconds m_connectTimeout;
    std::chrono::milliseconds m_inactivityLimit;
    QSslSocket* m_socket = nullptr;
    QString m_host;
    int m_port = 0;
    bool m_reused = false;
    bool m_pinMismatch = false;
    Phase m_phase = Phase::Idle;
    Exchange* m_exchange = nullptr;
    std::shared_ptr<Completion> m_completion;
    QTimer m_timer;
    QElapsedTimer m_lastProgress;
};

} // namespace Core::Transfer
