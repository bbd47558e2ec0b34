/*
 * Works on the file descriptors underneath the standard streams, through termios and dup.
 */
#include "platform/os/terminal.h"

#include <iostream>

#include <termios.h>
#include <unistd.h>

namespace Platform {

bool isTerminal(std::FILE* stream)
{
    return isatty(fileno(stream)) != 0;
}

std::string readLineUnechoed()
{
    std::string line;
    termios saved{};
    // Fails when standard input is a pipe or a file; the line is then read with no terminal mode
    // to restore.
    const bool quiet = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (quiet) {
        termios silent = saved;
        silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
    }
    std::getline(std::cin, line);
    if (quiet)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    return line;
}

std::FILE* divertStandardOutput()
{
    // The copy must exist before dup2 replaces standard output, or its original target would be
    // lost.
    const int results = dup(fileno(stdout));
    if (results < 0)
        return nullptr;
    std::FILE* stream = fdopen(results, "w");
    if (stream)
        dup2(fileno(stderr), fileno(stdout));
    return stream;
}

} // namespace Platform
