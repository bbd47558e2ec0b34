/*
 * Duplicates descriptor 1 for the results before pointing it at descriptor 2, standard error.
 */
#include "platform/resultoutput.h"

#include <io.h>

namespace Platform {

std::FILE* takeStdoutForResults()
{
    std::fflush(stdout);
    const int results = ::_dup(1);
    if (results < 0)
        return stdout;
    std::FILE* stream = ::_fdopen(results, "w");
    if (!stream)
        return stdout;
    ::_dup2(2, 1);
    return stream;
}

} // namespace Platform
