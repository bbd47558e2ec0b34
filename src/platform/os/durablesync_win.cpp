#include "platform/os/durablesync.h"

#include <io.h>
#include <windows.h>

namespace Platform {

int syncFile(int fd)
{
    const auto h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (h == INVALID_HANDLE_VALUE)
        return ERROR_INVALID_HANDLE;
    return ::FlushFileBuffers(h) ? 0 : static_cast<int>(::GetLastError());
}

int syncFolderFd(int)
{
    return 0;
}

int syncFolder(const QString&)
{
    return 0;
}

} // namespace Platform
