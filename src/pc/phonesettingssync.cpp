/*
 * Stores a phone's reported schedule and folder choice in the PC settings under the phone's
 * fingerprint, and says what the caller has left to do. The two values are merged one after the
 * other straight into the settings, the schedule first. Comparing text snapshots of the phone's
 * two entries from before and after then shows whether anything needs saving.
 */
#include "pc/phonesettingssync.h"

#include "core/errors.h"
#include "core/jsonutil.h"
#include "core/log.h"
#include "core/schedule/scheduleconfig.h"
#include "pc/settings/pcsettings.h"

using namespace Qt::StringLiterals;
using Core::Records::FolderChoice;
using Core::Schedule::ScheduleConfig;

namespace Pc {
namespace {

Core::Json parseQueryJson(const QUrlQuery& query, const QString& key)
{
    const auto parsed = Core::parseJson(query.queryItemValue(key, QUrl::FullyDecoded).toUtf8());
    if (!parsed)
        throw Core::VellmoraError(key + u": testo JSON non valido"_s);
    return *parsed;
}

// The phone's own entries, as text, to notice whether the merge changed anything.
QByteArray snapshot(const Settings::PcSettings& settings, const QString& fingerprint)
{
    // An absent entry is written as null, so a phone's first schedule or folder choice counts as a
    // change, while storing an equal value again does not.
    Core::Json pair = Core::Json::array();
    const auto schedule = settings.scheduleByPhone.find(fingerprint);
    pair.push_back(schedule != settings.scheduleByPhone.end() ? schedule->toJson() : Core::Json());
    const auto folders = settings.phoneFolders.find(fingerprint);
    pair.push_back(folders != settings.phoneFolders.end() ? folders->toJson() : Core::Json());
    return Core::dumpJson(pair);
}

} // namespace

PhoneSettingsSync syncPhoneSettings(Settings::PcSettings& settings, const QString& fingerprint, const QUrlQuery& query)
{
    PhoneSettingsSync result;
    const QByteArray before = snapshot(settings, fingerprint);
    try {
        if (query.hasQueryItem(u"sch"_s)) {
            const ScheduleConfig phone = ScheduleConfig::fromJson(parseQueryJson(query, u"sch"_s));
            if (settings.scheduleFor(fingerprint).olderThan(phone))
                settings.scheduleByPhone.insert(fingerprint, phone);
        }
        if (query.hasQueryItem(u"fold"_s)) {
            const FolderChoice phone = FolderChoice::fromJson(parseQueryJson(query, u"fold"_s));
            const auto stored = settings.phoneFolders.find(fingerprint);
            // The PC wins only with a strictly newer stamp, or when the phone sends none: stored
            // 200 against 150 keeps the PC's choice, 200 against 200 takes the phone's.
            if (stored != settings.phoneFolders.end() && stored->u && (!phone.u || *stored->u > *phone.u)) {
                // Copied before the insert below, which overwrites the entry that the iterator
                // points to.
                const FolderChoice pc = *stored;
                // Only off and its stamp u come from the PC; the other fields are still taken from
                // the phone's report.
                FolderChoice merged = phone;
                merged.off = pc.off;
                merged.u = pc.u;
                settings.phoneFolders.insert(fingerprint, merged);
                result.folders = pc;
            } else {
                settings.phoneFolders.insert(fingerprint, phone);
            }
        }
    } catch (const std::exception& e) {
        Core::Log::e(u"Impostazioni del telefono illeggibili"_s, e);
        result.folders.reset();
    }
    result.changed = snapshot(settings, fingerprint) != before;
    return result;
}

} // namespace Pc
