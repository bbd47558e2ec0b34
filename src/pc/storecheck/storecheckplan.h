#pragma once
// When the PC checks its backup store by itself: a sample of the stored files every few
// days and the whole store every few weeks. Kept in the PC settings as "storeCheck"; the
// rule that says which check is due is a plain function of the plan, the record of the
// last check and a clock, so that the scheduler and its tests share it.
#include "core/jsonutil.h"
#include "core/transfer/storeverify.h"

#include <QDateTime>

#include <optional>

namespace Pc::StoreCheck {

struct StoreCheckPlan {
    int sampleDays = 7;     // a sample check every so many days; 0: none
    int samplePercent = 10; // the share of the files a sample reads
    int fullDays = 30;      // a whole check every so many days; 0: none

    bool operator==(const StoreCheckPlan&) const = default;
    bool off() const { return sampleDays <= 0 && fullDays <= 0; }
    Core::Json toJson() const;
    // Missing or unusable fields keep their defaults.
    static StoreCheckPlan fromJson(const Core::Json& j);
};

// The share of the store the check due at `now` reads (100: the whole store); none when
// nothing is due. A record dated after `now` (a clock put back) counts as no record; after
// a check that found damage the next one reads the whole store.
std::optional<int> dueCheck(const StoreCheckPlan& plan, const std::optional<Core::Transfer::StoreVerifyReport>& last,
                            const QDateTime& now);

} // namespace Pc::StoreCheck
