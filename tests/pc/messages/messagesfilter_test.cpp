/*
 * Checks searching, date limits and grouping over small in-memory lists of texts, calls and
 * contacts. The filters come in two forms: one takes the query as a string, the other takes a
 * Search and texts prepared beforehand by SearchIndex. The earlier tests pin the string form to
 * literal results, and the last one runs both forms on the same data and requires them to agree. A
 * change to matching therefore has to reach both.
 */
#include "pc/messages/messagesfilter.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace Pc::Messages;

namespace {
// Gives a local time in March 2025, at noon unless told otherwise, so that a day falls well inside
// a date range and not on its edge.
QDateTime at(int day, int hour = 12)
{
    return QDateTime(QDate(2025, 3, day), QTime(hour, 0));
}
Sms sms(const QString& address, const QString& name, const QString& body, QDateTime date)
{
    // The fields are filled by position, so this order must follow the declaration of Sms.
    return {address, name, body, date, false};
}
} // namespace

TEST(MessagesFilter, DurationAndUniquePhones)
{
    EXPECT_EQ(dur(0), u"0 s"_s);
    EXPECT_EQ(dur(59), u"59 s"_s);
    EXPECT_EQ(dur(60), u"1 min 0 s"_s);
    EXPECT_EQ(dur(125), u"2 min 5 s"_s);
    // Numbers are compared without spaces and dashes, and the first spelling is the one kept. The
    // +39 prefix still makes a different number here, unlike in conversationKey.
    EXPECT_EQ(uniquePhones({u"333 123 4567"_s, u"3331234567"_s, u"+39 333 1234567"_s, u"333-123-4567"_s}),
              (QStringList{u"333 123 4567"_s, u"+39 333 1234567"_s}));
}

TEST(MessagesFilter, SearchMatchesTextAndDigits)
{
    // Digits are also compared with everything else removed, but from three digits up: "345" is
    // found in "3 4 5", while "34" is not found in "3 4". For "(333) 123" the search is for 333123
    // inside 393331234567.
    const struct {
        const char* name;
        QString text;
        QString query;
        bool expected;
    } cases[] = {
        {"empty query", u"x"_s, u"  "_s, true},
        {"case-insensitive", u"Zia Rosa"_s, u" ROSA "_s, true},
        {"four digits across spaces", u"Ugo 333 12 34"_s, u"3123"_s, true},
        {"three digits", u"Ugo 3 4 5"_s, u"345"_s, true},
        {"two digits only as text", u"Ugo 3 4"_s, u"34"_s, false},
        {"two digits as text", u"Ugo 34"_s, u"34"_s, true},
        {"digits with signs in the query", u"+39 333 1234567"_s, u"(333) 123"_s, true},
        {"no match", u"Ugo"_s, u"Ada"_s, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(matches(c.text, c.query), c.expected);
        // The prepared form must give the same answer as the direct call.
        EXPECT_EQ(Search(c.query).matches(SearchText::of(c.text)), c.expected) << "prepared once";
    }
}

TEST(MessagesFilter, DateRangeIncludesTheWholeEndDay)
{
    // Both ends are the same day, so the range runs from its midnight up to, but excluding, the
    // next midnight. A missing range sets no limit.
    const DateRange fifth{QDate(2025, 3, 5), QDate(2025, 3, 5)};
    EXPECT_TRUE(inRange(at(1), std::nullopt));
    EXPECT_TRUE(inRange(QDateTime(QDate(2025, 3, 5), QTime(0, 0)), fifth));
    EXPECT_TRUE(inRange(QDateTime(QDate(2025, 3, 5), QTime(23, 59, 59, 999)), fifth));
    EXPECT_FALSE(inRange(QDateTime(QDate(2025, 3, 6), QTime(0, 0)), fifth));
    EXPECT_FALSE(inRange(QDateTime(QDate(2025, 3, 4), QTime(23, 59, 59)), fifth));
}

TEST(MessagesFilter, ConversationsGroupOneNumberHoweverWritten)
{
    // The key is the last nine digits, which drops the country prefix: 393331234567 and 3331234567
    // both end in 331234567. Shorter numbers are kept whole, and a sender with letters is
    // lowercased.
    EXPECT_EQ(conversationKey(u"+39 333 123 4567"_s), u"331234567"_s);
    EXPECT_EQ(conversationKey(u"3331234567"_s), u"331234567"_s);
    EXPECT_EQ(conversationKey(u"12345"_s), u"12345"_s);
    EXPECT_EQ(conversationKey(u"4916"_s), u"4916"_s);
    EXPECT_EQ(conversationKey(u"TIM Info"_s), u"tim info"_s);

    // The list is deliberately out of date order, so that file order and time order give different
    // results below.
    const QList<Sms> all = {
        sms(u"+39 333 1234567"_s, u"Ugo"_s, u"primo"_s, at(3)),
        sms(u"TIM"_s, QString(), u"offerta"_s, at(4)),
        sms(u"3331234567"_s, u"Ugo"_s, u"secondo"_s, at(2)),
        sms(u"tim"_s, QString(), u"altra offerta"_s, at(6)),
    };
    const auto convs = smsConversations(all, QString(), std::nullopt);
    ASSERT_EQ(convs.size(), 2);
    EXPECT_EQ(convs[0].key, u"tim"_s); // its first SMS in file order (the 4th) is newer
    EXPECT_EQ(convs[1].key, u"331234567"_s);
    // The conversation's first message follows file order, so it is "primo" of day 3, although
    // "secondo" of day 2 is older and leads the sorted list.
    EXPECT_EQ(convs[1].first.body, u"primo"_s);
    ASSERT_EQ(convs[1].sms.size(), 2);
    EXPECT_EQ(convs[1].sms[0].body, u"secondo"_s); // oldest first

    // Both TIM messages contain the word, but the one of day 4 is outside the range, so the
    // conversation holds just the one of day 6.
    const auto found = smsConversations(all, u"offerta"_s, DateRange{QDate(2025, 3, 5), QDate(2025, 3, 6)});
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].sms.size(), 1);
    EXPECT_TRUE(smsConversations(all, u"nessuno"_s, std::nullopt).isEmpty());
}

TEST(MessagesFilter, CallsAndContacts)
{
    const QList<Call> calls = {{u"333 12 34 567"_s, u"Ugo"_s, u"in"_s, at(5), 3},
                               {u"06 555"_s, QString(), u"out"_s, at(7), 0}};
    // The digits 1234 are found across the spaces of "333 12 34 567".
    EXPECT_EQ(filterCalls(calls, u"1234"_s, std::nullopt).size(), 1);
    EXPECT_EQ(filterCalls(calls, QString(), DateRange{QDate(2025, 3, 6), QDate(2025, 3, 9)}).size(), 1);
    EXPECT_EQ(filterCalls(calls, u"ugo"_s, std::nullopt)[0].number, u"333 12 34 567"_s);

    const QList<Contact> contacts = {
        {u"Ugo"_s, {u"333 12 34"_s}, {u"ugo@x.it"_s}, {u"WhatsApp"_s, u"google"_s}},
        {u"Ada"_s, {}, {u"ada@y.it"_s}, {u"Telegram"_s}},
        {QString(), {u"0612"_s}, {}, {}},
    };
    // Sources are listed once each and sorted with case taken into account, which puts the
    // lowercase "google" last.
    EXPECT_EQ(contactSources(contacts), (QStringList{u"Telegram"_s, u"WhatsApp"_s, u"google"_s}));
    EXPECT_EQ(filterContacts(contacts, QString(), std::nullopt).size(), 3);
    EXPECT_EQ(filterContacts(contacts, QString(), u"WhatsApp"_s).size(), 1);
    EXPECT_EQ(filterContacts(contacts, u"y.it"_s, std::nullopt)[0].name, u"Ada"_s);
    EXPECT_EQ(filterContacts(contacts, u"31234"_s, std::nullopt)[0].name, u"Ugo"_s);
    // Query and source must both hold: Ada matches the text but has Telegram as her source.
    EXPECT_TRUE(filterContacts(contacts, u"ada"_s, u"WhatsApp"_s).isEmpty());
}

TEST(MessagesFilter, PreparedTextsFilterLikeTheRecords)
{
    MessagesCopy copy;
    // In this data 4567 occurs in two numbers and in one message body, so the query exercises both
    // kinds of match.
    copy.sms = {sms(u"+39 333 1234567"_s, u"Ada"_s, u"ciao"_s, at(3)), sms(u"TIM"_s, {}, u"Offerta 4567"_s, at(4)),
                sms(u"333 123 4567"_s, {}, u"sì"_s, at(5))};
    copy.calls = {{u"333 12 34 567"_s, u"Ada"_s, u"in"_s, at(3), 5}, {u"02 555"_s, {}, u"out"_s, at(6), 0}};
    copy.contacts = {{u"Ada"_s, {u"333 12 34 567"_s}, {}, {u"WhatsApp"_s}}, {u"Ugo"_s, {}, {u"ugo@x.it"_s}, {}}};
    // The index is made from the lists as they are now, so they must be filled before this line.
    const SearchIndex index = SearchIndex::of(copy);
    // The queries cover no filter, a run of digits, a name, two digits that match just as text,
    // and part of an email address.
    for (const QString& q : {u""_s, u"4567"_s, u"ada"_s, u"34"_s, u"x.it"_s}) {
        SCOPED_TRACE(q.toStdString());
        const auto plain = smsConversations(copy.sms, q, std::nullopt);
        const auto prepared = smsConversations(copy.sms, index.sms, Search(q), std::nullopt);
        // This has to stop the test on a mismatch, because the loop below uses one index for both
        // lists.
        ASSERT_EQ(plain.size(), prepared.size());
        for (qsizetype i = 0; i < plain.size(); ++i) {
            EXPECT_EQ(plain[i].key, prepared[i].key);
            EXPECT_EQ(plain[i].sms.size(), prepared[i].sms.size());
        }
        // Calls and contacts are compared by count alone, not item by item.
        EXPECT_EQ(filterCalls(copy.calls, q, std::nullopt).size(),
                  filterCalls(copy.calls, index.calls, Search(q), std::nullopt).size());
        EXPECT_EQ(filterContacts(copy.contacts, q, std::nullopt).size(),
                  filterContacts(copy.contacts, index.contacts, Search(q), std::nullopt).size());
    }
}
