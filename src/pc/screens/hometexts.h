#pragma once
// The texts and states that the home screen derives from the controller's state: the
// date line, the connection light, the pending-request note, the last and next backup
// lines and the WhatsApp keep-days summary. Pure reads; translated when called.
#include <QDateTime>
#include <QString>

#include <optional>

namespace Pc {
class HomeController;
}
namespace Pc::Settings {
class PcSettings;
}

namespace Pc::Screens {

// "05/03/2025 ore 12:00"; " ore " stays Italian in every language.
QString dateLine(const QDateTime& t);

struct ConnectionLight {
    bool green = false;
    QString text;
};
ConnectionLight connectionLight(const HomeController& controller);

// None without pending requests; otherwise the note naming the oldest request's kind.
std::optional<QString> pendingNote(const HomeController& controller);

// "Ultimo backup effettuato il …" or "Ultimo backup: non ancora fatto".
QString lastBackupLine(const Settings::PcSettings* settings);
// "Prossimo backup il …" or "Backup automatico spento".
QString nextBackupLine(const Settings::PcSettings* settings, const QDateTime& now);
// The body line of the backup card without an activity.
QString lastBackupSummary(const Settings::PcSettings* settings, const QDate& today);
// What a page that shows the phones' backups says when it cannot: `pairFirst` while no
// phone is paired, else why the backup folder cannot be used.
QString backupsUnavailableText(const HomeController& controller, const QString& pairFirst);
// The second line of "Per quanto tempo li conservo".
QString keepSummary(const Settings::PcSettings& settings);

} // namespace Pc::Screens
