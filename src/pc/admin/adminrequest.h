#pragma once
// The administration of a PC from the command line (vellmora-tool pair-link, phones,
// unpair, backup-folder, schedule), for a home server without a window. A running PC holds
// ADMIN_LOCK in its data folder; the tool then leaves a request file in the admin folder
// and the PC answers it with the same operations its own screens use. A stopped PC (the
// lock is free) is changed in its settings file by the tool itself, holding the lock so
// that a PC starting meanwhile waits. Requests and answers are JSON files readable only by
// their owner, in a folder only the owner may enter.
#include "core/jsonutil.h"
#include "core/schedule/scheduleconfig.h"

#include <QDateTime>
#include <QString>

namespace Core::Records {
struct PairedDevice;
}
namespace Pc::Settings {
class PcSettings;
}

namespace Pc::Admin {

// The admin folder below the data folder, and the lock a running PC holds.
QString adminDir();
QString lockPath();
inline constexpr const char* REQUEST_SUFFIX = ".request";
inline constexpr const char* ANSWER_SUFFIX = ".answer";

// The paired phone called `name`: its name (case ignored) or the start of its fingerprint
// (at least 6 characters). Throws UserError naming the paired phones when none or several match.
const Core::Records::PairedDevice& findPhone(const Settings::PcSettings& settings, const QString& name);

// The paired phones with their last completed backup and their state ("ok", "overdue",
// "never", "off"), for `vellmora-tool phones`.
Core::Json phonesJson(const Settings::PcSettings& settings, const QDateTime& now);

// The changes to a schedule that a request carries ({"enabled", "frequency", "hour",
// "minute", "day"}); "day" is the weekday (1-7) of a weekly schedule or the day (1-28) of a
// monthly one. Throws UserError on a value out of range.
Core::Schedule::ScheduleConfig changedSchedule(const Core::Schedule::ScheduleConfig& current, const Core::Json& changes);

// A schedule as the commands show it.
Core::Json scheduleJson(const Core::Schedule::ScheduleConfig& config);

// The change requests ("unpair", "backup-folder", "schedule") applied to the settings
// record in memory; the answer to print. The caller saves the record and tells whoever
// must know (the controller, the phones). Throws UserError with the text for the user.
Core::Json applyChange(Settings::PcSettings& settings, const Core::Json& request);

} // namespace Pc::Admin
