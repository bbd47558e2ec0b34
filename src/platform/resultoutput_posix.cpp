/*
 * Keeps a duplicate of standard output for the results, then points descriptor 1 at standard
 * error.
 */
#include "platform/resultoutput.h"

#include <unistd.h>

namespace Platform {

std::FILE* takeStdoutForResults()
{
    // Buffered text must leave before descriptor 1 changes its target.
    std::fflush(stdout);
    const int results = ::dup(STDOUT_FILENO);
    if (results < 0)
        return stdout;
    std::FILE* stream = ::fdopen(results, "w");
    if (!stream) {
        ::close(results);
        return stdout;
    }
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    return stream;
}

} // namespace Platform
