// The overdue-backup card of the home page and the store check of the settings.
#include "pc/storecheck/storecheckscheduler.h"
#include "pc/ui/pchome.h"
#include "pc/ui/storecheck/storecheckpanel.h"
#include "tests/core/transfer/storefixture.h"
#include "tests/pc/screens/screenfixture.h"
#include "tests/ui/uitestsupport.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Core::Transfer::BackupState;

namespace {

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

TEST_F(TrustShots, TheOverdueCardNamesThePhoneAndGoesWithACompletedBackup)
{
    auto& controller = f.start();
    f.addPhone(u"Pixel 8"_s, u"AA"_s, QDate::currentDate().addDays(-10));
    f.bringOnline(u"Pixel 8"_s, u"AA"_s);
    Pc::Ui::PcHome home(controller, [](bool) {});
    home.resize(1120, 820);
    home.show();
    UiTest::settle();
    EXPECT_TRUE(shows(&home, u"Nessun backup di Pixel 8 finora"_s)) << UiTest::visibleTexts(&home).join(u" | "_s).toStdString();
    EXPECT_TRUE(shows(&home, u"Backup in ritardo"_s));
    EXPECT_FALSE(UiTest::shoot(&home, u"home-backup-in-ritardo"_s).isNull());

    auto activity = ScreenFixture::activity(BackupState::Running, QDateTime::currentDateTime());
    activity.fingerprint = u"AA"_s;
    controller.onActivity(activity);
    activity.state = BackupState::Done;
    controller.onActivity(activity);
    home.redraw();  // the coalescer may hold the change back after a recent redraw
    UiTest::settle();
    EXPECT_FALSE(shows(&home, u"Backup in ritardo"_s)) << UiTest::visibleTexts(&home).join(u" | "_s).toStdString();
    EXPECT_FALSE(shows(&home, u"Nessun backup di Pixel 8"_s));
}

TEST_F(TrustShots, TheStoreCheckRunsOnAWorkerAndShowsItsOutcome)
{
    const StoreFixture store;
    Pc::StoreCheck::StoreCheckScheduler scheduler({[&store] { return std::optional<QString>(store.root()); }, {},
                                                   [] { return false; }, {}});
    Pc::Ui::StoreCheckPanel panel(scheduler);
    panel.resize(640, 120);
    panel.show();
    UiTest::settle();
    EXPECT_TRUE(shows(&panel, u"I backup non sono ancora stati controllati."_s));
    QSignalSpy finished(&panel, &Pc::Ui::StoreCheckPanel::checkFinished);
    auto* button = UiTest::findByText(&panel, u"Controlla i backup"_s);
    ASSERT_NE(button, nullptr);
    button->click();
    EXPECT_FALSE(button->isEnabled()) << "one check at a time";
    ASSERT_TRUE(finished.wait(int(std::chrono::milliseconds(UiTest::DEADLINE).count())));
    UiTest::settle();
    EXPECT_TRUE(button->isEnabled());
    EXPECT_TRUE(shows(&panel, u"Ultimo controllo il "_s) &&
                UiTest::visibleTexts(&panel).join(u' ').contains(
                    u": Controllati 2 file: 2 integri, 0 cambiati, 0 mancanti. Altri 1 file non sono mai stati verificati."_s));
    EXPECT_FALSE(UiTest::shoot(&panel, u"impostazioni-controllo-backup"_s).isNull());
}

} // namespace
