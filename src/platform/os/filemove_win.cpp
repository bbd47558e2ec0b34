#include "platform/os/filemove.h"

#include <QDir>

#include <windows.h>

namespace Platform {

std::optional<QString> moveWithoutReplacing(const QString& from, const QString& to)
{
    // Without MOVEFILE_REPLACE_EXISTING an existing target fails; without
    // MOVEFILE_COPY_ALLOWED a move to another volume fails instead of copying.
    const std::wstring source = QDir::toNativeSeparators(from).toStdWString();
    const std::wstring target = QDir::toNativeSeparators(to).toStdWString();
    if (::MoveFileExW(source.c_str(), target.c_str(), 0))
        return std::nullopt;
    return qt_error_string(static_cast<int>(::GetLastError()));
}

} // namespace Platform
