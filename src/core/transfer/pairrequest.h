#pragma once
// The body of a pair request, read together with what the TLS handshake proved: the phone
// is known by the fingerprint of the certificate it presented, never by the one it writes
// in its descriptor (fingerprints are public: every discovery datagram carries them).
#include "core/identity/deviceinfo.h"
#include "core/jsonutil.h"

#include <QString>

namespace Core::Transfer {

struct PairRequest {
    enum class Proof {
        Certificate,  // the fingerprint is the presented certificate's
        Claimed,      // no certificate: the fingerprint is only what the body says
        Contradicted, // the body names another fingerprint than the certificate's
    };

    Identity::DeviceInfo phone; // its address is the peer address
    Proof proof = Proof::Claimed;

    // The phone of the body's "info"; `certificateFingerprint`: upper case, empty when no
    // certificate was presented. Throws VellmoraError for a missing or malformed "info".
    // The "code" is the caller's, checked before anything else is read.
    static PairRequest fromJson(const Json& body, const QString& peerAddress, const QString& certificateFingerprint);
};

} // namespace Core::Transfer
