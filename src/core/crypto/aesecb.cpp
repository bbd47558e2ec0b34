/*
 * Encrypts runs of whole 16-byte blocks through one OpenSSL context, keyed once in the constructor
 * and reused by encryptBlocks. In ECB mode equal blocks give equal output, so varying the input is
 * up to the caller.
 */
#include "core/crypto/aesecb.h"

#include "core/crypto/opensslerror.h"

#include <openssl/evp.h>

#include <climits>

namespace Core::Crypto {

struct AesEcb::Ctx {
    struct Free {
        void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
    };
    std::unique_ptr<EVP_CIPHER_CTX, Free> handle{EVP_CIPHER_CTX_new()};
};

AesEcb::AesEcb(QByteArrayView key) : m_ctx(std::make_unique<Ctx>())
{
    const EVP_CIPHER* cipher = key.size() == 16   ? EVP_aes_128_ecb()
                               : key.size() == 24 ? EVP_aes_192_ecb()
                               : key.size() == 32 ? EVP_aes_256_ecb()
                                                  : nullptr;
    if (!cipher)
        throw CryptoError(QStringLiteral("AES: invalid key length %1").arg(key.size()));
    // Padding is off because the input is whole blocks and no final call is made.
    if (!m_ctx->handle
        || EVP_EncryptInit_ex(m_ctx->handle.get(), cipher, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                              nullptr)
               != 1
        || EVP_CIPHER_CTX_set_padding(m_ctx->handle.get(), 0) != 1)
        throwOpenSslError("AES init");
}

AesEcb::~AesEcb() = default;
// A moved-from object has no context left: it may only be destroyed or assigned to.
AesEcb::AesEcb(AesEcb&&) noexcept = default;
AesEcb& AesEcb::operator=(AesEcb&&) noexcept = default;

void AesEcb::encryptBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks)
{
    // EVP lengths are int: feed at most this many blocks per call.
    constexpr std::size_t MAX_BLOCKS_PER_CALL = (INT_MAX / 16) & ~std::size_t(0xFF);
    while (blocks > 0) {
        // The cap is 134217472 blocks, or 2147479552 bytes, which still fits an int; a longer run
        // takes further rounds.
        const std::size_t n = blocks < MAX_BLOCKS_PER_CALL ? blocks : MAX_BLOCKS_PER_CALL;
        int written = 0;
        if (EVP_EncryptUpdate(m_ctx->handle.get(), out, &written, in, static_cast<int>(n * 16)) != 1
            || written != static_cast<int>(n * 16))
            throwOpenSslError("AES encrypt");
        in += n * 16;
        out += n * 16;
        blocks -= n;
    }
}

} // namespace Core::Crypto
