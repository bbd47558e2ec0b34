/*
 * Marks a process by its creation time, read through a handle that has query rights only.
 */
#include "platform/os/processidentity.h"

#include <windows.h>

namespace Platform {

qint64 currentProcessId()
{
    return static_cast<qint64>(::GetCurrentProcessId());
}

std::optional<qint64> processStartMark(qint64 pid)
{
    if (pid <= 0)
        return std::nullopt;
    const HANDLE h = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (!h)
        return std::nullopt;
    FILETIME created{}, exited{}, kernel{}, user{};
    DWORD code = 0;
    // A process that has ended can still be opened while another handle to it exists, so the exit
    // code is checked as well.
    const bool running = ::GetExitCodeProcess(h, &code) && code == STILL_ACTIVE;
    const bool known = ::GetProcessTimes(h, &created, &exited, &kernel, &user);
    ::CloseHandle(h);
    if (!running || !known)
        return std::nullopt;
    // Joins the two 32-bit halves into one number: high 1 and low 5 give 4294967301.
    return (static_cast<qint64>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

} // namespace Platform
