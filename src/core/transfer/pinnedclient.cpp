#include "core/transfer/pinnedclient.h"

#include "core/log.h"

#include <QCryptographicHash>
#include <QSslConfiguration>
#include <QSslError>

namespace Core::Transfer {
namespace {

constexpr auto PIN_MISMATCH = "vellmoraPinMismatch";
constexpr auto TIMED_OUT = "vellmoraTimedOut";
constexpr qsizetype SHOWN_FINGERPRINT_CHARS = 12;

} // namespace

PinnedClient::PinnedClient(QString fingerprint, std::chrono::milliseconds connectTimeout,
                           std::chrono::milliseconds idleTimeout, QObject* parent)
    : QObject(parent),
      m_fingerprint(fingerprint.toUpper()),
      m_connectTimeout(connectTimeout),
      m_manager(new QNetworkAccessManager(this))
{
    m_manager->setAutoDeleteReplies(false);
    m_idleTimer.setSingleShot(true);
    m_idleTimer.setInterval(idleTimeout);
    connect(&m_idleTimer, &QTimer::timeout, this, [this] { m_manager->clearConnectionCache(); });
}

PinnedClient::~PinnedClient() { close(); }

QNetworkReply* PinnedClient::get(QNetworkRequest request)
{
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    return track(m_manager->get(request));
}

QNetworkReply* PinnedClient::post(QNetworkRequest request, const QByteArray& body)
{
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    return track(m_manager->post(request, body));
}

QNetworkReply* PinnedClient::post(QNetworkRequest request, QIODevice* body)
{
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    return track(m_manager->post(request, body));
}

void PinnedClient::close()
{
    // An abort emits finished at once; a receiver of it may delete this client.
    const QPointer<PinnedClient> alive(this);
    const auto inFlight = m_inFlight;
    for (const QPointer<QNetworkReply>& reply : inFlight) {
        if (reply && reply->isRunning())
            reply->abort();
        if (!alive)
            return;
    }
    m_inFlight.clear();
    m_idleTimer.stop();
    m_manager->clearConnectionCache();
}

QNetworkReply* PinnedClient::track(QNetworkReply* reply)
{
    m_idleTimer.stop();
    m_inFlight.append(reply);

    // The chain of a self-signed certificate never validates: the pinned fingerprint
    // decides alone, and only then are the chain errors ignored.
    connect(reply, &QNetworkReply::sslErrors, this, [this, reply](const QList<QSslError>& errors) {
        if (checkPeer(reply))
            reply->ignoreSslErrors(errors);
    });
    // A certificate that validates through some authority must still be the pinned one.
    connect(reply, &QNetworkReply::encrypted, this, [this, reply] {
        if (!reply->property(PIN_MISMATCH).toBool() && !checkPeer(reply))
            reply->abort();
    });

    // Connection time-out: the reply must show that a connection exists (handshake done,
    // request written, or an answer) within the limit.
    auto* connectTimer = new QTimer(reply);
    connectTimer->setSingleShot(true);
    connect(connectTimer, &QTimer::timeout, reply, [reply] {
        reply->setProperty(TIMED_OUT, true);
        reply->abort();
    });
    const auto connected = [connectTimer] { connectTimer->stop(); };
    connect(reply, &QNetworkReply::encrypted, connectTimer, connected);
    connect(reply, &QNetworkReply::requestSent, connectTimer, connected);
    connect(reply, &QNetworkReply::metaDataChanged, connectTimer, connected);
    connect(reply, &QNetworkReply::uploadProgress, connectTimer, [connectTimer](qint64 sent, qint64) {
        if (sent > 0)
            connectTimer->stop();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, connectTimer] {
        connectTimer->stop();
        untrack(reply);
    });
    connectTimer->start(m_connectTimeout);
    return reply;
}

bool PinnedClient::checkPeer(QNetworkReply* reply)
{
    if (isPinned(m_fingerprint, reply->sslConfiguration().peerCertificate(), reply->url().host()))
        return true;
    reply->setProperty(PIN_MISMATCH, true);
    return false;
}

bool PinnedClient::isPinned(const QString& expected, const QSslCertificate& certificate, const QString& host)
{
    const QString received = fingerprintOf(certificate);
    if (!received.isEmpty() && received == expected)
        return true;
    Log::e(QStringLiteral("Certificato inatteso da ") + host + QStringLiteral(": atteso ")
           + expected.left(SHOWN_FINGERPRINT_CHARS) + QStringLiteral("…, ricevuto ")
           + received.left(SHOWN_FINGERPRINT_CHARS) + QStringLiteral("…"));
    return false;
}

void PinnedClient::untrack(QNetworkReply* reply)
{
    m_inFlight.removeIf([reply](const QPointer<QNetworkReply>& r) { return !r || r == reply; });
    if (m_inFlight.isEmpty())
        m_idleTimer.start();
}

PinnedClient::Failure PinnedClient::failureOf(const QNetworkReply* reply)
{
    const QNetworkReply::NetworkError error = reply->error();
    if (error == QNetworkReply::NoError)
        return Failure::None;
    if (reply->property(PIN_MISMATCH).toBool() || error == QNetworkReply::SslHandshakeFailedError)
        return Failure::Secure;
    if (reply->property(TIMED_OUT).toBool())
        return Failure::Network;
    // Content and server errors (2xx-4xx codes of NetworkError) come with an HTTP status.
    const bool hasStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    if (hasStatus && error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownServerError)
        return Failure::None;
    return Failure::Network;
}

QString PinnedClient::fingerprintOf(const QSslCertificate& certificate)
{
    if (certificate.isNull())
        return {};
    return QString::fromLatin1(certificate.digest(QCryptographicHash::Sha256).toHex()).toUpper();
}

} // namespace Core::Transfer
