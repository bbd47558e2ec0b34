/*
 * Wraps OpenSSL's random source, key derivation, cipher, MAC and hash so that a failed call
 * becomes a C++ exception. Each class keeps its OpenSSL context in a State behind a unique_ptr,
 * which frees it with the object and keeps OpenSSL's types out of the header. The constructor
 * makes the context ready, and data then goes in through apply() or add() in as many pieces as the
 * caller likes. For the MAC and the hash, result() ends the computation, and nothing may be added
 * after it.
 */
#include "pc/qvchat/qvchatcrypto.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <limits>
#include <stdexcept>
#include <string>

namespace Pc::Qvchat {

namespace {

// Failures here are programming or system faults, never bad input: the library's own
// text is enough for the log.
[[noreturn]] void fail(const char* what)
{
    char buf[256] = {};
    // Takes the oldest error off this thread's queue; the text is cut to fit the buffer and always
    // terminated.
    ERR_error_string_n(ERR_get_error(), buf, sizeof buf);
    throw std::runtime_error(std::string(what) + ": " + buf);
}

const unsigned char* bytes(const QByteArray& a)
{
    return reinterpret_cast<const unsigned char*>(a.constData());
}

// OpenSSL takes int lengths; large buffers are fed in slices.
constexpr qsizetype SLICE = 1 << 30;

} // namespace

QByteArray randomBytes(int n)
{
    // Left unfilled because RAND_bytes writes all n bytes; on failure the exception keeps the
    // buffer from reaching the caller.
    QByteArray out(n, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), n) != 1)
        fail("RAND_bytes");
    return out;
}

QByteArray pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations, int length)
{
    QByteArray out(length, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(password.constData(), static_cast<int>(password.size()), bytes(salt),
                          static_cast<int>(salt.size()), iterations, EVP_sha256(), length,
                          reinterpret_cast<unsigned char*>(out.data()))
        != 1)
        fail("PBKDF2");
    return out;
}

bool constantTimeEqual(const QByteArray& a, const QByteArray& b)
{
    // Only a difference in length ends the comparison early; CRYPTO_memcmp goes through all the
    // bytes, where memcmp may stop at the first difference.
    if (a.size() != b.size())
        return false;
    return CRYPTO_memcmp(a.constData(), b.constData(), static_cast<size_t>(a.size())) == 0;
}

struct AesCtr::State {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    // Runs even when the AesCtr constructor throws, as m_state is complete by then. The free
    // function accepts null.
    ~State() { EVP_CIPHER_CTX_free(ctx); }
};

AesCtr::AesCtr(const QByteArray& key32, const QByteArray& counter16) : m_state(std::make_unique<State>())
{
    // OpenSSL gets bare pointers and reads 32 and 16 bytes from them, so shorter arrays would be
    // read past their end.
    if (key32.size() != 32 || counter16.size() != 16)
        throw std::invalid_argument("AES-256-CTR needs a 32-byte key and a 16-byte counter");
    if (!m_state->ctx
        || EVP_EncryptInit_ex(m_state->ctx, EVP_aes_256_ctr(), nullptr, bytes(key32), bytes(counter16)) != 1)
        fail("AES-256-CTR");
}

AesCtr::~AesCtr() = default;

// Works in place. Counter mode combines the data with a keystream by XOR, so the same call
// encrypts and decrypts, and the length stays the same.
void AesCtr::apply(char* data, qsizetype n)
{
    auto* p = reinterpret_cast<unsigned char*>(data);
    while (n > 0) {
        // A buffer of 2.5 GiB goes in as 1, 1 and 0.5 GiB; the context carries the counter from
        // slice to slice.
        const int part = static_cast<int>(std::min(n, SLICE));
        int outLen = 0;
        if (EVP_EncryptUpdate(m_state->ctx, p, &outLen, p, part) != 1)
            fail("AES-256-CTR");
        p += part;
        n -= part;
    }
}

QByteArray AesCtr::apply(QByteArray data)
{
    // data() detaches the by-value array, so the caller's bytes stay as they were.
    apply(data.data(), data.size());
    return data;
}

struct HmacSha256::State {
    // Must stay declared before ctx, whose initializer uses it: members are initialized in order
    // of declaration.
    EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    EVP_MAC_CTX* ctx = mac ? EVP_MAC_CTX_new(mac) : nullptr;
    ~State()
    {
        EVP_MAC_CTX_free(ctx);
        EVP_MAC_free(mac);
    }
};

HmacSha256::HmacSha256(const QByteArray& key) : m_state(std::make_unique<State>())
{
    // A local array because OpenSSL's parameter takes a non-const pointer; the size 0 below makes
    // it measure the string itself.
    char digest[] = "SHA256";
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string("digest", digest, 0), OSSL_PARAM_construct_end()};
    if (!m_state->ctx || EVP_MAC_init(m_state->ctx, bytes(key), static_cast<size_t>(key.size()), params) != 1)
        fail("HMAC-SHA256");
}

HmacSha256::~HmacSha256() = default;

void HmacSha256::add(const char* data, qsizetype n)
{
    // An empty piece is skipped, since it would not change the MAC and its pointer may be null.
    if (n > 0 && EVP_MAC_update(m_state->ctx, reinterpret_cast<const unsigned char*>(data), static_cast<size_t>(n)) != 1)
        fail("HMAC-SHA256");
}

QByteArray HmacSha256::result()
{
    QByteArray out(32, Qt::Uninitialized);
    size_t len = 0;
    if (EVP_MAC_final(m_state->ctx, reinterpret_cast<unsigned char*>(out.data()), &len, 32) != 1 || len != 32)
        fail("HMAC-SHA256");
    return out;
}

struct Sha256::State {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    ~State() { EVP_MD_CTX_free(ctx); }
};

Sha256::Sha256() : m_state(std::make_unique<State>())
{
    if (!m_state->ctx || EVP_DigestInit_ex(m_state->ctx, EVP_sha256(), nullptr) != 1)
        fail("SHA-256");
}

Sha256::~Sha256() = default;

void Sha256::add(const char* data, qsizetype n)
{
    if (n > 0 && EVP_DigestUpdate(m_state->ctx, data, static_cast<size_t>(n)) != 1)
        fail("SHA-256");
}

QByteArray Sha256::result()
{
    QByteArray out(32, Qt::Uninitialized);
    unsigned int len = 0;
    // The digest is written straight into the 32-byte array; any other length is treated as a
    // failure.
    if (EVP_DigestFinal_ex(m_state->ctx, reinterpret_cast<unsigned char*>(out.data()), &len) != 1 || len != 32)
        fail("SHA-256");
    return out;
}

} // namespace Pc::Qvchat
