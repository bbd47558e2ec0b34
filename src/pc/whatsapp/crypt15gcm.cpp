// Key derivation and GCM's counter mode as crypt15 uses them: the tag is never checked, so
// only the pre-counter block (GHASH of the 16-byte IV) and the keystream are needed.
#include "pc/whatsapp/crypt15.h"
#include "pc/whatsapp/crypt15internal.h"

#include "core/crypto/hmacsha256.h"

#include <algorithm>
#include <cstring>

namespace Pc::WhatsApp {
namespace {
constexpr char BACKUP_KEY_INFO[] = "backup encryption";
// GCM's reduction constant: 0xE1 followed by 15 zero bytes.
constexpr std::uint64_t GF_R_HIGH = 0xE100000000000000ULL;

std::uint32_t low32(const _Block& b)
{
    return std::uint32_t(b[12]) << 24 | std::uint32_t(b[13]) << 16 | std::uint32_t(b[14]) << 8 | b[15];
}
} // namespace

QByteArray deriveBackupKey(QByteArrayView rootKey)
{
    const QByteArray prk = Core::Crypto::hmacSha256(QByteArray(32, '\0'), rootKey);
    QByteArray info(BACKUP_KEY_INFO);
    // HKDF's expand step puts the block number 1 after the info. One HMAC gives 32 bytes, exactly
    // an AES-256 key, so no second block is needed.
    info.append('\x01');
    return Core::Crypto::hmacSha256(prk, info);
}

// Built by shifts, so the result does not depend on the machine's byte order: a block starting
// with 0x80 sets the top bit of hi.
_U128 _toBig(const _Block& block)
{
    _U128 v;
    for (int i = 0; i < 8; ++i) {
        v.hi = v.hi << 8 | block[i];
        v.lo = v.lo << 8 | block[8 + i];
    }
    return v;
}

_Block _fromBig(_U128 value)
{
    _Block b{};
    for (int i = 7; i >= 0; --i) {
        b[i] = static_cast<std::uint8_t>(value.hi);
        b[8 + i] = static_cast<std::uint8_t>(value.lo);
        value.hi >>= 8;
        value.lo >>= 8;
    }
    return b;
}

// Multiplies in GF(2^128) one bit at a time. GCM gives the top bit the lowest power, so the loop
// walks x from bit 127 down and XORs v into z for each set bit, v moving up one power per round.
// An x with only bit 127 set returns y unchanged.
_U128 _gfMul(_U128 x, _U128 y)
{
    _U128 z;
    _U128 v = y;
    for (int i = 127; i >= 0; --i) {
        const std::uint64_t word = i >= 64 ? x.hi : x.lo;
        if ((word >> (i % 64)) & 1) {
            z.hi ^= v.hi;
            z.lo ^= v.lo;
        }
        // Moving v up one power is a right shift in this bit order, and a bit that falls out is
        // folded back in: v = 1 becomes the reduction constant. lo is shifted before hi because it
        // takes hi's lowest bit.
        const bool lsb = v.lo & 1;
        v.lo = v.lo >> 1 | v.hi << 63;
        v.hi >>= 1;
        if (lsb)
            v.hi ^= GF_R_HIGH;
    }
    return z;
}

_Block _gcmJ0(Core::Crypto::AesEcb& aes, QByteArrayView iv)
{
    _Block h{};
    aes.encryptBlocks(h.data(), h.data(), 1);
    const _U128 hashKey = _toBig(h);

    _U128 x;
    auto absorb = [&](const _Block& block) {
        const _U128 b = _toBig(block);
        x = _gfMul({x.hi ^ b.hi, x.lo ^ b.lo}, hashKey);
    };
    for (qsizetype at = 0; at < iv.size(); at += 16) {
        _Block block{};
        // A short last piece is padded by the zeros already in block.
        std::memcpy(block.data(), iv.data() + at, static_cast<std::size_t>(std::min<qsizetype>(16, iv.size() - at)));
        absorb(block);
    }
    _Block lengths{};
    // The closing block carries the IV's length in bits in its last 8 bytes: 16 bytes are 128
    // bits, so lengths[15] is 0x80 and the rest stays zero.
    const std::uint64_t bits = static_cast<std::uint64_t>(iv.size()) * 8;
    for (int i = 0; i < 8; ++i)
        lengths[15 - i] = static_cast<std::uint8_t>(bits >> (8 * i));
    absorb(lengths);
    return _fromBig(x);
}

void _inc32(_Block& counter)
{
    for (int i = 15; i >= 12; --i) {
        // A byte that wraps to 0 carries into the one before it: 00 00 00 FF becomes 00 00 01 00.
        if (++counter[i] != 0)
            break;
    }
}

void _Keystream::apply(char* data, std::size_t size)
{
    // Counter blocks are laid out explicitly, so the wrap of the low 32 bits needs no special
    // case: each block differs from the previous only in its last four bytes.
    const std::size_t batchBlocks = m_buffer.size() / 16;
    while (size > 0) {
        // Rounded up to whole blocks: 20 bytes take 2 blocks, and the last 12 keystream bytes are
        // dropped. The counter still moves on by 2, which is why only the payload's final call may
        // end inside a block.
        const std::size_t blocks = std::min(batchBlocks, (size + 15) / 16);
        const std::uint32_t base = low32(m_counter);
        for (std::size_t i = 0; i < blocks; ++i) {
            std::uint8_t* c = m_buffer.data() + 16 * i;
            std::memcpy(c, m_counter.data(), 12);
            const std::uint32_t n = base + static_cast<std::uint32_t>(i);
            c[12] = static_cast<std::uint8_t>(n >> 24);
            c[13] = static_cast<std::uint8_t>(n >> 16);
            c[14] = static_cast<std::uint8_t>(n >> 8);
            c[15] = static_cast<std::uint8_t>(n);
        }
        m_aes.encryptBlocks(m_buffer.data(), m_buffer.data(), blocks);
        const std::size_t bytes = std::min(size, blocks * 16);
        std::size_t i = 0;
        for (; i + 8 <= bytes; i += 8) {
            std::uint64_t d;
            std::uint64_t k;
            // Copied with memcpy because data need not be aligned for 8-byte access.
            std::memcpy(&d, data + i, 8);
            std::memcpy(&k, m_buffer.data() + i, 8);
            d ^= k;
            std::memcpy(data + i, &d, 8);
        }
        for (; i < bytes; ++i)
            data[i] = static_cast<char>(data[i] ^ static_cast<char>(m_buffer[i]));
        const std::uint32_t next = base + static_cast<std::uint32_t>(blocks);
        m_counter[12] = static_cast<std::uint8_t>(next >> 24);
        m_counter[13] = static_cast<std::uint8_t>(next >> 16);
        m_counter[14] = static_cast<std::uint8_t>(next >> 8);
        m_counter[15] = static_cast<std::uint8_t>(next);
        data += bytes;
        size -= bytes;
    }
}

} // namespace Pc::WhatsApp
