#pragma once
// Text for the terminal that must never hold the program up: a server whose standard
// output is a pipe nobody reads, or whose reader went away, keeps serving. Lines that
// cannot be written at once are dropped (the log file keeps them). Any thread.
#include <QByteArray>

namespace Platform {

// Makes sure the three standard streams are open (on the null device when the parent
// closed them), so that no file or socket opened later takes their numbers and receives
// the console's text. Called first thing in main().
void ensureStandardStreams();
// Writes to standard output what fits without waiting; a closed reader is not fatal.
void writeToConsole(const QByteArray& bytes);
// True when standard output is a terminal that a person reads.
bool consoleIsTerminal();

} // namespace Platform
