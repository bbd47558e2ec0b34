#include "platform/os/consoleoutput.h"

#include <cstdio>
#include <io.h>

namespace Platform {

void ensureStandardStreams() {}

bool consoleIsTerminal()
{
    return _isatty(_fileno(stdout)) != 0;
}

void writeToConsole(const QByteArray& bytes)
{
    // The console of Windows takes text at once; a redirected output is a file.
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

} // namespace Platform
