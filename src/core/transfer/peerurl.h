#pragma once
// The address of a route on a paired peer. Always HTTPS: a descriptor's "protocol" comes
// from any datagram on the network and never decides how a token travels.
#include "core/identity/deviceinfo.h"

#include <QUrl>

namespace Core::Transfer {

// "https://" + the peer's address + ":" + its port + path.
QUrl peerUrl(const Identity::DeviceInfo& peer, const QString& path);

} // namespace Core::Transfer
