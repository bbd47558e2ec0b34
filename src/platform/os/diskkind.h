#pragma once
// Whether a folder lies on a rotating disk (a hard disk). There, reading many files at
// once sends the heads back and forth and is slower than reading one after another;
// solid-state disks and flash gain from parallel reads.
#include <QString>

namespace Platform {

// False when the kind cannot be told (network shares, virtual file systems).
bool isOnRotatingDisk(const QString& path);

} // namespace Platform
