#include "core/transfer/partfile.h"

#include "core/errors.h"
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
using TestSupport::readFile;
using TestSupport::writeFile;

namespace {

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
        PartFile part(work, 4);
        part.append("abc");
        EXPECT_EQ(part.length(), 7);
    }
    EXPECT_EQ(readFile(work), "0123abc");
    {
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
    EXPECT_THROW(PartFile(work, 0), FileSystemError);
    EXPECT_THROW(PartFile(work, 3), FileSystemError);
    EXPECT_EQ(readFile(outside), "keep me");

    QFile::remove(work);
    ASSERT_TRUE(QFile::exists(outside));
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
    EXPECT_EQ(readFile(work), "12");
    EXPECT_THROW(PartFile(path(u"missing.part"_s), 5), FileSystemError);
}

TEST_F(PartFileTest, FullDiskIsReportedWithItsErrorCode)
{
    SmallFileSystem disk(64 * 1024);
    if (!disk.ok())
        GTEST_SKIP() << "mounting a tmpfs needs root";
    PartFile part(QDir(disk.path()).filePath(u"big.part"_s), 0);
    const QByteArray chunk(16 * 1024, 'x');
    try {
        for (int i = 0; i < 64; ++i)
            part.append(chunk);
        FAIL() << "the disk never filled";
    } catch (const FileSystemError& e) {
        EXPECT_TRUE(Core::Transfer::StorePaths::isDiskFull(e)) << e.osError() << " " << e.message().toStdString();
    }
}
