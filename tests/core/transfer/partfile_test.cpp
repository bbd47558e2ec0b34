/*
 * Tests the work files of unfinished transfers on a real temporary folder. PartFile opens a file
 * at an offset and appends, and must refuse links, shared files and offsets past the end;
 * PartRecords remembers which source file left a work file behind, so that only the same one may
 * resume it. The second fixture extends the first to share its folder, and the results are read
 * back from disk, not taken from the objects.
 */
#include "core/transfer/partfile.h"

#include "core/errors.h"
#include "core/transfer/backupstore.h"
#include "core/transfer/partrecords.h"
#include "core/transfer/storepaths.h"
#include "smallfilesystem.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Core::FileSystemError;
using Core::Transfer::PartFile;
using Core::Transfer::PartRecords;
using Platform::RealFolder;
using TestSupport::readFile;
using TestSupport::writeFile;

namespace {

// Each test gets its own folder, which QTemporaryDir removes along with the fixture.
class PartFileTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return QDir(m_dir.path()).filePath(name); }
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(PartFileTest, ResumeCutsBackToTheOffsetAndAppends)
{
    const QString work = path(u"a.bin.part"_s);
    writeFile(work, "0123456789");
    {
        // Offset 4 keeps "0123" of the ten bytes, and three more make a length of 7: the kept
        // bytes count. The inner scope closes the file before it is read back.
        PartFile part(work, 4);
        part.append("abc");
        EXPECT_EQ(part.length(), 7);
    }
    EXPECT_EQ(readFile(work), "0123abc");
    {
        // Offset 0 starts over, so nothing of the earlier content may remain.
        PartFile fresh(work, 0);
        fresh.append("new");
    }
    EXPECT_EQ(readFile(work), "new");
}

TEST_F(PartFileTest, NeverWritesThroughALinkOrASharedFile)
{
    const QString outside = path(u"outside.txt"_s);
    writeFile(outside, "keep me");
    const QString work = path(u"x.part"_s);

    ASSERT_TRUE(QFile::link(outside, work));
    // Starting afresh and resuming are both tried, since either could truncate or write the link's
    // target.
    EXPECT_THROW(PartFile(work, 0), FileSystemError);
    EXPECT_THROW(PartFile(work, 3), FileSystemError);
    EXPECT_EQ(readFile(outside), "keep me");

    QFile::remove(work);
    // Removing the work file must have taken away the link and not its target, which the next step
    // needs.
    ASSERT_TRUE(QFile::exists(outside));
    // A hard link does not look like a link: it is an ordinary file with a second name, so writing
    // to it would change outside.txt as well.
    std::filesystem::create_hard_link(outside.toStdString(), work.toStdString());
    EXPECT_THROW(PartFile(work, 3), FileSystemError);
    EXPECT_FALSE(QFile::exists(work)) << "a shared work file is dropped so the next offer starts over";
    EXPECT_EQ(readFile(outside), "keep me");
}

TEST_F(PartFileTest, ResumeBeyondTheFileIsRefused)
{
    const QString work = path(u"short.part"_s);
    writeFile(work, "12");
    EXPECT_THROW(PartFile(work, 5), FileSystemError);
    // The refusal must come before the file is resized; growing it to 5 would fill the gap with
    // bytes never received.
    EXPECT_EQ(readFile(work), "12");
    EXPECT_THROW(PartFile(path(u"missing.part"_s), 5), FileSystemError);
}

TEST_F(PartFileTest, FullDiskIsReportedWithItsErrorCode)
{
    SmallFileSystem disk(64 * 1024);
    if (!disk.ok())
        GTEST_SKIP() << "mounting a tmpfs needs root";
    PartFile part(QDir(disk.path()).filePath(u"big.part"_s), 0);
    // 64 chunks of 16 KiB offer 1 MiB to a 64 KiB disk, so an append has to fail well before the
    // loop ends.
    const QByteArray chunk(16 * 1024, 'x');
    try {
        for (int i = 0; i < 64; ++i)
            part.append(chunk);
        FAIL() << "the disk never filled";
    } catch (const FileSystemError& e) {
        EXPECT_TRUE(Core::Transfer::StorePaths::isDiskFull(e)) << e.osError() << " " << e.message().toStdString();
    }
}

TEST_F(PartFileTest, WritesInAFolderReachedWithoutLinksAndNeverBelowOne)
{
    QDir().mkpath(path(u"P/real"_s));
    QDir().mkpath(path(u"outside"_s));
    ASSERT_TRUE(QFile::link(path(u"outside"_s), path(u"P/ldir"_s)));

    const RealFolder folder = RealFolder::open(m_dir.path(), {u"P"_s, u"real"_s}, RealFolder::Create::No);
    ASSERT_TRUE(folder.isOpen());
    {
        PartFile part(folder, u"a.bin.part"_s, 0);
        part.append("abc");
    }
    // Renaming works relative to the opened folder and returns 0 on success. It comes after the
    // scope above has closed the file.
    EXPECT_EQ(folder.rename(u"a.bin.part"_s, u"a.bin"_s), 0);
    EXPECT_EQ(readFile(path(u"P/real/a.bin"_s)), "abc");

    // Create::Missing is the harder case: "sub" does not exist, and creating it through ldir would
    // put it inside the outside folder. The final check that this folder is empty covers both
    // modes.
    for (const auto create : {RealFolder::Create::No, RealFolder::Create::Missing}) {
        const RealFolder linked = RealFolder::open(m_dir.path(), {u"P"_s, u"ldir"_s, u"sub"_s}, create);
        EXPECT_FALSE(linked.isOpen());
        EXPECT_TRUE(RealFolder::isLinkRefusal(linked.error())) << linked.error();
        // A folder that failed to open must make PartFile throw and not fall back to some other
        // path.
        EXPECT_THROW(PartFile(linked, u"t4.bin.part"_s, 0), FileSystemError);
    }
    EXPECT_TRUE(QDir(path(u"outside"_s)).isEmpty());
}

namespace {

class PartRecordsTest : public PartFileTest {
protected:
    QString phone() const { return path(u"Pixel"_s); }
    const QDateTime time = QDateTime(QDate(2025, 3, 4), QTime(20, 7), Qt::UTC);
};

} // namespace

TEST_F(PartRecordsTest, AWorkFileBelongsOnlyToTheFileThatLeftIt)
{
    // The phone's folder does not exist yet, so remember() has to create it along with the
    // records.
    PartRecords::remember(phone(), u"DCIM/c.jpg"_s, 5000, time);
    PartRecords::remember(phone(), u"DCIM/timeless.jpg"_s, 10, std::nullopt);
    // Size and time must both match. 21:07 at one hour ahead of UTC is the same instant as 20:07
    // UTC and belongs, while one second or one byte more does not. A missing time matches only a
    // record that was also made without one.
    const struct {
        const char* name;
        QString path;
        qint64 size;
        std::optional<QDateTime> modified;
        bool belongs;
    } cases[] = {
        {"the same file", u"DCIM/c.jpg"_s, 5000, time, true},
        {"the same time in another zone", u"DCIM/c.jpg"_s, 5000, time.toOffsetFromUtc(3600), true},
        {"another size", u"DCIM/c.jpg"_s, 5001, time, false},
        {"another time", u"DCIM/c.jpg"_s, 5000, time.addSecs(1), false},
        {"no time", u"DCIM/c.jpg"_s, 5000, std::nullopt, false},
        {"another path", u"DCIM/d.jpg"_s, 5000, time, false},
        {"no time either", u"DCIM/timeless.jpg"_s, 10, std::nullopt, true},
        {"a time now", u"DCIM/timeless.jpg"_s, 10, time, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PartRecords::belongsTo(phone(), c.path, c.size, c.modified), c.belongs);
    }
    const QString file = QDir(phone()).filePath(Core::Transfer::PART_RECORDS_FILE_NAME);
    PartRecords::forget(phone(), u"DCIM/c.jpg"_s);
    EXPECT_FALSE(PartRecords::belongsTo(phone(), u"DCIM/c.jpg"_s, 5000, time));
    // The record of timeless.jpg is still there, so forgetting the other one must not delete the
    // file.
    EXPECT_TRUE(QFile::exists(file));
    PartRecords::forget(phone(), u"DCIM/timeless.jpg"_s);
    EXPECT_FALSE(QFile::exists(file)) << "no records, no file";
}

TEST_F(PartRecordsTest, RecordsThatAreALinkAreNeitherReadNorWrittenThrough)
{
    const QString outside = path(u"outside.json"_s);
    // The planted record matches the size and time asked for below, so a false answer can only
    // mean that the link was not followed.
    const QByteArray planted = R"({"DCIM/c.jpg":{"s":5000,"m":"2025-03-04T20:07:00.000Z"}})";
    writeFile(outside, planted);
    QDir().mkpath(phone());
    ASSERT_TRUE(QFile::link(outside, QDir(phone()).filePath(Core::Transfer::PART_RECORDS_FILE_NAME)));
    EXPECT_FALSE(PartRecords::belongsTo(phone(), u"DCIM/c.jpg"_s, 5000, time));
    // remember() must leave the target unchanged and return without throwing, or the test would
    // fail here.
    PartRecords::remember(phone(), u"DCIM/d.jpg"_s, 1, time);
    EXPECT_EQ(readFile(outside), planted);
}
