/*
 * Dispatches each request of an HttpServer to the first matching row of a route table and turns a
 * handler's exceptions into JSON error answers. start() creates the server with handle() as its
 * one handler, and handle() runs match(), the admission hook and then the route's coroutine.
 * m_handlersRunning spans every handle() call, which lets stopAndWait() hold the owner back until
 * suspended handlers have ended.
 */
#include "core/http/router.h"

#include "core/errors.h"
#include "core/http/httprequest.h"
#include "core/http/httpresponse.h"
#include "core/http/httpserver.h"
#include "core/log.h"
#include "core/refusallog.h"
#include "core/translations.h"

#include <QDeadlineTimer>
#include <QScopeGuard>
#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace Core::Http {
namespace {

Json errorBody(const QString& message)
{
    return Json{{"message", toStd(message)}};
}

} // namespace

Router::Router(QObject* parent) : QObject(parent) {}

Router::~Router()
{
    stop();
}

void Router::add(QByteArray method, QString path, Handler handler, Reach reach)
{
    m_rows.push_back(Row{std::move(method), std::move(path), std::move(handler), reach});
}

// Looks at the path alone, ignoring method and reach, and returns a copy from the first such row;
// setHandler() replaces the handler in all rows of that path.
Router::Handler Router::handlerOf(const QString& path) const
{
    const auto row = std::find_if(m_rows.begin(), m_rows.end(), [&path](const Row& r) { return r.path == path; });
    return row == m_rows.end() ? Handler() : row->handler;
}

bool Router::setHandler(const QString& path, Handler handler)
{
    bool found = false;
    for (Row& row : m_rows) {
        if (row.path == path) {
            row.handler = handler;
            found = true;
        }
    }
    return found;
}

void Router::start(const QSslConfiguration& tls, int port, HttpLimits limits)
{
    auto* server = new HttpServer(
        tls, [this](auto& q, auto& r) { return handle(q, r); }, limits, this);
    connect(server, &QTcpServer::acceptError, this,
            [server](QAbstractSocket::SocketError) { Log::e(u"Errore del server"_s, server->errorString()); });
    if (!server->listen(QHostAddress::AnyIPv4, quint16(port))) {
        const QString reason = server->errorString();
        // Deleted before m_server is set, so a failed start leaves no server behind for stop() or
        // port() to find.
        delete server;
        throw SocketError(u"porta %1 non disponibile: %2"_s.arg(port).arg(reason));
    }
    m_server = server;
}

void Router::stop()
{
    if (m_server) {
        m_server->closeAll();
        // Deletion waits for the event loop, so code of the server still on the call stack can
        // return first. Clearing m_server makes a second stop() do nothing.
        m_server->deleteLater();
        m_server = nullptr;
    }
}

QCoro::Task<bool> Router::stopAndWait(std::chrono::milliseconds limit)
{
    stop();
    m_waitingForHandlers = true;
    const QDeadlineTimer deadline(limit);
    // The count is checked again after each wait, as that may end by the signal or by the timeout,
    // and each round waits only for the time left.
    while (m_handlersRunning > 0 && !deadline.hasExpired())
        co_await qCoro(this, &Router::handlersEnded, std::chrono::milliseconds(deadline.remainingTime()));
    if (m_handlersRunning > 0)
        Log::e(u"Arresto del ricevitore: %1 richieste ancora in corso"_s.arg(m_handlersRunning));
    co_return m_handlersRunning == 0;
}

// Called by the scope guard in handle(). A direct signal would resume the waiter inside that
// guard, and the owner could destroy the router while handle() is still unwinding.
void Router::handlerEnded()
{
    // Posted only while a stop waits: a posted call per request costs the busy loop a wake-up.
    if (--m_handlersRunning == 0 && m_waitingForHandlers)
        QMetaObject::invokeMethod(this, &Router::handlersEnded, Qt::QueuedConnection);
}

int Router::port() const
{
    // Reports the port really bound, which differs from the one asked for when start() was given
    // 0.
    return m_server ? m_server->serverPort() : 0;
}

// The pointer leads into m_rows and is used while the handler runs, so rows must not be added or
// replaced during a request.
const Router::Handler* Router::match(const HttpRequest& request) const
{
    for (const Row& row : m_rows) {
        if (row.path != request.path() || (!row.method.isEmpty() && row.method != request.method()))
            continue;
        // Skips the row instead of ending the search: a later row with the same path may still
        // serve a remote client, who otherwise gets the same 404 as for an unknown path.
        if (row.reach == Reach::ThisMachine && !request.peerAddress().isLoopback())
            continue;
        return row.handler ? &row.handler : nullptr;
    }
    return nullptr;
}

QCoro::Task<> Router::handle(HttpRequest& request, HttpResponse& response)
{
    // Counted before the first suspension, and the guard counts down on every way out, the 404
    // included.
    ++m_handlersRunning;
    const auto ended = qScopeGuard([this] { handlerEnded(); });
    const Handler* handler = match(request);
    if (!handler) {
        json(response, 404, errorBody(Core::tr(u"Non trovato"_s)));
        co_return;
    }
    if (m_admission)
        m_admission(request);
    std::optional<UserError> refused;
    // Null means no failure; an exception with an empty text gives an empty but non-null string
    // and is still answered with 500.
    QString failure;
    try {
        co_await (*handler)(request, response);
    } catch (const UserError& e) {
        refused = e;
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    // The answer is sent outside the first try, so that json() throwing over an answer already
    // begun is caught below.
    try {
        if (refused) {
            const std::string message = toStd(refused->message());
            json(response, refused->status(), Json{{"message", message}, {"vellmoraMessage", message}});
        } else if (!failure.isNull()) {
            const QString line = u"Richiesta %1 da %2 non riuscita: "_s.arg(request.path(), request.peerAddressText())
                                 + failure;
            // Anyone may send a malformed body; a paired device's failures are always worth a line.
            if (request.bodyTrusted())
                Log::e(line);
            else
                RefusalLog::error(request.peerAddressText(), line);
            // The client gets only a general text; the exception's own words stay in the log.
            json(response, 500, errorBody(Core::tr(u"Errore interno"_s)));
        }
    } catch (const std::exception&) {
        // The handler had begun its answer: the request just ends.
    }
}

void Router::json(HttpResponse& response, int status, const Json& object)
{
    response.send(status, "application/json; charset=utf-8", dumpJson(object));
}

QCoro::Task<Json> Router::readJson(HttpRequest& request)
{
    Json parsed = co_await request.readJson(MAX_JSON_BODY_BYTES);
    // Arrays, strings, numbers and null are valid JSON too, but routes may rely on getting an
    // object.
    if (!parsed.is_object())
        throw VellmoraError(u"il corpo della richiesta non è un oggetto JSON"_s);
    co_return parsed;
}

} // namespace Core::Http
