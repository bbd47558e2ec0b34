/*
 * Builds on the two lookups that implementations supply, to pick a sender's name and to judge a
 * request by its head alone.
 */
#include "core/transfer/pairedpeers.h"

#include "core/http/httprequest.h"

using namespace Qt::StringLiterals;

namespace Core::Transfer {

QString PairedPeers::nameOf(const Identity::DeviceInfo& sender) const
{
    if (auto stored = pairedAlias(sender.fingerprint))
        return *stored;
    return sender.alias;
}

void PairedPeers::trustIfPaired(Http::HttpRequest& request) const
{
    if (!request.hasHeader("x-vellmora-token"))
        return;
    // Only the fingerprint is filled in, so isPaired cannot count on other fields.
    Identity::DeviceInfo claimed;
    claimed.fingerprint = request.queryValue(u"fingerprint"_s);
    if (isPaired(claimed, QString::fromUtf8(request.header("x-vellmora-token"))))
        request.trustBody();
}

} // namespace Core::Transfer
