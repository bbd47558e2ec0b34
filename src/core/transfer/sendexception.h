#pragma once
// A send to a phone that failed in a way the user can act on; the message is shown as it is.
#include "core/errors.h"

namespace Core::Transfer {

class SendException : public VellmoraError {
public:
    using VellmoraError::VellmoraError;
};

} // namespace Core::Transfer
