/*
 * Reads the phone from the body, then lets the presented certificate's fingerprint, if any,
 * replace the one the body claims.
 */
#include "core/transfer/pairrequest.h"

namespace Core::Transfer {

PairRequest PairRequest::fromJson(const Json& body, const QString& peerAddress, const QString& certificateFingerprint)
{
    PairRequest r;
    const bool hasInfo = body.is_object() && body.contains("info");
    r.phone = Identity::DeviceInfo::fromJson(hasInfo ? body.at("info") : Json(), peerAddress);
    if (certificateFingerprint.isEmpty())
        return r;
    const QString claimed = r.phone.fingerprint.toUpper();
    // An empty claim contradicts nothing, so it counts as Certificate.
    r.proof = claimed.isEmpty() || claimed == certificateFingerprint ? Proof::Certificate : Proof::Contradicted;
    r.phone.fingerprint = certificateFingerprint;
    return r;
}

} // namespace Core::Transfer
