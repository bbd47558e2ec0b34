#pragma once
// The raw AES block cipher in the encrypting direction, many blocks per call. Counter-mode
// constructions that OpenSSL's own modes do not cover build their keystream with it.
#include <QByteArrayView>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Core::Crypto {

class AesEcb {
public:
    // key: 16, 24 or 32 bytes (AES-128/192/256). Throws CryptoError otherwise.
    explicit AesEcb(QByteArrayView key);
    ~AesEcb();
    AesEcb(AesEcb&&) noexcept;
    AesEcb& operator=(AesEcb&&) noexcept;

    // Encrypts `blocks` 16-byte blocks from in to out (which may be the same buffer).
    void encryptBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks);

private:
    struct Ctx;
    std::unique_ptr<Ctx> m_ctx;
};

} // namespace Core::Crypto
