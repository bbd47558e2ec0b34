#pragma once
// The one schedule a phone's operating-system job runs under, combined from the
// schedules its paired PCs gave it (used by the phone settings).
#include "core/schedule/scheduleconfig.h"

#include <QList>

namespace Core::Schedule {

// perPc: scheduleFor of each paired PC in pairing order; fallback: the phone's default.
ScheduleConfig combinedSchedule(const QList<ScheduleConfig>& perPc, const ScheduleConfig& fallback);

} // namespace Core::Schedule
