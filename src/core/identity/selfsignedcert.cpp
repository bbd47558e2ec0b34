// The only place that calls OpenSSL's key and certificate API; every handle is owned by
// a unique_ptr with its free function.
#include "core/identity/selfsignedcert.h"

#include "core/errors.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace Core::Identity {
namespace {

constexpr int RSA_BITS = 2048;
constexpr long VALID_DAYS = 3650;
constexpr long SECONDS_PER_DAY = 86'400;

// The free function is a template argument, so the deleter holds no state, and the templated call
// operator lets one struct serve every handle type below.
template <auto FreeFn>
struct Deleter {
    template <typename T>
    void operator()(T* p) const
    {
        FreeFn(p);
    }
};
using PKeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using PKeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX_free>>;
using X509Ptr = std::unique_ptr<X509, Deleter<X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO_free_all>>;

// Reports the oldest error in OpenSSL's queue for this thread, then empties the queue so that a
// later failure does not report a leftover reason.
[[noreturn]] void fail(const char* step)
{
    char reason[256] = {};
    ERR_error_string_n(ERR_get_error(), reason, sizeof reason);
    ERR_clear_error();
    throw VellmoraError(u"%1 non riuscito: %2"_s.arg(QLatin1StringView(step), QString::fromUtf8(reason)));
}

// OpenSSL signals failure with zero or a negative number. Success is not always 1: X509_sign
// returns the signature's length, 256 bytes for a 2048-bit key, so the test is for a positive
// result.
void check(int result, const char* step)
{
    if (result <= 0)
        fail(step);
}

PKeyPtr generateKey()
{
    PKeyCtxPtr ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr));
    if (!ctx)
        fail("EVP_PKEY_CTX_new_id");
    check(EVP_PKEY_keygen_init(ctx.get()), "EVP_PKEY_keygen_init");
    check(EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), RSA_BITS), "EVP_PKEY_CTX_set_rsa_keygen_bits");
    EVP_PKEY* raw = nullptr; // the default exponent is 65537
    // A null `raw` makes OpenSSL allocate the key; the caller owns it from then on, hence the
    // unique_ptr right after.
    check(EVP_PKEY_keygen(ctx.get(), &raw), "EVP_PKEY_keygen");
    return PKeyPtr(raw);
}

X509Ptr buildCertificate(EVP_PKEY* key)
{
    X509Ptr cert(X509_new());
    if (!cert)
        fail("X509_new");
    check(X509_set_version(cert.get(), 2), "X509_set_version"); // 2 = version 3
    check(ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1), "ASN1_INTEGER_set");
    // This points into the certificate, which keeps ownership: entries added to it change the
    // subject directly, and it must not be freed here.
    X509_NAME* name = X509_get_subject_name(cert.get());
    // The first -1 has the length taken from the terminating null, the second appends the entry at
    // the end, and 0 puts it in a set of its own.
    check(X509_NAME_add_entry_by_txt(name, "CN", V_ASN1_PRINTABLESTRING,
                                     reinterpret_cast<const unsigned char*>("Vellmora"), -1, -1, 0),
          "X509_NAME_add_entry_by_txt");
    // The same name as issuer and subject is what a self-signed certificate carries.
    check(X509_set_issuer_name(cert.get(), name), "X509_set_issuer_name");
    // Both times are offsets in seconds from now: 0 for the start and 3650 * 86,400 = 315,360,000
    // for the end, which still fits a 32-bit long.
    if (!X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0)
        || !X509_gmtime_adj(X509_getm_notAfter(cert.get()), VALID_DAYS * SECONDS_PER_DAY))
        fail("X509_gmtime_adj");
    check(X509_set_pubkey(cert.get(), key), "X509_set_pubkey");
    // Signing comes last because the signature covers the fields set above; changing one
    // afterwards would invalidate it.
    check(X509_sign(cert.get(), key, EVP_sha256()), "X509_sign");
    return cert;
}

template <typename Write>
QByteArray toPem(Write write, const char* step)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio)
        fail("BIO_new");
    check(write(bio.get()), step);
    char* data = nullptr;
    // `data` points into the BIO's own buffer, which is freed on return, so the bytes are copied
    // into the QByteArray.
    const long len = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, len);
}

} // namespace

SelfSignedCert SelfSignedCert::generate()
{
    const PKeyPtr key = generateKey();
    const X509Ptr cert = buildCertificate(key.get());
    SelfSignedCert out;
    out.certPem = toPem([&](BIO* b) { return PEM_write_bio_X509(b, cert.get()); }, "PEM_write_bio_X509");
    // PEM_write_bio_PrivateKey writes PKCS#8 ("BEGIN PRIVATE KEY"), unencrypted without a cipher.
    out.keyPem =
        toPem([&](BIO* b) { return PEM_write_bio_PrivateKey(b, key.get(), nullptr, nullptr, 0, nullptr, nullptr); },
              "PEM_write_bio_PrivateKey");
    return out;
}

} // namespace Core::Identity
