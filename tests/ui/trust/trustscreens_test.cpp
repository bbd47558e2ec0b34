// The overdue-backup card of the home page and the store check of the settings.
#include "pc/storecheck/storecheckscheduler.h"
#include "pc/ui/pchome.h"
#include "pc/ui/whatsappversionscard.h"
#include "core/format.h"
#include "tests/pc/retention/retentiontestsupport.h"
#include "pc/ui/storecheck/storecheckpanel.h"
#include "tests/core/transfer/storefixture.h"
#include "tests/pc/screens/screenfixture.h"
#include "tests/ui/uitestsupport.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Core::Transfer::BackupState;

namespace {

// Compares only the start of a text, since what follows may vary, such as the date of the last
// check.
bool shows(const QWidget* root, const QString& start)
{
    for (const QString& text : UiTest::visibleTexts(root)) {
        if (text.startsWith(start))
            return true;
    }
    return false;
}

class TrustShots : public ::testing::Test {
protected:
    ScreenFixture f;
};

// A phone added ten days ago with no backup yet makes the card appear. A backup that goes from
// Running to Done must then take it away.
TEST_F(TrustShots, TheOverdueCardNamesThePhoneAndGoesWithACompletedBackup)
{
    auto& controller = f.start();
    // "AA" is the phone's fingerprint. The activity below carries the same one, which ties the
    // finished backup to this phone.
    f.addPhone(u"Pixel 8"_s, u"AA"_s, QDate::currentDate().addDays(-10));
    f.bringOnline(u"Pixel 8"_s, u"AA"_s);
    Pc::Ui::PcHome home(controller, [](bool) {});
    home.resize(1120, 820);
    home.show();
    UiTest::settle();
    EXPECT_TRUE(shows(&home, u"Nessun backup di Pixel 8 finora"_s))
        << UiTest::visibleTexts(&home).join(u" | "_s).toStdString();
    EXPECT_TRUE(shows(&home, u"Backup in ritardo"_s));
    EXPECT_FALSE(UiTest::shoot(&home, u"home-backup-in-ritardo"_s).isNull());

    auto activity = ScreenFixture::activity(BackupState::Running, QDateTime::currentDateTime());
    activity.fingerprint = u"AA"_s;
    // Both states are reported in turn, as in a real run, so the controller sees a backup start
    // and then complete.
    controller.onActivity(activity);
    activity.state = BackupState::Done;
    controller.onActivity(activity);
    home.redraw(); // the coalescer may hold the change back after a recent redraw
    UiTest::settle();
    EXPECT_FALSE(shows(&home, u"Backup in ritardo"_s)) << UiTest::visibleTexts(&home).join(u" | "_s).toStdString();
    EXPECT_FALSE(shows(&home, u"Nessun backup di Pixel 8"_s));
}

// A click starts the check, checkFinished announces its end, and the panel then shows the outcome
// and frees the button. The text is read after settling, once the panel has had time to redraw.
TEST_F(TrustShots, TheStoreCheckRunsOnAWorkerAndShowsItsOutcome)
{
    const StoreFixture store;
    // The scheduler asks this function for the store's folder. The lambda holds a reference, so
    // the store is declared first and outlives the scheduler.
    Pc::StoreCheck::StoreCheckScheduler scheduler(
        {[&store] { return std::optional<QString>(store.root()); }, {}, [] { return false; }, {}});
    Pc::Ui::StoreCheckPanel panel(scheduler);
    panel.resize(640, 120);
    panel.show();
    UiTest::settle();
    EXPECT_TRUE(shows(&panel, u"I backup non sono ancora stati controllati."_s));
    // The spy must exist before the click, or a signal sent inside click() would be missed and the
    // wait would run to its deadline.
    QSignalSpy finished(&panel, &Pc::Ui::StoreCheckPanel::checkFinished);
    auto* button = UiTest::findByText(&panel, u"Controlla i backup"_s);
    ASSERT_NE(button, nullptr);
    button->click();
    EXPECT_FALSE(button->isEnabled()) << "one check at a time";
    // A worker that is done before the co_await lets the signal come inside click().
    ASSERT_TRUE(!finished.isEmpty() || finished.wait(int(std::chrono::milliseconds(UiTest::DEADLINE).count())));
    UiTest::settle();
    EXPECT_TRUE(button->isEnabled());
    // Checked in two pieces because the time of the check stands between them. The store has three
    // files: two were checked and found intact, and one has no earlier verification to compare
    // with.
    EXPECT_TRUE(
        shows(&panel, u"Ultimo controllo il "_s)
        && UiTest::visibleTexts(&panel).join(u' ').contains(
            u": Controllati 2 file: 2 integri, 0 cambiati, 0 mancanti. Altri 1 file non sono mai stati verificati."_s));
    EXPECT_FALSE(UiTest::shoot(&panel, u"impostazioni-controllo-backup"_s).isNull());
}

// The automatic check's choices reach the settings through the given setter.
TEST_F(TrustShots, TheStoreCheckChoicesChangeThePlan)
{
    const StoreFixture store;
    Pc::StoreCheck::StoreCheckScheduler scheduler(
        {[&store] { return std::optional<QString>(store.root()); }, {}, [] { return false; }, {}});
    std::optional<Pc::StoreCheck::StoreCheckPlan> chosen;
    // The first and last numbers of the plan feed the two boxes: 7 shows as weekly and 45 as "Ogni
    // 45 giorni". The middle one, 10, has no box here and must come through unchanged.
    Pc::Ui::StoreCheckPanel panel(scheduler, Pc::StoreCheck::StoreCheckPlan{7, 10, 45},
                                  [&chosen](const Pc::StoreCheck::StoreCheckPlan& plan) { chosen = plan; });
    panel.show();
    UiTest::settle();
    const QList<QComboBox*> combos = panel.findChildren<QComboBox*>();
    ASSERT_EQ(combos.size(), 2);
    EXPECT_EQ(combos[0]->currentText(), u"Ogni settimana"_s);
    EXPECT_EQ(combos[1]->currentText(), u"Ogni 45 giorni"_s) << "a value of an older choice is shown as it is";
    // setCurrentIndex does not emit activated, which Qt keeps for a user's choice, so the signal
    // is sent by hand.
    combos[0]->setCurrentIndex(combos[0]->findData(0));
    emit combos[0]->activated(combos[0]->currentIndex());
    ASSERT_TRUE(chosen);
    // Only the first number changes, from 7 to 0; the setter gets a whole plan, with the other two
    // carried over.
    EXPECT_EQ(*chosen, (Pc::StoreCheck::StoreCheckPlan{0, 10, 45}));
}

// The versions card says what keeping the older versions costs on disk.
TEST_F(TrustShots, TheVersionsCardSaysWhatTheOlderVersionsCost)
{
    QTemporaryDir root;
    const QDateTime now = QDateTime::currentDateTime();
    const QString older = RetentionTest::makeVersion(root.path(), u"Pixel 8"_s, u"WhatsApp"_s,
                                                     RetentionTest::stampName(now.addDays(-2)), 300'000,
                                                     now.addDays(-2));
    TestSupport::writeFile(older + u"/Media/photo.jpg"_s, QByteArray(200, 'o')); // not the newest's photo
    // Writing the photo can move the folder's time to now, so it is set back to two days ago to
    // keep this version the older one.
    RetentionTest::setFolderTime(older, now.addDays(-2));
    RetentionTest::makeVersion(root.path(), u"Pixel 8"_s, u"WhatsApp"_s, RetentionTest::stampName(now.addDays(-1)),
                               310'000, now.addDays(-1));
    Pc::Ui::WhatsAppVersionsCard card(root.path(), {u"Pixel 8"_s}, {});
    card.resize(760, 300);
    card.show();
    QSignalSpy loaded(&card, &Pc::Ui::WhatsAppVersionsCard::loaded);
    card.reload();
    // A worker that is done before the co_await lets the signal come inside reload().
    ASSERT_TRUE(!loaded.isEmpty() || loaded.wait(int(std::chrono::milliseconds(UiTest::DEADLINE).count())));
    const QString cost = u"Le versioni più vecchie occupano "_s + Core::formatBytes(300'200.0) + u" in più sul disco"_s;
    // The cost may appear later than the loaded signal, so the text is polled, with events settled
    // before each look.
    EXPECT_TRUE(TestSupport::waitUntil(
        [&] {
            UiTest::settle();
            return shows(&card, cost);
        },
        UiTest::DEADLINE))
        << UiTest::visibleTexts(&card).join(u" | "_s).toStdString();
    EXPECT_FALSE(UiTest::shoot(&card, u"whatsapp-versioni-spazio"_s).isNull());
}

} // namespace
