/*
 * Computes the tag with OpenSSL's one-shot HMAC straight into the returned array, so no state is
 * kept between calls.
 */
#include "core/crypto/hmacsha256.h"

#include "core/crypto/opensslerror.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace Core::Crypto {

QByteArray hmacSha256(QByteArrayView key, QByteArrayView message)
{
    QByteArray out(32, Qt::Uninitialized);
    unsigned int length = 0;
    // An empty key still needs a valid pointer.
    static const unsigned char noKey = 0;
    const void* keyData = key.isEmpty() ? static_cast<const void*>(&noKey) : key.data();
    // HMAC returns null on failure; the length is checked too, since the array starts
    // uninitialized.
    if (!HMAC(EVP_sha256(), keyData, static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char*>(message.data()), static_cast<size_t>(message.size()),
              reinterpret_cast<unsigned char*>(out.data()), &length)
        || length != 32)
        throwOpenSslError("HMAC-SHA256");
    return out;
}

} // namespace Core::Crypto
