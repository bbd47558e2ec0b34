/*
 * Computes an XXH3 128-bit digest piece by piece over one xxHash state held on the heap. Bytes
 * enter through add, in pieces of any size, and hex gives the result and resets the state; of and
 * ofFile drive the two over a source of known length.
 */
#include "core/transfer/streamdigest.h"

#include <QFile>

#include <xxhash.h>

#include <new>

namespace Core::Transfer {
namespace {

constexpr qint64 READ_PIECE = 1 << 20;

} // namespace

struct StreamDigest::State {
    XXH3_state_t* state = XXH3_createState();
    ~State() { XXH3_freeState(state); }

    void start()
    {
        if (!state)
            throw std::bad_alloc();
        XXH3_128bits_reset(state);
    }
};

StreamDigest::StreamDigest() : m_state(std::make_unique<State>())
{
    m_state->start();
}
// Defined here because unique_ptr needs the complete State to delete it.
StreamDigest::~StreamDigest() = default;
// A moved-from object has no state: assign to it or destroy it, but do not call hex or feed it
// bytes.
StreamDigest::StreamDigest(StreamDigest&&) noexcept = default;
StreamDigest& StreamDigest::operator=(StreamDigest&&) noexcept = default;

void StreamDigest::add(QByteArrayView bytes)
{
    if (!bytes.isEmpty())
        XXH3_128bits_update(m_state->state, bytes.data(), size_t(bytes.size()));
}

QByteArray StreamDigest::hex()
{
    XXH128_canonical_t canonical;
    XXH128_canonicalFromHash(&canonical, XXH3_128bits_digest(m_state->state));
    m_state->start();
    return QByteArray(reinterpret_cast<const char*>(canonical.digest), qsizetype(sizeof canonical.digest)).toHex();
}

std::optional<QByteArray> StreamDigest::of(qint64 length, const std::function<qint64(char*, qint64)>& read,
                                           const std::function<bool()>& stop)
{
    StreamDigest digest;
    // At most one piece, at least one byte: a length of 0 skips the loop and returns the digest of
    // no bytes.
    QByteArray buffer(qsizetype(std::min(READ_PIECE, std::max<qint64>(length, 1))), Qt::Uninitialized);
    qint64 done = 0;
    while (done < length) {
        if (stop && stop())
            return std::nullopt;
        // Never asks beyond length, so a file that grows meanwhile is digested only up to its
        // first size.
        const qint64 got = read(buffer.data(), std::min<qint64>(buffer.size(), length - done));
        if (got <= 0)
            return std::nullopt;
        digest.add(QByteArrayView(buffer.constData(), got));
        done += got;
    }
    return digest.hex();
}

std::optional<QByteArray> StreamDigest::ofFile(const QString& path, const std::function<bool()>& stop)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return std::nullopt;
    return of(
        file.size(), [&file](char* data, qint64 max) { return file.read(data, max); }, stop);
}

} // namespace Core::Transfer
