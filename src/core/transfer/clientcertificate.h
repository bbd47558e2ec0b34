#pragma once
// The certificate this process presents as a TLS client, so that the peer it talks to
// learns the device's fingerprint by proof (the holder of the key) rather than by a claim
// in a request body: the PC pairs a phone by the certificate it saw. Set once at start
// by a program that has an identity; unset, clients present none. Event-loop thread.
#include "core/identity/identity.h"

#include <QSslConfiguration>

namespace Core::Transfer::ClientCertificate {

void present(const Identity::Identity& identity);
// Adds the certificate and key to `tls` when one is set, and keeps only the accepted suites.
void apply(QSslConfiguration& tls);

} // namespace Core::Transfer::ClientCertificate
