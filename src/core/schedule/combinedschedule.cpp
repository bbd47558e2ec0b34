/*
 * Merges the schedules of several PCs into one that is loose enough for every enabled one. Without
 * any schedule the fallback applies; with only disabled ones the first is returned, which stays
 * disabled.
 */
#include "core/schedule/combinedschedule.h"

#include <algorithm>

namespace Core::Schedule {

ScheduleConfig combinedSchedule(const QList<ScheduleConfig>& perPc, const ScheduleConfig& fallback)
{
    if (perPc.isEmpty())
        return fallback;
    QList<ScheduleConfig> enabled;
    std::copy_if(perPc.begin(), perPc.end(), std::back_inserter(enabled), [](const auto& s) { return s.enabled; });
    if (enabled.isEmpty())
        return perPc.first();

    ScheduleConfig combined; // defaults for everything that is not phone-wide
    combined.enabled = true;
    // A restriction survives only if all enabled schedules ask for it: one PC that allows mobile
    // data lifts onlyWifi.
    combined.onlyWifi = std::all_of(enabled.begin(), enabled.end(), [](const auto& s) { return s.onlyWifi; });
    combined.onlyCharging = std::all_of(enabled.begin(), enabled.end(), [](const auto& s) { return s.onlyCharging; });
    // The most impatient PC decides: 7 and 3 days give 3.
    combined.alertAfterDays = std::min_element(enabled.begin(), enabled.end(), [](const auto& a, const auto& b) {
                                  return a.alertAfterDays < b.alertAfterDays;
                              })->alertAfterDays;
    return combined;
}

} // namespace Core::Schedule
