#pragma once
// The live progress line of vellmora-phone on a terminal: phase, files, bytes, speed and
// the time left, rewritten in place at most a few times a second.
#include "core/speedmeter.h"
#include "phone/backupprogress.h"

#include <QElapsedTimer>
#include <QString>

#include <functional>

namespace PhoneApp {

class ProgressLine {
public:
    using Writer = std::function<void(const QString& text)>;
    // InPlace rewrites one line; Lines writes a whole line every few seconds, for a
    // terminal that the log's lines share.
    enum Mode { InPlace, Lines };
    explicit ProgressLine(Writer write, Mode mode = InPlace) : m_write(std::move(write)), m_mode(mode) {}

    void update(const Phone::BackupProgress& progress, const QString& pcAlias);
    // Ends the line that update() kept rewriting.
    void finish();

    static QString format(const Phone::BackupProgress& progress, const QString& pcAlias, double bytesPerSecond);

private:
    Writer m_write;
    Mode m_mode;
    Core::SpeedMeter m_meter;
    qint64 m_lastBytes = 0;
    double m_speed = 0;
    QElapsedTimer m_shown;
    bool m_open = false;
    int m_width = 0;
};

} // namespace PhoneApp
