#pragma once
// Opens a folder in the desktop's file manager (Explorer on Windows). Fire and forget.
#include <QString>

namespace Platform {

void openFolder(const QString& path);

} // namespace Platform
