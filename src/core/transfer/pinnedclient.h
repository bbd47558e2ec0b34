#pragma once
// An HTTPS client that trusts exactly one certificate, named by its SHA-256 fingerprint
// (the devices use self-signed certificates; the fingerprint exchanged at pairing is the
// only trust anchor). Lives on the calling thread's event loop; one per send or command.
#include "core/errors.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QTimer>

#include <chrono>

namespace Core::Transfer {

class PinnedClient : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds DEFAULT_CONNECT_TIMEOUT{8000};
    static constexpr std::chrono::milliseconds DEFAULT_IDLE_TIMEOUT{30000};

    // How a finished reply failed, in the terms the callers report to people.
    enum class Failure {
        None,     // no error, or an HTTP answer with a status (read it from the reply)
        Network,  // refused, unreachable, timed out, connection lost
        Secure,   // TLS handshake failed, including a certificate that is not the pinned one
    };

    explicit PinnedClient(QString fingerprint,
                          std::chrono::milliseconds connectTimeout = DEFAULT_CONNECT_TIMEOUT,
                          std::chrono::milliseconds idleTimeout = DEFAULT_IDLE_TIMEOUT,
                          QObject* parent = nullptr);
    ~PinnedClient() override;

    // The replies belong to the caller (deleteLater them); they are aborted by close().
    QNetworkReply* get(QNetworkRequest request);
    QNetworkReply* post(QNetworkRequest request, const QByteArray& body);
    // Streams `body` (which must outlive the reply) without reading it whole.
    QNetworkReply* post(QNetworkRequest request, QIODevice* body);

    // Aborts what is in flight and drops the kept-alive connections.
    void close();

    static Failure failureOf(const QNetworkReply* reply);
    // 64 upper-case hexadecimal digits of SHA-256 over the certificate's DER bytes.
    static QString fingerprintOf(const QSslCertificate& certificate);
    // True when `certificate` is the pinned one (`expected`, upper case); a mismatch is
    // logged with the start of both fingerprints.
    static bool isPinned(const QString& expected, const QSslCertificate& certificate, const QString& host);

private:
    QNetworkReply* track(QNetworkReply* reply);
    bool checkPeer(QNetworkReply* reply);
    void untrack(QNetworkReply* reply);

    QString m_fingerprint;
    std::chrono::milliseconds m_connectTimeout;
    QNetworkAccessManager* m_manager;
    QTimer m_idleTimer;
    QList<QPointer<QNetworkReply>> m_inFlight;
};

// A request through a PinnedClient that failed below HTTP; the message is Qt's error text.
class ConnectionError : public VellmoraError {
public:
    ConnectionError(PinnedClient::Failure kind, QString message) : VellmoraError(std::move(message)), m_kind(kind) {}
    PinnedClient::Failure kind() const noexcept { return m_kind; }

private:
    PinnedClient::Failure m_kind;
};

} // namespace Core::Transfer
