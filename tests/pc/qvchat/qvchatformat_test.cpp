/*
 * Checks the entry names given to media inside an exported chat, and the text form of its local
 * times. Names made by mediaEntryName must also pass isMediaEntryName.
 */
#include "pc/qvchat/qvchatformat.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace Pc::Qvchat;

TEST(QvchatFormat, MediaEntryNames)
{
    // The index is padded to five digits and the extension keeps its case. It is dropped when
    // empty, longer than eight characters or containing anything but plain letters and digits, so
    // "abcdefgh" stays and "abcdefghi" goes.
    const struct {
        int index;
        QString file;
        QString expected;
    } cases[] = {
        {0, u"/m/IMG-2024.jpg"_s, u"m/00000.jpg"_s},
        {7, u"C:\\media\\VID.MP4"_s, u"m/00007.MP4"_s},
        {12, u"/m/README"_s, u"m/00012"_s},
        {1, u"/m/a.abcdefgh"_s, u"m/00001.abcdefgh"_s},
        {1, u"/m/a.abcdefghi"_s, u"m/00001"_s},
        {1, u"/m/a.tar-gz"_s, u"m/00001"_s},
        {1, u"/m/a.è"_s, u"m/00001"_s},
        {1, u"/m/trailing."_s, u"m/00001"_s},
        {1, u"/dir.d/noext"_s, u"m/00001"_s},
        {99999, u"/m/x.opus"_s, u"m/99999.opus"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        EXPECT_EQ(mediaEntryName(c.index, c.file), c.expected);
        EXPECT_TRUE(isMediaEntryName(c.expected));
    }
    // The whole name must match: a trailing newline or a further path part is refused.
    for (const QString& bad : {u"m/0000.jpg"_s, u"m/000000"_s, u"m/00000."_s, u"m/00000.a-b"_s, u"x/00000"_s,
                               u"m/00000/../x"_s, u"chat.json"_s, u"m/00000.jpg\n"_s}) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_FALSE(isMediaEntryName(bad));
    }
}

TEST(QvchatFormat, LocalTimesKeepMillisecondsAndNoZone)
{
    const QDateTime t(QDate(2024, 3, 5), QTime(9, 7, 0, 123));
    EXPECT_EQ(isoLocal(t), u"2024-03-05T09:07:00.123"_s);
    EXPECT_EQ(parseIsoLocal(u"2024-03-05T09:07:00.123"_s), t);
    // Missing milliseconds read as zero, hence 123 less than t.
    EXPECT_EQ(parseIsoLocal(u"2024-03-05T09:07:00"_s), t.addMSecs(-123));
    EXPECT_FALSE(parseIsoLocal(u"05/03/2024"_s).has_value());
    EXPECT_FALSE(parseIsoLocal(QString()).has_value());
}
