/*
 * Checks the list of WhatsApp versions on real folders: what deleting one writes to the log, and
 * how many bytes the older versions take up beyond the newest. The second test grows one phone
 * folder step by step and loads it again after each change, so its steps depend on their order.
 */
#include "pc/screens/whatsappversionlist.h"

#include "core/log.h"
#include "tests/pc/retention/retentiontestsupport.h"
#include "tests/support/testsupport.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QTemporaryDir>
#include <filesystem>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Pc::Screens::WhatsAppVersionList;

namespace {

// Flushes first, as lines still waiting to be written would be missing from the file.
QString logText()
{
    Core::Log::flush();
    return QString::fromUtf8(TestSupport::readFile(Core::Log::filePath()));
}

} // namespace

TEST(WhatsAppVersionList, OnlyAFolderThatWasThereIsLoggedAsDeleted)
{
    // A static local is initialised once per process, so the log is not opened again if the test
    // is repeated.
    static const bool logOpened = [] {
        Core::Log::init();
        return true;
    }();
    (void)logOpened;
    QTemporaryDir root;
    const QString there = RetentionTest::makeVersion(root.path(), u"Pixel 8"_s, u"WhatsApp"_s, u"2025-03-05 14.30"_s);
    // Only a path in the usual layout; the folder is never created.
    const QString gone = QDir(root.path()).filePath(u"Pixel 8/Backup WhatsApp/WhatsApp/2025-03-01 09.00"_s);

    EXPECT_TRUE(QCoro::waitFor(WhatsAppVersionList::remove(gone))) << "already gone is not a failure";
    // The full path is part of the search, so lines about other folders cannot match.
    EXPECT_FALSE(logText().contains(u"eliminato dall'utente: "_s + gone));

    EXPECT_TRUE(QCoro::waitFor(WhatsAppVersionList::remove(there)));
    EXPECT_FALSE(QFileInfo::exists(there));
    EXPECT_TRUE(logText().contains(u"Backup WhatsApp eliminato dall'utente: "_s + there));
}

// The card says what keeping the older versions costs: their files beyond the newest
// complete version, a file linked into several versions counted once.
TEST(WhatsAppVersionList, OlderBytesCountWhatTheOlderVersionsAddOnDisk)
{
    const QDateTime now = QDateTime::currentDateTime();
    QTemporaryDir root;
    const auto stamp = [&](int days) { return RetentionTest::stampName(now.addDays(-days)); };
    const QString older = RetentionTest::makeVersion(root.path(), u"Pixel"_s, u"WhatsApp"_s, stamp(3), 30,
                                                     now.addDays(-3));
    TestSupport::writeFile(older + u"/Media/photo.jpg"_s, QByteArray(200, 'o')); // not the newest's photo
    // The write above can change the version's time, so it is set back to three days ago.
    RetentionTest::setFolderTime(older, now.addDays(-3));
    auto groups = WhatsAppVersionList::load(root.path(), {u"Pixel"_s});
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups[0].olderBytes, 0) << "a single version costs nothing more";

    const QString newest = RetentionTest::makeVersion(root.path(), u"Pixel"_s, u"WhatsApp"_s, stamp(1), 10,
                                                      now.addDays(-1));
    groups = WhatsAppVersionList::load(root.path(), {u"Pixel"_s});
    ASSERT_EQ(groups.size(), 1);
    // The newest version's 10-byte database and its photo are not counted: 230 bytes, not 240 or
    // more.
    EXPECT_EQ(groups[0].olderBytes, 30 + 200) << "its own database and photo";

    // The name must be free, because a hard link cannot be created over an existing file.
    ASSERT_TRUE(QFile::remove(newest + u"/Media/photo.jpg"_s));
    std::filesystem::create_hard_link((older + u"/Media/photo.jpg"_s).toStdString(),
                                      (newest + u"/Media/photo.jpg"_s).toStdString());
    RetentionTest::setFolderTime(newest, now.addDays(-1));
    groups = WhatsAppVersionList::load(root.path(), {u"Pixel"_s});
    ASSERT_EQ(groups.size(), 1);
    // The 200 bytes now belong to the newest version too, so deleting the older one would free
    // only its 30-byte database.
    EXPECT_EQ(groups[0].olderBytes, 30) << "the linked photo is shared";
}
