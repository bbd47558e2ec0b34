/*
 * Works the settings page as a user would, by clicking visible chips and boxes, and compares three
 * places: the screen, the controller's memory and the settings file. Edits show up in memory at
 * once, while saving and measuring finish later, so the first are checked directly and the others
 * by polling up to a deadline. The tests cover quick successive edits, a save that fails, and the
 * line giving the space the backups take.
 */
#include "pc/ui/pcsettingspage.h"

#include "pc/ui/autostartoffer.h"

#include "core/schedule/scheduleconfig.h"
#include "pc/ui/pchome.h"
#include "tests/pc/retention/retentiontestsupport.h"
#include "tests/pc/screens/screenfixture.h"
#include "tests/ui/uitestsupport.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Pc::Screens::Section;
using Pc::Screens::SettingsSection;
using Pc::Ui::PcHome;

using UiTest::DEADLINE;
using UiTest::findVisibleWhere;

// Each test starts with the settings page already open for one paired phone. The window is
// declared after the fixture it is built on, so it is destroyed first.
class PcSettingsPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        f.start();
        f.addPhone(u"Pixel 8"_s, u"AA"_s);
        home = std::make_unique<PcHome>(*f.controller, [](bool) {});
        home->resize(1120, 820);
        home->show();
        QCoro::waitFor(home->navigation().goTo(Section::Settings));
        UiTest::settle();
    }

    // Loads the file from disk on every call, independently of the controller, so a test can tell
    // a saved change from one held only in memory.
    Pc::Settings::PcSettings stored() const
    {
        return QCoro::waitFor(Pc::Settings::PcSettings::loadFrom(f.dataPath(u"settings.json"_s)));
    }

    // Clicks the visible button with that tooltip, as it is on screen now.
    void clickChip(const QString& toolTip)
    {
        auto* chip = findVisibleWhere<QPushButton>(home.get(),
                                                   [&](const QPushButton* b) { return b->toolTip() == toolTip; });
        // A failed assertion leaves only this helper, not the calling test, which goes on to its
        // own checks.
        ASSERT_NE(chip, nullptr) << toolTip.toStdString();
        chip->click();
        // Lets a redraw caused by the click happen before the next lookup, which then finds the
        // button now on screen.
        QCoreApplication::processEvents();
    }

    void clickBox(const QString& text)
    {
        auto* box = UiTest::findByText<QCheckBox>(home.get(), text);
        ASSERT_NE(box, nullptr) << text.toStdString();
        box->click();
        QCoreApplication::processEvents();
    }

    ScreenFixture f;
    std::unique_ptr<PcHome> home;
};

// Makes four edits in a row and expects all of them to survive, first in memory and then in the
// file.
TEST_F(PcSettingsPageTest, QuickEditsInTheScheduleEditorAllLand)
{
    Core::Schedule::ScheduleConfig weekly;
    weekly.frequency = u"weekly"_s;
    // Starts with Monday alone; the clicks on Wednesday and Friday should add to it and give {1,
    // 3, 5}.
    weekly.weekdays = {1};
    f.controller->phones().recordForTests().scheduleByPhone.insert(u"AA"_s, weekly);
    home->navigation().jumpToSettings(SettingsSection::Schedule);
    UiTest::settle();

    // One click after the other, without waiting for the saves in between.
    clickChip(u"mercoledì"_s);
    clickChip(u"venerdì"_s);
    clickBox(u"WhatsApp"_s);
    clickBox(u"SMS, chiamate e rubrica"_s);

    // Read without waiting: an edit that started from the last saved schedule instead of the
    // current one would already have lost the clicks before it.
    const auto inMemory = f.controller->settings()->scheduleFor(u"AA"_s);
    EXPECT_EQ(inMemory.weekdays, (std::set<int>{1, 3, 5}));
    EXPECT_FALSE(inMemory.includeWhatsApp);
    EXPECT_FALSE(inMemory.includeMessages);
    EXPECT_TRUE(TestSupport::waitUntil(
        [&] {
            // All conditions are tested on one loaded copy, so the file must hold the four edits
            // together.
            const auto saved = stored().scheduleFor(u"AA"_s);
            return saved.weekdays == std::set<int>{1, 3, 5} && !saved.includeWhatsApp && !saved.includeMessages;
        },
        DEADLINE))
        << "every edit reaches the settings file";
}

// A change that cannot be saved must stay visible in the box, and the message line must report the
// failure.
TEST_F(PcSettingsPageTest, AFailedSaveStillShowsTheChangeAndSaysSo)
{
    home->navigation().jumpToSettings(SettingsSection::Start);
    UiTest::settle();
    // The starting value depends on the settings in effect, so the test expects its opposite
    // rather than a fixed state.
    const bool before = f.controller->settings()->autostartInEffect();
    // The settings file cannot be replaced: a folder with something in it stands in its way.
    const QString file = f.dataPath(u"settings.json"_s);
    // The path cannot be a file and a folder at once, so the existing file has to go before the
    // folder takes its place.
    ASSERT_TRUE(QFile::remove(file));
    TestSupport::writeFile(file + u"/occupato"_s, "x");

    clickBox(Pc::Ui::autostartLabel());
    // Looked up again because the click may have redrawn the section and replaced the box.
    auto* box = UiTest::findByText<QCheckBox>(home.get(), Pc::Ui::autostartLabel());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->isChecked(), !before) << "drawn from what is in memory";
    EXPECT_TRUE(TestSupport::waitUntil(
        [&] {
            return home->messageLabel()->isVisible()
                   && home->messageLabel()->text().startsWith(u"Non riesco a salvare le impostazioni"_s);
        },
        DEADLINE));
}

// Follows one line through a first measurement, a new one after pruning, a stale result and a
// failed measurement.
TEST_F(PcSettingsPageTest, TheSpaceLineIsMeasuredAgainAfterPruningAndAFailureLeavesItComputing)
{
    const QDateTime now = QDateTime::currentDateTime();
    // Keeping three days later leaves only the version from yesterday, so the count falls from 3
    // to 1.
    for (int days : {1, 5, 30})
        RetentionTest::makeVersion(f.backupDir, u"Pixel 8"_s, u"WhatsApp"_s,
                                   RetentionTest::stampName(now.addDays(-days)));
    home->navigation().jumpToSettings(SettingsSection::WhatsApp);
    // Gives null while no such label is visible, for example during a redraw, so lineSays() tests
    // the pointer on every try.
    auto spaceLine = [&] {
        return findVisibleWhere<QLabel>(home.get(), [](const QLabel* l) { return l->objectName() == u"spaceLine"_s; });
    };
    auto lineSays = [&](const QString& start) {
        return TestSupport::waitUntil(
            [&] {
                const QLabel* line = spaceLine();
                return line && line->text().startsWith(start);
            },
            DEADLINE);
    };
    ASSERT_TRUE(lineSays(u"Ora: 3 backup"_s));

    // Gives the phone its own entry, equal to the schedule already in effect for it, before the
    // model changes the days to keep.
    f.controller->phones().recordForTests().scheduleByPhone.insert(u"AA"_s,
                                                                   f.controller->settings()->scheduleFor(u"AA"_s));
    auto* page = qobject_cast<Pc::Ui::PcSettingsPage*>(home->page());
    ASSERT_NE(page, nullptr);
    QCoro::waitFor(page->model().setKeepDays(3));
    EXPECT_TRUE(lineSays(u"Ora: 1 backup"_s)) << "measured again after the pruning";

    // The stale result carries no value. It must leave the line as it is, which is checked at
    // once, before a new measurement could hide the mistake.
    page->showSpace(0, std::nullopt); // a stale measurement is dropped
    EXPECT_TRUE(spaceLine()->text().startsWith(u"Ora: 1 backup"_s));
    // Nothing can exist beneath a regular file, so measuring this folder has to fail.
    f.controller->phones().recordForTests().backupFolder = f.dataPath(u"settings.json"_s) + u"/sotto"_s; // under a file
    home->navigation().jumpToSettings(SettingsSection::WhatsApp);
    EXPECT_TRUE(lineSays(u"Calcolo lo spazio occupato…"_s));
    UiTest::settle();
    // A failure must not look like an empty folder. Settling first gives a late result the chance
    // to reach the line before it is read.
    EXPECT_FALSE(spaceLine()->text().startsWith(u"Ancora nessun backup"_s));
}
