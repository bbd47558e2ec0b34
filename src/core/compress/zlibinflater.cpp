/*
 * Inflates a zlib stream through one fixed 256 KiB buffer, handing each filled part to the
 * callback before the buffer is used again. The z_stream lives as long as the object, so the input
 * may be split between feed calls at any byte.
 */
#include "core/compress/zlibinflater.h"

#include <zlib.h>

#include <algorithm>
#include <vector>

namespace Core {
namespace {
constexpr std::size_t OUTPUT_BUFFER_BYTES = 256 * 1024;
}

struct ZlibInflater::Stream {
    z_stream z{};
    std::vector<char> out = std::vector<char>(OUTPUT_BUFFER_BYTES);
    // Also runs when inflateInit failed; inflateEnd then only returns an error, as the zeroed
    // struct has no state.
    ~Stream() { inflateEnd(&z); }
};

ZlibInflater::ZlibInflater(Output output) : m_stream(std::make_unique<Stream>()), m_output(std::move(output))
{
    if (inflateInit(&m_stream->z) != Z_OK)
        throw VellmoraError(QStringLiteral("zlib: inflateInit failed"));
}

ZlibInflater::~ZlibInflater() = default;

void ZlibInflater::feed(const char* data, std::size_t size)
{
    z_stream& z = m_stream->z;
    while (size > 0 && !m_finished) {
        // avail_in is 32 bits wide.
        const auto piece = static_cast<uInt>(std::min<std::size_t>(size, 1u << 30));
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        z.avail_in = piece;
        // Input can be used up while output is still pending inside zlib, so a completely filled
        // buffer asks for another round.
        do {
            z.next_out = reinterpret_cast<Bytef*>(m_stream->out.data());
            z.avail_out = static_cast<uInt>(m_stream->out.size());
            const int rc = inflate(&z, Z_NO_FLUSH);
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
                throw ZlibDataError(QStringLiteral("zlib: ")
                                    + QString::fromLatin1(z.msg               ? z.msg
                                                          : rc == Z_NEED_DICT ? "dictionary needed"
                                                                              : "inflate error"));
            const std::size_t produced = m_stream->out.size() - z.avail_out;
            if (produced > 0)
                m_output(m_stream->out.data(), produced);
            if (rc == Z_STREAM_END) {
                m_finished = true;
                break;
            }
            // No progress was possible, which is not an error: the state is kept and the next
            // piece continues from it.
            if (rc == Z_BUF_ERROR && produced == 0)
                break; // needs more input
        } while (z.avail_in > 0 || z.avail_out == 0);
        data += piece;
        size -= piece;
    }
}

} // namespace Core
