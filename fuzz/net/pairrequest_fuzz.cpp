// Every pair request body reaches PairRequest::fromJson, with or without a client
// certificate: any bytes must give a request or an error, never a crash, and with a
// certificate the phone is always the certificate's, whatever the body claims.
#include "core/errors.h"
#include "core/transfer/pairrequest.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using Core::Transfer::PairRequest;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto body = Core::parseJson(bytes);
    if (!body)
        return 0;
    static const QString certificate(64, u'A');
    for (const QString& presented : {QString(), certificate}) {
        try {
            const PairRequest request = PairRequest::fromJson(*body, u"10.0.0.9"_s, presented);
            if (presented.isEmpty() && request.proof != PairRequest::Proof::Claimed)
                std::abort();
            if (!presented.isEmpty() && request.phone.fingerprint != presented)
                std::abort(); // never the fingerprint of the body
            if (request.proof == PairRequest::Proof::Contradicted && request.phone.fingerprint != certificate)
                std::abort();
            (void)Core::dumpJson(request.phone.toJson());
        } catch (const Core::VellmoraError&) {
            // A malformed descriptor: the route answers 500 and nothing is stored.
        }
    }
    return 0;
}
