#pragma once
// The end of the log for a problem report: at most the last 400 KiB, starting at a whole
// line, with anything that looks like a secret masked (the report is the last gate before
// text leaves the PC).
#include <QString>

namespace Pc::Report {

inline constexpr qint64 LOG_TAIL_BYTES = 409'600;

// The tail of the file at `path`; "(registro non leggibile: …)" when it cannot be read.
QString logTail(const QString& path);
// Masks pairing and upload tokens, keys and passwords in log text.
QString scrubSecrets(QString text);

} // namespace Pc::Report
