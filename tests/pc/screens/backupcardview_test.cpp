/*
 * Checks the texts and flags of the backup card for a given controller state and moment. The tests
 * hand an activity to the controller and ask BackupCardView::of for the view at a chosen time, so
 * silence is simulated by passing a later time instead of waiting. Without an activity the card
 * falls back to the last backup on record. The percentage text is tested on its own, without a
 * controller.
 */
#include "pc/screens/backupcardview.h"

#include "tests/pc/screens/screenfixture.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Core::Transfer::BackupState;
using Pc::Screens::BackupCardView;

class BackupCardViewTest : public ::testing::Test {
protected:
    ScreenFixture f;
};

// A running backup last heard of 29 seconds ago still counts as running; at exactly 30 it is shown
// like an interrupted one, although the stored state is still Running. The time in the title is
// that of the last update, 14:07, not the moment of viewing.
TEST_F(BackupCardViewTest, StatesOfTheCardIncludingTheThirtySecondRule)
{
    auto& controller = f.start();
    const QDateTime updated(QDate(2025, 3, 5), QTime(14, 7, 0));
    struct Case {
        const char* name;
        BackupState state;
        int ageSeconds;
        QString title;
        BackupCardView::Icon icon;
        bool running;
        QString lastLine;
    };
    const Case cases[] = {
        {"fresh running", BackupState::Running, 29, u"Backup in corso da Pixel 8"_s, BackupCardView::Icon::Sync, true,
         u"2 file erano già presenti e sono stati saltati."_s},
        {"running but silent for 30 s", BackupState::Running, 30, u"Backup da Pixel 8 interrotto (ore 14:07)"_s,
         BackupCardView::Icon::Backup, false, u"Al prossimo backup riprenderà da dove si è fermato."_s},
        {"done", BackupState::Done, 2, u"Backup da Pixel 8 completato (ore 14:07)"_s, BackupCardView::Icon::Done, false,
         u"2 file erano già presenti e sono stati saltati."_s},
        {"interrupted", BackupState::Interrupted, 2, u"Backup da Pixel 8 interrotto (ore 14:07)"_s,
         BackupCardView::Icon::Backup, false, u"Al prossimo backup riprenderà da dove si è fermato."_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        controller.onActivity(ScreenFixture::activity(c.state, updated));
        const auto view = BackupCardView::of(controller, updated.addSecs(c.ageSeconds));
        EXPECT_EQ(view.title, c.title);
        EXPECT_EQ(view.icon, c.icon);
        EXPECT_EQ(view.running, c.running);
        // Bar and current file follow the running flag of the view, not the state in the activity:
        // the silent row has state Running but shows neither.
        EXPECT_EQ(view.showBar, c.running);
        EXPECT_EQ(view.currentFile.has_value(), c.running);
        EXPECT_EQ(view.lines.last(), c.lastLine);
        EXPECT_TRUE(view.canOpenFolder);
        // Only a backup that is not running opens with the saved total; a running one opens with
        // its progress line, checked in the next test.
        if (!c.running) {
            EXPECT_EQ(view.lines.first(), u"4 file salvati (400 byte)."_s);
        }
    }
}

TEST_F(BackupCardViewTest, RunningLinesWithBarSpeedAndRemainingTime)
{
    auto& controller = f.start();
    const QDateTime now = QDateTime::currentDateTime();
    // Total 1000 and speed 100: 400 of 1000 bytes give the fraction 0.4, and the other 600 bytes
    // take about 6 seconds, hence "less than a minute".
    controller.onActivity(ScreenFixture::activity(BackupState::Running, now, 1000, 100));
    auto view = BackupCardView::of(controller, now);
    ASSERT_TRUE(view.fraction.has_value());
    EXPECT_DOUBLE_EQ(*view.fraction, 0.4);
    EXPECT_EQ(Pc::Screens::percentText(*view.fraction), u"40%"_s);
    EXPECT_EQ(view.lines[0], u"File 4 di 10 · 400 byte di 1000 byte"_s);
    EXPECT_EQ(view.lines[1], u"Velocità: 100 byte/s · Tempo stimato: meno di un minuto"_s);

    // Total and speed 0 leave nothing to divide by: the bar stays but has no fraction, and the
    // remaining time is left out.
    controller.onActivity(ScreenFixture::activity(BackupState::Running, now, 0, 0));
    view = BackupCardView::of(controller, now);
    EXPECT_TRUE(view.showBar);
    EXPECT_FALSE(view.fraction.has_value()) << "indefinite bar without a total";
    EXPECT_EQ(view.lines[1], u"Velocità: …"_s) << "no estimated time at speed 0";
}

TEST_F(BackupCardViewTest, WithoutActivityTheCardTellsTheLastBackup)
{
    auto& controller = f.start();
    const auto view = BackupCardView::of(controller, QDateTime::currentDateTime());
    EXPECT_EQ(view.title, u"Backup del telefono"_s);
    EXPECT_FALSE(view.running);
    ASSERT_EQ(view.lines.size(), 1);
    EXPECT_TRUE(view.lines.first().startsWith(u"Nessun backup ricevuto finora."_s));
}

// Rounding down keeps 0.999 at 99%, so 100% appears only once the fraction reaches 1. Values
// outside the range are clamped: 1.7 gives 100% and -1 gives 0%.
TEST(PercentText, RoundsDownAndClamps)
{
    const std::pair<double, const char16_t*> cases[] = {{0.0, u"0%"},
                                                        {0.999, u"99%"},
                                                        {1.0, u"100%"},
                                                        {1.7, u"100%"},
                                                        {-1, u"0%"}};
    for (const auto& [fraction, text] : cases) {
        SCOPED_TRACE(fraction);
        EXPECT_EQ(Pc::Screens::percentText(fraction), QString::fromUtf16(text));
    }
}
