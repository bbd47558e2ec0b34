/*
 * Checks AesEcb against known ciphertexts for two key lengths, and that a key of the wrong length
 * is refused.
 */
#include "core/crypto/aesecb.h"

#include "core/crypto/opensslerror.h"

#include <gtest/gtest.h>

using namespace Core::Crypto;

TEST(AesEcb, MatchesTheStandardVectorsInBulk)
{
    // FIPS-197 appendix C: the same plaintext under 128- and 256-bit keys.
    const QByteArray plain = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    struct Case {
        QByteArray key;
        QByteArray cipher;
    };
    const Case cases[] = {
        {QByteArray::fromHex("000102030405060708090a0b0c0d0e0f"),
         QByteArray::fromHex("69c4e0d86a7b0430d8cdb78070b4c55a")},
        {QByteArray::fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"),
         QByteArray::fromHex("8ea2b7ca516745bfeafc49904b496089")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.size());
        AesEcb aes(c.key);
        // ECB encrypts each 16-byte block on its own, so 1000 equal blocks must give 1000 equal
        // ciphertexts.
        QByteArray blocks = plain.repeated(1000);
        auto* data = reinterpret_cast<std::uint8_t*>(blocks.data());
        // Input and output are the same buffer, and the count is in blocks: 1000 means 16000
        // bytes.
        aes.encryptBlocks(data, data, 1000);
        EXPECT_EQ(blocks, c.cipher.repeated(1000));
    }
    // One byte short of a 256-bit key.
    EXPECT_THROW(AesEcb(QByteArray(31, 'k')), CryptoError);
}
