/*
 * Wraps an OpenSSL digest context so that a SHA-256 can be forked midway: copying duplicates the
 * context, and digest() finishes such a copy while the original keeps accepting update().
 */
#include "pc/duplicates/sha256stream.h"

#include "core/crypto/opensslerror.h"

#include <openssl/evp.h>

namespace Pc::Duplicates {

using Core::Crypto::throwOpenSslError;

void Sha256Stream::Free::operator()(evp_md_ctx_st* ctx) const noexcept
{
    EVP_MD_CTX_free(ctx);
}

Sha256Stream::Sha256Stream() : m_ctx(EVP_MD_CTX_new())
{
    if (!m_ctx || EVP_DigestInit_ex(m_ctx.get(), EVP_sha256(), nullptr) != 1)
        throwOpenSslError("EVP_DigestInit_ex");
}

Sha256Stream::Sha256Stream(const Sha256Stream& other) : m_ctx(EVP_MD_CTX_new())
{
    if (!m_ctx || EVP_MD_CTX_copy_ex(m_ctx.get(), other.m_ctx.get()) != 1)
        throwOpenSslError("EVP_MD_CTX_copy_ex");
}

Sha256Stream& Sha256Stream::operator=(const Sha256Stream& other)
{
    // The copy is built first and then moved in, so a throw while copying leaves this stream as it
    // was.
    if (this != &other)
        *this = Sha256Stream(other);
    return *this;
}

Sha256Stream::~Sha256Stream() = default;

void Sha256Stream::update(const char* data, std::size_t length)
{
    if (EVP_DigestUpdate(m_ctx.get(), data, length) != 1)
        throwOpenSslError("EVP_DigestUpdate");
}

QByteArray Sha256Stream::digest() const
{
    Sha256Stream copy(*this);
    QByteArray out(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(copy.m_ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &length) != 1)
        throwOpenSslError("EVP_DigestFinal_ex");
    // The buffer has room for OpenSSL's largest digest; SHA-256 fills 32 bytes of it.
    out.truncate(static_cast<qsizetype>(length));
    return out;
}

} // namespace Pc::Duplicates
