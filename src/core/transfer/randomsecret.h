#pragma once
// Secrets for the transfer service (pairing codes and tokens, session ids): lower-case
// hexadecimal text of bytes from the operating system's secure random source.
#include <QString>

namespace Core::Transfer {

inline constexpr int PAIRING_TOKEN_BYTES = 24;
inline constexpr int PAIRING_CODE_BYTES = 8;

// `bytes` random bytes as 2 * bytes lower-case hexadecimal characters.
QString randomSecret(int bytes = PAIRING_TOKEN_BYTES);

// Compares two secrets in time that depends only on their lengths, so that a peer
// cannot learn a stored token one character at a time.
bool secretsEqual(const QString& a, const QString& b);

} // namespace Core::Transfer
