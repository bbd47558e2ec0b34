#pragma once
// What one lstat tells of a path. QFileInfo's times are local QDateTime values, whose
// time-zone look-ups cost more than the stat itself when a tree of many files is walked
// or compared; these are milliseconds since the epoch. Any thread.
#include <QString>

#include <optional>

namespace Platform {

struct FileFacts {
    enum class Type { File, Folder, Link, Other };
    Type type = Type::Other;
    qint64 size = 0;
    qint64 modifiedMs = 0;
};

// nullopt when the path does not exist or cannot be examined. Links are not followed.
std::optional<FileFacts> fileFacts(const QString& path);

} // namespace Platform
