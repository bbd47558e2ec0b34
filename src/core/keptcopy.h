#pragma once
// A settings file that was read only in part (one unreadable value, broken JSON) would be
// overwritten by the next save with defaults in place of what could not be read, the
// paired devices among them. Its bytes are kept beside it first, as
// "<name>.<yyyyMMdd-HHmmsszzz>-<nnn>.bak", owner-only like the file itself.
#include <QByteArray>
#include <QString>

namespace Core {

// The number of kept copies per file; older ones are removed.
inline constexpr int MAX_KEPT_COPIES = 3;

// Writes `bytes` (the content of `path` as read) to a new dated copy beside `path` and
// logs where it went. A content equal to the newest kept copy is not kept twice (the file
// is read at every start until it is saved again). Returns the copy's path, or empty when
// none was written. Never throws: a failure is logged.
QString keepCopyOfPartlyReadFile(const QString& path, const QByteArray& bytes);

} // namespace Core
