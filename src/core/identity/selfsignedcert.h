#pragma once
#include <QByteArray>

namespace Core::Identity {

// A freshly generated device certificate and its key, both PEM.
struct SelfSignedCert {
    QByteArray certPem; // X.509 v3, serial 1, CN "Vellmora", 3650 days, sha256WithRSAEncryption, no extensions
    QByteArray keyPem;  // unencrypted PKCS#8 "PRIVATE KEY"

    // Generates an RSA-2048 key (exponent 65537) and signs the certificate with it.
    // Throws VellmoraError with OpenSSL's reason on failure. Slow: call on a worker.
    static SelfSignedCert generate();
};

} // namespace Core::Identity
