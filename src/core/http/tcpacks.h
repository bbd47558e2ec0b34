#pragma once
// Acknowledging received TCP segments at once (platform/os/tcpacks.h says why), under the
// name the server uses.
#include "platform/os/tcpacks.h"

namespace Core::Http {
using Platform::acknowledgeAtOnce;
} // namespace Core::Http
