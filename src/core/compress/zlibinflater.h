#pragma once
// Streaming zlib (RFC 1950) inflate: compressed bytes go in piece by piece, inflated bytes
// come out through a callback as they are produced, so memory stays bounded whatever the size.
#include "core/errors.h"

#include <cstddef>
#include <functional>
#include <memory>

namespace Core {

// The compressed data is not a valid zlib stream.
class ZlibDataError : public VellmoraError {
public:
    using VellmoraError::VellmoraError;
};

class ZlibInflater {
public:
    using Output = std::function<void(const char* data, std::size_t size)>;

    explicit ZlibInflater(Output output);
    ~ZlibInflater();
    ZlibInflater(const ZlibInflater&) = delete;
    ZlibInflater& operator=(const ZlibInflater&) = delete;

    // Inflates data; throws ZlibDataError on invalid data. Bytes after the stream's end are ignored.
    void feed(const char* data, std::size_t size);
    // True once the stream's end marker (and checksum) has been read.
    bool finished() const { return m_finished; }

private:
    struct Stream;
    std::unique_ptr<Stream> m_stream;
    Output m_output;
    bool m_finished = false;
};

} // namespace Core
