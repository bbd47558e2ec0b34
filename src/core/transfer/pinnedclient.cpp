/*
 * Sends HTTPS requests to a peer that is accepted by the fingerprint of its certificate alone.
 * Each request goes through prepare, which refuses other schemes and sets up TLS, and then track,
 * which attaches the certificate checks, the watchdog and the bookkeeping. When a check or a limit
 * ends a reply, the cause stays on it as a dynamic property, set before the abort because finished
 * is emitted during it. Once the reply has finished, failureOf and throwIfFailed turn these
 * properties and Qt's error code into one verdict. The list of replies in flight serves close and
 * decides when the idle timer runs.
 */
#include "core/transfer/pinnedclient.h"

#include "core/log.h"
#include "core/transfer/clientcertificate.h"

#include <QCryptographicHash>
#include <QSslConfiguration>
#include <QSslError>

#include <memory>

using namespace Qt::StringLiterals;

namespace Core::Transfer {
namespace {

constexpr auto PIN_MISMATCH = "vellmoraPinMismatch";
constexpr auto TIMED_OUT = "vellmoraTimedOut";    // the text of the limit that ended the reply
constexpr auto UNANSWERED = "vellmoraUnanswered"; // the answer wait ran out
constexpr qsizetype SHOWN_FINGERPRINT_CHARS = 12;

// Rounds up, with a minimum of 1, so that a message never speaks of 0 s: 8000 ms gives 8, 1500 ms
// gives 2499 / 1000 = 2, and 0 ms gives 1.
qint64 wholeSeconds(std::chrono::milliseconds d)
{
    return std::max<qint64>(1, (d.count() + 999) / 1000);
}

} // namespace

// The fingerprint is upper-cased because isPinned compares it exactly with the upper-case text of
// fingerprintOf.
PinnedClient::PinnedClient(QString fingerprint, std::chrono::milliseconds connectTimeout,
                           std::chrono::milliseconds inactivityLimit, QObject* parent)
    : QObject(parent), m_fingerprint(fingerprint.toUpper()), m_connectTimeout(connectTimeout),
      m_inactivityLimit(inactivityLimit), m_manager(new QNetworkAccessManager(this))
{
    // Callers still read the error and the properties after finished, so the manager must not
    // delete replies by itself.
    m_manager->setAutoDeleteReplies(false);
    m_idleTimer.setSingleShot(true);
    m_idleTimer.setInterval(KEEP_ALIVE_IDLE);
    connect(&m_idleTimer, &QTimer::timeout, this, [this] { m_manager->clearConnectionCache(); });
}

PinnedClient::~PinnedClient()
{
    // Done here, while the members still exist: the aborts run untrack, which uses the list and
    // the idle timer.
    close();
}

void PinnedClient::prepare(QNetworkRequest& request)
{
    requireHttps(request.url());
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // A redirect could lead anywhere, even to plain http: the peers never send one.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QSslConfiguration tls = request.sslConfiguration();
    ClientCertificate::apply(tls);
    // sslConfiguration() gave a copy, so the client certificate takes effect only once the copy is
    // set back.
    request.setSslConfiguration(tls);
}

QNetworkReply* PinnedClient::get(QNetworkRequest request)
{
    // Must come first: it throws on a URL that is not https, before the manager has seen the
    // request.
    prepare(request);
    return track(m_manager->get(request), m_inactivityLimit);
}

QNetworkReply* PinnedClient::post(QNetworkRequest request, const QByteArray& body)
{
    prepare(request);
    return track(m_manager->post(request, body), m_inactivityLimit);
}

QNetworkReply* PinnedClient::post(QNetworkRequest request, QIODevice* body,
                                  std::optional<std::chrono::milliseconds> inactivityLimit)
{
    prepare(request);
    return track(m_manager->post(request, body), inactivityLimit.value_or(m_inactivityLimit));
}

QNetworkReply* PinnedClient::postAwaitingAnswer(QNetworkRequest request, const QByteArray& body,
                                                std::chrono::milliseconds answerWait)
{
    prepare(request);
    return track(m_manager->post(request, body), m_inactivityLimit, answerWait);
}

void PinnedClient::requireHttps(const QUrl& url)
{
    if (url.scheme() == u"https"_s)
        return;
    // Query, user info and fragment are cut, so that values carried there reach neither the log
    // nor the exception text.
    const QString shown = url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment);
    Log::e(u"Richiesta non cifrata rifiutata: "_s + shown);
    throw ConnectionError(Failure::Secure, u"indirizzo non cifrato rifiutato: "_s + shown);
}

void PinnedClient::close()
{
    // An abort emits finished at once; a receiver of it may delete this client.
    const QPointer<PinnedClient> alive(this);
    // A copy, because each abort runs untrack, which removes entries from m_inFlight during the
    // loop.
    const auto inFlight = m_inFlight;
    for (const QPointer<QNetworkReply>& reply : inFlight) {
        if (reply && reply->isRunning())
            reply->abort();
        if (!alive)
            return;
    }
    m_inFlight.clear();
    // Stopped after the loop, not before: untrack starts this timer when the last aborted reply
    // leaves the list.
    m_idleTimer.stop();
    m_manager->clearConnectionCache();
}

QNetworkReply* PinnedClient::track(QNetworkReply* reply, std::chrono::milliseconds inactivityLimit,
                                   std::optional<std::chrono::milliseconds> answerWait)
{
    // The idle time counts only while no reply is in flight; untrack starts it again.
    m_idleTimer.stop();
    m_inFlight.append(reply);

    // The chain of a self-signed certificate never validates: the pinned fingerprint
    // decides alone, and only then are the chain errors ignored.
    connect(reply, &QNetworkReply::sslErrors, this, [this, reply](const QList<QSslError>& errors) {
        // On a mismatch the errors are left standing, so Qt fails the handshake itself and no
        // abort is needed here.
        if (checkPeer(reply))
            reply->ignoreSslErrors(errors);
    });
    // A certificate that validates through some authority must still be the pinned one.
    connect(reply, &QNetworkReply::encrypted, this, [this, reply] {
        // Qt emits this signal before any request data is sent, so an abort here still keeps the
        // body and headers from the wrong peer. The property test spares a reply already refused a
        // second check and log entry.
        if (!reply->property(PIN_MISMATCH).toBool() && !checkPeer(reply))
            reply->abort();
    });
    watch(reply, inactivityLimit, answerWait);
    // Connected before the caller gets the reply, so the reply has left the list by the time the
    // caller's own directly connected handlers run.
    connect(reply, &QNetworkReply::finished, this, [this, reply] { untrack(reply); });
    return reply;
}

// Example with a 30 s inactivity limit and a 120 s answer wait: each report of written bytes
// restarts 30 s, the end of the request starts 120 s, and the first sign of the answer goes back
// to 30 s.
void PinnedClient::watch(QNetworkReply* reply, std::chrono::milliseconds inactivityLimit,
                         std::optional<std::chrono::milliseconds> answerWait)
{
    // One timer per reply: first the connect time-out, until the reply shows a connection
    // (handshake done, request written, an answer); from then on the inactivity limit,
    // restarted by every byte either way. With an answer wait, the time between the end of
    // the request and the start of the answer has that limit instead.
    auto* watchdog = new QTimer(reply);
    watchdog->setSingleShot(true);
    const QString host = reply->url().host();
    const std::chrono::milliseconds connectTimeout = m_connectTimeout;
    enum class Phase { Connecting, Talking, Awaiting };
    // Shared, since the lambdas below each keep a copy of the pointer and must see the same phase.
    // It lives as long as these connections do.
    auto phase = std::make_shared<Phase>(Phase::Connecting);
    connect(watchdog, &QTimer::timeout, reply, [reply, host, connectTimeout, inactivityLimit, answerWait, phase] {
        switch (*phase) {
        case Phase::Connecting: reply->setProperty(TIMED_OUT, connectTimeoutText(host, connectTimeout)); break;
        case Phase::Talking: reply->setProperty(TIMED_OUT, inactivityText(host, inactivityLimit)); break;
        case Phase::Awaiting:
            // This phase is entered only when answerWait is set, so the fallback is a formality.
            // Both properties are set: one carries the text, the other makes failureOf report
            // Unanswered.
            reply->setProperty(TIMED_OUT, inactivityText(host, answerWait.value_or(inactivityLimit)));
            reply->setProperty(UNANSWERED, true);
            break;
        }
        reply->abort();
    });
    // For signs of the answer: unlike sending, it also ends the awaiting phase.
    const auto talking = [watchdog, inactivityLimit, phase] {
        *phase = Phase::Talking;
        watchdog->start(inactivityLimit);
    };
    // Bytes going out: the request is still being written, or (late reports) it was.
    const auto sending = [watchdog, inactivityLimit, phase] {
        // A late report of written bytes must not replace the longer answer wait with the
        // inactivity limit.
        if (*phase == Phase::Awaiting)
            return;
        *phase = Phase::Talking;
        watchdog->start(inactivityLimit);
    };
    connect(reply, &QNetworkReply::encrypted, watchdog, sending);
    connect(reply, &QNetworkReply::requestSent, watchdog, [watchdog, inactivityLimit, answerWait, phase] {
        *phase = answerWait ? Phase::Awaiting : Phase::Talking;
        watchdog->start(answerWait.value_or(inactivityLimit));
    });
    connect(reply, &QNetworkReply::metaDataChanged, watchdog, talking);
    connect(reply, &QNetworkReply::readyRead, watchdog, talking);
    connect(reply, &QNetworkReply::uploadProgress, watchdog, [sending](qint64 sent, qint64) {
        // A report of zero bytes proves no connection and must not end the connect time-out.
        if (sent > 0)
            sending();
    });
    connect(reply, &QNetworkReply::downloadProgress, watchdog, [talking](qint64 received, qint64) {
        // Likewise, zero bytes received are no start of an answer; counting them would cut the
        // answer wait short.
        if (received > 0)
            talking();
    });
    // Without this, the timer could fire on a finished reply the caller still holds and mark it as
    // timed out.
    connect(reply, &QNetworkReply::finished, watchdog, &QTimer::stop);
    watchdog->start(m_connectTimeout);
}

QString PinnedClient::connectTimeoutText(const QString& host, std::chrono::milliseconds limit)
{
    return u"connessione a %1 non riuscita entro %2 s"_s.arg(host).arg(wholeSeconds(limit));
}

QString PinnedClient::inactivityText(const QString& host, std::chrono::milliseconds limit)
{
    return u"nessun progresso con %1 da %2 s"_s.arg(host).arg(wholeSeconds(limit));
}

bool PinnedClient::checkPeer(QNetworkReply* reply)
{
    if (isPinned(m_fingerprint, reply->sslConfiguration().peerCertificate(), reply->url().host()))
        return true;
    // Remembered on the reply, because Qt's error code alone does not tell a wrong certificate
    // from another TLS failure or an abort.
    reply->setProperty(PIN_MISMATCH, true);
    return false;
}

bool PinnedClient::isPinned(const QString& expected, const QSslCertificate& certificate, const QString& host)
{
    const QString received = fingerprintOf(certificate);
    // The whole fingerprint is compared; only the log shortens it. The empty test refuses a
    // missing certificate even if the expected text were empty too.
    if (!received.isEmpty() && received == expected)
        return true;
    Log::e(QStringLiteral("Certificato inatteso da ") + host + QStringLiteral(": atteso ")
           + expected.left(SHOWN_FINGERPRINT_CHARS) + QStringLiteral("…, ricevuto ")
           + received.left(SHOWN_FINGERPRINT_CHARS) + QStringLiteral("…"));
    return false;
}

void PinnedClient::untrack(QNetworkReply* reply)
{
    // Also sweeps out entries whose reply was deleted; left in, they would keep the list from
    // emptying and the idle timer from starting.
    m_inFlight.removeIf([reply](const QPointer<QNetworkReply>& r) { return !r || r == reply; });
    if (m_inFlight.isEmpty())
        m_idleTimer.start();
}

// Meaningful only after finished, as a running reply has NoError too. The properties are read
// before the general error code, because an abort leaves just a cancellation there. Unanswered
// precedes the time-out test, since a reply whose answer wait ran out carries both properties.
PinnedClient::Failure PinnedClient::failureOf(const QNetworkReply* reply)
{
    const QNetworkReply::NetworkError error = reply->error();
    if (error == QNetworkReply::NoError)
        return Failure::None;
    if (reply->property(PIN_MISMATCH).toBool() || error == QNetworkReply::SslHandshakeFailedError)
        return Failure::Secure;
    if (reply->property(UNANSWERED).toBool())
        return Failure::Unanswered;
    if (reply->property(TIMED_OUT).isValid())
        return Failure::Network;
    // Content and server errors (2xx-4xx codes of NetworkError) come with an HTTP status.
    const bool hasStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    // Both conditions are needed: a 404 has a status and a content error, so it counts as an
    // answer, while a connection lost in the middle of a 200 body has a status but an error below
    // this range, and is Network.
    if (hasStatus && error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownServerError)
        return Failure::None;
    return Failure::Network;
}

void PinnedClient::throwIfFailed(const QNetworkReply* reply)
{
    const Failure failure = failureOf(reply);
    if (failure == Failure::None)
        return;
    const QVariant timedOut = reply->property(TIMED_OUT);
    // A refused certificate goes before a time-out. Another handshake failure is still Secure by
    // kind, but without a detail.
    const auto detail = reply->property(PIN_MISMATCH).toBool() ? ConnectionError::Detail::CertificateRefused
                        : timedOut.isValid()                   ? ConnectionError::Detail::TimedOut
                                                               : ConnectionError::Detail::None;
    // After a time-out Qt's own text would only speak of a cancelled operation, so the text kept
    // by the watchdog is used.
    throw ConnectionError(failure, timedOut.isValid() ? timedOut.toString() : reply->errorString(), detail);
}

QString PinnedClient::fingerprintOf(const QSslCertificate& certificate)
{
    // A null certificate gives an empty text, which isPinned never accepts.
    if (certificate.isNull())
        return {};
    return QString::fromLatin1(certificate.digest(QCryptographicHash::Sha256).toHex()).toUpper();
}

} // namespace Core::Transfer
