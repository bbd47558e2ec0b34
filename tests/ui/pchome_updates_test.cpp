// The home screen under a running backup: the real controller fed with the receiver's
// notices, the page following them in place.
#include "pc/ui/pchome.h"

#include "core/transfer/receiver.h"
#include "pc/ui/backupcard.h"
#include "pc/ui/expandable.h"
#include "pc/ui/savedappscard.h"
#include "pc/ui/sectionpage.h"
#include "pc/ui/whatsappversionscard.h"
#include "tests/pc/retention/retentiontestsupport.h"
#include "tests/pc/screens/screenfixture.h"
#include "tests/ui/uitestsupport.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Core::Transfer::BackupState;
using Pc::Screens::Section;
using Pc::Ui::PcHome;

using UiTest::DEADLINE;

namespace {

// One saved version of an app, as the phone's app backup leaves it.
void saveApp(const QString& phoneDir, const QString& package, const QString& label, int code)
{
    // The folder is named after the version code, so org.alpha with code 3 lands in
    // App/org.alpha/3/ under the phone's folder, and another code would be another version beside
    // it.
    const QString dir = phoneDir + u"/App/"_s + package + u'/' + QString::number(code) + u'/';
    // The "apks" list must name the file written below. The version name is simply the code as
    // text.
    const Core::Json app = {{"package", Core::toStd(package)},
                            {"label", Core::toStd(label)},
                            {"versionName", Core::toStd(QString::number(code))},
                            {"versionCode", code},
                            {"apks", {"base.apk"}},
                            {"when", "2025-03-04T21:07:00.000"}};
    TestSupport::writeFile(dir + u"app.json"_s, Core::dumpJson(app));
    TestSupport::writeFile(dir + u"base.apk"_s, QByteArray(10, 'a'));
}

} // namespace

// Opens a window over one paired, online phone before each test, so that the tests can check how
// an open page follows later changes.
class PcHomeUpdatesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        f.start();
        f.addPhone(u"Pixel 8"_s, u"AA"_s);
        f.bringOnline(u"Pixel 8"_s, u"AA"_s);
        home = std::make_unique<PcHome>(*f.controller, [](bool) {});
        home->resize(1120, 820);
        home->show();
        UiTest::settle();
    }

    void goTo(Section s)
    {
        QCoro::waitFor(home->navigation().goTo(s));
        UiTest::settle();
    }

    // Counts every file as 1000 bytes, which keeps files and bytes in proportion: notice(Running,
    // 1, 2) reports 1000 of 2000 bytes and the file DCIM/IMG_1.jpg.
    Core::Transfer::BackupActivity notice(BackupState state, int filesSaved, int totalFiles)
    {
        auto a = ScreenFixture::activity(state, QDateTime::currentDateTime(), qint64(totalFiles) * 1000, 50'000);
        a.totalFiles = totalFiles;
        a.filesSaved = filesSaved;
        a.bytesReceived = a.bytesSaved = qint64(filesSaved) * 1000;
        a.currentFile = u"DCIM/IMG_%1.jpg"_s.arg(filesSaved);
        return a;
    }

    // The visible text of the page contains `text`, within the deadline.
    bool shows(const QString& text)
    {
        // Reads the window's texts anew on each try, since updates may arrive late or replace
        // labels. A partial match is enough, so a figure may stand inside a longer line.
        return TestSupport::waitUntil(
            [&] {
                for (const QString& t : UiTest::visibleTexts(home.get()))
                    if (t.contains(text))
                        return true;
                return false;
            },
            DEADLINE);
    }

    // Declared before the window, so it is destroyed after it and the controller outlives the
    // widgets built on it.
    ScreenFixture f;
    std::unique_ptr<PcHome> home;
};

// Feeds 2000 notices to an open page and checks that the page is updated rather than rebuilt: a
// button held down still gives its click, an opened row stays open, and the number of updates
// stays bounded.
TEST_F(PcHomeUpdatesTest, AStreamOfNoticesUpdatesTheBackupCardInPlaceAndInterrompiStopsTheBackup)
{
    // Saved before the page opens, so the card's first load already has a row to expand.
    saveApp(QDir(f.backupDir).filePath(u"Pixel 8"_s), u"org.alpha"_s, u"Alpha"_s, 3);
    goTo(Section::Backup);
    auto* apps = home->page()->findChild<Pc::Ui::SavedAppsCard*>();
    ASSERT_NE(apps, nullptr);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return apps->isLoaded(); }, DEADLINE));
    // The card reloads when the backup starts: the row is drawn again, open as the user left it.
    auto shownRow = [apps]() -> Pc::Ui::Expandable* {
        // Searched on every call because a reload replaces the row, and a pointer kept from before
        // could dangle.
        for (auto* row : apps->findChildren<Pc::Ui::Expandable*>())
            if (row->isVisible())
                return row;
        return nullptr;
    };
    ASSERT_NE(shownRow(), nullptr);
    shownRow()->toggle();
    // The counters are read after the card has loaded and the row was opened, so the differences
    // below come from the notices alone.
    const int buildsBefore = home->pageBuilds();
    auto* section = qobject_cast<Pc::Ui::SectionPage*>(home->page());
    ASSERT_NE(section, nullptr);
    const int contentBuilds = section->builds();
    const int updatesBefore = home->updates();

    constexpr int FILES = 2000;
    QElapsedTimer feeding;
    feeding.start();
    for (int i = 1; i <= FILES; ++i) {
        f.controller->onActivity(notice(BackupState::Running, i, FILES));
        // Lets timers and queued updates run between notices; otherwise the page would get no
        // chance to update until the stream had ended.
        QCoreApplication::processEvents();
        if (i == FILES / 2) {
            // Pressed during one notice, released after the next: the button must still be there.
            auto* card = home->page()->findChild<Pc::Ui::BackupCard*>();
            ASSERT_NE(card, nullptr);
            QPushButton* stop = card->stopButton();
            ASSERT_TRUE(stop->isVisible());
            QTest::mousePress(stop, Qt::LeftButton);
            // The increment consumes a loop step: the press follows notice 1000, this sends 1001,
            // and the loop goes on with 1002.
            f.controller->onActivity(notice(BackupState::Running, ++i, FILES));
            // Forces an update between press and release instead of waiting for the coalescing
            // interval. If it replaced the button, the release would not complete a click.
            home->redraw();
            QCoreApplication::processEvents();
            QTest::mouseRelease(stop, Qt::LeftButton);
        }
    }
    const qint64 elapsedMs = feeding.elapsed();
    // The stop is looked for in the receiver under the phone's id, so the click has to pass from
    // the card through the controller. The receiver may be null, hence the first condition.
    EXPECT_TRUE(TestSupport::waitUntil(
        [&] { return f.controller->receiver() && f.controller->receiver()->stoppedByPc(u"AA"_s); }, DEADLINE))
        << "one click on Interrompi stops the backup";
    // arg() replaces every %1 at once, giving "File 2000 di 2000", the figures of the last notice.
    EXPECT_TRUE(shows(u"File %1 di %1"_s.arg(FILES))) << "the card's figures follow the notices";
    EXPECT_EQ(home->pageBuilds(), buildsBefore) << "no page is built for a notice";
    EXPECT_EQ(section->builds(), contentBuilds);
    const int updates = home->updates() - updatesBefore;
    // The limit below would also hold with no update at all, so at least one is required. That
    // limit grows with the time taken: 1000 ms allow 3 + 5 = 8 updates for the 2000 notices.
    EXPECT_GE(updates, 1);
    // At most one update per coalescing interval (plus the forced one and the last).
    EXPECT_LE(updates, 3 + elapsedMs / 200) << updates << " updates in " << elapsedMs << " ms";
    EXPECT_TRUE(TestSupport::waitUntil([&] { return apps->isLoaded() && shownRow() && shownRow()->isOpen(); }, DEADLINE))
        << "the expanded saved-app row stays expanded";
    // The same card object must still be on the page, so the row stayed open through the card's
    // own reload and not because a new card was made.
    EXPECT_EQ(home->page()->findChild<Pc::Ui::SavedAppsCard*>(), apps);
}

// Keeps one page open through two backups in a row, first the WhatsApp card and then the apps
// card. Each must show the new item after the second backup as well as after the first.
TEST_F(PcHomeUpdatesTest, TwoBackupsInOneRunShowTheSecondBackupsVersionAndApps)
{
    const QString phoneDir = QDir(f.backupDir).filePath(u"Pixel 8"_s);
    const QDateTime now = QDateTime::currentDateTime();
    goTo(Section::WhatsApp);
    auto* versions = home->page()->findChild<Pc::Ui::WhatsAppVersionsCard*>();
    ASSERT_NE(versions, nullptr);
    for (int backup = 1; backup <= 2; ++backup) {
        SCOPED_TRACE(backup);
        f.controller->onActivity(notice(BackupState::Running, 0, 5));
        // Backup 1 is stamped two hours ago and backup 2 one hour ago, so they get separate
        // folders in the right order. The version appears between the two notices, where a card
        // that reads only at the start would miss it.
        RetentionTest::makeVersion(f.backupDir, u"Pixel 8"_s, u"WhatsApp"_s,
                                   RetentionTest::stampName(now.addSecs(-3600 * (3 - backup))), 64, now);
        f.controller->onActivity(notice(BackupState::Done, 5, 5));
        EXPECT_TRUE(shows(u"WhatsApp su Pixel 8 · %1 backup"_s.arg(backup)));
    }

    goTo(Section::Backup);
    for (int backup = 1; backup <= 2; ++backup) {
        SCOPED_TRACE(backup);
        f.controller->onActivity(notice(BackupState::Running, 0, 5));
        // Each round saves a different package, so the number of apps grows from 1 to 2 instead of
        // one app gaining a version.
        saveApp(phoneDir, u"org.app%1"_s.arg(backup), u"App %1"_s.arg(backup), backup);
        f.controller->onActivity(notice(BackupState::Done, 5, 5));
        EXPECT_TRUE(shows(u"%1 app di Pixel 8"_s.arg(backup)));
    }
}

// The page stays open during the pruning, so the card has to notice the removal by itself.
TEST_F(PcHomeUpdatesTest, AVersionRemovedByTheRetentionLeavesTheCard)
{
    const QDateTime now = QDateTime::currentDateTime();
    // One version on each side of the seven-day limit set below: the one from yesterday stays and
    // the one from 30 days ago goes.
    for (int days : {1, 30})
        RetentionTest::makeVersion(f.backupDir, u"Pixel 8"_s, u"WhatsApp"_s,
                                   RetentionTest::stampName(now.addDays(-days)));
    goTo(Section::WhatsApp);
    ASSERT_TRUE(shows(u"WhatsApp su Pixel 8 · 2 backup"_s));
    f.controller->phones().recordForTests().schedule.waKeepDays = 7;
    QCoro::waitFor(f.controller->pruneWhatsApp());
    EXPECT_TRUE(shows(u"WhatsApp su Pixel 8 · 1 backup"_s));
}

// The window opened with a paired phone, so removing it also tests that an existing window follows
// the change. The record is edited directly, which is why onPhonesChanged() is called afterwards.
// The 30 days are shown as "1 mese".
TEST_F(PcHomeUpdatesTest, TheKeepCardShowsAlsoWithoutAPairedPhone)
{
    f.controller->phones().recordForTests().pairedPhones.clear();
    f.controller->phones().recordForTests().schedule.waKeepDays = 30;
    f.controller->onPhonesChanged();
    goTo(Section::WhatsApp);
    EXPECT_TRUE(shows(u"Per quanto tempo li conservo"_s));
    EXPECT_TRUE(shows(u"1 mese"_s));
    EXPECT_TRUE(shows(u"Abbina prima il telefono (Home)."_s));
}

// QLabel by default guesses the format from the text and would draw a name holding tags as rich
// text. The test sends such a name through the message line, the alias and the current file.
TEST_F(PcHomeUpdatesTest, PhoneSuppliedTextsAreShownAsPlainText)
{
    const QString name = u"<b>Pixel</b> <img src=x>"_s;
    // first() needs a non-empty list, which the phone paired in SetUp() provides.
    f.controller->phones().recordForTests().pairedPhones.first().alias = name;
    f.controller->onPhonesChanged();
    home->showMessage(u"Telefono \"%1\" abbinato!"_s.arg(name));
    EXPECT_EQ(home->messageLabel()->textFormat(), Qt::PlainText);
    for (Section s : {Section::Home, Section::Backup, Section::WhatsApp}) {
        SCOPED_TRACE(int(s));
        goTo(s);
        auto running = notice(BackupState::Running, 1, 2);
        running.alias = name;
        running.currentFile = name;
        f.controller->onActivity(running);
        home->redraw();
        for (const QLabel* l : home->findChildren<QLabel*>()) {
            // text() returns the source with its tags even when a label draws them as rich text,
            // so the search finds such labels too. Hidden labels are included.
            if (l->text().contains(u"<b>"_s)) {
                EXPECT_EQ(l->textFormat(), Qt::PlainText) << l->text().toStdString();
            }
            // A tooltip has no format setting and Qt guesses from its content, so the raw tag must
            // not occur there at all.
            EXPECT_FALSE(l->toolTip().contains(u"<b>"_s)) << "tooltips escape markup";
        }
    }
}
