#pragma once
// The PC's HTTPS receiver: one router holding the route groups of the PC, each answered
// through its own port to the owner's state: peer routes, the quick-send and backup
// inboxes, pairing, restore, and the single-instance probe. A group whose port is not
// given is not served (its paths answer 404). Lives on the event loop of its owner (the
// home controller, the test PCs, the upload benchmark).
#include "core/http/httplimits.h"
#include "core/http/router.h"
#include "core/identity/deviceinfo.h"
#include "core/identity/identity.h"
#include "core/jsonutil.h"

#include <QObject>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>

namespace Core::Transfer {

class BackupIndexStore;
class BackupPort;
class PairingPort;
class PeerPort;
class PeerRoutes;
class PairingRoutes;
class QuickSendPort;
class RestorePort;
class RestoreService;
class UploadSessions;

// The single-instance probe from this machine: the PC's window should come forward.
class ShowPort {
public:
    virtual ~ShowPort() = default;
    virtual void showWindow() = 0;
};

// The ports of the groups; the owner keeps them alive as long as the receiver.
struct ReceiverPorts {
    PeerPort& peers; // also decides which request bodies count as a paired device's
    QuickSendPort& quickSend;
    BackupPort* backup = nullptr;
    PairingPort* pairing = nullptr;
    RestorePort* restore = nullptr;
    ShowPort* show = nullptr;
    // The program's backup indexes, read and changed by the backup inbox and restore:
    // needed when either of them is served.
    std::shared_ptr<BackupIndexStore> indexStore = {};
};

class Receiver : public QObject {
    Q_OBJECT
public:
    // The PC's routes, for tests that put their own handler in front of one.
    enum class Route {
        Info,
        Register,
        PrepareUpload,
        Pair,
        Config,
        RestoreIndex,
        List,
        Download,
        Note,
        Show,
        Upload,
        Cancel
    };
    using RouteHandler = Http::HttpHandler;

    Receiver(Identity::DeviceInfo info, Identity::Identity identity, ReceiverPorts ports, QObject* parent = nullptr);
    ~Receiver() override;

    // Replaces the route's handler (adds the route when its group is not served).
    void setRouteHandler(Route route, RouteHandler handler);

    // Listens on 0.0.0.0:port with the identity's certificate. Throws SocketError.
    void start(int port = Identity::DeviceInfo::DEFAULT_PORT, Http::HttpLimits limits = Http::HttpLimits::defaults());
    void stop() { m_router.stop(); }
    // See Http::Router::stopAndWait: only when true may the receiver and its ports go.
    QCoro::Task<bool> stopAndWait(std::chrono::milliseconds limit) { return m_router.stopAndWait(limit); }
    int handlersRunning() const { return m_router.handlersRunning(); }
    int port() const { return m_router.port(); }

    const Identity::DeviceInfo& info() const { return m_info; }

    // The user's stop of a phone's backup; refuses its backup sessions for 90 seconds.
    void stopBackupFrom(const QString& fingerprint);
    bool stoppedByPc(const QString& fingerprint) const;
    // The user's start from the PC: the phone's backups are accepted again at once.
    void liftStopFor(const QString& fingerprint);
    UploadSessions& uploads() { return *m_uploads; }
    const UploadSessions& uploads() const { return *m_uploads; }

    static void json(Http::HttpResponse& response, int status, const Json& object)
    {
        Http::Router::json(response, status, object);
    }

private:
    Identity::DeviceInfo m_info;
    Identity::Identity m_identity;
    std::unique_ptr<PeerRoutes> m_peers;
    std::unique_ptr<UploadSessions> m_uploads;
    std::unique_ptr<PairingRoutes> m_pairing;
    std::unique_ptr<RestoreService> m_restore;
    // Last: destroyed first, it stops serving before the routes' state goes.
    Http::Router m_router;
};

} // namespace Core::Transfer
