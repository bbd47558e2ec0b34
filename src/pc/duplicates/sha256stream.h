#pragma once
// SHA-256 fed piece by piece. A copy carries the state so far, so a prefix digest can be
// taken and hashing continued without reading the prefix again. Any thread; one object
// per thread at a time.
#include <QByteArray>

#include <cstddef>
#include <memory>

struct evp_md_ctx_st;

namespace Pc::Duplicates {

class Sha256Stream {
public:
    Sha256Stream();
    Sha256Stream(const Sha256Stream& other);
    Sha256Stream& operator=(const Sha256Stream& other);
    Sha256Stream(Sha256Stream&&) noexcept = default;
    Sha256Stream& operator=(Sha256Stream&&) noexcept = default;
    ~Sha256Stream();

    void update(const char* data, std::size_t length);
    // The 32-byte digest of everything fed so far; the stream can go on afterwards.
    QByteArray digest() const;

private:
    struct Free {
        void operator()(evp_md_ctx_st* ctx) const noexcept;
    };
    std::unique_ptr<evp_md_ctx_st, Free> m_ctx;
};

} // namespace Pc::Duplicates
