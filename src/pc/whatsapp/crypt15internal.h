#pragma once
// The steps of crypt15 decryption, exposed for tests and fuzzing only.
#include "core/crypto/aesecb.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QIODevice>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace Pc::WhatsApp {

using _Block = std::array<std::uint8_t, 16>;
using _Progress = std::function<void(double)>;

struct _VarintResult {
    std::uint64_t value = 0;
    qsizetype consumed = 0; // 0: no varint could be read
};
_VarintResult _varint(QByteArrayView bytes, qsizetype p);

// The first 16-byte length-delimited field at depth 1 to 3 of a Protocol Buffers message.
std::optional<QByteArray> _findIv(QByteArrayView message, int depth);

// 128-bit numbers as GCM reads blocks: big-endian.
struct _U128 {
    std::uint64_t hi = 0;
    std::uint64_t lo = 0;
    bool operator==(const _U128&) const = default;
};
_U128 _toBig(const _Block& block);
_Block _fromBig(_U128 value);
_U128 _gfMul(_U128 x, _U128 y);
// GCM's pre-counter block J0 for an IV of any length (GHASH of the IV under H = AES_K(0)).
_Block _gcmJ0(Core::Crypto::AesEcb& aes, QByteArrayView iv);
// Adds 1 to the last 32 bits, big-endian, wrapping without touching bytes 0 to 11.
void _inc32(_Block& counter);

// GCM's counter-mode keystream from a first counter block, many blocks per AES call.
class _Keystream {
public:
    _Keystream(Core::Crypto::AesEcb& aes, const _Block& firstCounter) : m_aes(aes), m_counter(firstCounter) {}
    // XORs the keystream into data; every call but the payload's last must be a multiple of 16 bytes.
    void apply(char* data, std::size_t size);

private:
    Core::Crypto::AesEcb& m_aes;
    _Block m_counter;
    std::array<std::uint8_t, 16 * 4096> m_buffer{};
};

// Receives inflated bytes and appends them to the output. restart() empties the output before
// each attempt: a path is (re)opened created or truncated; an open device is truncated in place.
class _ByteSink {
public:
    explicit _ByteSink(QString path);
    explicit _ByteSink(QIODevice& device) : m_device(&device) {}
    ~_ByteSink();
    void restart();
    void add(const char* data, std::size_t size);
    // Makes every byte reach the output (and closes a file opened from a path).
    void finish();

private:
    QString m_path;
    std::unique_ptr<QFile> m_file;
    QIODevice* m_device = nullptr;
};

// One attempt with payload length P: false when the payload does not inflate to a whole
// zlib stream (wrong key, damaged data, wrong trailer length). I/O errors throw.
bool _tryDecrypt(QIODevice& input, qint64 dataOffset, qint64 payloadLength, const QByteArray& backupKey,
                 const QByteArray& iv, _ByteSink& sink, const _Progress& progress);

// Both trailer attempts over an open input of the given length. Throws WaCryptException for
// the backup's own faults and Core::FileSystemError when reading or writing fails.
void _decrypt(QIODevice& input, qint64 length, _ByteSink& output, QByteArrayView rootKey, const _Progress& progress);
// The same for two paths.
void _decrypt(const QString& inputPath, const QString& outputPath, QByteArrayView rootKey, const _Progress& progress);

} // namespace Pc::WhatsApp
