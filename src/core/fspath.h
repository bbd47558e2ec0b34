#pragma once
// A Qt path as a std::filesystem path, without going through the local 8-bit codec.
#include <QString>

#include <filesystem>
#include <string>

namespace Core {

inline std::filesystem::path toFsPath(const QString& path)
{
    const QByteArray utf8 = path.toUtf8();
    return std::filesystem::path(
        std::u8string(reinterpret_cast<const char8_t*>(utf8.constData()), static_cast<std::size_t>(utf8.size())));
}

} // namespace Core
