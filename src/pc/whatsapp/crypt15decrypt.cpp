// Decryption of one crypt15 file: header, key, then the payload in chunks through the
// keystream into a streaming inflater, trying the two trailer lengths in turn.
#include "pc/whatsapp/crypt15.h"
#include "pc/whatsapp/crypt15internal.h"

#include "core/compress/zlibinflater.h"
#include "core/diskfull.h"
#include "core/errors.h"
#include "core/translations.h"

#include <QFileDevice>

#include <cerrno>

using namespace Qt::StringLiterals;

namespace Pc::WhatsApp {
namespace {
// A header ends at byte 257 at the latest (two leading bytes plus a one-byte length of up to 255),
// so this read holds it whole.
constexpr qint64 HEADER_READ_BYTES = 512;
// A multiple of 16, as _Keystream::apply() requires of every call but the last: 1 MiB is 65536
// whole blocks.
constexpr qint64 CHUNK_BYTES = 0x100000;
// Bytes left off the end of the file in each attempt. For a 1000-byte file with its payload at
// 100, the attempts decrypt 868 and then 884 bytes.
constexpr qint64 TRAILER_ATTEMPTS[] = {32, 16};

QString nameOf(const QIODevice& device)
{
    const auto* file = qobject_cast<const QFileDevice*>(&device);
    return file ? file->fileName() : QString();
}

// Qt leaves the error text empty or generic for some failures: then the step's own words serve.
// The OS code goes with it, so that a full disk can be told apart; Qt reports ENOSPC as a
// resource error, also when errno is no longer at hand.
[[noreturn]] void failIo(const QIODevice& device, const QString& step)
{
    const QString reason = device.errorString();
    const auto* file = qobject_cast<const QFileDevice*>(&device);
    int code = Core::lastOsError();
    if (file && file->error() == QFileDevice::ResourceError && !Core::isDiskFullCode(code))
        code = ENOSPC;
    throw Core::FileSystemError(reason.isEmpty() || reason == u"Unknown error"_s ? step : reason, nameOf(device), code);
}

// One read() may return fewer bytes than asked, so the loop goes on until size is reached. Zero
// bytes counts as the end of the input and throws, so a normal return means that the buffer is
// full.
void readExactly(QIODevice& input, char* data, qint64 size)
{
    qint64 got = 0;
    while (got < size) {
        const qint64 n = input.read(data + got, size - got);
        if (n < 0)
            failIo(input, u"read error"_s);
        if (n == 0)
            throw Core::FileSystemError(u"unexpected end of file"_s, nameOf(input));
        got += n;
    }
}

} // namespace

_ByteSink::_ByteSink(QString path) : m_path(std::move(path)) {}

_ByteSink::~_ByteSink() = default;

void _ByteSink::restart()
{
    if (!m_path.isEmpty()) {
        // Replacing the QFile also closes the one left open by a failed attempt; Truncate then
        // drops what that attempt wrote.
        m_file = std::make_unique<QFile>(m_path);
        if (!m_file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
            failIo(*m_file, u"cannot create the file"_s);
        m_device = m_file.get();
        return;
    }
    if (auto* file = qobject_cast<QFileDevice*>(m_device))
        file->resize(0);
    if (!m_device->isSequential())
        m_device->seek(0);
}

void _ByteSink::add(const char* data, std::size_t size)
{
    Core::clearLastOsError();
    if (m_device->write(data, static_cast<qint64>(size)) != static_cast<qint64>(size))
        failIo(*m_device, u"write error"_s);
}

void _ByteSink::finish()
{
    auto* file = qobject_cast<QFileDevice*>(m_device);
    if (file && (!file->flush() || file->error() != QFileDevice::NoError))
        failIo(*file, u"write error"_s);
    if (m_file) {
        m_file->close();
        if (m_file->error() != QFileDevice::NoError)
            failIo(*m_file, u"write error"_s);
        // m_device is not reset, so after finish() a sink made from a path needs restart() before
        // the next add().
        m_file.reset();
    }
}

bool _tryDecrypt(QIODevice& input, qint64 dataOffset, qint64 payloadLength, const QByteArray& backupKey,
                 const QByteArray& iv, _ByteSink& sink, const _Progress& progress)
{
    Core::Crypto::AesEcb aes(backupKey);
    // GCM sets J0 itself aside for the tag, so the payload's keystream starts at J0 + 1. Each
    // attempt builds it afresh, because the counter must line up with the first payload byte
    // again.
    _Block counter = _gcmJ0(aes, iv);
    _inc32(counter);
    _Keystream keystream(aes, counter);

    if (!input.seek(dataOffset))
        failIo(input, u"seek error"_s);
    sink.restart();
    try {
        Core::ZlibInflater inflater([&sink](const char* data, std::size_t size) { sink.add(data, size); });
        QByteArray chunk;
        qint64 done = 0;
        while (done < payloadLength) {
            const qint64 size = std::min(payloadLength - done, CHUNK_BYTES);
            chunk.resize(size);
            readExactly(input, chunk.data(), size);
            keystream.apply(chunk.data(), static_cast<std::size_t>(size));
            inflater.feed(chunk.constData(), static_cast<std::size_t>(size));
            done += size;
            if (progress)
                progress(static_cast<double>(done) / static_cast<double>(payloadLength));
        }
        // A stream cut before its end marker would be a truncated database: with a 16-byte
        // trailer the first attempt drops the payload's last 16 bytes, and must not win.
        if (!inflater.finished())
            return false;
    } catch (const Core::ZlibDataError&) {
        // Only bad zlib data leads to the next trailer. I/O errors and exceptions thrown by
        // progress pass through and end the whole decryption.
        return false;
    }
    sink.finish();
    return true;
}

void _decrypt(QIODevice& input, qint64 length, _ByteSink& output, QByteArrayView rootKey, const _Progress& progress)
{
    if (!input.seek(0))
        failIo(input, u"seek error"_s);
    QByteArray head(std::min(length, HEADER_READ_BYTES), Qt::Uninitialized);
    readExactly(input, head.data(), head.size());
    // A header fault thrown here leaves the output untouched, because the sink is first opened or
    // emptied by restart() inside _tryDecrypt().
    const Crypt15Header header = parseHeader(head);
    const QByteArray backupKey = deriveBackupKey(rootKey);
    for (const qint64 trailer : TRAILER_ATTEMPTS) {
        const qint64 payloadLength = length - header.dataOffset - trailer;
        // The shorter trailer may still leave a payload: with 20 bytes after the header, 32 gives
        // -12 and is skipped, while 16 gives 4.
        if (payloadLength < 1)
            continue;
        if (_tryDecrypt(input, header.dataOffset, payloadLength, backupKey, header.iv, output, progress))
            return;
    }
    throw WaCryptException(Core::tr(
        u"La chiave non è giusta per questo backup, oppure il backup è danneggiato. Controlla le 64 cifre e riprova."_s));
}

void _decrypt(const QString& inputPath, const QString& outputPath, QByteArrayView rootKey, const _Progress& progress)
{
    QFile input(inputPath);
    if (!input.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        failIo(input, u"cannot open the file"_s);
    _ByteSink output(outputPath);
    _decrypt(input, input.size(), output, rootKey, progress);
}

} // namespace Pc::WhatsApp
