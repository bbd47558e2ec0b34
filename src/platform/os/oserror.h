#pragma once
// The system's error codes as file operations leave them. A full disk, as each system reports
// it: Windows, ERROR_DISK_FULL (112) or ERROR_HANDLE_DISK_FULL (39) from GetLastError and
// std::filesystem, ENOSPC (28) from the C library (Qt's file writes there report a plain write
// error and leave errno alone); POSIX, ENOSPC or EDQUOT in errno (where 39 and 112 mean other
// things).
namespace Platform {

bool isDiskFullCode(int osError);
// The code of the last failed system call of this thread that a file operation made
// (GetLastError on Windows, errno elsewhere); cleared before the call that is checked.
int lastOsError();
void clearLastOsError();

} // namespace Platform
