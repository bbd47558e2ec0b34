/*
 * Filters the suites the TLS library supports by name and installs those that pass in a
 * configuration, in the order the library lists them.
 */
#include "core/identity/tlspolicy.h"

#include <QSslCipher>
#include <QSslSocket>

using namespace Qt::StringLiterals;

namespace Core::Identity {

bool isAcceptedCipher(const QString& name)
{
    // TLS 1.3 suites are all forward-secret and authenticated; OpenSSL names them TLS_*.
    if (name.startsWith(u"TLS_"_s))
        return true;
    // ECDHE-RSA-AES128-GCM-SHA256 passes; AES128-GCM-SHA256 lacks the ephemeral exchange and
    // ECDHE-RSA-AES128-SHA the authenticated cipher.
    const bool ephemeral = name.startsWith(u"ECDHE-"_s) || name.startsWith(u"DHE-"_s);
    const bool aead = name.contains(u"-GCM-"_s) || name.contains(u"CHACHA20-POLY1305"_s);
    return ephemeral && aead && !name.contains(u"PSK"_s);
}

void restrictCiphers(QSslConfiguration& tls)
{
    QList<QSslCipher> kept;
    for (const QSslCipher& cipher : QSslConfiguration::supportedCiphers()) {
        if (isAcceptedCipher(cipher.name()))
            kept.append(cipher);
    }
    tls.setCiphers(kept);
}

} // namespace Core::Identity
