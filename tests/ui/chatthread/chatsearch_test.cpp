/*
 * Checks the search and date helpers of the chat thread with tables of cases, without showing a
 * window. What the user typed goes through normalizedQuery() before findMatches(); matchSpans()
 * then finds the stretches of one text to mark.
 */
#include "pc/ui/chatthread/chatsearch.h"
#include "pc/ui/chatthread/daterangedialog.h"
#include "tests/ui/chatthread/chatthreadtestdata.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace Pc::Ui;

TEST(ChatSearch, MatchesTextOrSenderIgnoringCaseAndSurroundingSpaces)
{
    // Listed oldest first, while the expected positions count from the newest: "Ciaone" is 0 and
    // "Ciao Marco" is 3. So "ciao" gives 0, 1 and 3, the first of them through the sender alone.
    const auto list = ChatThreadTest::messages({
        {u"Ciao Marco"_s},
        {u"buongiorno"_s, false, u"Giulia Bianchi"_s},
        {u"CIAO a tutti"_s, true},
        {u""_s, false, u"Ciaone"_s, 2},
    });
    struct Case {
        const char* name;
        QString typed;
        QList<int> positions; // from the newest, newest first
    } cases[] = {
        {"text in any case", u"ciao"_s, {0, 1, 3}},
        {"sender only, upper case with spaces", u"  GIULIA "_s, {2}},
        {"inner spaces count", u"a tutti"_s, {1}},
        {"no match", u"zzz"_s, {}},
        {"empty", u""_s, {}},
        {"blank", u"   "_s, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ChatSearch::findMatches(list, ChatSearch::normalizedQuery(c.typed)), c.positions);
    }
}

TEST(ChatSearch, SpansAreNonOverlappingAndCutFromTheStoredText)
{
    // Spans are start and length in UTF-16 units. In "aaaaa" the search for "aa" resumes after
    // each match, at 2 and then 4, where a single letter is left. In the last case, searching a
    // fully lowered copy would give 2 and 12 instead of 1 and 10.
    struct Case {
        QString text;
        QString query;
        QList<std::pair<int, int>> spans;
    } cases[] = {
        {u"Ciao ciao CIAO"_s, u"ciao"_s, {{0, 4}, {5, 4}, {10, 4}}},
        {u"aaaaa"_s, u"aa"_s, {{0, 2}, {2, 2}}},
        {u"niente"_s, u"x"_s, {}},
        {u"qualcosa"_s, u""_s, {}},
        // A capital dotted I lowers to two units in full case mapping; positions must not drift.
        {u"İstanbul İstanbul"_s, u"stanbul"_s, {{1, 7}, {10, 7}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QList<std::pair<int, int>> got;
        for (const auto& s : ChatSearch::matchSpans(c.text, c.query))
            got.append({s.start, s.length});
        EXPECT_EQ(got, c.spans);
    }
}

TEST(ChatSearch, ChatDatesHaveTwoDigitFieldsAndAPlainYear)
{
    const std::pair<QDateTime, QString> cases[] = {
        {QDateTime(QDate(2024, 3, 5), QTime(9, 7)), u"05/03/2024 09:07"_s},
        {QDateTime(QDate(2025, 12, 31), QTime(23, 59)), u"31/12/2025 23:59"_s},
        {QDateTime(QDate(999, 1, 1), QTime(0, 0)), u"01/01/999 00:00"_s},
    };
    for (const auto& [date, text] : cases) {
        EXPECT_EQ(fmtChatDate(date), text);
        // The day alone must equal the part of the full date before the space.
        EXPECT_EQ(fmtChatDay(date.date()), text.section(u' ', 0, 0));
    }
}
