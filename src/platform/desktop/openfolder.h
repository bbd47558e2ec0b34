#pragma once
// Opens a folder in the desktop's file manager (Explorer on Windows), or a file with the
// desktop's program for its kind, and tells whether that worked and, if not, why.
#include <QString>

namespace Platform {

enum class OpenFailure {
    None,
    Missing,   // nothing at that path any more
    NoProgram, // the desktop started no program for it
};

[[nodiscard]] OpenFailure openFolder(const QString& path);

} // namespace Platform
