/*
 * Checks the rules that turn clicks on the schedule controls into changes. A ScheduleEdits is
 * built from a schedule, the phone's folders, the switched-off folders and a flag saying whether
 * folders may be changed. Its toggles store nothing: they return the new schedule, the new
 * switched-off set or both, and an empty optional means that part stays as it was. Static helpers
 * prepare what the drop-downs and the folder list show.
 */
#include "pc/screens/scheduleedits.h"

#include "core/records/folderchoice.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Core::Schedule::ScheduleConfig;
using Pc::Screens::DataState;
using Pc::Screens::FolderEntry;
using Pc::Screens::ScheduleEdits;

namespace {

// Each entry holds the folder path, its label and whether it is a custom folder. The order
// matters, as the switched-off lists expected below follow it.
const QList<FolderEntry> THREE = {{u"DCIM"_s, u"Fotocamera (DCIM)"_s, false},
                                  {u"Pictures"_s, u"Immagini"_s, false},
                                  {u"Telegram"_s, u"Telegram"_s, false}};

ScheduleConfig withData(bool on)
{
    ScheduleConfig s;
    s.includeData = on;
    return s;
}

} // namespace

TEST(ScheduleEdits, DataStateFromTheScheduleAndTheSwitchedOffFolders)
{
    // Data counts as Off either through the schedule or because every listed folder is off. With
    // no folders reported, a leftover "DCIM" in the off list has nothing to match, so the schedule
    // alone decides and the state is On.
    struct Case {
        const char* name;
        bool includeData;
        QList<FolderEntry> folders;
        QStringList off;
        DataState expected;
    };
    const Case cases[] = {
        {"data off", false, THREE, {}, DataState::Off},
        {"all folders off", true, THREE, {u"DCIM"_s, u"Pictures"_s, u"Telegram"_s}, DataState::Off},
        {"some off", true, THREE, {u"DCIM"_s, u"Pictures"_s}, DataState::Partial},
        {"none off", true, THREE, {}, DataState::On},
        {"no folders reported", true, {}, {u"DCIM"_s}, DataState::On},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ScheduleEdits(withData(c.includeData), c.folders, c.off, true).dataState(), c.expected);
    }
}

TEST(ScheduleEdits, ToggleDataTurnsOffKeepingTheSetAndOnWithEveryFolder)
{
    const QStringList twoOff{u"DCIM"_s, u"Pictures"_s};
    const auto off = ScheduleEdits(withData(true), THREE, twoOff, true).toggleData();
    ASSERT_TRUE(off.schedule.has_value());
    EXPECT_FALSE(off.schedule->includeData);
    EXPECT_FALSE(off.off.has_value()) << "the switched-off set is left unchanged";

    // Starting from the same two switched-off folders, turning data on returns an empty set, not
    // an absent one: empty means all folders on, absent means no change.
    const auto on = ScheduleEdits(withData(false), THREE, twoOff, true).toggleData();
    EXPECT_TRUE(on.schedule->includeData);
    ASSERT_TRUE(on.off.has_value());
    EXPECT_TRUE(on.off->isEmpty()) << "every folder on again";

    // Without the right to change folders, only the schedule part may be returned.
    const auto noFolderAction = ScheduleEdits(withData(false), {}, {}, false).toggleData();
    EXPECT_TRUE(noFolderAction.schedule->includeData);
    EXPECT_FALSE(noFolderAction.off.has_value());
}

TEST(ScheduleEdits, CheckingAFolderWhileDataIsOffKeepsOnlyThatOne)
{
    // Nothing is in the off list at the start, but data is off as a whole. Checking Pictures must
    // turn data on and switch the other two off, otherwise all three would start being backed up.
    const auto edit = ScheduleEdits(withData(false), THREE, {}, true).toggleFolder(u"Pictures"_s, true);
    ASSERT_TRUE(edit.off.has_value());
    EXPECT_EQ(*edit.off, (QStringList{u"DCIM"_s, u"Telegram"_s}));
    ASSERT_TRUE(edit.schedule.has_value());
    EXPECT_TRUE(edit.schedule->includeData);

    // Telegram joins DCIM in the off list. Pictures is still on, so data stays on and no schedule
    // is returned.
    const auto uncheck = ScheduleEdits(withData(true), THREE, {u"DCIM"_s}, true).toggleFolder(u"Telegram"_s, false);
    EXPECT_EQ(*uncheck.off, (QStringList{u"DCIM"_s, u"Telegram"_s}));
    EXPECT_FALSE(uncheck.schedule.has_value());

    const auto locked = ScheduleEdits(withData(true), THREE, {}, false).toggleFolder(u"DCIM"_s, false);
    EXPECT_FALSE(locked.off.has_value()) << "no folder-change action";
}

TEST(ScheduleEdits, TheLastWeekdayCannotBeRemoved)
{
    ScheduleConfig s;
    s.frequency = u"weekly"_s;
    // Removing day 1 would leave an empty set, so the edit is refused with an empty optional.
    // Adding day 3 gives {1, 3}.
    s.weekdays = {1};
    const ScheduleEdits edits(s, {}, {}, false);
    EXPECT_FALSE(edits.toggleWeekday(1, false).has_value());
    const auto added = edits.toggleWeekday(3, true);
    ASSERT_TRUE(added.has_value());
    EXPECT_EQ(added->weekdays, (std::set<int>{1, 3}));
}

TEST(ScheduleEdits, DropDownsShowKnownValuesOnly)
{
    // A stored value that the list does not offer falls back: 4 alert days show as 3, and 10 keep
    // days show as 0.
    EXPECT_EQ(ScheduleEdits::shownAlertDays(4), 3);
    EXPECT_EQ(ScheduleEdits::shownAlertDays(14), 14);
    EXPECT_EQ(ScheduleEdits::shownKeepDays(10), 0);
    EXPECT_EQ(ScheduleEdits::shownKeepDays(182), 182);
}

TEST(ScheduleEdits, FolderEntriesUseTheDefaultLabelsAndMarkCustomOnes)
{
    EXPECT_TRUE(ScheduleEdits::folders(std::nullopt).isEmpty());
    Core::Records::FolderChoice choice;
    // The first two paths have a known label. The third has none and is shown as its path; it is
    // marked custom because it is also in the custom list.
    choice.have = {u"DCIM"_s, u"Android/media/com.whatsapp/WhatsApp/Media"_s, u"Lavoro/Fatture"_s};
    choice.custom = {u"Lavoro/Fatture"_s};
    const auto entries = ScheduleEdits::folders(choice);
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].label, u"Fotocamera (DCIM)"_s);
    EXPECT_EQ(entries[1].label, u"WhatsApp – foto e media"_s);
    EXPECT_EQ(entries[2].label, u"Lavoro/Fatture"_s);
    EXPECT_FALSE(entries[0].custom);
    EXPECT_TRUE(entries[2].custom);
}
