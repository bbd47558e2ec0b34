/*
 * Builds the short status texts of the home screen from the settings and the controller's state.
 * Two private helpers read the backup times: one takes the last run whatever its outcome, the
 * other looks for the latest completed one. The public functions choose a case, fill a translated
 * sentence and return it, with a fixed text where data is missing. Nothing is stored between
 * calls, so a text is as current as the state it was built from.
 */
#include "pc/screens/hometexts.h"

#include "core/format.h"
#include "core/isodatetime.h"
#include "core/jsonutil.h"
#include "core/schedule/backupkind.h"
#include "core/schedule/schedulelabels.h"
#include "core/translations.h"
#include "pc/homecontroller.h"
#include "pc/settings/pcsettings.h"

#include <algorithm>

using namespace Qt::StringLiterals;
using Core::tr;

namespace Pc::Screens {
namespace {

std::optional<QDateTime> lastBackupTime(const Settings::PcSettings* settings)
{
    // No record, a record that is not an object, a missing "when" and an unreadable time all end
    // the same way, as no time.
    if (!settings || !settings->lastBackup || !settings->lastBackup->is_object())
        return std::nullopt;
    const auto when = Core::jsonOptString(*settings->lastBackup, "when");
    if (!when)
        return std::nullopt;
    const auto parsed = Core::IsoDateTime::parse(*when);
    if (!parsed || !parsed->isValid())
        return std::nullopt;
    return parsed->dateTime();
}

// The latest completed backup of any phone: the last backup when it ended well, else the
// newest of the phones' completed dates (an interrupted run never counts).
std::optional<QDateTime> lastCompletedTime(const Settings::PcSettings* settings)
{
    if (!settings)
        return std::nullopt;
    std::optional<QDateTime> latest;
    if (settings->lastBackup && settings->lastBackup->is_object() && Core::jsonBool(*settings->lastBackup, "ok"))
        latest = lastBackupTime(settings);
    // These dates are compared even when the last backup ended well, so the later one wins: a last
    // backup at 10:00 and a phone's date at 12:00 the same day give 12:00. Invalid dates are
    // passed over.
    for (const Core::IsoDateTime& when : settings->lastDoneByPhone) {
        if (when.isValid() && (!latest || when.dateTime() > *latest))
            latest = when.dateTime();
    }
    return latest;
}

} // namespace

QString dateLine(const QDateTime& t)
{
    return t.toString(u"dd/MM/yyyy"_s) + u" ore "_s + t.toString(u"HH:mm"_s);
}

ConnectionLight connectionLight(const HomeController& controller)
{
    const auto* settings = controller.settings();
    if (!settings || settings->pairedPhones.isEmpty())
        return {false, tr(u"Nessun telefono abbinato"_s)};
    QStringList online;
    // One reachable phone is enough for the light to be on; the aliases of the reachable ones are
    // listed in the order of pairing in the settings.
    for (const auto& phone : settings->pairedPhones) {
        if (controller.phoneActivity().phoneReachable(phone.fingerprint))
            online.append(phone.alias);
    }
    if (!online.isEmpty())
        return {true, tr(u"Connesso a {a}"_s, online.join(u", "_s))};
    return {false, tr(u"Telefono non connesso: apri Vellmora+ sul telefono e collegalo al Wi-Fi di casa"_s)};
}

std::optional<QString> pendingNote(const HomeController& controller)
{
    if (controller.phoneActivity().pendingRequests().isEmpty())
        return std::nullopt;
    // With several requests waiting, the note names the kind of the first.
    return tr(
        u"In attesa del telefono: {a}. Partirà da solo entro circa 15 minuti, oppure subito se apri Vellmora+ sul telefono."_s,
        Core::Schedule::backupKindLabel(controller.phoneActivity().pendingRequests().first().kind));
}

QString lastBackupLine(const Settings::PcSettings* settings)
{
    if (const auto when = lastCompletedTime(settings))
        return tr(u"Ultimo backup effettuato il {a}"_s, dateLine(*when));
    return tr(u"Ultimo backup: non ancora fatto"_s);
}

QString nextBackupLine(const Settings::PcSettings* settings, const QDateTime& now)
{
    if (!settings)
        return tr(u"Backup automatico spento"_s);
    // Each phone follows its own schedule; the default one only stands for a PC without phones.
    std::optional<QDateTime> soonest;
    QString whose;
    const auto consider = [&](const Core::Schedule::ScheduleConfig& schedule, const QString& alias) {
        if (!schedule.enabled)
            return;
        // Keeps the earliest slot and its phone: 22:00 for the first phone and 21:00 for the
        // second gives the second. On equal times the phone listed first stays.
        if (const auto next = schedule.nextSlot(now); next && (!soonest || *next < *soonest)) {
            soonest = next;
            whose = alias;
        }
    };
    if (settings->pairedPhones.isEmpty())
        consider(settings->schedule, QString());
    for (const auto& phone : settings->pairedPhones)
        consider(settings->scheduleFor(phone.fingerprint), phone.alias);
    // Nothing was found: the schedules are switched off or have no next slot.
    if (!soonest)
        return tr(u"Backup automatico spento"_s);
    // The alias is added whenever more than one phone is paired, even if just one has its schedule
    // on.
    if (settings->pairedPhones.size() > 1)
        return tr(u"Prossimo backup il {a} da {b}"_s, dateLine(*soonest), whose);
    return tr(u"Prossimo backup il {a}"_s, dateLine(*soonest));
}

QString lastBackupSummary(const Settings::PcSettings* settings, const QDate& today)
{
    // Unlike lastBackupLine, this reports the last run even when it was interrupted, so the two
    // texts may speak of different backups.
    if (!settings || !settings->lastBackup || !settings->lastBackup->is_object())
        return tr(
            u"Nessun backup ricevuto finora. Sul telefono apri la scheda \"Backup\" e tocca \"Esegui backup ora\"."_s);
    const Core::Json& last = *settings->lastBackup;
    const QString from = Core::jsonString(last, "from");
    QString line = Core::jsonBool(last, "ok") ? tr(u"Ultimo backup completato da {a}"_s, from)
                                              : tr(u"Ultimo backup interrotto da {a}"_s, from);
    // An unreadable time drops this part alone; the outcome and the counts still show. Lower case
    // because the words follow a colon.
    if (const auto when = lastBackupTime(settings))
        line += u": "_s + Core::Schedule::describeWhen(*when, today).toLower();
    line += u" · "_s
            + tr(u"{a} file salvati ({b}), {c} già presenti."_s, Core::jsonInt(last, "files"),
                 Core::formatBytes(double(Core::jsonInt(last, "bytes"))), Core::jsonInt(last, "skipped"));
    return line;
}

QString backupsUnavailableText(const HomeController& controller, const QString& pairFirst)
{
    // The causes are tried from the most basic: without phones the caller's own text asks for
    // pairing, then comes the problem the controller reports, and last a general hint.
    if (controller.phones().names().isEmpty())
        return pairFirst;
    if (const auto problem = controller.backupFolderProblem())
        return *problem;
    return tr(u"La cartella dei backup non è disponibile: controllala nelle Impostazioni."_s);
}

QString keepSummary(const Settings::PcSettings& settings)
{
    const auto& phones = settings.pairedPhones;
    // The default schedule counts only while no phone is paired. One phone gives its own period
    // without a name; several give "alias: period" parts joined by dots, since their periods may
    // differ.
    if (phones.isEmpty())
        return Core::Schedule::describeKeep(settings.schedule.waKeepDays);
    if (phones.size() == 1)
        return Core::Schedule::describeKeep(settings.scheduleFor(phones.first().fingerprint).waKeepDays);
    QStringList parts;
    for (const auto& phone : phones)
        parts.append(phone.alias + u": "_s
                     + Core::Schedule::describeKeep(settings.scheduleFor(phone.fingerprint).waKeepDays));
    return parts.join(u" · "_s);
}

} // namespace Pc::Screens
