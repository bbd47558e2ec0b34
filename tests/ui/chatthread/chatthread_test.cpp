/*
 * Drives a whole chat thread widget offscreen through typed searches, clicks and keys, then reads
 * back what its list painted. The test data is built oldest first, while the list counts positions
 * from the newest, so message i of n sits at position n - 1 - i and position 0 is the bottom. Most
 * checks follow the same order: build messages, show the thread, change something, let events
 * settle, then compare painted positions, visible texts or the search results. Widgets are found
 * by their Italian texts, so a test that switches language has to switch back before it ends.
 */
#include "pc/ui/chatthread/chatthread.h"

#include "core/translations.h"
#include "pc/ui/chatthread/bubble.h"
#include "pc/ui/chatthread/chatlistview.h"
#include "tests/ui/chatthread/chatthreadtestdata.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace ChatThreadTest;
using Pc::Ui::ChatThread;

namespace {

// Returns null when no visible button has exactly this tooltip; the tests use that null to check
// that the search buttons are absent.
QToolButton* buttonWithTip(const QWidget* root, const QString& tip)
{
    return UiTest::findVisibleWhere<QToolButton>(root, [&](const QToolButton* b) { return b->toolTip() == tip; });
}

QToolButton* olderButton(const ChatThread& t)
{
    // The tooltip is compared in Italian, so this finds the arrow only while the language is
    // Italian.
    return buttonWithTip(&t, u"Risultato precedente (più vecchio)"_s);
}

QToolButton* newerButton(const ChatThread& t)
{
    return buttonWithTip(&t, u"Risultato successivo (più recente)"_s);
}

} // namespace

TEST(ChatThread, OpensWithTheNewestMessageAtTheBottom)
{
    // 2000 messages are far more than a 640 by 720 window can paint, so a list that laid out
    // everything would fail the size check below.
    auto t = shown(numbered(2000, 7), false);
    const QList<int> painted = t->list()->paintedPositions();
    ASSERT_FALSE(painted.isEmpty());
    EXPECT_EQ(painted.first(), 0);
    EXPECT_EQ(t->list()->bottomPosition(), 0);
    EXPECT_EQ(t->list()->bottomShift(), 0);
    // Only what fits is laid out, far fewer than the chat holds.
    EXPECT_LT(painted.size(), 100);
    const QRect newest = t->list()->bubbleRect(0);
    // The newest bubble may end up to 12 pixels above the lower edge, which leaves room for a
    // margin but not for another message.
    EXPECT_GE(newest.bottom(), t->list()->viewport()->height() - 12);
}

TEST(ChatThread, ShortChatRestsOnTheBottomAndAnEmptyOneSaysSo)
{
    auto t = shown(messages({{u"uno"_s}, {u"due"_s, true}}), false);
    EXPECT_EQ(t->list()->paintedPositions(), (QList<int>{0, 1}));
    // The older of the two bubbles starts in the lower half, so a chat that does not fill the
    // window leaves its free space above the messages and not below.
    EXPECT_GT(t->list()->bubbleRect(1).top(), t->list()->viewport()->height() / 2);
    EXPECT_FALSE(UiTest::visibleTexts(t.get()).contains(u"Nessun messaggio (con questi filtri)."_s));

    t->setMessages({});
    UiTest::settle();
    EXPECT_EQ(t->messageCount(), 0);
    EXPECT_TRUE(UiTest::visibleTexts(t.get()).contains(u"Nessun messaggio (con questi filtri)."_s));
    // With no messages the list itself is hidden and the notice takes its place.
    EXPECT_FALSE(t->list()->isVisible());
}

TEST(ChatThread, CounterArrowsAndClearFollowTheQuery)
{
    auto t = shown(numbered(30, 10), false); // matches at positions 9, 19, 29
    EXPECT_EQ(olderButton(*t), nullptr);
    EXPECT_EQ(buttonWithTip(t.get(), u"Cancella"_s), nullptr);

    // The data holds only "match N" and "riga N", so this word finds nothing. The arrows still
    // appear, but disabled, because a query is present.
    t->searchField()->setText(u"nulla"_s);
    UiTest::settle();
    EXPECT_TRUE(UiTest::visibleTexts(t.get()).contains(u"Nessun risultato"_s));
    ASSERT_NE(olderButton(*t), nullptr);
    EXPECT_FALSE(olderButton(*t)->isEnabled());
    EXPECT_FALSE(newerButton(*t)->isEnabled());

    // Stored texts begin with "match" in small letters, so this finds them only if the query is
    // trimmed and compared without regard to case.
    t->searchField()->setText(u" MATCH "_s);
    UiTest::settle();
    // Results are list positions, newest first: messages 20, 10 and 0 of 30 become 9, 19 and 29.
    EXPECT_EQ(t->results(), (QList<int>{9, 19, 29}));
    EXPECT_TRUE(UiTest::visibleTexts(t.get()).contains(u"1 di 3 messaggi"_s));
    EXPECT_TRUE(olderButton(*t)->isEnabled());

    // The texts are read without settling first, so the relabelling has to happen within the call
    // itself, and the counter has to keep its numbers.
    Core::setLanguage(u"en"_s);
    EXPECT_TRUE(UiTest::visibleTexts(t.get()).contains(u"1 of 3 messages"_s));
    EXPECT_EQ(t->searchField()->placeholderText(), u"Search this chat"_s);
    Core::setLanguage(u"it"_s);

    // Clearing the query drops the results but must leave the reader at the place the search had
    // led to.
    const int bottom = t->list()->bottomPosition();
    buttonWithTip(t.get(), u"Cancella"_s)->click();
    UiTest::settle();
    EXPECT_TRUE(t->searchField()->text().isEmpty());
    EXPECT_TRUE(t->results().isEmpty());
    EXPECT_EQ(olderButton(*t), nullptr);
    EXPECT_EQ(t->list()->bottomPosition(), bottom);
}

TEST(ChatThread, SteppingWrapsAroundBothWays)
{
    auto t = shown(numbered(300, 100), false); // matches at positions 99, 199, 299
    t->searchField()->setText(u"match"_s);
    UiTest::settle();
    ASSERT_EQ(t->results(), (QList<int>{99, 199, 299}));
    // The first result is the newest match, and typing alone already scrolls to it: position 99 is
    // well above what the window shows on opening.
    EXPECT_EQ(t->current(), 0);
    EXPECT_TRUE(t->list()->paintedPositions().contains(99));

    // Older steps raise the index from 0 to 1 and 2, then wrap to 0. The counter text is one
    // higher than the index, so index 2 reads "3 di 3".
    const int afterUp[] = {1, 2, 0};
    for (int expected : afterUp) {
        olderButton(*t)->click();
        UiTest::settle();
        EXPECT_EQ(t->current(), expected);
        EXPECT_TRUE(t->list()->paintedPositions().contains(t->results()[expected]));
        EXPECT_TRUE(UiTest::visibleTexts(t.get()).contains(u"%1 di 3 messaggi"_s.arg(expected + 1)));
    }
    // From index 0 a newer step wraps the other way, to the last and oldest result.
    newerButton(*t)->click();
    EXPECT_EQ(t->current(), 2);

    // Enter steps to the next older result and keeps the typing in the field.
    t->activateWindow();
    // A widget has the focus only in an active window, hence the activation before this; without
    // it the hasFocus check below could not hold.
    t->searchField()->setFocus();
    QTest::keyClick(t->searchField(), Qt::Key_Return);
    UiTest::settle();
    // The step back had left index 2, so Enter wraps to 0 and the second Enter goes on to 1.
    EXPECT_EQ(t->current(), 0);
    EXPECT_TRUE(t->searchField()->hasFocus());
    QTest::keyClick(t->searchField(), Qt::Key_Return);
    EXPECT_EQ(t->current(), 1);
}

TEST(ChatThread, ANewFilterRecountsWithoutMovingTheList)
{
    // Matches are messages 0, 50 and so on to 350, eight in all, at positions 399 down to 49.
    const auto all = numbered(400, 50); // matches every 50th from the oldest
    auto t = shown(all, false);
    t->searchField()->setText(u"match"_s);
    // The arrows are clicked without settling after setText, so results and buttons must be ready
    // as soon as the text is set. Two steps lead from position 49 to 149.
    olderButton(*t)->click();
    olderButton(*t)->click();
    UiTest::settle();
    ASSERT_EQ(t->current(), 2);
    const int bottom = t->list()->bottomPosition();
    const int shift = t->list()->bottomShift();
    // The list must have left the bottom, or the later check that it did not move would prove
    // nothing.
    ASSERT_GT(bottom, 0);

    // The caller's date filter drops the oldest hundred messages.
    t->setMessages(all.mid(100));
    UiTest::settle();
    EXPECT_EQ(t->messageCount(), 300);
    // Messages 100 to 399 remain, with matches at 100, 150 and so on to 350, which makes six.
    EXPECT_EQ(t->results().size(), 6);
    // The current result goes back to the newest, yet the list does not scroll to it. Dropping the
    // oldest messages leaves the positions of the others unchanged, because they count from the
    // newest, so the same bottom position still means the same message.
    EXPECT_EQ(t->current(), 0);
    EXPECT_TRUE(UiTest::visibleTexts(t.get()).contains(u"1 di 6 messaggi"_s));
    EXPECT_EQ(t->list()->bottomPosition(), bottom);
    EXPECT_EQ(t->list()->bottomShift(), shift);
}

TEST(ChatThread, PhoneTextsAreShownLiterally)
{
    // Tags, an image with a file address and an entity would all vanish or change if the text were
    // taken as rich text; each must come out character for character.
    const QString markup = u"<b>x</b> <img src=\"file:///etc/passwd\"> &amp;"_s;
    const QString sender = u"<i>Anna</i><img src=x>"_s;
    auto t = shown(messages({{markup, false, sender}, {u"mio"_s, true, u"<b>io</b>"_s}}), true);
    // The received message is the older of the two, so it is at position 1 and carries the base
    // time 09:07; the own one follows a minute later.
    const QStringList received = t->list()->bubble(1).lines();
    EXPECT_EQ(received, (QStringList{sender, markup, u"05/03/2024 09:07"_s}));
    // Own messages never show a sender line, even when one is stored.
    EXPECT_EQ(t->list()->bubble(0).lines(), (QStringList{u"mio"_s, u"05/03/2024 09:08"_s}));
}

// Line breaks of every kind start a new line; tabs and runs of spaces take their room; the
// search marks and the copy work on the text as stored.
TEST(ChatThread, TextsKeepTheirLineBreaksTabsAndSpaces)
{
    // An empty line in the middle and one after a final break both count as lines, and "\r\n" is
    // one break, not two. Each case pairs the stored text with the lines expected from it.
    const struct {
        QString text;
        QStringList lines;
    } cases[] = {
        {u"uno\ndue"_s, {u"uno"_s, u"due"_s}}, {u"uno\r\ndue\r\n\r\ntre"_s, {u"uno"_s, u"due"_s, u""_s, u"tre"_s}},
        {u"uno\rdue"_s, {u"uno"_s, u"due"_s}}, {u"fine\n"_s, {u"fine"_s, u""_s}},
        {u"a\tb     c"_s, {u"a\tb     c"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        auto t = shown(messages({{c.text}}), false);
        const Pc::Ui::Bubble& b = t->list()->bubble(0);
        EXPECT_EQ(b.textLines(), c.lines);
        // The copy gives back the stored characters, so "\r\n" stays as it was even though the
        // display split on it.
        EXPECT_EQ(b.copyText(), c.text);
    }
    // A long phrase with a run of spaces or a tab is wider than with a single space.
    const QString phrase = u"una frase abbastanza lunga da superare la data"_s;
    // The phrase is long so that the text, not the date line, sets the bubble's width. The
    // single-space version is the oldest and thus at position 2, the ten spaces at 1 and the two
    // tabs at 0.
    auto t = shown(messages({{phrase + u" fine"_s}, {phrase + u"          fine"_s}, {phrase + u"\t\tfine"_s}}), false);
    const int single = t->list()->bubble(2).size().width();
    EXPECT_GT(t->list()->bubble(1).size().width(), single);
    EXPECT_GT(t->list()->bubble(0).size().width(), single);
    // The search finds the word after the tab and the run of spaces.
    t->searchField()->setText(u"FINE"_s);
    UiTest::settle();
    EXPECT_EQ(t->results().size(), 3);
}

// A match near the top of a message taller than the window is brought into view, not the
// message's middle.
TEST(ChatThread, SearchBringsTheMatchOfATallMessageIntoView)
{
    QStringList lines;
    for (int i = 0; i < 120; ++i)
        lines.append(i == 2 ? u"qui trovami"_s : u"riga %1"_s.arg(i));
    // The tall message comes last, so it is position 0, and its match is on the third of 120
    // lines. The low window makes the message more than twice as high as the view, so centring the
    // bubble would leave the match out of sight.
    auto t = shown(messages({{u"prima"_s}, {lines.join(u'\n')}}), false, {640, 320});
    ASSERT_GT(t->list()->bubble(0).size().height(), 2 * t->list()->viewport()->height());
    t->searchField()->setText(u"trovami"_s);
    UiTest::settle();
    ASSERT_EQ(t->results(), QList<int>{0});
    const QRect rect = t->list()->bubbleRect(0);
    ASSERT_TRUE(rect.isValid());
    // The match's height is measured within the bubble, so the bubble's top, negative when it
    // starts above the view, is added to get a viewport coordinate.
    const int matchY = rect.top() + t->list()->bubble(0).firstMatchY();
    EXPECT_GE(matchY, 0);
    EXPECT_LT(matchY, t->list()->viewport()->height());
}

// Each day's first message has the day's date above it; messages without a date have none.
TEST(ChatThread, DaySeparatorsAboveEachDaysFirstMessage)
{
    // From the bottom up these are "senza data" at 0, "tre" at 1, "due" at 2 and "uno" at 3. Only
    // "tre" and "uno" open a day.
    auto list = messages({{u"uno"_s}, {u"due"_s}, {u"tre"_s, true}, {u"senza data"_s}});
    list[2].date = QDateTime(QDate(2024, 3, 6), QTime(8, 0));
    list[3].date = QDateTime();
    auto t = shown(list, false);
    // Days are listed from the bottom up, so the later date comes first, and the undated message
    // adds no entry.
    EXPECT_EQ(t->list()->paintedDays(), (QStringList{u"06/03/2024"_s, u"05/03/2024"_s}));
    // The separator takes room of its own: the bubbles below it do not overlap it.
    EXPECT_GT(t->list()->bubbleRect(1).top() - t->list()->bubbleRect(2).bottom(), 20);
}

TEST(ChatThread, SenderLineOnlyInGroups)
{
    const auto list = messages({{u"ciao"_s, false, u"Giulia"_s}});
    for (bool group : {true, false}) {
        SCOPED_TRACE(group);
        auto t = shown(list, group);
        // The same stored sender is shown or left out by the group flag alone.
        EXPECT_EQ(t->list()->bubble(0).lines().contains(u"Giulia"_s), group);
    }
}

TEST(ChatThread, ClickSelectsAMessageAndCtrlCCopiesIt)
{
    auto t = shown(messages({{u"primo"_s}, {u"secondo"_s, true}}), false);
    const QRect r = t->list()->bubbleRect(1);
    ASSERT_TRUE(r.isValid());
    // The click goes to the viewport because bubble rectangles are in its coordinates.
    QTest::mouseClick(t->list()->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_EQ(t->list()->selectedPositions(), QList<int>{1});
    QTest::keySequence(t->list(), QKeySequence::Copy);
    // Position 1 is the older message, so "primo" is copied, without its date line.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"primo"_s);
}

TEST(ChatThread, KeysReachTheOldestAtTheTopAndComeBackToTheNewest)
{
    auto t = shown(numbered(2000, 7), false);
    // Home must reach the far end of a chat of which only the visible part has been laid out.
    QTest::keyClick(t->list(), Qt::Key_Home);
    UiTest::settle();
    ASSERT_TRUE(t->list()->paintedPositions().contains(1999));
    const QRect oldest = t->list()->bubbleRect(1999);
    EXPECT_GE(oldest.top(), 0);
    EXPECT_LT(oldest.top(), 40); // resting on the top edge, not floating down

    QTest::keyClick(t->list(), Qt::Key_PageDown);
    UiTest::settle();
    // One page down is enough to take the oldest message out of view, which shows that the list
    // really left the top.
    EXPECT_FALSE(t->list()->paintedPositions().contains(1999));
    QTest::keyClick(t->list(), Qt::Key_End);
    UiTest::settle();
    EXPECT_EQ(t->list()->bottomPosition(), 0);
    EXPECT_EQ(t->list()->paintedPositions().first(), 0);
}
