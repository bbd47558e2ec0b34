/*
 * Works on errno, which each thread has for itself, and counts an exhausted quota as a full disk.
 */
#include "platform/os/oserror.h"

#include <cerrno>

namespace Platform {

bool isDiskFullCode(int osError)
{
    return osError == ENOSPC || osError == EDQUOT;
}

int lastOsError()
{
    return errno;
}

void clearLastOsError()
{
    errno = 0;
}

} // namespace Platform
