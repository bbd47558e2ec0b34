#pragma once
// The routes every device serves to its peers: info and register (LocalSend v2, answered
// with the device's descriptor) and note (a paired device's short text). Registered on
// the owner's router; on its event loop.
#include "core/identity/deviceinfo.h"
#include "core/transfer/pairedpeers.h"

#include <QByteArray>
#include <qcoro/qcorotask.h>

namespace Core::Http {
class HttpRequest;
class HttpResponse;
class Router;
} // namespace Core::Http

namespace Core::Transfer {

// What the peer routes need of their owner: the paired devices, and who reads a note.
class PeerPort : public virtual PairedPeers {
public:
    virtual void noteReceived(const QString& alias, const QString& text) = 0;
};

class PeerRoutes {
public:
    PeerRoutes(Identity::DeviceInfo info, PeerPort& port);

    void addRoutes(Http::Router& router);
    const Identity::DeviceInfo& info() const { return m_info; }

private:
    QCoro::Task<> info(Http::HttpRequest& request, Http::HttpResponse& response);
    QCoro::Task<> registerPeer(Http::HttpRequest& request, Http::HttpResponse& response);
    QCoro::Task<> note(Http::HttpRequest& request, Http::HttpResponse& response);

    Identity::DeviceInfo m_info;
    PeerPort& m_port;
    QByteArray m_infoJson; // asked by every peer that looks for devices; never changes
};

} // namespace Core::Transfer
