#pragma once
// The console's text that never holds the program up (platform/os/consoleoutput.h), under
// the names core uses.
#include "platform/os/consoleoutput.h"

namespace Core {
using Platform::consoleIsTerminal;
using Platform::ensureStandardStreams;
using Platform::writeToConsole;
} // namespace Core
