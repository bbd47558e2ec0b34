/*
 * Carries out administration commands on a settings record held in memory. applyChange picks the
 * command out of a JSON request, findPhone resolves the phone it names, changedSchedule merges
 * schedule edits into the current ones, and the JSON builders shape what is shown. Refusals are
 * thrown as Core::VellmoraError with translated text, and each command throws before it touches
 * the record, so a refused request leaves the settings as they were.
 */
#include "pc/admin/adminrequest.h"

#include "core/appdatadir.h"
#include "core/errors.h"
#include "core/records/paireddevice.h"
#include "core/translations.h"
#include "pc/screens/overduebackups.h"
#include "pc/screens/settingsmodel.h"
#include "pc/settings/pcsettings.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

using namespace Qt::StringLiterals;
using Core::Json;
using Core::Schedule::ScheduleConfig;

namespace Pc::Admin {

QString adminDir()
{
    return QDir(Core::appDataDir()).filePath(u"admin"_s);
}

QString lockPath()
{
    return QDir(adminDir()).filePath(u"running.lock"_s);
}

namespace {

// Feeds the error text of findPhone; a fixed phrase takes the place of an empty list.
QString phoneNames(const Settings::PcSettings& settings)
{
    QStringList names;
    for (const auto& phone : settings.pairedPhones)
        names << phone.alias;
    return names.isEmpty() ? Core::tr(u"nessun telefono abbinato"_s) : names.join(u", "_s);
}

// Both bounds are accepted. A missing key, a string such as "7" or a fraction such as 7.0 fails
// like a number out of range. The type is tested before get<int>(), which would throw a JSON error
// on a string instead of the message for the user.
int intField(const Json& changes, const char* key, int low, int high)
{
    const auto it = changes.find(key);
    if (it == changes.end() || !it->is_number_integer() || it->get<int>() < low || it->get<int>() > high)
        throw Core::VellmoraError(Core::tr(u"Valore non valido per {a}: da {b} a {c}."_s, QString::fromUtf8(key),
                                           QString::number(low), QString::number(high)));
    return it->get<int>();
}

} // namespace

// The result refers into settings.pairedPhones, so it holds only until that list changes. A full
// name beats a fingerprint start: the loop returns at once on a name, even when an earlier phone
// was already noted for its fingerprint.
const Core::Records::PairedDevice& findPhone(const Settings::PcSettings& settings, const QString& name)
{
    QList<const Core::Records::PairedDevice*> found;
    for (const auto& phone : settings.pairedPhones) {
        const bool byName = phone.alias.compare(name, Qt::CaseInsensitive) == 0;
        // A shorter text such as "ab12" can match by name only.
        const bool byFingerprint = name.size() >= 6 && phone.fingerprint.startsWith(name, Qt::CaseInsensitive);
        if (byName)
            return phone;
        if (byFingerprint)
            found << &phone;
    }
    // With two or more fingerprint matches no phone is picked; the caller gets the same error as
    // for none.
    if (found.size() == 1)
        return *found.first();
    throw Core::VellmoraError(
        Core::tr(u"Nessun telefono abbinato si chiama {a} (abbinati: {b})."_s, name, phoneNames(settings)));
}

Json scheduleJson(const ScheduleConfig& config)
{
    // Starting from an array makes an empty weekday set come out as [] and not as null.
    Json days = Json::array();
    for (int day : config.weekdays)
        days.push_back(day);
    return Json{{"enabled", config.enabled},
                {"frequency", Core::toStd(config.frequency)},
                {"time", Core::toStd(config.timeLabel())},
                {"weekdays", days},
                {"monthDay", config.monthDay},
                {"text", Core::toStd(config.describe())}};
}

Json phonesJson(const Settings::PcSettings& settings, const QDateTime& now)
{
    QSet<QString> overdue;
    for (const OverdueBackup& phone : overdueBackups(settings, now))
        overdue.insert(phone.fingerprint);
    Json phones = Json::array();
    for (const auto& phone : settings.pairedPhones) {
        const auto last = lastCompletedBackup(settings, phone);
        const ScheduleConfig schedule = settings.scheduleFor(phone.fingerprint);
        // The order of the tests decides: a disabled schedule reports "off" whatever its backups,
        // and an overdue phone reports "overdue" even if it has a completed backup or has none
        // yet.
        const char* state = !schedule.enabled                     ? "off"
                            : overdue.contains(phone.fingerprint) ? "overdue"
                            : last                                ? "ok"
                                                                  : "never";
        Json entry{{"name", Core::toStd(phone.alias)},
                   {"fingerprint", Core::toStd(phone.fingerprint)},
                   {"state", state},
                   {"schedule", Core::toStd(schedule.describe())}};
        // Without a completed backup the key is still present, with the value null.
        entry["lastBackup"] = last ? Json(Core::toStd(last->toString(Qt::ISODate))) : Json();
        phones.push_back(entry);
    }
    return phones;
}

// Only keys present in the request set a field of the edit. An "enabled" that is not a boolean is
// passed over, while a bad frequency, hour, minute or day throws.
ScheduleConfig changedSchedule(const ScheduleConfig& current, const Json& changes)
{
    Core::Schedule::ScheduleChanges edit;
    if (const auto it = changes.find("enabled"); it != changes.end() && it->is_boolean())
        edit.enabled = it->get<bool>();
    // Holds the frequency that will apply after the change, so that "day" is read against it: a
    // daily schedule given {"frequency": "weekly", "day": 3} gets weekdays {3}, whereas {"day": 3}
    // alone is refused.
    QString frequency = current.frequency;
    if (const auto it = changes.find("frequency"); it != changes.end()) {
        // A value that is not a string becomes an empty one and fails the test below.
        frequency = it->is_string() ? Core::fromStd(it->get<std::string>()) : QString();
        if (frequency != u"daily"_s && frequency != u"weekly"_s && frequency != u"monthly"_s)
            throw Core::VellmoraError(Core::tr(u"Frequenza non valida: scegli daily, weekly o monthly."_s));
        edit.frequency = frequency;
    }
    if (changes.contains("hour"))
        edit.hour = intField(changes, "hour", 0, 23);
    if (changes.contains("minute"))
        edit.minute = intField(changes, "minute", 0, 59);
    if (changes.contains("day")) {
        if (frequency == u"weekly"_s)
            edit.weekdays = std::set<int>{intField(changes, "day", 1, 7)};
        else if (frequency == u"monthly"_s)
            edit.monthDay = intField(changes, "day", 1, 28);
        else
            throw Core::VellmoraError(Core::tr(u"Il giorno vale solo per una programmazione weekly o monthly."_s));
    }
    return current.copyWith(edit).touched();
}

Json applyChange(Settings::PcSettings& settings, const Json& request)
{
    // A missing command reads as empty, matches no branch and ends in the final throw.
    const QString command = Core::fromStd(request.value("command", std::string()));
    if (command == u"unpair"_s) {
        const auto& phone = findPhone(settings, Core::fromStd(request.value("phone", std::string())));
        // Copied first, since removing the phone from the list invalidates the reference, and the
        // alias is still needed for the answer.
        const QString fingerprint = phone.fingerprint;
        const QString alias = phone.alias;
        settings.pairedPhones.removeIf([&](const auto& p) { return p.fingerprint == fingerprint; });
        return Json{{"unpaired", Core::toStd(alias)}};
    }
    if (command == u"backup-folder"_s) {
        const QString folder = Core::fromStd(request.value("folder", std::string()));
        // A relative path would depend on the working directory of the process that runs this.
        if (folder.isEmpty() || QFileInfo(folder).isRelative())
            throw Core::VellmoraError(Core::tr(u"Serve il percorso completo della cartella."_s));
        QString error;
        // The folder is created before the write test, so it may remain on disk even when the
        // request is then refused.
        if (!QDir().mkpath(folder) || !Screens::SettingsModel::canWriteTo(folder, &error))
            throw Core::VellmoraError(Core::tr(u"Non riesco a scrivere nella cartella {a}."_s, folder));
        settings.backupFolder = QDir::cleanPath(folder);
        return Json{{"backupFolder", Core::toStd(*settings.backupFolder)}};
    }
    if (command == u"schedule"_s) {
        const auto& phone = findPhone(settings, Core::fromStd(request.value("phone", std::string())));
        const auto changes = request.find("changes");
        ScheduleConfig config = settings.scheduleFor(phone.fingerprint);
        // Without changes the schedule is only shown: it keeps its time of last change.
        if (changes != request.end() && changes->is_object() && !changes->empty()) {
            config = changedSchedule(config, *changes);
            settings.scheduleByPhone.insert(phone.fingerprint, config);
        }
        return Json{{"phone", Core::toStd(phone.alias)}, {"schedule", scheduleJson(config)}};
    }
    throw Core::VellmoraError(Core::tr(u"Comando sconosciuto: {a}"_s, command));
}

} // namespace Pc::Admin
