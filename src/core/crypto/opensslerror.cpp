/*
 * Builds the exception text as "step: reason", with "unknown error" when OpenSSL queued nothing.
 */
#include "core/crypto/opensslerror.h"

#include <openssl/err.h>

namespace Core::Crypto {

void throwOpenSslError(const char* step)
{
    const unsigned long code = ERR_get_error();
    char reason[256] = "unknown error";
    if (code != 0)
        ERR_error_string_n(code, reason, sizeof reason);
    // Entries left in the queue would be blamed on a later failure.
    ERR_clear_error();
    throw CryptoError(QString::fromLatin1(step) + QStringLiteral(": ") + QString::fromLatin1(reason));
}

} // namespace Core::Crypto
