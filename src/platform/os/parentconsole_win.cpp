#include "platform/os/parentconsole.h"

#include <cstdio>

#include <windows.h>

namespace Platform {

void attachParentConsole()
{
    // Output already redirected to a file or pipe is kept; otherwise a program of the
    // desktop subsystem has no standard handles at all.
    const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    if (output != nullptr && output != INVALID_HANDLE_VALUE && ::GetFileType(output) != FILE_TYPE_UNKNOWN)
        return;
    if (!::AttachConsole(ATTACH_PARENT_PROCESS))
        return; // started from Explorer: no console to write to
    FILE* stream = nullptr;
    ::freopen_s(&stream, "CONOUT$", "w", stdout);
    ::freopen_s(&stream, "CONOUT$", "w", stderr);
}

} // namespace Platform
