#pragma once
// Recognises a path on an external disk that is not attached, so that callers never
// create a folder tree where the disk should be (on the system disk instead).
#include <QString>

namespace Platform {

// absolutePath: an absolute path. Windows: its drive ("E:") has no root. Linux: it lies
// under /media/USER/NAME or /run/media/USER/NAME and nothing is mounted there, or under
// /mnt/NAME and that folder does not exist (an existing /mnt folder, mounted or not, is
// usable).
bool isVolumeMissing(const QString& absolutePath);

} // namespace Platform
