#pragma once
#include "core/errors.h"

namespace Pc::WhatsApp {

// A message database without the tables the reader needs; its message is shown to the user.
class WaFormatException : public Core::VellmoraError {
public:
    using VellmoraError::VellmoraError;
};

} // namespace Pc::WhatsApp
