#pragma once
// The live progress of one phone's backup, kept by the upload sessions per fingerprint
// and shown by the home screen; and the record of one quick-send file saved. Event-loop
// thread only.
#include "core/speedmeter.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace Core::Transfer {

enum class BackupState { Running, Done, Interrupted };

struct BackupActivity {
    QString alias;
    QString fingerprint;
    BackupState state = BackupState::Running;
    qint64 totalFiles = 0;
    qint64 totalBytes = 0; // size minus resume offset of every pending file
    qint64 filesSaved = 0;
    qint64 bytesSaved = 0;
    qint64 bytesReceived = 0; // counted as chunks arrive; a failed upload's bytes are taken back
    qint64 skipped = 0;
    qint64 filesVerified = 0; // stored after the phone confirmed the same digest
    double speed = 0;         // bytes per second; 0 once the backup ends or stops
    std::optional<QString> currentFile;
    QDateTime updated;
    // Shared by the copies the home screen keeps of every notice: its samples are many.
    std::shared_ptr<SpeedMeter> meter = std::make_shared<SpeedMeter>();

    // bytesReceived / totalBytes clamped to 0..1; none while totalBytes is below 1.
    std::optional<double> fraction() const;
    // The time left at the current speed; none unless running with a speed above 0.
    std::optional<std::chrono::seconds> eta() const;
};

struct ReceivedFile {
    QString name; // the file name as sent
    qint64 size = 0;
    QString from; // the sender's alias
    QString path; // where it was saved
};

} // namespace Core::Transfer
