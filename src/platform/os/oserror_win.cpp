/*
 * Reads the Windows error first and falls back to errno, so the disk-full test accepts codes of
 * both kinds. Clearing resets both, or an old code in either could be reported later.
 */
#include "platform/os/oserror.h"

#include <cerrno>

#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

namespace Platform {

bool isDiskFullCode(int osError)
{
    return osError == ERROR_DISK_FULL || osError == ERROR_HANDLE_DISK_FULL || osError == ENOSPC;
}

int lastOsError()
{
    if (const DWORD code = ::GetLastError(); code != 0)
        return int(code);
    return errno;
}

void clearLastOsError()
{
    ::SetLastError(0);
    errno = 0;
}

} // namespace Platform
