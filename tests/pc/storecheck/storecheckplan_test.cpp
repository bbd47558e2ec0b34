/*
 * Checks how a plan, the last check's record and the current time decide the next store check:
 * nothing, a sample's percentage, or 100 for the whole store. The second test covers the plan's
 * JSON form.
 */
#include "pc/storecheck/storecheckplan.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Core::Transfer::StoreVerifyReport;
using Pc::StoreCheck::StoreCheckPlan;

namespace {

// Fixed, so that the day counts below do not depend on the real clock.
const QDateTime NOW(QDate(2027, 1, 4), QTime(10, 0));

// Negative days lie in the future: -3 gives 7 January 2027. Without fullDaysAgo the record has no
// whole check.
std::optional<StoreVerifyReport> record(int daysAgo, int percent, std::optional<int> fullDaysAgo, bool damaged = false)
{
    StoreVerifyReport r;
    r.when = NOW.addDays(-daysAgo);
    r.samplePercent = percent;
    if (fullDaysAgo)
        r.lastFull = NOW.addDays(-*fullDaysAgo);
    if (damaged) {
        r.changed = 1;
        r.findings.append({u"Pixel"_s, u"DCIM/a.jpg"_s, StoreVerifyReport::Kind::Changed});
    }
    return r;
}

} // namespace

TEST(StoreCheckPlan, SaysWhichCheckIsDue)
{
    const StoreCheckPlan standard;
    struct Case {
        const char* name;
        StoreCheckPlan plan;
        std::optional<StoreVerifyReport> last;
        std::optional<int> due;
    };
    // The default plan samples 10 percent after 7 days and reads everything after 30. The whole
    // check comes first: two days after a sample nothing would be due, but 30 days since the last
    // whole check give 100.
    const Case cases[] = {
        {"never checked: the whole store", standard, std::nullopt, 100},
        {"checked whole yesterday: nothing", standard, record(1, 100, 1), std::nullopt},
        {"a week after a whole check: a sample", standard, record(7, 100, 7), 10},
        {"a sample six days ago: nothing", standard, record(6, 10, 20), std::nullopt},
        {"a month after the last whole check: the whole store", standard, record(2, 10, 30), 100},
        {"a record without a whole check: the whole store", standard, record(2, 10, std::nullopt), 100},
        {"damage found: the next check reads everything", standard, record(7, 100, 7, true), 100},
        {"a record from the future (clock put back): as never checked", standard, record(-3, 100, -3), 100},
        {"samples off", StoreCheckPlan{0, 10, 30}, record(20, 100, 20), std::nullopt},
        {"everything off", StoreCheckPlan{0, 10, 0}, std::nullopt, std::nullopt},
        {"whole checks off: samples still run", StoreCheckPlan{7, 25, 0}, std::nullopt, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Pc::StoreCheck::dueCheck(c.plan, c.last, NOW), c.due);
    }
}

TEST(StoreCheckPlan, ReadsWhatItWritesAndKeepsDefaultsForBadFields)
{
    const StoreCheckPlan plan{14, 5, 90};
    EXPECT_EQ(StoreCheckPlan::fromJson(plan.toJson()), plan);
    // Text falls back to the default 7, while numbers are brought into range: -4 becomes 0 and 500
    // becomes 100.
    EXPECT_EQ(StoreCheckPlan::fromJson(Core::Json::parse(R"({"sampleDays":"x","fullDays":-4,"samplePercent":500})")),
              (StoreCheckPlan{7, 100, 0}));
    EXPECT_EQ(StoreCheckPlan::fromJson(Core::Json::array()), StoreCheckPlan{});
}
