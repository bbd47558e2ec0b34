/*
 * Decides which paired phones have gone too long without a completed backup and words the notice
 * for them. overdueBackups counts each phone's days from lastCompletedBackup or, failing that,
 * from its pairing; OverdueReminder then lets a phone through once per day. The reminder keeps its
 * dates in memory, so a new object starts with none announced.
 */
#include "pc/screens/overduebackups.h"

#include "core/isodatetime.h"
#include "core/translations.h"
#include "pc/screens/hometexts.h"

using namespace Qt::StringLiterals;

namespace Pc {

std::optional<QDateTime> lastCompletedBackup(const Settings::PcSettings& settings,
                                             const Core::Records::PairedDevice& phone)
{
    if (const auto it = settings.lastDoneByPhone.constFind(phone.fingerprint); it != settings.lastDoneByPhone.constEnd())
        return it->dateTime();
    // The shared record names its phone by alias, not by fingerprint, and serves only when the
    // phone has no entry of its own.
    if (settings.lastBackup && Core::jsonBool(*settings.lastBackup, "ok")
        && Core::jsonString(*settings.lastBackup, "from") == phone.alias) {
        if (const auto when = Core::IsoDateTime::parse(Core::jsonString(*settings.lastBackup, "when")))
            return when->dateTime();
    }
    return std::nullopt;
}

QList<OverdueBackup> overdueBackups(const Settings::PcSettings& settings, const QDateTime& now)
{
    QList<OverdueBackup> overdue;
    for (const Core::Records::PairedDevice& phone : settings.pairedPhones) {
        const Core::Schedule::ScheduleConfig schedule = settings.scheduleFor(phone.fingerprint);
        if (!schedule.enabled || schedule.alertAfterDays <= 0)
            continue;
        const auto last = lastCompletedBackup(settings, phone);
        const QDateTime since = last ? *last : phone.pairedAt.dateTime();
        // The limit is inclusive: with 3 days and a last backup on 1 March at 12:00, the phone is
        // overdue from 4 March at 12:00. A phone with an invalid start date is never listed.
        if (since.isValid() && since.addDays(schedule.alertAfterDays) <= now)
            overdue.append(OverdueBackup{phone.fingerprint, phone.alias, last});
    }
    return overdue;
}

void recordCompletedBackup(Settings::PcSettings& settings, const QString& fingerprint, const QDateTime& when)
{
    settings.lastDoneByPhone.insert(fingerprint, Core::IsoDateTime(when));
}

QString overdueText(const OverdueBackup& overdue)
{
    if (!overdue.lastBackup)
        return Core::tr(
            u"Nessun backup di {a} finora: controlla che Vellmora+ sul telefono sia aperto e collegato al Wi-Fi di casa."_s,
            overdue.alias);
    return Core::tr(
        u"Nessun backup di {a} dal {b}: controlla che Vellmora+ sul telefono sia aperto e collegato al Wi-Fi di casa."_s,
        overdue.alias, Screens::dateLine(*overdue.lastBackup));
}

QList<OverdueBackup> OverdueReminder::toAnnounce(const QList<OverdueBackup>& overdue, const QDate& today)
{
    QList<OverdueBackup> fresh;
    for (const OverdueBackup& phone : overdue) {
        // A phone not seen before gets a null date here, which differs from a valid today, so it
        // is announced.
        QDate& announced = m_announced[phone.fingerprint];
        if (announced != today) {
            announced = today;
            fresh.append(phone);
        }
    }
    return fresh;
}

} // namespace Pc
