#pragma once
// Whether a folder lies on a disk other than the system disk (an external disk, another
// drive, a network share), so that the settings page can tell the user to keep it attached.
#include <QString>

namespace Platform {

// Windows: false for paths shorter than two characters, else true unless they start with
// "C:" (any case). Linux: true under /media/USER/NAME or /run/media/USER/NAME, for a
// missing /mnt/NAME, and when the nearest existing folder of the path lies on another
// file system than "/" (a disk mounted on /mnt/NAME included).
bool isRemovable(const QString& path);

} // namespace Platform
