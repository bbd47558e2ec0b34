#pragma once
// The identity of the volume (file system) that holds a folder, so that a folder chosen on
// one disk is recognised when its path leads to another one: the disk was not mounted and
// the path now lies on the system disk.
#include <QString>

#include <optional>

namespace Platform {

// The id of the file system holding the path or, when it does not exist, its nearest
// existing parent; none when it cannot be read (then no check can be made).
std::optional<QString> volumeIdOf(const QString& path);

} // namespace Platform
