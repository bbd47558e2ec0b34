#include "phone/phonesettings.h"

#include "core/atomicfile.h"
#include "core/errors.h"
#include "core/settingsfile.h"
#include "core/log.h"
#include "core/records/jsonfields.h"
#include "core/schedule/combinedschedule.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;
using Core::IsoDateTime;
using Core::Json;
using Core::Records::PairedDevice;
using Core::Schedule::ScheduleConfig;

namespace Phone {
namespace {

// Shared by the typed readers below; the exception ends readInto() at that key, so later keys keep
// their defaults.
[[noreturn]] void wrongType(const char* key)
{
    throw Core::VellmoraError(u"tipo errato per \"%1\""_s.arg(QLatin1StringView(key)));
}

const Json* present(const Json& j, const char* key)
{
    return Core::Records::presentField(j, key);
}

// Dates read tolerantly: text that does not parse counts as none.
std::optional<IsoDateTime> optDate(const Json& j, const char* key)
{
    const Json* v = present(j, key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        wrongType(key);
    return IsoDateTime::parse(Core::fromStd(v->get<std::string>()));
}

// The fallback covers only an absent key; a value of another type, such as the text "true",
// throws.
bool optBool(const Json& j, const char* key, bool fallback)
{
    const Json* v = present(j, key);
    if (!v)
        return fallback;
    if (!v->is_boolean())
        wrongType(key);
    return v->get<bool>();
}

std::optional<BackupSummary> optSummary(const Json& j, const char* key)
{
    const Json* v = present(j, key);
    return v ? std::optional<BackupSummary>(BackupSummary::fromJson(*v)) : std::nullopt;
}

const Json* optObject(const Json& j, const char* key)
{
    const Json* v = present(j, key);
    if (v && !v->is_object())
        wrongType(key);
    return v;
}

std::set<QString> toSet(const QStringList& list)
{
    return std::set<QString>(list.begin(), list.end());
}

// A std::set iterates in sorted order, so equal sets give the same array whatever the order of
// insertion.
Json setToJson(const std::set<QString>& set)
{
    Json a = Json::array();
    for (const QString& s : set)
        a.push_back(Core::toStd(s));
    return a;
}

Json optDateJson(const std::optional<IsoDateTime>& t)
{
    return t ? Json(Core::toStd(t->toString())) : Json(nullptr);
}

// Reads the keys in table order into `s`; throws at the first unreadable one, leaving the
// keys read before it in place.
void readInto(PhoneSettings& s, const Json& j)
{
    if (!j.is_object())
        throw Core::VellmoraError(u"il contenuto non è un oggetto JSON"_s);
    s.disabledFolders = toSet(Core::Records::readTextList(j, "disabledFolders"));
    s.enabledApps = toSet(Core::Records::readTextList(j, "enabledApps"));
    s.customFolders = Core::Records::readTextList(j, "customFolders");
    s.foldersUpdated = optDate(j, "foldersUpdated");
    s.lastBackup = optSummary(j, "lastBackup");
    s.lastSuccessfulBackup = optSummary(j, "lastSuccessfulBackup");
    if (const Json* pcs = present(j, "pairedPcs")) {
        if (!pcs->is_array())
            wrongType("pairedPcs");
        // Collected aside and assigned only when every entry has parsed, so one bad entry leaves
        // pairedPcs empty and not half filled.
        QList<PairedDevice> list;
        for (const Json& item : *pcs)
            list << PairedDevice::fromJson(item);
        s.pairedPcs = list;
    }
    if (const Json* byPc = optObject(j, "lastSuccessByPc")) {
        for (const auto& [fingerprint, value] : byPc->items()) {
            // A value that is no string or no date drops just that PC's entry, and reading goes
            // on.
            const auto when = value.is_string() ? IsoDateTime::parse(Core::fromStd(value.get<std::string>()))
                                                : std::nullopt;
            if (when)
                s.lastSuccessByPc.insert(Core::fromStd(fingerprint), *when);
        }
    }
    s.resumePendingPcs = Core::Records::readTextList(j, "resumePendingPcs");
    if (const Json* schedule = optObject(j, "schedule"))
        s.schedule = ScheduleConfig::fromJson(*schedule);
    if (const Json* byPc = optObject(j, "scheduleByPc")) {
        for (const auto& [fingerprint, value] : byPc->items())
            s.scheduleByPc.insert(Core::fromStd(fingerprint), ScheduleConfig::fromJson(value));
    }
    s.lastOverdueAlert = optDate(j, "lastOverdueAlert");
    s.lastConfigCheck = optDate(j, "lastConfigCheck");
    s.skippedSlot = optDate(j, "skippedSlot");
    s.dismissedFailure = optDate(j, "dismissedFailure");
    s.setupDone = optBool(j, "setupDone", false);
    s.waHintShown = optBool(j, "waHintShown", false);
    s.eulaAccepted = optBool(j, "eulaAccepted", false);

    // The older single-PC form.
    if (s.pairedPcs.isEmpty()) {
        // Comes last because it needs lastSuccessfulBackup, and applies only when "pairedPcs" gave
        // no PC. As toJson() writes just the list, the next save turns the file into the newer
        // form.
        if (const Json* old = optObject(j, "pairedPc")) {
            const PairedDevice pc = PairedDevice::fromJson(*old);
            s.pairedPcs = {pc};
            // The single PC is credited with the overall last success: a file with PC A and a
            // success at 10:00 gives lastSuccessByPc[A] = 10:00.
            if (s.lastSuccessfulBackup)
                s.lastSuccessByPc.insert(pc.fingerprint, s.lastSuccessfulBackup->when);
        }
    }
}

const QString UNREADABLE = u"Impostazioni illeggibili, uso quelle predefinite"_s;

} // namespace

// The result has no file path, so it is for reading only; save() needs an object that came from
// load().
PhoneSettings PhoneSettings::fromJson(const Json& j)
{
    PhoneSettings s;
    Core::readSettingsLogged(UNREADABLE, [&] { readInto(s, j); });
    return s;
}

PhoneSettings PhoneSettings::load(const QString& supportDir)
{
    const QString path = QDir(supportDir).filePath(QString::fromLatin1(FILE_NAME));
    PhoneSettings s;
    Core::readSettingsFile(path, UNREADABLE, [&s](const Json& j) { readInto(s, j); });
    // Set after the read whatever its outcome, so even settings left at their defaults can be
    // saved to the right place.
    s.m_filePath = path;
    return s;
}

void PhoneSettings::save() const
{
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    // Restricted to the owner because the paired PCs' tokens are kept in this file.
    Core::writeFileAtomically(m_filePath, Core::dumpJson(toJson(), 2), Core::FileAccess::OwnerOnly);
}

// The keys must match those in readInto(): a field added on one side only is lost at the next save
// and load. Keys that readInto() does not know are dropped from the file in the same way.
Json PhoneSettings::toJson() const
{
    Json pcs = Json::array();
    for (const PairedDevice& pc : pairedPcs)
        pcs.push_back(pc.toJson());
    Json success = Json::object();
    for (auto it = lastSuccessByPc.cbegin(); it != lastSuccessByPc.cend(); ++it)
        success[Core::toStd(it.key())] = Core::toStd(it.value().toString());
    Json byPc = Json::object();
    for (auto it = scheduleByPc.cbegin(); it != scheduleByPc.cend(); ++it)
        byPc[Core::toStd(it.key())] = it.value().toJson();
    return Json{
        {"disabledFolders", setToJson(disabledFolders)},
        {"enabledApps", setToJson(enabledApps)},
        {"customFolders", Core::Records::textListToJson(customFolders)},
        {"foldersUpdated", optDateJson(foldersUpdated)},
        {"lastBackup", lastBackup ? lastBackup->toJson() : Json(nullptr)},
        {"lastSuccessfulBackup", lastSuccessfulBackup ? lastSuccessfulBackup->toJson() : Json(nullptr)},
        {"pairedPcs", pcs},
        {"lastSuccessByPc", success},
        {"resumePendingPcs", Core::Records::textListToJson(resumePendingPcs)},
        {"schedule", schedule.toJson()},
        {"scheduleByPc", byPc},
        {"lastOverdueAlert", optDateJson(lastOverdueAlert)},
        {"lastConfigCheck", optDateJson(lastConfigCheck)},
        {"skippedSlot", optDateJson(skippedSlot)},
        {"dismissedFailure", optDateJson(dismissedFailure)},
        {"setupDone", setupDone},
        {"waHintShown", waHintShown},
        {"eulaAccepted", eulaAccepted},
    };
}

// A PC without an entry of its own gets the shared schedule.
ScheduleConfig PhoneSettings::scheduleFor(const QString& pcFingerprint) const
{
    return scheduleByPc.value(pcFingerprint, schedule);
}

// Builds one entry per paired PC, own or shared: with three PCs of which one has its own schedule,
// the list holds that one and the shared one twice. Without PCs the list is empty and only the
// shared schedule is passed on.
ScheduleConfig PhoneSettings::combinedSchedule() const
{
    QList<ScheduleConfig> perPc;
    for (const PairedDevice& pc : pairedPcs)
        perPc << scheduleFor(pc.fingerprint);
    return Core::Schedule::combinedSchedule(perPc, schedule);
}

// Replaces the whole record in place when the fingerprint is known, which keeps the pairing order
// and avoids duplicates; a new PC goes to the end.
void PhoneSettings::upsertPc(const PairedDevice& pc)
{
    for (PairedDevice& existing : pairedPcs) {
        if (existing.fingerprint == pc.fingerprint) {
            existing = pc;
            return;
        }
    }
    pairedPcs.append(pc);
}

// Returns null when nothing matches. The pointer leads into pairedPcs, so it is valid only while
// this object lives and the list is unchanged.
const PairedDevice* PhoneSettings::pairedPc(const QString& fingerprint) const
{
    for (const PairedDevice& pc : pairedPcs) {
        if (pc.fingerprint == fingerprint)
            return &pc;
    }
    return nullptr;
}

} // namespace Phone
