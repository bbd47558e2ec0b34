/*
 * Drives a ScheduleEditor through its real widgets, found by object name or visible text, and
 * checks what it shows and reports. The fixture's build() turns a schedule and folder list into a
 * shown editor whose callbacks append to two lists. A test clicks and then reads those lists.
 * Events have to be settled after showing the editor or opening its fold-out, before the texts are
 * read.
 */
#include "pc/ui/scheduleeditor.h"

#include "tests/ui/uitestsupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Core::Schedule::ScheduleConfig;
using Pc::Ui::ScheduleEditor;

class ScheduleEditorTest : public ::testing::Test {
protected:
    // The fixture owns the returned editor. A second call in the same test destroys the first one,
    // so pointers to it or its widgets must not be used afterwards. The recorded changes are kept
    // across calls.
    ScheduleEditor* build(ScheduleConfig schedule, QList<Pc::Screens::FolderEntry> folders = {}, QStringList off = {},
                          bool canChangeFolders = true)
    {
        ScheduleEditor::Spec spec;
        spec.schedule = schedule;
        spec.folders = folders;
        spec.off = off;
        spec.onChange = [this](const ScheduleConfig& c) { changes.append(c); };
        // Without this callback the spec carries no folder action, and the editor then disables
        // its folder boxes.
        if (canChangeFolders)
            spec.onFoldersChange = [this](const QStringList& o) { folderChanges.append(o); };
        spec.note = u"Nota"_s;
        m_editor = std::make_unique<ScheduleEditor>(spec);
        m_editor->resize(760, 900);
        m_editor->show();
        UiTest::settle();
        return m_editor.get();
    }

    QList<ScheduleConfig> changes;
    QList<QStringList> folderChanges;

private:
    // Declared after the lists, so it is destroyed before them and its callbacks cannot write into
    // lists that are gone.
    std::unique_ptr<ScheduleEditor> m_editor;
};

TEST_F(ScheduleEditorTest, ASwitchedOffScheduleShowsOnlyTheSwitch)
{
    ScheduleConfig off;
    off.enabled = false;
    auto* editor = build(off);
    // findChildren also counts hidden widgets, so the other boxes must not exist at all, not
    // merely be hidden.
    EXPECT_EQ(editor->findChildren<QCheckBox*>().size(), 1);
    EXPECT_TRUE(UiTest::visibleTexts(editor).contains(u"Backup automatico disattivato"_s));
}

// The day list ends at 28, a day that every month has. An alert value of 4 days has no entry of
// its own and is shown as 3.
TEST_F(ScheduleEditorTest, MonthlyDropDownAndUnknownAlertDays)
{
    ScheduleConfig s;
    s.frequency = u"monthly"_s;
    s.monthDay = 28;
    s.alertAfterDays = 4;
    auto* editor = build(s);
    auto* day = editor->findChild<QComboBox*>(u"monthDay"_s);
    ASSERT_NE(day, nullptr);
    EXPECT_EQ(day->count(), 28);
    EXPECT_EQ(day->currentText(), u"28"_s);
    EXPECT_EQ(editor->findChild<QComboBox*>(u"alertDays"_s)->currentData().toInt(), 3);
    UiTest::shoot(editor, u"editor-mensile"_s);
}

TEST_F(ScheduleEditorTest, MixedDataBoxTurnsDataOffThenEveryFolderOn)
{
    const QList<Pc::Screens::FolderEntry> three = {{u"DCIM"_s, u"Fotocamera (DCIM)"_s, false},
                                                   {u"Pictures"_s, u"Immagini"_s, false},
                                                   {u"Lavoro"_s, u"Lavoro"_s, true}};
    // Two of the three folders are off, hence the partly checked box. The click turns data off as
    // a whole and leaves the folder choice unreported.
    auto* editor = build(ScheduleConfig{}, three, {u"DCIM"_s, u"Pictures"_s});
    EXPECT_EQ(editor->findChild<QCheckBox*>(u"dataCheck"_s)->checkState(), Qt::PartiallyChecked);
    editor->findChild<QToolButton*>(u"dataToggle"_s)->click();
    ASSERT_EQ(changes.size(), 1);
    EXPECT_FALSE(changes.last().includeData);
    EXPECT_TRUE(folderChanges.isEmpty());

    ScheduleConfig dataOff;
    dataOff.includeData = false;
    // The same folders are off, but now data is off too. The click reports both parts: data on,
    // and an empty list of switched-off folders, which means all three are on. The change list
    // still holds the first editor's entry, so last() is read here.
    editor = build(dataOff, three, {u"DCIM"_s, u"Pictures"_s});
    editor->findChild<QToolButton*>(u"dataToggle"_s)->click();
    EXPECT_TRUE(changes.last().includeData);
    ASSERT_EQ(folderChanges.size(), 1);
    EXPECT_TRUE(folderChanges.last().isEmpty());

    editor->findChild<QPushButton*>(u"dataHeader"_s)->click(); // opens the fold-out
    UiTest::settle();
    EXPECT_TRUE(UiTest::visibleTexts(editor).contains(u"Aggiunta da te"_s));
    UiTest::shoot(editor, u"editor-cartelle"_s);
}

TEST_F(ScheduleEditorTest, FolderBoxesAreDisabledWithoutAFolderChangeAction)
{
    auto* editor = build(ScheduleConfig{}, {{u"DCIM"_s, u"Fotocamera (DCIM)"_s, false}}, {}, false);
    editor->findChild<QPushButton*>(u"dataHeader"_s)->click();
    UiTest::settle();
    auto* folder = UiTest::findByText<QCheckBox>(editor, u"Fotocamera (DCIM)"_s);
    ASSERT_NE(folder, nullptr);
    EXPECT_FALSE(folder->isEnabled());
}

// Day 1 is Monday, labelled "L", and it is the one chosen day. Clicking it would leave a weekly
// schedule with no day to run on, so the editor reports no change.
TEST_F(ScheduleEditorTest, TheLastWeekdayChipChangesNothing)
{
    ScheduleConfig s;
    s.frequency = u"weekly"_s;
    s.weekdays = {1};
    auto* editor = build(s);
    auto* monday = UiTest::findByText<QPushButton>(editor, u"L"_s);
    ASSERT_NE(monday, nullptr);
    EXPECT_EQ(monday->toolTip(), u"lunedì"_s);
    monday->click();
    EXPECT_TRUE(changes.isEmpty());
    UiTest::shoot(editor, u"editor-settimanale"_s);
}
