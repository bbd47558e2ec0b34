#pragma once
// The server build of the PC program (installed without the window, so without Qt Widgets
// or X11) hands the whole command line over to the desktop build when that is installed
// beside it: one `vellmora` command, whichever packages are installed.

namespace Platform {

// Replaces this process with the program at `relativeToOwnFolder` (relative to the folder
// of this program's file) when that file exists and is executable; returns when it does not
// or cannot be started, and the caller goes on as the server program.
void handOverTo(const char* relativeToOwnFolder, char** argv);

} // namespace Platform
