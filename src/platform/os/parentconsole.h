#pragma once
// A program built for the desktop (no console of its own on Windows) that is started
// from a terminal with --headless: it writes to that terminal and hears its Ctrl+C.

namespace Platform {

// Windows: attaches to the console of the parent process when there is one and points
// standard output and error at it. Elsewhere the terminal is already inherited: nothing.
void attachParentConsole();

} // namespace Platform
