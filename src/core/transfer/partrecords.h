#pragma once
// What the PC knows of the kept ".part" work files of a phone folder: for each one, the
// announced size and modification time of the file it belongs to, so that a work file
// is continued only for that same file and never glued to the start of another one.
// Kept in PART_RECORDS_FILE_NAME in the phone folder; written when a large work file is
// started (so that it resumes after a crash too), when an upload keeps its work file and
// when a recorded one is dropped. Event-loop thread.
#include "core/transfer/backupindex.h"

#include <QDateTime>
#include <QSet>
#include <QString>

#include <optional>

namespace Core::Transfer {

class PartRecords {
public:
    // True when the work file of relativePath was kept by an upload of a file with
    // exactly this size and time.
    static bool belongsTo(const QString& phoneFolder, const QString& relativePath, qint64 size,
                          const std::optional<QDateTime>& modified);
    // After a failed upload that keeps its work file. Failures are logged.
    static void remember(const QString& phoneFolder, const QString& relativePath, qint64 size,
                         const std::optional<QDateTime>& modified);
    // When the work file is started again or stored; writes only when there was a record.
    static void forget(const QString& phoneFolder, const QString& relativePath);
    // After a complete backup: the recorded work files of files the phone no longer offered
    // (their source is gone) in a folder it offered files of are removed with their
    // records. So are the work files of the WhatsApp backup days the phone no longer has
    // (a variant it offered a newer day of), recorded or not. A work file that an upload
    // writes now (its target in `busy`) or that holds all of the bytes the index gives
    // its file (cut off before its rename: the next look at the store may finish it) stays.
    // Failures are logged.
    static void dropAllBut(const QString& phoneFolder, const QSet<QString>& offered, const BackupIndex& index,
                           const QSet<QString>& busy);
};

} // namespace Core::Transfer
