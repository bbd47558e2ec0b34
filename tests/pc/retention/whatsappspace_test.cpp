/*
 * Measures small stores whose sizes can be added up by hand: each version holds a database of a
 * chosen size and a 100-byte photo. The checks cover the number of versions, the bytes they occupy
 * and the daily growth, for one phone and for the whole store.
 */
#include "pc/retention/whatsappspace.h"

#include "tests/pc/retention/retentiontestsupport.h"

#include <QCoro/QCoroTask>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace Pc::Retention;

TEST(WhatsAppSpace, CountsHardLinkedFilesOnceAndTakesTheNewestDatabase)
{
    QTemporaryDir root;
    const QString older = RetentionTest::makeVersion(root.path(), u"Pixel"_s, u"WhatsApp"_s, u"2025-03-04 12.00"_s, 30);
    const QString newer = RetentionTest::makeVersion(root.path(), u"Pixel"_s, u"WhatsApp"_s, u"2025-03-05 12.00"_s, 50);
    // The newer version shares its photo with the older one, as the receiver links it.
    ASSERT_TRUE(QFile::remove(newer + u"/Media/photo.jpg"_s));
    std::filesystem::create_hard_link((older + u"/Media/photo.jpg"_s).toStdString(),
                                      (newer + u"/Media/photo.jpg"_s).toStdString());
    // Without a stamp this folder is no version; its 1000-byte database would visibly spoil every
    // figure if it were counted.
    RetentionTest::makeVersion(root.path(), u"Pixel"_s, u"WhatsApp"_s, u"copia"_s, 1000);
    RetentionTest::makeVersion(root.path(), u"Galaxy"_s, u"WhatsApp"_s, u"2025-03-01 12.00"_s, 7);

    const WhatsAppSpace pixel = measureWhatsAppSpace(root.path(), u"Pixel"_s);
    EXPECT_EQ(pixel.versions, 2);
    EXPECT_EQ(pixel.bytes, 30 + 50 + 100);
    // The newest database alone sets the daily figure: 50, not the average of 30 and 50.
    EXPECT_EQ(pixel.perDay, 50);

    const WhatsAppSpace all = QCoro::waitFor(measureWhatsAppSpaceAsync(root.path()));
    EXPECT_EQ(all.versions, 3);
    EXPECT_EQ(all.bytes, 30 + 50 + 100 + 7 + 100);
    // Across phones the newest databases are added: 50 for Pixel and 7 for Galaxy.
    EXPECT_EQ(all.perDay, 50 + 7);
}

TEST(WhatsAppSpace, PerDayIsZeroWithoutAMessageDatabase)
{
    QTemporaryDir root;
    const QString v = RetentionTest::makeVersion(root.path(), u"Pixel"_s, u"WhatsApp"_s, u"2025-03-05 12.00"_s);
    // Under the new name the file is no longer taken for a database, but the folder still counts
    // as a version.
    ASSERT_TRUE(QFile::rename(v + u"/Databases/msgstore.db.crypt15"_s, v + u"/Databases/msgstore.db.crypt15.bak"_s));
    const WhatsAppSpace s = measureWhatsAppSpace(root.path());
    EXPECT_EQ(s.versions, 1);
    EXPECT_EQ(s.perDay, 0);
    EXPECT_EQ(measureWhatsAppSpace(root.path() + u"/manca"_s).versions, 0);
}
