#pragma once
// Removes the WhatsApp backup versions that are older than each phone's keep period.
// The folder walk and the deletions run on a worker thread; the keep-days lookup runs on
// the caller's thread, so it may read the caller's settings.
#include <QDateTime>
#include <QString>
#include <QCoro/QCoroTask>

#include <functional>

namespace Pc::Retention {

// Keep-days for a phone folder name; below 1 keeps everything.
using KeepDaysFor = std::function<int(const QString& phoneFolder)>;

// Prunes every label folder under the backup folder and returns the number of versions
// removed, measured against `now` (invalid: the wall clock). Throws Core::FileSystemError
// when a folder cannot be listed.
QCoro::Task<int> pruneWhatsAppBackups(QString backupFolder, KeepDaysFor keepDaysFor, QDateTime now = {});

// The same work on the calling thread, with the clock given (tests and the worker).
int pruneWhatsAppBackupsAt(const QString& backupFolder, const KeepDaysFor& keepDaysFor, const QDateTime& now);

} // namespace Pc::Retention
