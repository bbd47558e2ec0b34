/*
 * Generates the certificate and builds the identity from it on the first call; later calls return
 * the same object.
 */
#include "tests/support/testidentity.h"

#include "core/identity/selfsignedcert.h"

namespace TestSupport {

const Core::Identity::Identity& testIdentity()
{
    static const auto cert = Core::Identity::SelfSignedCert::generate();
    static const Core::Identity::Identity identity(QString::fromUtf8(cert.certPem), QString::fromUtf8(cert.keyPem));
    return identity;
}

} // namespace TestSupport
