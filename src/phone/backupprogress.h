#pragma once
// The records that the backup sources hand to the runner and that the runner reports
// while it works: one file to back up, a scan's outcome and the live progress counters.
#include <QDateTime>
#include <QList>
#include <QString>

namespace Phone {

struct ScanItem {
    QString original; // absolute path on this device, read for the upload
    QString relPath;  // "/"-separated path under which the PC stores the file
    qint64 size = 0;
    QDateTime modified;
};

struct ScanResult {
    QList<ScanItem> items;
    qint64 unreadable = 0;
};

enum class BackupPhase { Scanning, Comparing, Copying, Done };

// One mutable record per runner, handed to the progress callback at every change.
struct BackupProgress {
    BackupPhase phase = BackupPhase::Scanning;
    qint64 filesToCopy = 0;
    qint64 filesCopied = 0;
    qint64 filesSkipped = 0;
    qint64 bytesToCopy = 0;
    qint64 bytesCopied = 0;
    qint64 errors = 0;
    qint64 filesVerified = 0; // copied files the PC proved equal to the phone's
};

} // namespace Phone
