#pragma once
// Phones whose automatic backups have stopped: for each paired phone with automatic
// backups on, the last completed backup (or the pairing, before the first one) lies
// further back than the phone's alert period. Plain functions of the settings and a
// clock, so that screens, the tray and the headless program share one rule.
#include "pc/settings/pcsettings.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace Pc {

struct OverdueBackup {
    QString fingerprint;
    QString alias;
    std::optional<QDateTime> lastBackup; // none: no completed backup is known

    bool operator==(const OverdueBackup&) const = default;
};

// The last completed backup known for a phone: its own record, else the settings' last
// backup record when it names this phone and ended well.
std::optional<QDateTime> lastCompletedBackup(const Settings::PcSettings& settings,
                                             const Core::Records::PairedDevice& phone);
QList<OverdueBackup> overdueBackups(const Settings::PcSettings& settings, const QDateTime& now);
// Records a completed backup of the phone (by fingerprint) at `when`.
void recordCompletedBackup(Settings::PcSettings& settings, const QString& fingerprint, const QDateTime& when);

// "Nessun backup di {a} dal {b}" or, before the first, "Nessun backup di {a} finora", translated.
QString overdueText(const OverdueBackup& overdue);

// Announces each overdue phone at most once a day (the tray notice, the headless line).
class OverdueReminder {
public:
    // The phones of `overdue` not yet announced on `today`; they count as announced now.
    QList<OverdueBackup> toAnnounce(const QList<OverdueBackup>& overdue, const QDate& today);

private:
    QHash<QString, QDate> m_announced; // by fingerprint
};

} // namespace Pc
