/*
 * Fixes the exact text that formatBytes and formatDuration give, case by case. The language set
 * with setLanguage is shared by the whole process: it changes the text for less than a minute,
 * while sizes keep their decimal comma. The last test therefore goes back to Italian.
 */
#include "core/format.h"

#include "core/translations.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Core::formatBytes;
using Core::formatDuration;

TEST(Format, BytesUseUnitsOf1024WithADecimalComma)
{
    struct Case {
        double n;
        QString expected;
    };
    // The unit is chosen before rounding: 1,048,575 is one byte short of 1 MB, so it stays in KB
    // and rounds to 1024,0.
    const Case cases[] = {
        {0, u"0 byte"_s},
        {1023, u"1023 byte"_s},
        {1024, u"1,0 KB"_s},
        {1536, u"1,5 KB"_s},
        {1280, u"1,3 KB"_s}, // 1.25: a tie rounds up
        {1'048'575, u"1024,0 KB"_s},
        {5'242'880, u"5,0 MB"_s},
        {1023.6, u"1024 byte"_s},
        {3.5 * 1024 * 1024 * 1024, u"3,5 GB"_s},
        {1024.0 * 1024 * 1024 * 1024, u"1,0 TB"_s},
        {1024.0 * 1024 * 1024 * 1024 * 1024, u"1024,0 TB"_s}, // 1 PB: no unit past TB
        {-5, u"-5 byte"_s},
        {-5000, u"-5000 byte"_s}, // negatives never change unit
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(formatBytes(c.n), c.expected);
    }
}

TEST(Format, DurationInWholeHoursAndMinutes)
{
    Core::setLanguage(u"it"_s);
    struct Case {
        std::chrono::milliseconds d;
        QString expected;
    };
    // Durations are cut, not rounded: 9 min 59 s gives 9 min. Hours go on past 24 without turning
    // into days.
    const Case cases[] = {
        {0ms, u"meno di un minuto"_s},
        {45s, u"meno di un minuto"_s},
        {59'999ms, u"meno di un minuto"_s},
        {60s, u"1 min"_s},
        {9min + 59s, u"9 min"_s},
        {59min + 59s, u"59 min"_s},
        {1h, u"1 h 0 min"_s},
        {2h + 5min, u"2 h 5 min"_s},
        {26h + 59min + 59s, u"26 h 59 min"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.d.count());
        EXPECT_EQ(formatDuration(c.d), c.expected);
    }
}

TEST(Format, OnlyTheShortDurationIsTranslated)
{
    Core::setLanguage(u"en"_s);
    EXPECT_EQ(formatDuration(30s), u"less than a minute"_s);
    EXPECT_EQ(formatDuration(2h + 5min), u"2 h 5 min"_s);
    EXPECT_EQ(formatBytes(1536), u"1,5 KB"_s);
    Core::setLanguage(u"it"_s);
}
