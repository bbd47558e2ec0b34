#pragma once
// What the backup card shows for the controller's state at a given moment: title, icon,
// tint, body lines, bar and stop button. Pure; the card widget only lays it out.
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace Pc {
class HomeController;
}

namespace Pc::Screens {

struct BackupCardView {
    enum class Icon { Backup, Sync, Done };
    QString title;
    Icon icon = Icon::Backup;
    bool running = false; // tinted, with bar, speed line and stop button
    bool showBar = false;
    std::optional<double> fraction; // none: indefinite bar
    QStringList lines;              // body lines in order
    std::optional<QString> currentFile;
    bool canOpenFolder = false; // "Apri i backup"

    static BackupCardView of(const HomeController& controller, const QDateTime& now);
};

// ⌊fraction × 100⌋ followed by "%".
QString percentText(double fraction);

} // namespace Pc::Screens
