/*
 * Assembles the URL part by part; a peer without an address gives an empty host.
 */
#include "core/transfer/peerurl.h"

namespace Core::Transfer {

QUrl peerUrl(const Identity::DeviceInfo& peer, const QString& path)
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(peer.address.value_or(QString()));
    url.setPort(peer.port);
    url.setPath(path);
    return url;
}

} // namespace Core::Transfer
