#pragma once
// Moving a file within one disk without ever replacing what is already at the target
// and without copying content: the plain rename of POSIX silently overwrites, and Qt's
// rename falls back to a copy.
#include <QString>

#include <optional>

namespace Platform {

// Renames `from` to `to`; fails when `to` exists or lies on another volume. Returns the
// system's error text on failure.
std::optional<QString> moveWithoutReplacing(const QString& from, const QString& to);

} // namespace Platform
