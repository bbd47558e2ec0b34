/*
 * Drives the navigation of the home window without any widgets: the tests pick sections, open
 * sub-pages and read back which page results. The page depends on the chosen section, the open
 * sub-pages and the controller's state, such as paired phones and loaded settings. Changing
 * section also has side effects, on the phone tab and on the backup folder, so the order of the
 * goTo calls matters in these tests.
 */
#include "pc/screens/homenavigation.h"

#include "tests/pc/screens/screenfixture.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Pc::Screens::HomeNavigation;
using Pc::Screens::PageKind;
using Pc::Screens::Section;
using Pc::Screens::SettingsSection;

class HomeNavigationTest : public ::testing::Test {
protected:
    ScreenFixture f;
};

TEST_F(HomeNavigationTest, ChoosesThePageInTheOrderOfItsRules)
{
    auto& controller = f.start();
    HomeNavigation nav(controller);
    QCoro::waitFor(nav.goTo(Section::Phone));
    EXPECT_EQ(nav.page(), PageKind::PairFirst) << "no phone paired";
    // No goTo follows: the page must change by itself once a phone is paired, with the section
    // left as it was.
    f.addPhone(u"Pixel 8"_s, u"AA"_s);
    EXPECT_EQ(nav.page(), PageKind::Messages);

    QCoro::waitFor(nav.goTo(Section::Backup));
    nav.openDuplicates();
    EXPECT_EQ(nav.page(), PageKind::Duplicates);
    QCoro::waitFor(nav.goTo(Section::WhatsApp));
    EXPECT_FALSE(nav.duplicatesOpen()) << "sub-pages close on any menu entry";
    nav.openWhatsAppViewer();
    EXPECT_EQ(nav.page(), PageKind::WhatsAppViewer);
    // Opened while the WhatsApp viewer is still open, so both are set and the order of the rules
    // decides. One closeSubPage then has to close both to get back to the WhatsApp page.
    nav.openProtectedViewer();
    EXPECT_EQ(nav.page(), PageKind::ProtectedViewer) << "the protected viewer wins over the WhatsApp viewer";
    nav.closeSubPage();
    EXPECT_EQ(nav.page(), PageKind::WhatsApp);
    QCoro::waitFor(nav.goTo(Section::Settings));
    EXPECT_EQ(nav.page(), PageKind::Settings);
    QCoro::waitFor(nav.goTo(Section::QuickSend));
    EXPECT_EQ(nav.page(), PageKind::QuickSend);
}

TEST_F(HomeNavigationTest, SettingsStillLoadingShowsTheHomePage)
{
    Pc::HomeController controller; // not started: no settings yet
    HomeNavigation nav(controller);
    QCoro::waitFor(nav.goTo(Section::Settings));
    EXPECT_EQ(nav.page(), PageKind::Home);
}

TEST_F(HomeNavigationTest, ChangingSectionResetsThePhoneTabButReselectingKeepsIt)
{
    auto& controller = f.start();
    HomeNavigation nav(controller);
    QCoro::waitFor(nav.goTo(Section::Phone));
    nav.setPhoneTab(2);
    QCoro::waitFor(nav.goTo(Section::Phone));
    EXPECT_EQ(nav.phoneTab(), 2);
    QCoro::waitFor(nav.goTo(Section::Home));
    EXPECT_EQ(nav.phoneTab(), 0);
}

TEST_F(HomeNavigationTest, LeavingTheSettingsResolvesTheFoldersAgainButEnteringDoesNot)
{
    auto& controller = f.start();
    HomeNavigation nav(controller);
    const QString moved = f.dataPath(u"altrove"_s);
    // Written straight into the record, so the controller still holds the old folder until
    // something makes it resolve again.
    controller.phones().recordForTests().backupFolder = moved;

    QCoro::waitFor(nav.goTo(Section::Settings));
    EXPECT_EQ(controller.backupDir(), f.backupDir) << "entering the settings resolves nothing";
    // Choosing the settings while already there is not leaving them, so the old folder must stay.
    QCoro::waitFor(nav.goTo(Section::Settings));
    EXPECT_EQ(controller.backupDir(), f.backupDir);

    // Created only now, so that it counts just the signals caused by leaving the settings.
    QSignalSpy changed(&controller, &Pc::HomeController::changed);
    QCoro::waitFor(nav.goTo(Section::Home));
    EXPECT_EQ(controller.backupDir(), QDir(moved).absolutePath());
    EXPECT_TRUE(QFileInfo(moved).isDir());
    EXPECT_GE(changed.count(), 1) << "onPhonesChanged redraws";
}

TEST_F(HomeNavigationTest, AFolderThatCannotBeResolvedLeavesTheBackupFolderUnknown)
{
    auto& controller = f.start();
    HomeNavigation nav(controller);
    const QString file = f.dataPath(u"un-file"_s);
    TestSupport::writeFile(file, "x");
    // A folder below a regular file cannot be created. After the failure the folder must be
    // unknown, not the previous one, which would no longer match the settings.
    controller.phones().recordForTests().backupFolder = file + u"/sotto"_s;
    QCoro::waitFor(nav.goTo(Section::Settings));
    QCoro::waitFor(nav.goTo(Section::Home));
    EXPECT_FALSE(controller.backupDir().has_value());
}

TEST_F(HomeNavigationTest, ASettingsJumpIsNoticedEvenForTheSameSection)
{
    auto& controller = f.start();
    HomeNavigation nav(controller);
    QList<std::optional<SettingsSection>> seen;
    // Reads the value at each signal, since the end state alone would be the same after one jump
    // or two. Each jump signals twice, first none and then the section, which makes four entries.
    QObject::connect(&nav, &HomeNavigation::settingsJumpChanged, &nav, [&] { seen.append(nav.settingsJump()); });
    nav.jumpToSettings(SettingsSection::Folders);
    nav.jumpToSettings(SettingsSection::Folders);
    const QList<std::optional<SettingsSection>> expected{std::nullopt, SettingsSection::Folders, std::nullopt,
                                                         SettingsSection::Folders};
    EXPECT_EQ(seen, expected) << "none first, so that a second click is noticed";
    EXPECT_EQ(nav.settingsSection(), SettingsSection::Folders);
}

TEST_F(HomeNavigationTest, TitlesFollowTheLanguage)
{
    EXPECT_EQ(HomeNavigation::title(Section::Backup), u"Backup del telefono"_s);
    EXPECT_TRUE(HomeNavigation::title(Section::Phone).isEmpty());
    Core::setLanguage(u"en"_s);
    EXPECT_EQ(HomeNavigation::title(Section::Backup), u"Phone backup"_s);
    // The language is shared by the whole process; left on English, it would break later tests
    // that compare Italian texts.
    Core::setLanguage(u"it"_s);
}
