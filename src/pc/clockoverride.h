#pragma once
// A test override, off by default: VELLMORA_NOW (a local ISO 8601 date-time) sets the
// wall clock of the PC's schedules (overdue backups, the store check, the WhatsApp
// retention), which then runs on from that time, so that a test of the real program can
// make a check come due. Times of files, records and the log stay the real ones.
#include <QDateTime>

#include <functional>

namespace Pc {

// None when VELLMORA_NOW is unset or unreadable (a log line says which).
std::function<QDateTime()> clockFromEnvironment();

} // namespace Pc
