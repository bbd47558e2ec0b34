#pragma once
#include <cstdio>

namespace Platform {

// For command-line programs whose results go to standard output while the log (which
// mirrors every line to standard output) must not mix with them: returns a stream on the
// original standard output and sends the process's own standard output to standard error.
// Call once, before anything is logged.
std::FILE* takeStdoutForResults();

} // namespace Platform
