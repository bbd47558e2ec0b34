/*
 * Turns an identity's PEM texts into one certificate and key held for the whole process, which
 * apply() copies into each TLS configuration it is given. A configuration passed to apply() before
 * present() gets only the cipher restriction.
 */
#include "core/transfer/clientcertificate.h"

#include "core/identity/tlspolicy.h"

#include <QSslCertificate>
#include <QSslKey>

#include <optional>

namespace Core::Transfer::ClientCertificate {
namespace {

struct Presented {
    QSslCertificate certificate;
    QSslKey key;
};

std::optional<Presented>& presented()
{
    static std::optional<Presented> value;
    return value;
}

} // namespace

void present(const Identity::Identity& identity)
{
    Presented p{QSslCertificate(identity.certPem().toUtf8(), QSsl::Pem),
                QSslKey(identity.keyPem().toUtf8(), QSsl::Rsa, QSsl::Pem)};
    // If either half cannot be read, a pair set earlier is dropped too, so apply() sets both or
    // neither.
    if (p.certificate.isNull() || p.key.isNull())
        presented().reset();
    else
        presented() = std::move(p);
}

void apply(QSslConfiguration& tls)
{
    Identity::restrictCiphers(tls);
    if (const auto& p = presented()) {
        tls.setLocalCertificate(p->certificate);
        tls.setPrivateKey(p->key);
    }
}

} // namespace Core::Transfer::ClientCertificate
