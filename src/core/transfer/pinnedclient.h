#pragma once
// An HTTPS client that trusts exactly one certificate, named by its SHA-256 fingerprint
// (the devices use self-signed certificates; the fingerprint exchanged at pairing is the
// only trust anchor). Lives on the calling thread's event loop; one per send or command.
// Every request has a connect time-out and an inactivity limit, so a reply always finishes;
// a URL that is not https is refused before anything is sent.
#include "core/errors.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QTimer>

#include <chrono>
#include <optional>

namespace Core::Transfer {

class PinnedClient : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds DEFAULT_CONNECT_TIMEOUT{8000};
    // Once connected, no byte either way for this long fails the request.
    static constexpr std::chrono::milliseconds DEFAULT_INACTIVITY_LIMIT{30000};
    // Kept-alive connections unused for this long are closed.
    static constexpr std::chrono::milliseconds KEEP_ALIVE_IDLE{30000};

    // How a finished reply failed, in the terms the callers report to people.
    enum class Failure {
        None,       // no error, or an HTTP answer with a status (read it from the reply)
        Network,    // refused, unreachable, timed out, connection lost
        Secure,     // TLS handshake failed, including a certificate that is not the pinned one
        Unanswered, // the whole request went, and its answer did not begin within the answer wait
    };

    explicit PinnedClient(QString fingerprint, std::chrono::milliseconds connectTimeout = DEFAULT_CONNECT_TIMEOUT,
                          std::chrono::milliseconds inactivityLimit = DEFAULT_INACTIVITY_LIMIT,
                          QObject* parent = nullptr);
    ~PinnedClient() override;

    // The replies belong to the caller (deleteLater them); they are aborted by close().
    // A URL that is not https throws ConnectionError (Secure) and sends nothing.
    QNetworkReply* get(QNetworkRequest request);
    QNetworkReply* post(QNetworkRequest request, const QByteArray& body);
    // Streams `body` (which must outlive the reply) without reading it whole; the
    // inactivity limit may differ from the client's (a large upload's answer).
    QNetworkReply* post(QNetworkRequest request, QIODevice* body,
                        std::optional<std::chrono::milliseconds> inactivityLimit = std::nullopt);
    // A request whose answer may take a person's decision on the other side: once the whole
    // request has gone, the answer may take `answerWait` to begin (then the inactivity limit
    // holds again). Running out fails the reply as Unanswered.
    QNetworkReply* postAwaitingAnswer(QNetworkRequest request, const QByteArray& body,
                                      std::chrono::milliseconds answerWait);

    // Aborts what is in flight and drops the kept-alive connections.
    void close();

    static Failure failureOf(const QNetworkReply* reply);
    // Throws ConnectionError when the reply failed below HTTP (a time-out says which limit).
    static void throwIfFailed(const QNetworkReply* reply);
    // Throws ConnectionError (Secure) unless `url` is https; logs the refusal.
    static void requireHttps(const QUrl& url);
    // The failure texts of the two limits, shared with PinnedConnection.
    static QString connectTimeoutText(const QString& host, std::chrono::milliseconds limit);
    static QString inactivityText(const QString& host, std::chrono::milliseconds limit);
    // 64 upper-case hexadecimal digits of SHA-256 over the certificate's DER bytes.
    static QString fingerprintOf(const QSslCertificate& certificate);
    // True when `certificate` is the pinned one (`expected`, upper case); a mismatch is
    // logged with the start of both fingerprints.
    static bool isPinned(const QString& expected, const QSslCertificate& certificate, const QString& host);

private:
    static void prepare(QNetworkRequest& request);
    QNetworkReply* track(QNetworkReply* reply, std::chrono::milliseconds inactivityLimit,
                         std::optional<std::chrono::milliseconds> answerWait = std::nullopt);
    void watch(QNetworkReply* reply, std::chrono::milliseconds inactivityLimit,
               std::optional<std::chrono::milliseconds> answerWait);
    bool checkPeer(QNetworkReply* reply);
    void untrack(QNetworkReply* reply);

    QString m_fingerprint;
    std::chrono::milliseconds m_connectTimeout;
    std::chrono::milliseconds m_inactivityLimit;
    QNetworkAccessManager* m_manager;
    QTimer m_idleTimer;
    QList<QPointer<QNetworkReply>> m_inFlight;
};

// A request through a PinnedClient that failed below HTTP; the message is Qt's error text.
class ConnectionError : public VellmoraError {
public:
    // What more is known of the failure.
    enum class Detail {
        None,
        CertificateRefused, // the peer showed a certificate that is not the pinned one
        TimedOut,           // a limit of the client ended the exchange
    };
    ConnectionError(PinnedClient::Failure kind, QString message, Detail detail = Detail::None)
        : VellmoraError(std::move(message)), m_kind(kind), m_detail(detail)
    {}
    PinnedClient::Failure kind() const noexcept { return m_kind; }
    Detail detail() const noexcept { return m_detail; }

private:
    PinnedClient::Failure m_kind;
    Detail m_detail;
};

} // namespace Core::Transfer
