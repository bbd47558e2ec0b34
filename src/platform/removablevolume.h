#pragma once
// Recognises a path on an external disk that is not attached, so that callers never
// create a folder tree where the disk should be (on the system disk instead).
#include <QString>

namespace Platform {

// absolutePath: an absolute path. Windows: its drive ("E:") has no root. Linux: it lies
// under a removable-media mount base (/media/USER/NAME, /run/media/USER/NAME, /mnt/NAME)
// and that volume's folder is missing or nothing is mounted on it.
bool isVolumeMissing(const QString& absolutePath);

} // namespace Platform
