/*
 * Shows the range dialog without blocking, clicks days and buttons like a user, and reads the
 * status text, the shown month and the final answer. A first click sets the start, a second one
 * the end, and OK turns that into the answer; an absent answer means that nothing was chosen or
 * the dialog was cancelled. Day cells are found by their number, so the wanted month has to be on
 * screen before a day is clicked. Texts are expected in Italian except where a test switches
 * language.
 */
#include "pc/ui/chatthread/rangecalendar.h"

#include "core/translations.h"
#include "tests/ui/uitestsupport.h"

#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Pc::Ui::DateRange;
using Pc::Ui::RangeCalendar;

namespace {

// The default range of Shown, both ends included, in a month whose first day is a Friday.
const DateRange MARCH{QDate(2024, 3, 1), QDate(2024, 3, 20)};

void clickDay(const RangeCalendar& dialog, int day)
{
    auto* cell = UiTest::findByText(&dialog, QString::number(day));
    // A failed assertion leaves only this helper, not the test that called it, so the day is
    // printed to tell which click was missed.
    ASSERT_NE(cell, nullptr) << day;
    QTest::mouseClick(cell, Qt::LeftButton);
    UiTest::settle();
}

// The n-th visible arrow with that tooltip (0: the year row, 1: the month row).
QToolButton* arrow(const RangeCalendar& dialog, const QString& tip, int n)
{
    // Both rows use the same tooltips, so only the order in which the buttons are found tells them
    // apart: the year row has to come before the month row among the dialog's children.
    QList<QToolButton*> found;
    for (QToolButton* b : dialog.findChildren<QToolButton*>()) {
        if (b->isVisible() && b->toolTip() == tip)
            found.append(b);
    }
    // Null when there are fewer such arrows than asked for; callers check before clicking.
    return n < found.size() ? found[n] : nullptr;
}

struct Shown {
    // Uses show and not exec, which would block the test until the dialog closed. Events are
    // settled here so that the visibility lookups work at once; pass nullopt for a dialog without
    // a range.
    explicit Shown(std::optional<DateRange> range = MARCH) : dialog(range)
    {
        dialog.show();
        UiTest::settle();
    }
    RangeCalendar dialog;
};

} // namespace

TEST(RangeCalendar, ClicksMakeTheRange)
{
    // The days are clicked in the order given. After 10, an earlier 5 becomes the new start and 12
    // the end. Clicking 7 twice gives a complete range of one day, and a third click after a full
    // range drops it and starts a new one. A lone first day is already accepted and answers with
    // that day as both start and end.
    struct Case {
        const char* name;
        QList<int> days;
        QString status;
        std::optional<DateRange> answer; // after OK
    } cases[] = {
        {"none", {}, u"Clicca sul primo giorno"_s, std::nullopt},
        {"one day",
         {10},
         u"Dal 10/03/2024: ora clicca sull'ultimo giorno"_s,
         DateRange{QDate(2024, 3, 10), QDate(2024, 3, 10)}},
        {"earlier day replaces the first",
         {10, 5, 12},
         u"Dal 05/03/2024 al 12/03/2024"_s,
         DateRange{QDate(2024, 3, 5), QDate(2024, 3, 12)}},
        {"same day twice", {7, 7}, u"Dal 07/03/2024 al 07/03/2024"_s, DateRange{QDate(2024, 3, 7), QDate(2024, 3, 7)}},
        {"a third click starts again",
         {3, 9, 15},
         u"Dal 15/03/2024: ora clicca sull'ultimo giorno"_s,
         DateRange{QDate(2024, 3, 15), QDate(2024, 3, 15)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shown s(std::nullopt);
        // Without a range the dialog opens on today's month, so it is moved to March 2024 for
        // fixed texts. Year times 12 plus month makes months comparable across years: the target
        // is 24291, December 2023 is 24288 and steps forward, July 2025 is 24307 and steps back.
        while (s.dialog.month() != 3 || s.dialog.year() != 2024)
            s.dialog.moveMonth(s.dialog.year() * 12 + s.dialog.month() > 2024 * 12 + 3 ? -1 : 1);
        UiTest::settle();
        for (int day : c.days)
            clickDay(s.dialog, day);
        EXPECT_EQ(s.dialog.status(), c.status);
        EXPECT_TRUE(UiTest::visibleTexts(&s.dialog).contains(c.status));
        // OK is enabled as soon as a first day is chosen.
        EXPECT_EQ(s.dialog.okButton()->isEnabled(), c.answer.has_value());
        // In the case without clicks the button is disabled, so this click does nothing and the
        // answer stays empty.
        QTest::mouseClick(s.dialog.okButton(), Qt::LeftButton);
        ASSERT_EQ(s.dialog.answer().has_value(), c.answer.has_value());
        if (c.answer) {
            EXPECT_EQ(s.dialog.answer()->start, c.answer->start);
            EXPECT_EQ(s.dialog.answer()->end, c.answer->end);
            EXPECT_EQ(s.dialog.result(), QDialog::Accepted);
        }
    }
}

TEST(RangeCalendar, OpensOnTheRangeOrThisMonthAndAnswersEachButton)
{
    Shown given;
    EXPECT_EQ(given.dialog.year(), 2024);
    EXPECT_EQ(given.dialog.month(), 3);
    EXPECT_EQ(given.dialog.status(), u"Dal 01/03/2024 al 20/03/2024"_s);
    // "All dates" answers with a special range that isAllDates recognises, so that it differs from
    // Cancel, which leaves no answer.
    QTest::mouseClick(given.dialog.allDatesButton(), Qt::LeftButton);
    ASSERT_TRUE(given.dialog.answer());
    EXPECT_TRUE(Pc::Ui::isAllDates(*given.dialog.answer()));

    Shown none(std::nullopt);
    EXPECT_EQ(none.dialog.year(), QDate::currentDate().year());
    EXPECT_EQ(none.dialog.month(), QDate::currentDate().month());
    QTest::mouseClick(none.dialog.cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(none.dialog.answer());
    EXPECT_EQ(none.dialog.result(), QDialog::Rejected);
}

TEST(RangeCalendar, ArrowsMoveMonthsAcrossYearsAndYearsWithoutLimit)
{
    Shown s(DateRange{QDate(2024, 1, 2), QDate(2024, 1, 15)});
    // The same button pointers are clicked after every change of month, so the arrows must survive
    // the redrawing of the days.
    QToolButton* monthBack = arrow(s.dialog, u"Indietro"_s, 1);
    QToolButton* monthForward = arrow(s.dialog, u"Avanti"_s, 1);
    QToolButton* yearBack = arrow(s.dialog, u"Indietro"_s, 0);
    ASSERT_TRUE(monthBack && monthForward && yearBack);

    // One month back from January 2024 has to take the year along, to December 2023.
    monthBack->click();
    UiTest::settle();
    EXPECT_EQ(s.dialog.year(), 2023);
    EXPECT_EQ(s.dialog.month(), 12);
    const QStringList texts = UiTest::visibleTexts(&s.dialog);
    EXPECT_TRUE(texts.contains(u"Dicembre"_s));
    EXPECT_TRUE(texts.contains(u"2023"_s));
    EXPECT_TRUE(texts.contains(u"31"_s));

    // January and then February 2024: the year comes back on the first step.
    monthForward->click();
    monthForward->click();
    EXPECT_EQ(s.dialog.year(), 2024);
    EXPECT_EQ(s.dialog.month(), 2);
    // Thirty steps from 2024 lead to 1994, and the month stays as it was.
    for (int i = 0; i < 30; ++i)
        yearBack->click();
    EXPECT_EQ(s.dialog.year(), 1994);
    EXPECT_EQ(s.dialog.month(), 2);
}

TEST(RangeCalendar, WeeksStartOnMondayWithTranslatedInitials)
{
    Core::setLanguage(u"en"_s);
    Shown s; // March 2024 begins on a Friday
    const QStringList texts = UiTest::visibleTexts(&s.dialog);
    // Five different letters cover the seven days, since T and S each stand for two.
    for (const QString& initial : {u"M"_s, u"T"_s, u"W"_s, u"F"_s, u"S"_s})
        EXPECT_TRUE(texts.contains(initial)) << initial.toStdString();
    EXPECT_TRUE(texts.contains(u"March"_s));
    // Set back before the assertion below, which could end the test early and leave English on for
    // the next ones.
    Core::setLanguage(u"it"_s);
    auto* first = UiTest::findByText(&s.dialog, u"1"_s);
    auto* monday = UiTest::findByText(&s.dialog, u"4"_s);
    auto* sunday = UiTest::findByText(&s.dialog, u"3"_s);
    ASSERT_TRUE(first && monday && sunday);
    // The 1st is a Friday, so the 3rd, a Sunday, closes the same row further right, and the 4th, a
    // Monday, opens the next row further left. With weeks starting on Sunday the 3rd would be on
    // the second row.
    EXPECT_LT(monday->x(), first->x());
    EXPECT_GT(monday->y(), first->y());
    EXPECT_EQ(sunday->y(), first->y());
    EXPECT_GT(sunday->x(), first->x());
}

// Without a range the calendar opens on the chat's own dates when the caller gives them;
// a range still wins, and with neither it is the current month.
TEST(RangeCalendar, OpensOnTheChatsDatesWithoutARange)
{
    const QDate chatDay(2021, 7, 15);
    const struct {
        const char* name;
        std::optional<DateRange> range;
        std::optional<QDate> near;
        QDate shown;
    } cases[] = {
        {"chat's date", std::nullopt, chatDay, chatDay},
        {"range wins", MARCH, chatDay, QDate(2024, 3, 1)},
        {"nothing given", std::nullopt, std::nullopt, QDate::currentDate()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The month is settled by the constructor, so the dialog is never shown here. The second
        // argument is the parent.
        RangeCalendar dialog(c.range, nullptr, c.near);
        EXPECT_EQ(dialog.year(), c.shown.year());
        EXPECT_EQ(dialog.month(), c.shown.month());
    }
}
