#pragma once
#include "core/errors.h"

namespace Pc::WhatsApp {

// Every failure to decrypt a WhatsApp backup, with a message ready for the user.
class WaCryptException : public Core::VellmoraError {
public:
    using VellmoraError::VellmoraError;
};

} // namespace Pc::WhatsApp
