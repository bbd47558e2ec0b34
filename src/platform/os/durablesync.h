#pragma once
// Making written bytes and renames survive a power cut: a file's content is on the disk
// only after its own sync, and a new name (a create or a rename) only after a sync of the
// folder that holds it. Any thread. Each returns 0 or the OS error code.
#include <QString>

namespace Platform {

// The content of an open file (a C runtime descriptor), data and size.
int syncFile(int fd);
// The names of a folder (POSIX: fsync of the folder; Windows: the file system journals
// names itself, nothing to do).
int syncFolder(const QString& path);
int syncFolderFd(int fd);

} // namespace Platform
