#pragma once
// The terminal face of the home controller for a PC without a screen: prints the pairing
// link with its QR code (again whenever the code changes) and one line about the backup
// being received at each change of state and every few seconds while it runs.
#include "core/transfer/backupactivity.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>

namespace Pc {

class HomeController;

// One line about a backup: counts, sizes, speed and the time left.
QString backupProgressLine(const Core::Transfer::BackupActivity& activity);

class HeadlessConsole : public QObject {
    Q_OBJECT
public:
    using Writer = std::function<void(const QString& text)>;
    static constexpr qint64 PROGRESS_EVERY_SECONDS = 5;

    // Text for the terminal goes to `write`; progress lines go to the log as well.
    HeadlessConsole(HomeController& controller, Writer write, QObject* parent = nullptr);

private:
    void showPairLink();
    void showNotice();
    void showProgress();

    HomeController& m_controller;
    Writer m_write;
    QString m_shownLink;
    QString m_shownNotice;
    std::optional<Core::Transfer::BackupState> m_lastState;
    QDateTime m_lastLine;
};

} // namespace Pc
