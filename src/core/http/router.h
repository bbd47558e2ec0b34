#pragma once
// The route table of one HTTPS server in matching order, the one guard that turns a
// handler's failure into an error body, and the count of handlers still running, so that
// the owner may wait for them before the state they reach goes. Route groups add their
// rows; lives on the event loop of its owner (the PC's receiver, the phone's server).
#include "core/http/httpconnection.h"
#include "core/http/httplimits.h"
#include "core/jsonutil.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <vector>

namespace Core::Http {

class HttpRequest;
class HttpResponse;
class HttpServer;

class Router : public QObject {
    Q_OBJECT
public:
    using Handler = HttpHandler;
    // Sees every matched request before its handler (the receivers mark the bodies of
    // paired devices trusted here).
    using Admission = std::function<void(HttpRequest&)>;
    // ThisMachine: the row exists only for requests from a loopback address.
    enum class Reach { Anyone, ThisMachine };

    explicit Router(QObject* parent = nullptr);
    ~Router() override;

    // Appends a row; an empty method matches any method. Rows match in the order added.
    void add(QByteArray method, QString path, Handler handler, Reach reach = Reach::Anyone);
    // The handler of the row of `path` (empty when there is none), and its replacement:
    // tests put their own step in front of a route.
    Handler handlerOf(const QString& path) const;
    // False when no row has the path.
    bool setHandler(const QString& path, Handler handler);
    void setAdmission(Admission admission) { m_admission = std::move(admission); }

    // Listens on 0.0.0.0:port. Throws SocketError.
    void start(const QSslConfiguration& tls, int port, HttpLimits limits = HttpLimits::defaults());
    // Stops listening and drops open connections; nothing when never started. Handlers
    // still waiting on a worker go on until it answers.
    void stop();
    // The exit: stop(), then wait until the handlers still running have ended, at most
    // `limit`. True when none is left: only then may the router, and the state its
    // handlers reach, be destroyed.
    QCoro::Task<bool> stopAndWait(std::chrono::milliseconds limit);
    int handlersRunning() const { return m_handlersRunning; }
    int port() const;

    // The dispatcher: route table, admission, then the guard that turns failures into
    // error bodies (UserError: its status and message; anything else: 500, logged).
    QCoro::Task<> handle(HttpRequest& request, HttpResponse& response);

    // Answers `object` as JSON; throws when the answer was already begun.
    static void json(HttpResponse& response, int status, const Json& object);
    // The whole body as a JSON object (413 beyond the JSON limit; anything else than an
    // object throws, which the guard answers 500).
    static QCoro::Task<Json> readJson(HttpRequest& request);
    // JSON routes carry descriptors, notes and file lists; larger bodies are refused (413)
    // before they can fill memory.
    static constexpr qint64 MAX_JSON_BODY_BYTES = 4 * 1024 * 1024;

signals:
    // The last running handler ended; always on a later turn of the event loop, so that
    // whoever waits for it may destroy the router.
    void handlersEnded();

private:
    struct Row {
        QByteArray method;
        QString path;
        Handler handler;
        Reach reach;
    };
    const Handler* match(const HttpRequest& request) const;
    void handlerEnded();

    std::vector<Row> m_rows;
    Admission m_admission;
    QPointer<HttpServer> m_server;
    int m_handlersRunning = 0;
    bool m_waitingForHandlers = false; // a stop waits for the running handlers
};

} // namespace Core::Http
