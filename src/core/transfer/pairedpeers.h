#pragma once
// Who is paired with this device, as the routes that serve only paired devices ask it. A
// port of the route groups: implemented by the program's state (the PC's settings, the
// phone's paired PCs) and by tests; called on the receiving event loop.
#include "core/identity/deviceinfo.h"

#include <QString>

#include <optional>

namespace Core::Http {
class HttpRequest;
}

namespace Core::Transfer {

class PairedPeers {
public:
    using Token = std::optional<QString>;
    virtual ~PairedPeers() = default;

    virtual bool isPaired(const Identity::DeviceInfo& peer, const Token& token) const = 0;
    // The alias stored at pairing for an authorised device: it names the device's folders,
    // so that one paired phone cannot reach another's by sending its alias. None: the
    // alias of the request is used.
    virtual std::optional<QString> pairedAlias(const QString& fingerprint) const = 0;

    // The name stored at pairing for an authorised sender; the alias sent only when no
    // name is stored.
    QString nameOf(const Identity::DeviceInfo& sender) const;
    // A request whose head carries a paired device's token (header "x-vellmora-token", query
    // "fingerprint") reads its body from a budget that unpaired devices cannot exhaust. The
    // route still checks the token it was given in its body.
    void trustIfPaired(Http::HttpRequest& request) const;
};

} // namespace Core::Transfer
