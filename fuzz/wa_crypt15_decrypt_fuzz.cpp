// The whole decryption of arbitrary bytes, output discarded. When the first byte is odd the rest
// is taken as a plaintext payload and encrypted under a fixed key and header first, so that the
// inflater, not only the header parser, sees the fuzzer's bytes.
#include "pc/whatsapp/crypt15.h"
#include "pc/whatsapp/crypt15internal.h"

#include "core/errors.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

using namespace Pc::WhatsApp;

namespace {

class NullDevice : public QIODevice {
protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 size) override { return size; }
};

const QByteArray ROOT_KEY(32, '\x42');
const QByteArray IV = QByteArray::fromHex("00112233445566778899aabbccddeeff");

QByteArray encryptedFile(const QByteArray& plain)
{
    // Header: one nested message holding the IV; then the payload and a 32-byte trailer.
    const QByteArray header = QByteArray("\x12\x12\x0a\x10", 4) + IV;
    QByteArray payload = plain;
    Core::Crypto::AesEcb aes(deriveBackupKey(ROOT_KEY));
    _Block counter = _gcmJ0(aes, IV);
    _inc32(counter);
    _Keystream(aes, counter).apply(payload.data(), static_cast<std::size_t>(payload.size()));
    return QByteArray(1, static_cast<char>(header.size())) + '\x01' + header + payload + QByteArray(32, '\0');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (!bytes.isEmpty() && (bytes[0] & 1))
        bytes = encryptedFile(bytes.mid(1));
    QBuffer input(&bytes);
    input.open(QIODevice::ReadOnly);
    NullDevice sink;
    sink.open(QIODevice::WriteOnly);
    _ByteSink output(sink);
    try {
        _decrypt(input, bytes.size(), output, ROOT_KEY, [](double f) {
            if (!(f > 0 && f <= 1))
                __builtin_trap();
        });
    } catch (const WaCryptException&) {}
    return 0;
}
