#pragma once
// Turns OpenSSL's error queue into the project's exception, so callers see one error type.
#include "core/errors.h"

namespace Core::Crypto {

class CryptoError : public VellmoraError {
public:
    using VellmoraError::VellmoraError;
};

// Throws CryptoError naming the failed step and OpenSSL's first queued reason; empties the queue.
[[noreturn]] void throwOpenSslError(const char* step);

} // namespace Core::Crypto
