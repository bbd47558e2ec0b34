/*
 * Works on the C runtime's file descriptors underneath the standard streams; typed input stays
 * visible.
 */
#include "platform/os/terminal.h"

#include <iostream>

#include <io.h>

namespace Platform {

bool isTerminal(std::FILE* stream)
{
    return _isatty(_fileno(stream)) != 0;
}

std::string readLineUnechoed()
{
    std::string line;
    std::getline(std::cin, line);
    return line;
}

std::FILE* divertStandardOutput()
{
    // Copied before _dup2 redirects the descriptor, which would otherwise lose the original
    // target.
    const int results = _dup(_fileno(stdout));
    if (results < 0)
        return nullptr;
    std::FILE* stream = _fdopen(results, "w");
    if (stream)
        _dup2(_fileno(stderr), _fileno(stdout));
    return stream;
}

} // namespace Platform
