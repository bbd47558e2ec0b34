/*
 * Runs Pc::syncPhoneSettings on a settings object and a hand-built request query, then checks both
 * what the settings hold afterwards and what the call returned. Each case starts from fresh
 * PcSettings, stores the PC's side if it has one, and sends the phone's side as percent-encoded
 * JSON under "sch" or "fold". A schedule is taken whole from the newer side, while a folder choice
 * is merged from both. The last test sends values that cannot be used and checks how much of the
 * request still takes effect.
 */
#include "pc/phonesettingssync.h"

#include "pc/settings/pcsettings.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Core::IsoDateTime;
using Core::Records::FolderChoice;
using Core::Schedule::ScheduleConfig;
using Pc::Settings::PcSettings;

namespace {

const QString PHONE = u"AB12"_s;

IsoDateTime at(int day)
{
    // The time of day is fixed at noon, so the day number alone says which side is newer.
    return IsoDateTime(QDateTime(QDate(2025, 3, day), QTime(12, 0)));
}

// Fields other than these two keep their defaults, so the hour shows whose schedule was kept.
ScheduleConfig scheduleWith(int hour, std::optional<IsoDateTime> updated)
{
    ScheduleConfig s;
    s.hour = hour;
    s.updated = updated;
    return s;
}

FolderChoice choice(const QStringList& have, const QStringList& off, std::optional<IsoDateTime> u)
{
    FolderChoice c;
    c.have = have;
    // The last folder doubles as the custom one, which makes this list differ between the two
    // sides as well ("Old" on the PC, "New" on the phone). The have list must not be empty, since
    // last() needs an element.
    c.custom = {have.last()};
    c.off = off;
    c.u = u;
    return c;
}

QUrlQuery queryOf(const std::optional<Core::Json>& sch, const std::optional<Core::Json>& fold)
{
    QUrlQuery q;
    q.addQueryItem(u"fingerprint"_s, PHONE);
    // A nullopt leaves the key out of the query altogether. The JSON is percent-encoded before it
    // is added so that a '%' inside it cannot be taken for the start of an escape.
    if (sch)
        q.addQueryItem(u"sch"_s, QString::fromUtf8(QUrl::toPercentEncoding(QString::fromUtf8(Core::dumpJson(*sch)))));
    if (fold)
        q.addQueryItem(u"fold"_s, QString::fromUtf8(QUrl::toPercentEncoding(QString::fromUtf8(Core::dumpJson(*fold)))));
    return q;
}

} // namespace

TEST(PhoneSettingsSync, TheNewerScheduleWins)
{
    struct Case {
        const char* name;
        std::optional<ScheduleConfig> pcOwn;
        ScheduleConfig phone;
        int expectedHour;
        bool changed;
    };
    // A schedule with a time beats a missing one, but in the last row the phone's 20 has no time
    // and does not win. The expected 12 is what scheduleFor gives when nothing is stored for the
    // phone.
    const Case cases[] = {
        {"phone newer", scheduleWith(8, at(1)), scheduleWith(20, at(2)), 20, true},
        {"phone older", scheduleWith(8, at(2)), scheduleWith(20, at(1)), 8, false},
        {"PC without a time, phone with one", std::nullopt, scheduleWith(20, at(1)), 20, true},
        {"neither has a time", std::nullopt, scheduleWith(20, std::nullopt), 12, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PcSettings settings;
        if (c.pcOwn)
            settings.scheduleByPhone.insert(PHONE, *c.pcOwn);
        const Pc::PhoneSettingsSync sync = Pc::syncPhoneSettings(settings, PHONE,
                                                                 queryOf(c.phone.toJson(), std::nullopt));
        EXPECT_EQ(settings.scheduleFor(PHONE).hour, c.expectedHour);
        EXPECT_EQ(sync.changed, c.changed);
        EXPECT_FALSE(sync.folders);
    }
}

TEST(PhoneSettingsSync, FolderSwitchesOfTheNewerSideWinAndTheListsComeFromThePhone)
{
    // "Old" is only in the PC's list, "Pictures" and "New" only in the phone's, so the stored
    // value shows which side its lists came from.
    const QStringList pcHave{u"DCIM/Camera"_s, u"Old"_s};
    const QStringList phoneHave{u"DCIM/Camera"_s, u"Pictures"_s, u"New"_s};
    struct Case {
        const char* name;
        std::optional<FolderChoice> pc;
        FolderChoice phone;
        bool sendsPcChoice;
        FolderChoice expectedStored;
    };
    const FolderChoice pcNewer = choice(pcHave, {u"DCIM/Camera"_s}, at(5));
    const FolderChoice phoneOlder = choice(phoneHave, {u"Pictures"_s}, at(3));
    const FolderChoice phoneNoTime = choice(phoneHave, {u"Pictures"_s}, std::nullopt);
    const FolderChoice phoneNewer = choice(phoneHave, {u"Pictures"_s}, at(7));
    const FolderChoice pcNoTime = choice(pcHave, {u"DCIM/Camera"_s}, std::nullopt);
    // The merge starts from the phone's value and takes only the switches and their time from the
    // PC. With the phone at day 3 and the PC at day 5, the result lists Camera, Pictures and New,
    // has Camera off and carries day 5.
    FolderChoice merged = phoneOlder;
    merged.off = pcNewer.off;
    merged.u = pcNewer.u;
    FolderChoice mergedNoTime = phoneNoTime;
    mergedNoTime.off = pcNewer.off;
    mergedNoTime.u = pcNewer.u;
    const Case cases[] = {
        {"PC changed later", pcNewer, phoneOlder, true, merged},
        {"phone without a time", pcNewer, phoneNoTime, true, mergedNoTime},
        {"phone changed later", pcNewer, phoneNewer, false, phoneNewer},
        {"PC without a time", pcNoTime, phoneOlder, false, phoneOlder},
        {"nothing stored", std::nullopt, phoneOlder, false, phoneOlder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PcSettings settings;
        if (c.pc)
            settings.phoneFolders.insert(PHONE, *c.pc);
        const Pc::PhoneSettingsSync sync = Pc::syncPhoneSettings(settings, PHONE,
                                                                 queryOf(std::nullopt, c.phone.toJson()));
        EXPECT_EQ(settings.phoneFolders.value(PHONE), c.expectedStored);
        EXPECT_EQ(sync.folders.has_value(), c.sendsPcChoice);
        if (c.sendsPcChoice) {
            EXPECT_EQ(*sync.folders, *c.pc); // as it was before this request
        }
        // This holds even when the PC wins, because the phone's folder lists still replace the
        // stored ones.
        EXPECT_TRUE(sync.changed);
    }
}

TEST(PhoneSettingsSync, MalformedValuesAreIgnoredKeepingWhatWasMergedBefore)
{
    struct Case {
        const char* name;
        QString sch;
        QString fold;
        bool scheduleStored;
    };
    const QString goodSch = QString::fromUtf8(Core::dumpJson(scheduleWith(20, at(2)).toJson()));
    // In the first two rows the bad schedule keeps the folders from being stored too. In the last
    // two the schedule is already merged when the folders fail, and it stays.
    const Case cases[] = {
        {"schedule not JSON", u"{nope"_s, u"{\"have\":[\"A\"]}"_s, false},
        {"schedule of the wrong type", u"{\"hour\":\"sette\"}"_s, u"{\"have\":[\"A\"]}"_s, false},
        {"folders of the wrong type", goodSch, u"{\"have\":5}"_s, true},
        {"folders not an object", goodSch, u"[1]"_s, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PcSettings settings;
        // No fingerprint goes into this query; the phone is known from the argument alone.
        QUrlQuery q;
        q.addQueryItem(u"sch"_s, QString::fromUtf8(QUrl::toPercentEncoding(c.sch)));
        q.addQueryItem(u"fold"_s, QString::fromUtf8(QUrl::toPercentEncoding(c.fold)));
        const Pc::PhoneSettingsSync sync = Pc::syncPhoneSettings(settings, PHONE, q);
        EXPECT_EQ(settings.scheduleByPhone.contains(PHONE), c.scheduleStored);
        EXPECT_FALSE(settings.phoneFolders.contains(PHONE));
        EXPECT_FALSE(sync.folders);
        // A failure in the folders must not hide that the schedule before them was stored.
        EXPECT_EQ(sync.changed, c.scheduleStored);
    }
}
