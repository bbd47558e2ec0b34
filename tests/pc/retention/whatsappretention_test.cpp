/*
 * Runs the pruning of WhatsApp versions on real temporary folders: each test builds a store,
 * prunes it with a callback that gives the keep-days for a phone folder, and checks what is left
 * on disk or the returned count. Most tests use pruneWhatsAppBackupsAt with a time captured once,
 * so that stamps, folder times and cutoff share one reference; two await pruneWhatsAppBackups,
 * which takes no time. A version has two dates, the stamp in its name and its folder's
 * modification time, and several tests set them apart to show which one decides.
 */
#include "pc/retention/whatsappretention.h"

#include "pc/settings/pcsettings.h"
#include "tests/pc/retention/retentiontestsupport.h"

#include <QCoro/QCoroTask>
#include <QDirIterator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace Pc::Retention;

namespace {

// Sorted by name, so a list to compare with must be sorted too. Stamps are zero-padded from the
// year down, which makes name order oldest first. A missing folder gives an empty list.
QStringList versionsIn(const QString& labelDir)
{
    QStringList names = QDir(labelDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    return names;
}

// The stamp stops at minutes, so a test must pass the same `now` when it creates a version and
// when it expects it: two clock readings on either side of a minute would give different names.
QString daysAgo(const QDateTime& now, int days)
{
    return RetentionTest::stampName(now.addDays(-days));
}

} // namespace

// With 7 days and ages 1, 5, 8 and 30, versions 8 and 30 go and the count is 4 - 2 = 2. With only
// 8 and 30 both are too old, yet 8 stays because the newest version is never given up. No age sits
// exactly on the limit, so the boundary itself is not pinned down here.
TEST(WhatsAppRetention, KeepsTheNewestAndWhatIsWithinTheKeepPeriod)
{
    const QDateTime now = QDateTime::currentDateTime();
    struct Case {
        const char* name;
        int keepDays;
        QList<int> ages;     // days before now
        QList<int> expected; // ages left afterwards
    };
    const Case cases[] = {
        {"seven days", 7, {1, 5, 8, 30}, {1, 5}},
        {"only old ones: the newest stays", 7, {8, 30}, {8}},
        {"zero keeps all", 0, {1, 8, 30}, {1, 8, 30}},
        {"negative keeps all", -3, {8, 30}, {8, 30}},
        {"one day", 1, {0, 2, 3}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new root for each row, since versions left by an earlier row would change both the
        // count and which one is the newest.
        QTemporaryDir root;
        QStringList expected;
        for (int age : c.ages)
            RetentionTest::makeVersion(root.path(), u"Pixel"_s, u"WhatsApp"_s, daysAgo(now, age));
        for (int age : c.expected)
            expected << daysAgo(now, age);
        // The rows list ages newest first, while versionsIn returns names oldest first.
        expected.sort();
        const int removed = pruneWhatsAppBackupsAt(
            root.path(), [&](const QString&) { return c.keepDays; }, now);
        // The result counts version folders, not the files inside them.
        EXPECT_EQ(removed, c.ages.size() - c.expected.size());
        EXPECT_EQ(versionsIn(root.path() + u"/Pixel/Backup WhatsApp/WhatsApp"_s), expected);
    }
}

TEST(WhatsAppRetention, EachPhoneFolderGetsItsOwnKeepDaysAndUnstampedFoldersStay)
{
    const QDateTime now = QDateTime::currentDateTime();
    QTemporaryDir root;
    for (const QString& phone : {u"Pixel"_s, u"Galaxy"_s}) {
        RetentionTest::makeVersion(root.path(), phone, u"WhatsApp"_s, daysAgo(now, 1));
        RetentionTest::makeVersion(root.path(), phone, u"WhatsApp"_s, daysAgo(now, 10));
        // The name holds no stamp, so the folder time must be passed explicitly. At 400 days it is
        // far beyond the 7 of Pixel, which shows that age alone does not remove a folder without a
        // stamp.
        RetentionTest::makeVersion(root.path(), phone, u"WhatsApp"_s, u"copia"_s, 10, now.addDays(-400));
    }
    // Records the callback's arguments: it must get the plain phone folder name, once for each
    // phone. The list is sorted before the check because the order of the visits does not matter.
    QStringList asked;
    const int removed = pruneWhatsAppBackupsAt(
        root.path(),
        [&](const QString& phone) {
            asked << phone;
            return phone == u"Pixel"_s ? 7 : 0;
        },
        now);
    // Only Pixel's version of 10 days goes; Galaxy's 0 keeps all three of its folders.
    EXPECT_EQ(removed, 1);
    EXPECT_EQ(versionsIn(root.path() + u"/Pixel/Backup WhatsApp/WhatsApp"_s),
              (QStringList{daysAgo(now, 1), u"copia"_s}));
    EXPECT_EQ(versionsIn(root.path() + u"/Galaxy/Backup WhatsApp/WhatsApp"_s).size(), 3);
    asked.sort();
    EXPECT_EQ(asked, (QStringList{u"Galaxy"_s, u"Pixel"_s}));
}

// A phone whose clock is years behind names the backup that has just arrived with an old
// stamp; it must stay, because this PC wrote the folder within the keep period.
TEST(WhatsAppRetention, AJustArrivedVersionWithAWrongStampIsKept)
{
    const QDateTime now = QDateTime::currentDateTime();
    QTemporaryDir root;
    RetentionTest::makeVersion(root.path(), u"Pixel"_s, u"WhatsApp"_s, daysAgo(now, 2));
    const QString arrived = u"2019-01-01 12.00"_s;
    // Stamp of 2019 but folder time `now`: judged by its name alone this version would be the
    // first to go. The one removal expected below is the version of 30 days, old by both dates.
    RetentionTest::makeVersion(root.path(), u"Pixel"_s, u"WhatsApp"_s, arrived, 10, now);
    RetentionTest::makeVersion(root.path(), u"Pixel"_s, u"WhatsApp"_s, daysAgo(now, 30));

    EXPECT_EQ(pruneWhatsAppBackupsAt(
                  root.path(), [](const QString&) { return 7; }, now),
              1);
    QStringList expected{daysAgo(now, 2), arrived};
    expected.sort();
    EXPECT_EQ(versionsIn(root.path() + u"/Pixel/Backup WhatsApp/WhatsApp"_s), expected);
}

TEST(WhatsAppRetention, DeletingAVersionLeavesLinkedFilesOutsideItAlone)
{
    const QDateTime now = QDateTime::currentDateTime();
    QTemporaryDir root;
    QTemporaryDir outside;
    TestSupport::writeFile(outside.path() + u"/keep.txt"_s, "keep");
    RetentionTest::makeVersion(root.path(), u"Pixel"_s, u"WhatsApp"_s, daysAgo(now, 1));
    const QString old = RetentionTest::makeVersion(root.path(), u"Pixel"_s, u"WhatsApp"_s, daysAgo(now, 20));
    // The link leads to a whole folder outside the store. A deletion that followed it would empty
    // that folder too, and keep.txt would be lost.
    ASSERT_TRUE(QFile::link(outside.path(), old + u"/link"_s));
    // Creating the link inside the folder refreshed its modification time. Without setting it back
    // the version would look just written and would be kept, as in the wrong-stamp test.
    RetentionTest::setFolderTime(old, now.addDays(-20));

    const int removed = QCoro::waitFor(pruneWhatsAppBackups(root.path(), [](const QString&) { return 7; }));
    EXPECT_EQ(removed, 1);
    EXPECT_FALSE(QFileInfo::exists(old));
    EXPECT_EQ(TestSupport::readFile(outside.path() + u"/keep.txt"_s), QByteArray("keep"));
}

TEST(WhatsAppRetention, AMissingBackupFolderRemovesNothing)
{
    QTemporaryDir root;
    // The path lies under an existing root but was never created; the answer is a plain 0, not an
    // error.
    EXPECT_EQ(QCoro::waitFor(pruneWhatsAppBackups(root.path() + u"/manca"_s, [](const QString&) { return 7; })), 0);
}

// The callers pass the settings' keep-days: a phone's own schedule, else the default one.
TEST(WhatsAppRetention, KeepDaysComeFromThePairedPhonesScheduleOrTheDefault)
{
    const QDateTime now = QDateTime::currentDateTime();
    QTemporaryDir root;
    Pc::Settings::PcSettings settings;
    Core::Records::PairedDevice pixel;
    pixel.fingerprint = u"AA"_s;
    // The settings must match the folder name to the alias as it is written on disk, with the
    // colon replaced; comparing the raw alias would miss and fall back to the default.
    pixel.alias = u"Pixel: 7"_s; // its folder is "Pixel_ 7"
    pixel.token = u"t"_s;
    settings.pairedPhones << pixel;
    Core::Schedule::ScheduleConfig own;
    own.waKeepDays = 7;
    settings.scheduleByPhone.insert(pixel.fingerprint, own);
    settings.schedule.waKeepDays = 0;
    // Both folders hold the same ages. Pixel's own 7 days remove the version of 9 days, while the
    // unpaired name gets the default 0 and keeps both.
    for (const QString& phone : {u"Pixel_ 7"_s, u"Sconosciuto"_s}) {
        RetentionTest::makeVersion(root.path(), phone, u"WhatsApp"_s, daysAgo(now, 1));
        RetentionTest::makeVersion(root.path(), phone, u"WhatsApp"_s, daysAgo(now, 9));
    }
    const int removed = pruneWhatsAppBackupsAt(
        root.path(), [&](const QString& phone) { return settings.whatsappKeepDaysFor(phone); }, now);
    EXPECT_EQ(removed, 1);
    EXPECT_EQ(versionsIn(root.path() + u"/Pixel_ 7/Backup WhatsApp/WhatsApp"_s), QStringList{daysAgo(now, 1)});
    EXPECT_EQ(versionsIn(root.path() + u"/Sconosciuto/Backup WhatsApp/WhatsApp"_s).size(), 2);
}

// The phone's stamp may be wrong by a year either way, and the newest version may still be
// arriving: the version that arrived last whole is never deleted, and a stamp far in the
// future does not keep a version that arrived long ago.
TEST(WhatsAppRetention, TheNewestCompleteVersionStaysWhateverTheStampsSay)
{
    const QDateTime now = QDateTime::currentDateTime();
    // Arriving leaves the database under a ".part" name and NoDatabase removes it; neither counts
    // as complete.
    enum State { Complete, Arriving, NoDatabase };
    struct Version {
        QString name;
        int arrivedDaysAgo;
        State state;
    };
    struct Case {
        const char* name;
        QList<Version> versions;
        QStringList kept;
    };
    const QString ahead = RetentionTest::stampName(now.addDays(365));
    // With 7 keep-days, the first row has nothing recent: the version that arrived 10 days ago
    // stays as the last complete one, and the one stamped a year ahead goes because it arrived 12
    // days ago. In the last row the version of 9 days has no database, so it cannot stand in for
    // the complete one of 11 days; both stay and only 30 goes.
    const Case cases[] = {
        {"a phone clock a year ahead, then set right, then no backup for ten days",
         {{ahead, 12, Complete}, {daysAgo(now, 10), 10, Complete}, {daysAgo(now, 20), 20, Complete}},
         {daysAgo(now, 10)}},
        {"a phone clock a year ahead for the newest backup",
         {{daysAgo(now, 12), 12, Complete}, {ahead, 10, Complete}},
         {ahead}},
        {"the newest is still arriving: the last complete one stays however old",
         {{daysAgo(now, 0), 0, Arriving}, {daysAgo(now, 10), 10, Complete}, {daysAgo(now, 20), 20, Complete}},
         {daysAgo(now, 0), daysAgo(now, 10)}},
        {"a version without its message database is not complete",
         {{daysAgo(now, 9), 9, NoDatabase}, {daysAgo(now, 11), 11, Complete}, {daysAgo(now, 30), 30, Complete}},
         {daysAgo(now, 9), daysAgo(now, 11)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        for (const Version& v : c.versions) {
            const QString dir = RetentionTest::makeVersion(root.path(), u"Pixel"_s, u"WhatsApp"_s, v.name, 10,
                                                           now.addDays(-v.arrivedDaysAgo));
            const QString db = dir + u"/Databases/msgstore.db.crypt15"_s;
            if (v.state == Arriving) {
                ASSERT_TRUE(QFile::rename(db, db + u".part"_s));
            }
            if (v.state == NoDatabase) {
                ASSERT_TRUE(QFile::remove(db));
            }
            // Set last, so that the changes to the database above cannot alter the arrival time
            // the row asks for.
            RetentionTest::setFolderTime(dir, now.addDays(-v.arrivedDaysAgo));
        }
        QStringList kept = c.kept;
        kept.sort();
        pruneWhatsAppBackupsAt(
            root.path(), [](const QString&) { return 7; }, now);
        EXPECT_EQ(versionsIn(root.path() + u"/Pixel/Backup WhatsApp/WhatsApp"_s), kept);
    }
}
