/*
 * Fills a QvchatMessageStore and compares what it gives back with the messages put in, through
 * whole messages, single-field getters and iteration. A second test looks at a copy and at a store
 * that is cleared and used again.
 */
#include "pc/qvchat/qvchatmessagestore.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace Pc::Qvchat;

namespace {

void expectSame(const QvchatMessage& got, const QvchatMessage& want)
{
    EXPECT_EQ(got.id, want.id);
    EXPECT_EQ(got.fromMe, want.fromMe);
    EXPECT_EQ(got.date, want.date);
    // Equal QDateTime values may still differ in time spec, so the comparison above would accept
    // the same instant given back in UTC.
    EXPECT_EQ(got.date.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(got.text, want.text);
    EXPECT_EQ(got.type, want.type);
    // The optionals are compared as a whole, so a missing sender that came back as an empty name
    // would fail.
    EXPECT_EQ(got.sender, want.sender);
    EXPECT_EQ(got.media, want.media);
}

// Every field comes back as it went in: empty and multi-line texts, characters outside
// the basic plane, a sender given again, an empty sender name, media and none.
TEST(QvchatMessageStore, GivesBackEveryMessageAsItWasStored)
{
    const QDateTime day(QDate(2024, 3, 5), QTime(9, 7, 0, 123));
    // Neither ids nor dates rise steadily: -3 follows 2, and the last message lies 30 years before
    // the first.
    const QList<QvchatMessage> messages{
        {1, true, day, QString(), 1, std::nullopt, u"m/00000.jpg"_s},
        {2, false, day.addSecs(60), u"riga uno\r\nriga due\n\tfine  "_s, 0, u"Anna"_s, std::nullopt},
        {-3, false, day.addDays(200), u"🎉 città ñ 日本"_s, 0, u"Marco"_s, std::nullopt},
        {4, false, day.addMSecs(1), u"di nuovo"_s, 7, u"Anna"_s, u"m/00001.opus"_s},
        {5, false, day.addYears(-30), u"x"_s, 0, QString(), std::nullopt},
    };
    QvchatMessageStore store;
    for (const QvchatMessage& m : messages)
        store.append(m);
    // This has to stop the test on a mismatch, because the loop uses the same indexes on both
    // lists.
    ASSERT_EQ(store.size(), messages.size());
    for (qsizetype i = 0; i < messages.size(); ++i) {
        SCOPED_TRACE(i);
        expectSame(store.at(i), messages[i]);
        EXPECT_EQ(store.idAt(i), messages[i].id);
        EXPECT_EQ(store.dateAt(i), messages[i].date);
        EXPECT_EQ(store.mediaAt(i), messages[i].media);
    }
    qsizetype walked = 0;
    for (const QvchatMessage& m : store)
        expectSame(m, messages[walked++]);
    // Catches a walk that ends early, which the comparisons inside the loop would not notice.
    EXPECT_EQ(walked, messages.size());
}

// A copy keeps what it had when the original is emptied and filled anew.
TEST(QvchatMessageStore, CopiesStayApartAndClearEmpties)
{
    QvchatMessageStore store;
    store.append({1, false, QDateTime(QDate(2024, 1, 1), QTime(8, 0)), u"primo"_s, 0, u"Anna"_s, std::nullopt});
    const QvchatMessageStore copy = store;
    store.clear();
    EXPECT_TRUE(store.isEmpty());
    store.append({2, true, QDateTime(QDate(2024, 1, 2), QTime(8, 0)), u"altro"_s, 0, std::nullopt, u"m/1.jpg"_s});
    ASSERT_EQ(copy.size(), 1);
    EXPECT_EQ(copy.at(0).text, u"primo"_s);
    EXPECT_EQ(copy.at(0).sender, u"Anna"_s);
    ASSERT_EQ(store.size(), 1);
    EXPECT_EQ(store.at(0).text, u"altro"_s);
    // The new message takes index 0, where "Anna" was the sender before clear(); nothing of the
    // old message may show through.
    EXPECT_EQ(store.at(0).sender, std::nullopt);
    EXPECT_EQ(store.at(0).media, u"m/1.jpg"_s);
}

} // namespace
