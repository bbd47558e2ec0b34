#pragma once
// The cipher suites this program accepts on either side of a connection: TLS 1.3's, and of
// TLS 1.2 only those with an ephemeral key exchange (a recorded session stays secret when a
// key leaks later) and an authenticated cipher (no CBC with its padding oracles).
#include <QSslConfiguration>

namespace Core::Identity {

// Keeps in `tls` only the suites above, from what the TLS library offers.
void restrictCiphers(QSslConfiguration& tls);
// True for a suite name (OpenSSL's naming) that restrictCiphers() keeps.
bool isAcceptedCipher(const QString& name);

} // namespace Core::Identity
