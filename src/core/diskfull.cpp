/*
 * Reads and resets the last system error and tells whether a code means a full disk, with the
 * platform chosen at compile time.
 */
#include "core/diskfull.h"

#include <QtGlobal>

#include <cerrno>

#if defined(Q_OS_WIN)
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#endif

namespace Core {

bool isDiskFullCode(int osError)
{
#if defined(Q_OS_WIN)
    return osError == ERROR_DISK_FULL || osError == ERROR_HANDLE_DISK_FULL || osError == ENOSPC;
#else
    return osError == ENOSPC || osError == EDQUOT;
#endif
}

int lastOsError()
{
#if defined(Q_OS_WIN)
    // This code wins over errno, so a stale one would hide a C library failure unless
    // clearLastOsError() ran first.
    if (const DWORD code = ::GetLastError(); code != 0)
        return int(code);
#endif
    return errno;
}

void clearLastOsError()
{
#if defined(Q_OS_WIN)
    ::SetLastError(0);
#endif
    errno = 0;
}

} // namespace Core
