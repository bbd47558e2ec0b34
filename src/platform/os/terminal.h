#pragma once
// The standard streams of a command-line program: whether a person reads or types at them,
// typing without echo, and keeping results apart from the log. Main thread.
#include <cstdio>
#include <string>

namespace Platform {

bool isTerminal(std::FILE* stream);
// Reads one line from standard input without showing what is typed where the terminal allows
// it (Windows: shown), without its line break.
std::string readLineUnechoed();
// A stream of its own on what standard output is now, while standard output itself is pointed
// at standard error; null (nothing changed) when the system refuses.
std::FILE* divertStandardOutput();

} // namespace Platform
