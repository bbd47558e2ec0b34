/*
 * Builds one router out of the route groups and forwards the owner's calls to it. The constructor
 * hooks the admission callback into the router, then lets the peer and upload groups add their
 * routes, and after them the optional groups whose port is present. start() opens the port with
 * the identity's security context. The backup stop and its lifting are kept by the upload group,
 * so those methods only pass the fingerprint on. A test may swap a handler through the route
 * table, which is indexed by the Route enum.
 */
#include "core/transfer/receiver.h"

#include "core/http/httpresponse.h"
#include "core/log.h"
#include "core/singleinstance.h"
#include "core/transfer/pairingroutes.h"
#include "core/transfer/peerroutes.h"
#include "core/transfer/restoreservice.h"
#include "core/transfer/uploadsessions.h"

#include <array>

using namespace Qt::StringLiterals;

namespace Core::Transfer {
namespace {

struct RouteRow {
    QByteArray method; // empty: any method
    QString path;
};

// By Receiver::Route.
const std::array<RouteRow, 12>& routeTable()
{
    // The rows must stand in the order of Receiver::Route, because the enum value is the index:
    // Route::Show is 9 and picks the tenth row. A route added to one and not the other shifts the
    // paths of those after it.
    static const std::array<RouteRow, 12> table{{
        {"GET", u"/api/localsend/v2/info"_s},
        {"POST", u"/api/localsend/v2/register"_s},
        {"POST", u"/api/localsend/v2/prepare-upload"_s},
        {"POST", u"/api/vellmora/v1/pair"_s},
        {"GET", u"/api/vellmora/v1/config"_s},
        {"GET", u"/api/vellmora/v1/restore-index"_s},
        {"GET", u"/api/vellmora/v1/list"_s},
        {"GET", u"/api/vellmora/v1/download"_s},
        {"POST", u"/api/vellmora/v1/note"_s},
        {{}, u"/api/vellmora/v1/show"_s},
        {"POST", u"/api/localsend/v2/upload"_s},
        {"POST", u"/api/localsend/v2/cancel"_s},
    }};
    return table;
}

QCoro::Task<> show(ShowPort& port, Http::HttpResponse& response)
{
    port.showWindow();
    // The prober learns what runs here: a window or not, and for whom.
    Http::Router::json(response, 200, instanceDescription());
    co_return;
}

} // namespace

// PeerRoutes gets m_info and not the parameter info, which has already been moved from; this
// relies on m_info being declared before m_peers.
Receiver::Receiver(Identity::DeviceInfo info, Identity::Identity identity, ReceiverPorts ports, QObject* parent)
    : QObject(parent), m_info(std::move(info)), m_identity(std::move(identity)),
      m_peers(std::make_unique<PeerRoutes>(m_info, ports.peers)),
      m_uploads(std::make_unique<UploadSessions>(ports.quickSend, ports.backup, ports.indexStore))
{
    // Takes the address of the PeerPort itself, not of the ports parameter, so the pointer
    // outlives this constructor.
    m_router.setAdmission([peers = &ports.peers](Http::HttpRequest& request) { peers->trustIfPaired(request); });
    m_peers->addRoutes(m_router);
    m_uploads->addRoutes(m_router);
    if (ports.pairing) {
        m_pairing = std::make_unique<PairingRoutes>(*ports.pairing);
        m_pairing->addRoutes(m_router);
    }
    if (ports.restore) {
        m_restore = std::make_unique<RestoreService>(*ports.restore, ports.indexStore);
        m_restore->addRoutes(m_router);
    }
    if (ShowPort* port = ports.show) {
        // The single-instance probe exists only for this machine.
        m_router.add(
            {}, routeTable()[std::size_t(Route::Show)].path,
            [port](auto&, auto& response) { return show(*port, response); }, Http::Router::Reach::ThisMachine);
    }
}

// Defined here because the header only forward-declares the groups, and unique_ptr needs their
// full types to delete them.
Receiver::~Receiver() = default;

void Receiver::setRouteHandler(Route route, RouteHandler handler)
{
    const RouteRow& row = routeTable()[static_cast<std::size_t>(route)];
    // The handler is passed without a move, as it is still needed below when the router has no
    // route at this path.
    if (!m_router.setHandler(row.path, handler)) {
        // Show stays limited to this machine even when a test adds it.
        const auto reach = route == Route::Show ? Http::Router::Reach::ThisMachine : Http::Router::Reach::Anyone;
        m_router.add(row.method, row.path, std::move(handler), reach);
    }
}

void Receiver::start(int port, Http::HttpLimits limits)
{
    m_router.start(m_identity.securityContext(), port, limits);
    Log::i(u"Ricevitore in ascolto sulla porta %1"_s.arg(m_router.port()));
}

void Receiver::stopBackupFrom(const QString& fingerprint)
{
    m_uploads->stopBackupFrom(fingerprint);
}

bool Receiver::stoppedByPc(const QString& fingerprint) const
{
    return m_uploads->stoppedByPc(fingerprint);
}

void Receiver::liftStopFor(const QString& fingerprint)
{
    m_uploads->liftStopFor(fingerprint);
}

} // namespace Core::Transfer
