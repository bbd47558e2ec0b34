#include "core/transfer/receiver.h"

#include "core/errors.h"
#include "core/http/httprequest.h"
#include "core/http/httpresponse.h"
#include "core/http/httpserver.h"
#include "core/log.h"
#include "core/refusallog.h"
#include "core/singleinstance.h"
#include "core/translations.h"
#include "core/transfer/restoreservice.h"
#include "core/transfer/uploadsessions.h"

#include <QDeadlineTimer>
#include <QScopeGuard>
#include <qcoro/qcorosignal.h>

using namespace Qt::StringLiterals;

namespace Core::Transfer {
namespace {

constexpr qsizetype MAX_NOTE_CHARS = 100'000;

struct RouteRow {
    Receiver::Route route;
    QByteArray method;  // empty: any method
    QString path;
};

const std::array<RouteRow, Receiver::ROUTE_COUNT>& routeTable()
{
    using R = Receiver::Route;
    static const std::array<RouteRow, Receiver::ROUTE_COUNT> table{{
        {R::Info, "GET", u"/api/localsend/v2/info"_s},
        {R::Register, "POST", u"/api/localsend/v2/register"_s},
        {R::PrepareUpload, "POST", u"/api/localsend/v2/prepare-upload"_s},
        {R::Pair, "POST", u"/api/vellmora/v1/pair"_s},
        {R::Config, "GET", u"/api/vellmora/v1/config"_s},
        {R::RestoreIndex, "GET", u"/api/vellmora/v1/restore-index"_s},
        {R::List, "GET", u"/api/vellmora/v1/list"_s},
        {R::Download, "GET", u"/api/vellmora/v1/download"_s},
        {R::Note, "POST", u"/api/vellmora/v1/note"_s},
        {R::Show, {}, u"/api/vellmora/v1/show"_s},
        {R::Upload, "POST", u"/api/localsend/v2/upload"_s},
        {R::Cancel, "POST", u"/api/localsend/v2/cancel"_s},
    }};
    return table;
}

Json errorBody(const QString& message) { return Json{{"message", toStd(message)}}; }

std::optional<QString> optionalText(const Json& body, const char* key)
{
    const auto it = body.find(key);
    if (it == body.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw VellmoraError(u"tipo errato per \"%1\""_s.arg(QLatin1StringView(key)));
    return fromStd(it->get<std::string>());
}

} // namespace

Receiver::Receiver(Identity::DeviceInfo info, Identity::Identity identity, ReceiverCallbacks callbacks,
                   std::shared_ptr<BackupIndexStore> indexStore, QObject* parent)
    : QObject(parent), m_info(std::move(info)), m_identity(std::move(identity)), m_callbacks(std::move(callbacks)),
      m_infoJson(dumpJson(m_info.toJson()))
{
    setRouteHandler(Route::Info, [this](auto& q, auto& r) { return routeInfo(q, r); });
    setRouteHandler(Route::Register, [this](auto& q, auto& r) { return routeRegister(q, r); });
    setRouteHandler(Route::Pair, [this](auto& q, auto& r) { return routePair(q, r); });
    setRouteHandler(Route::Config, [this](auto& q, auto& r) { return routeConfig(q, r); });
    setRouteHandler(Route::Note, [this](auto& q, auto& r) { return routeNote(q, r); });
    setRouteHandler(Route::Show, [this](auto& q, auto& r) { return routeShow(q, r); });
    m_uploads = std::make_unique<UploadSessions>(*this, indexStore);
    setRouteHandler(Route::PrepareUpload, [this](auto& q, auto& r) { return m_uploads->prepareUpload(q, r); });
    setRouteHandler(Route::Upload, [this](auto& q, auto& r) { return m_uploads->upload(q, r); });
    setRouteHandler(Route::Cancel, [this](auto& q, auto& r) { return m_uploads->cancel(q, r); });
    m_restore = std::make_unique<RestoreService>(*this, std::move(indexStore));
    setRouteHandler(Route::RestoreIndex, [this](auto& q, auto& r) { return m_restore->restoreIndex(q, r); });
    setRouteHandler(Route::List, [this](auto& q, auto& r) { return m_restore->list(q, r); });
    setRouteHandler(Route::Download, [this](auto& q, auto& r) { return m_restore->download(q, r); });
}

Receiver::~Receiver() { stop(); }

void Receiver::stopBackupFrom(const QString& fingerprint) { m_uploads->stopBackupFrom(fingerprint); }

bool Receiver::stoppedByPc(const QString& fingerprint) const { return m_uploads->stoppedByPc(fingerprint); }

void Receiver::liftStopFor(const QString& fingerprint) { m_uploads->liftStopFor(fingerprint); }

void Receiver::setRouteHandler(Route route, RouteHandler handler)
{
    m_handlers[static_cast<std::size_t>(route)] = std::move(handler);
}

void Receiver::start(int port, Http::HttpLimits limits)
{
    auto* server = new Http::HttpServer(m_identity.securityContext(),
                                        [this](auto& q, auto& r) { return handle(q, r); }, limits, this);
    connect(server, &QTcpServer::acceptError, this, [server](QAbstractSocket::SocketError) {
        Log::e(u"Errore del server"_s, server->errorString());
    });
    if (!server->listen(QHostAddress::AnyIPv4, quint16(port))) {
        const QString reason = server->errorString();
        delete server;
        throw SocketError(u"porta %1 non disponibile: %2"_s.arg(port).arg(reason));
    }
    m_server = server;
    Log::i(u"Ricevitore in ascolto sulla porta %1"_s.arg(server->serverPort()));
}

void Receiver::stop()
{
    if (m_server) {
        m_server->closeAll();
        m_server->deleteLater();
        m_server = nullptr;
    }
}

QCoro::Task<bool> Receiver::stopAndWait(std::chrono::milliseconds limit)
{
    stop();
    m_waitingForHandlers = true;
    const QDeadlineTimer deadline(limit);
    while (m_handlersRunning > 0 && !deadline.hasExpired())
        co_await qCoro(this, &Receiver::handlersEnded, std::chrono::milliseconds(deadline.remainingTime()));
    if (m_handlersRunning > 0)
        Log::e(u"Arresto del ricevitore: %1 richieste ancora in corso"_s.arg(m_handlersRunning));
    co_return m_handlersRunning == 0;
}

void Receiver::handlerEnded()
{
    // Posted only while a stop waits: a posted call per request costs the busy loop a wake-up.
    if (--m_handlersRunning == 0 && m_waitingForHandlers)
        QMetaObject::invokeMethod(this, &Receiver::handlersEnded, Qt::QueuedConnection);
}

int Receiver::port() const { return m_server ? m_server->serverPort() : 0; }

const Receiver::RouteHandler* Receiver::match(const Http::HttpRequest& request) const
{
    for (const RouteRow& row : routeTable()) {
        if (row.path != request.path() || (!row.method.isEmpty() && row.method != request.method()))
            continue;
        // The single-instance probe exists only for this machine.
        if (row.route == Route::Show && !request.peerAddress().isLoopback())
            continue;
        const RouteHandler& handler = m_handlers[static_cast<std::size_t>(row.route)];
        return handler ? &handler : nullptr;
    }
    return nullptr;
}

QCoro::Task<> Receiver::handle(Http::HttpRequest& request, Http::HttpResponse& response)
{
    ++m_handlersRunning;
    const auto ended = qScopeGuard([this] { handlerEnded(); });
    const RouteHandler* handler = match(request);
    if (!handler) {
        json(response, 404, errorBody(Core::tr(u"Non trovato"_s)));
        co_return;
    }
    trustIfPaired(request);
    std::optional<UserError> refused;
    QString failure;
    try {
        co_await (*handler)(request, response);
    } catch (const UserError& e) {
        refused = e;
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    try {
        if (refused) {
            const std::string message = toStd(refused->message());
            json(response, refused->status(), Json{{"message", message}, {"vellmoraMessage", message}});
        } else if (!failure.isNull()) {
            const QString line = u"Richiesta %1 da %2 non riuscita: "_s.arg(request.path(), request.peerAddressText()) + failure;
            // Anyone may send a malformed body; a paired device's failures are always worth a line.
            if (request.bodyTrusted())
                Log::e(line);
            else
                RefusalLog::error(request.peerAddressText(), line);
            json(response, 500, errorBody(Core::tr(u"Errore interno"_s)));
        }
    } catch (const std::exception&) {
        // The handler had begun its answer: the request just ends.
    }
}

void Receiver::trustIfPaired(Http::HttpRequest& request) const
{
    if (!request.hasHeader("x-vellmora-token"))
        return;
    Identity::DeviceInfo claimed;
    claimed.fingerprint = request.queryValue(u"fingerprint"_s);
    if (m_callbacks.authorize(claimed, QString::fromUtf8(request.header("x-vellmora-token"))))
        request.trustBody();
}

void Receiver::json(Http::HttpResponse& response, int status, const Json& object)
{
    response.send(status, "application/json; charset=utf-8", dumpJson(object));
}

QCoro::Task<Json> Receiver::readJson(Http::HttpRequest& request)
{
    Json parsed = co_await request.readJson(MAX_JSON_BODY_BYTES);
    if (!parsed.is_object())
        throw VellmoraError(u"il corpo della richiesta non è un oggetto JSON"_s);
    co_return parsed;
}

QCoro::Task<> Receiver::routeInfo(Http::HttpRequest&, Http::HttpResponse& response)
{
    // Asked by every peer that looks for devices; the descriptor never changes.
    response.send(200, "application/json; charset=utf-8", m_infoJson);
    co_return;
}

QCoro::Task<> Receiver::routeRegister(Http::HttpRequest& request, Http::HttpResponse& response)
{
    const Json body = co_await readJson(request);
    const QString peer = request.peerAddressText();
    const auto sender = Identity::DeviceInfo::fromJson(body, peer);
    RefusalLog::info(peer, u"Si è presentato %1 (%2)"_s.arg(sender.alias, peer));
    response.send(200, "application/json; charset=utf-8", m_infoJson);
}

QCoro::Task<> Receiver::routeNote(Http::HttpRequest& request, Http::HttpResponse& response)
{
    const Json body = co_await readJson(request);
    const auto infoIt = body.find("info");
    const Json info = infoIt == body.end() || infoIt->is_null() ? Json::object() : *infoIt;
    const auto sender = Identity::DeviceInfo::fromJson(info, request.peerAddressText());
    const QString text = optionalText(body, "text").value_or(QString()).trimmed();
    const auto token = optionalText(body, "token");
    if (!m_callbacks.authorize(sender, token))
        throw UserError(403, Core::tr(u"Questo dispositivo non è abbinato."_s));
    if (text.isEmpty() || text.size() > MAX_NOTE_CHARS)
        throw UserError(400, Core::tr(u"Nota vuota o troppo lunga."_s));
    const QString name = pairedName(sender);
    Log::i(u"Nota ricevuta da %1 (%2 caratteri)"_s.arg(name).arg(text.size()));
    m_callbacks.onNote(name, text);
    json(response, 200, Json::object());
}

QString Receiver::pairedName(const Identity::DeviceInfo& sender) const
{
    if (m_callbacks.pairedAlias) {
        if (auto stored = m_callbacks.pairedAlias(sender.fingerprint))
            return *stored;
    }
    return sender.alias;
}

QCoro::Task<> Receiver::routeShow(Http::HttpRequest&, Http::HttpResponse& response)
{
    m_callbacks.onShow();
    // The prober learns what runs here: a window or not, and for whom.
    json(response, 200, instanceDescription());
    co_return;
}

} // namespace Core::Transfer
