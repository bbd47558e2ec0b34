#include "pc/storecheck/storecheckplan.h"

#include <algorithm>

namespace Pc::StoreCheck {
namespace {

constexpr int MAX_DAYS = 366;
constexpr qint64 SECONDS_PER_DAY = 24 * 60 * 60;

int days(const Core::Json& j, const char* key, int fallback)
{
    const auto it = j.find(key);
    if (it == j.end() || !it->is_number_integer())
        return fallback;
    return int(std::clamp<qint64>(it->get<qint64>(), 0, MAX_DAYS));
}

// True when `since` lies at least `days` days before `now`, or is unknown or in the future.
bool elapsed(const std::optional<QDateTime>& since, int days, const QDateTime& now)
{
    return !since || !since->isValid() || *since > now || since->secsTo(now) >= qint64(days) * SECONDS_PER_DAY;
}

} // namespace

Core::Json StoreCheckPlan::toJson() const
{
    return Core::Json{{"sampleDays", sampleDays}, {"samplePercent", samplePercent}, {"fullDays", fullDays}};
}

StoreCheckPlan StoreCheckPlan::fromJson(const Core::Json& j)
{
    StoreCheckPlan plan;
    if (!j.is_object())
        return plan;
    plan.sampleDays = days(j, "sampleDays", plan.sampleDays);
    plan.fullDays = days(j, "fullDays", plan.fullDays);
    plan.samplePercent = std::clamp(days(j, "samplePercent", plan.samplePercent), 1, 100);
    return plan;
}

std::optional<int> dueCheck(const StoreCheckPlan& plan, const std::optional<Core::Transfer::StoreVerifyReport>& last,
                            const QDateTime& now)
{
    const auto record = last && last->when.isValid() && last->when <= now ? last : std::nullopt;
    if (plan.fullDays > 0 && elapsed(record ? record->lastFull : std::nullopt, plan.fullDays, now))
        return 100;
    if (plan.sampleDays > 0
        && elapsed(record ? std::optional<QDateTime>(record->when) : std::nullopt, plan.sampleDays, now))
        // After damage only a whole check may replace the record: a sample could miss the
        // damaged files and clear the warning.
        return record && record->damaged() ? 100 : plan.samplePercent;
    return std::nullopt;
}

} // namespace Pc::StoreCheck
