#pragma once
// The process's file-creation mask (umask) on POSIX systems; nothing on Windows, where the
// user's folders keep other users out. Event-loop thread (the mask is per process).
#include <QString>

namespace Platform {

// True when the folder's own mode lets its group or others write, or passes its group on
// (setgid): a folder meant to be shared. Always false on Windows.
bool isSharedFolder(const QString& path);
// Private: new files 0600 and folders 0700 (the mask the program was started with, plus 077);
// otherwise the mask the program was started with.
void makeNewFilesPrivate(bool isPrivate);

} // namespace Platform
