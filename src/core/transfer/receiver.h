#pragma once
#include "core/http/httpconnection.h"
#include "core/http/httplimits.h"
#include "core/identity/deviceinfo.h"
#include "core/identity/identity.h"
#include "core/jsonutil.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrlQuery>
#include <qcoro/qcorotask.h>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace Core::Http {
class HttpRequest;
class HttpResponse;
class HttpServer;
} // namespace Core::Http

namespace Core::Transfer {

struct BackupActivity;  // upload sessions
struct ReceivedFile;    // upload sessions
class BackupIndexStore;
class UploadSessions;
class RestoreService;

// Everything the receiver needs from the PC's state, supplied once by its owner.
struct ReceiverCallbacks {
    using Token = std::optional<QString>;
    std::function<bool(const Identity::DeviceInfo& peer, const Token& token)> authorize;
    std::function<QCoro::Task<QString>()> destination;
    std::function<QCoro::Task<QString>()> backupDestination;
    std::function<void(const BackupActivity&)> onActivity;
    std::function<std::optional<Json>(const QString& fingerprint, const Token& token, const QUrlQuery& query)> configFor;
    std::function<void(const QString& message)> onStatus;
    std::function<void(const QString& alias, const QString& text)> onNote;
    // `certificateFingerprint`: of the client certificate presented; empty when none.
    std::function<QCoro::Task<std::optional<Json>>(Json body, QString peerAddress, QString certificateFingerprint)> onPair;
    std::function<void(const ReceivedFile&)> onReceived;
    std::function<void()> onShow;
    std::function<void(const QString& alias, const QString& fileName)> onReceiving;
    std::function<QCoro::Task<std::optional<QString>>(QString fingerprint, Token token, QString alias)> restoreFolderFor;
    // The alias stored at pairing for an authorised phone: it names the phone's folders, so
    // that one paired phone cannot reach another's by sending its alias. Optional: when
    // unset or without an answer, the alias of the request is used.
    std::function<std::optional<QString>(const QString& fingerprint)> pairedAlias;
    // The PC has no window: the refusals' advice names vellmora-tool instead of the Settings.
    bool windowless = false;
};

// The PC's HTTPS receiver: the route table of the LocalSend v2 routes and the program's
// own routes, dispatched in table order inside one error guard. Lives on the event loop
// of its owner (the home controller, or the headless program).
class Receiver : public QObject {
    Q_OBJECT
public:
    // Table order is matching order.
    enum class Route { Info, Register, PrepareUpload, Pair, Config, RestoreIndex, List, Download, Note, Show, Upload, Cancel };
    static constexpr std::size_t ROUTE_COUNT = 12;
    using RouteHandler = Http::HttpHandler;

    // The backup routes and restore read and change the indexes of indexStore.
    Receiver(Identity::DeviceInfo info, Identity::Identity identity, ReceiverCallbacks callbacks,
             std::shared_ptr<BackupIndexStore> indexStore, QObject* parent = nullptr);
    ~Receiver() override;

    // Routes whose handler is not set answer 404 "Non trovato" like an unknown path.
    void setRouteHandler(Route route, RouteHandler handler);

    // Listens on 0.0.0.0:port with the identity's certificate. Throws SocketError.
    void start(int port = Identity::DeviceInfo::DEFAULT_PORT, Http::HttpLimits limits = Http::HttpLimits::defaults());
    // Stops listening and drops open connections; nothing when never started. Handlers
    // still waiting on a worker (an index merge, the restore index) go on until it answers.
    void stop();
    // The exit: stop(), then wait until the handlers still running have ended, at most
    // `limit`. True when none is left: only then may the receiver, and the state its
    // callbacks reach, be destroyed.
    QCoro::Task<bool> stopAndWait(std::chrono::milliseconds limit);
    int handlersRunning() const { return m_handlersRunning; }
    int port() const;

    const Identity::DeviceInfo& info() const { return m_info; }
    const Identity::Identity& identity() const { return m_identity; }
    const ReceiverCallbacks& callbacks() const { return m_callbacks; }

    // The user's stop of a phone's backup; refuses its backup sessions for 90 seconds.
    void stopBackupFrom(const QString& fingerprint);
    bool stoppedByPc(const QString& fingerprint) const;
    // The user's start from the PC: the phone's backups are accepted again at once.
    void liftStopFor(const QString& fingerprint);
    UploadSessions& uploads() { return *m_uploads; }
    const UploadSessions& uploads() const { return *m_uploads; }

    // A request whose head carries a paired device's token (header "x-vellmora-token", query
    // "fingerprint") reads its body from a budget that unpaired devices cannot exhaust. The
    // route still checks the token it was given in its body.
    void trustIfPaired(Http::HttpRequest& request) const;
    // The dispatcher: route table, then the guard that turns failures into error bodies.
    QCoro::Task<> handle(Http::HttpRequest& request, Http::HttpResponse& response);

signals:
    // The last running handler ended; always on a later turn of the event loop, so that
    // whoever waits for it may destroy the receiver.
    void handlersEnded();

public:
    // Answers `object` as JSON; throws when the answer was already begun.
    static void json(Http::HttpResponse& response, int status, const Json& object);
    // The whole body as a JSON object (413 beyond the JSON limit; anything else than an
    // object throws, which the dispatcher answers 500).
    static QCoro::Task<Json> readJson(Http::HttpRequest& request);
    // JSON routes carry descriptors, notes and file lists; larger bodies are refused (413)
    // before they can fill memory.
    static constexpr qint64 MAX_JSON_BODY_BYTES = 4 * 1024 * 1024;

    // The name stored at pairing for an authorised sender, so that a phone cannot pass
    // for another by the alias it sends; the alias sent only when no name is stored.
    QString pairedName(const Identity::DeviceInfo& sender) const;

private:
    QCoro::Task<> routeInfo(Http::HttpRequest& request, Http::HttpResponse& response);
    QCoro::Task<> routeRegister(Http::HttpRequest& request, Http::HttpResponse& response);
    QCoro::Task<> routeNote(Http::HttpRequest& request, Http::HttpResponse& response);
    QCoro::Task<> routeShow(Http::HttpRequest& request, Http::HttpResponse& response);
    // receiverpairing.cpp
    QCoro::Task<> routePair(Http::HttpRequest& request, Http::HttpResponse& response);
    QCoro::Task<> routeConfig(Http::HttpRequest& request, Http::HttpResponse& response);
    const RouteHandler* match(const Http::HttpRequest& request) const;
    void handlerEnded();

    Identity::DeviceInfo m_info;
    Identity::Identity m_identity;
    ReceiverCallbacks m_callbacks;
    QByteArray m_infoJson;
    std::array<RouteHandler, ROUTE_COUNT> m_handlers;
    QPointer<Http::HttpServer> m_server;
    std::unique_ptr<UploadSessions> m_uploads;
    std::unique_ptr<RestoreService> m_restore;
    int m_handlersRunning = 0;
    bool m_waitingForHandlers = false; // a stop waits for the running handlers
};

} // namespace Core::Transfer
