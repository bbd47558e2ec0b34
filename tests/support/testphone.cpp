/*
 * Plays the receiving phone on a loopback HTTPS server. Requests go through one coroutine, which
 * picks a route by path, records what arrived in the public lists and answers from the public
 * settings. An accepted prepare-upload issues the tokens that later uploads are checked against.
 * Held answers wait on member timers, which the destructor fires before it closes the server.
 */
#include "tests/support/testphone.h"

#include "core/http/httprequest.h"
#include "core/http/httpresponse.h"
#include "core/identity/identity.h"
#include "core/identity/selfsignedcert.h"
#include "tests/support/testsupport.h"

#include <QCoroSignal>

using namespace Qt::StringLiterals;
using namespace Core;

namespace TestSupport {
namespace {

// Limits the JSON bodies of prepare-upload and note; upload bodies are read chunk by chunk without
// this cap.
constexpr qint64 MAX_JSON_BYTES = 1024 * 1024;

// Generated on first use and kept for the process, so all phones of one test program share a
// certificate and a fingerprint.
const Identity::Identity& phoneIdentity()
{
    static const auto cert = Identity::SelfSignedCert::generate();
    static const Identity::Identity identity(QString::fromUtf8(cert.certPem), QString::fromUtf8(cert.keyPem));
    return identity;
}

} // namespace

TestPhone::TestPhone() : m_fingerprint(phoneIdentity().fingerprint())
{
    // Single shot, because a repeating timer started with 0 would go on releasing whatever is held
    // later.
    m_release.setSingleShot(true);
    m_accept.setSingleShot(true);
    m_server = std::make_unique<Http::HttpServer>(phoneIdentity().securityContext(),
                                                  [this](Http::HttpRequest& request, Http::HttpResponse& response) {
                                                      return handle(request, response);
                                                  });
    // Port 0 lets the system pick a free one; port() reads it back.
    m_server->listen(QHostAddress::LocalHost, 0);
}

TestPhone::~TestPhone()
{
    // Held handlers still use this object's members, so they are let through while it is whole.
    // Offers under prepareDelay count in m_held too, and their own timer has to run out.
    m_release.start(0);
    m_accept.start(0);
    waitUntil([this] { return m_held == 0; }, std::chrono::seconds(10));
    m_server->closeAll();
}

void TestPhone::acceptHeld()
{
    // Resumes the offers waiting at that moment. The timeout is not remembered: an offer that
    // arrives later needs another call, so wait for preparesWaiting() first.
    m_accept.start(0);
}

quint16 TestPhone::port() const
{
    return m_server->serverPort();
}

QString TestPhone::fingerprint() const
{
    return m_fingerprint;
}

Identity::DeviceInfo TestPhone::target(const QString& alias) const
{
    Identity::DeviceInfo info;
    info.alias = alias;
    info.deviceType = u"mobile"_s;
    info.fingerprint = m_fingerprint;
    info.port = port();
    info.address = u"127.0.0.1"_s;
    return info;
}

QCoro::Task<> TestPhone::handle(Http::HttpRequest& request, Http::HttpResponse& response)
{
    const QString path = request.path();
    if (path == u"/api/localsend/v2/prepare-upload"_s) {
        // A body that does not parse is recorded as a null Json and then treated as an offer
        // without files.
        const Json body = parseJson(co_await request.readAll(MAX_JSON_BYTES)).value_or(Json());
        prepares.append(body);
        const std::optional<QString> given = request.query().hasQueryItem(u"pin"_s)
                                                 ? std::optional(request.queryValue(u"pin"_s))
                                                 : std::nullopt;
        pinsGiven.append(given);
        if (pin && given != pin) {
            // A missing PIN is not counted, an empty one (?pin=) is. With pinAttempts at 3, the
            // first two wrong PINs get 401 and the third 429.
            if (given && ++m_wrongPins >= pinAttempts) {
                response.send(429, "application/json", R"({"message":"Too many attempts"})");
                co_return;
            }
            response.send(401, "application/json", R"({"message":"Pin required"})");
            co_return;
        }
        if (holdPrepares || prepareDelay.count() > 0) {
            ++m_held;
            ++m_waiting;
            QTimer delay;
            delay.setSingleShot(true);
            if (holdPrepares) {
                co_await qCoro(&m_accept, &QTimer::timeout);
            } else {
                delay.start(prepareDelay);
                co_await qCoro(&delay, &QTimer::timeout);
            }
            --m_waiting;
            --m_held;
        }
        // Read after the wait, so a test can still change the outcome while the offer is held.
        if (prepareStatus != 200) {
            response.send(prepareStatus, "application/json", prepareErrorBody);
            co_return;
        }
        // Refused offers are in prepares too: after one 401, the accepted retry gets "s2".
        const QString sessionId = u"s"_s + QString::number(prepares.size());
        Json files = Json::object();
        // Tokens of the previous session stop working here.
        m_tokens.clear();
        const Json offered = body.is_object() ? body.value("files", Json::object()) : Json::object();
        for (auto it = offered.begin(); it != offered.end(); ++it) {
            const QString id = fromStd(it.key());
            if (wanted && !wanted->contains(id))
                continue;
            const QString token = u"tok-"_s + id;
            m_tokens.insert(id, token);
            files[it.key()] = toStd(token);
        }
        response.send(200, "application/json", dumpJson(Json{{"sessionId", toStd(sessionId)}, {"files", files}}));
        co_return;
    }
    if (path == u"/api/localsend/v2/upload"_s) {
        Upload upload{request.queryValue(u"sessionId"_s),   request.queryValue(u"fileId"_s),
                      request.queryValue(u"token"_s),       {},
                      request.contentLength().value_or(-1), request.header("content-type")};
        for (QByteArray chunk = co_await request.readChunk(); !chunk.isEmpty(); chunk = co_await request.readChunk())
            upload.body += chunk;
        // Recorded before the hold and before the token check, so tests see held and refused
        // uploads as well.
        uploads.append(upload);
        if (holdUploads) {
            ++m_held;
            // Only the destructor starts m_release.
            co_await qCoro(&m_release, &QTimer::timeout);
            --m_held;
        }
        const int status = uploadStatus.value(upload.fileId, 200);
        const bool tokenOk = m_tokens.value(upload.fileId) == upload.token;
        // A wrong token gives 403 whatever uploadStatus says for the file.
        response.send(tokenOk ? status : 403, "application/json", "{}");
        co_return;
    }
    if (path == u"/api/localsend/v2/cancel"_s) {
        cancels.append(request.query().hasQueryItem(u"sessionId"_s) ? std::optional(request.queryValue(u"sessionId"_s))
                                                                    : std::nullopt);
        response.send(200, "application/json", "{}");
        co_return;
    }
    if (path == u"/api/vellmora/v1/note"_s) {
        notes.append(parseJson(co_await request.readAll(MAX_JSON_BYTES)).value_or(Json()));
        response.send(noteStatus, "application/json", noteStatus == 200 ? QByteArray("{}") : noteErrorBody);
        co_return;
    }
    response.send(404, "application/json", R"({"message":"Non trovato"})");
}

} // namespace TestSupport
