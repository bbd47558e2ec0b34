#include "core/atomicfile.h"

#include "core/errors.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(AtomicFile, ReplacesTheFileAndLeavesNoSibling)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"a.json"_s);
    TestSupport::writeFile(path, "old");
    Core::writeFileAtomically(path, "new content");
    EXPECT_EQ(TestSupport::readFile(path), QByteArray("new content"));
    EXPECT_FALSE(QFile::exists(path + u".tmp"_s));
}

TEST(AtomicFile, AFailedWriteKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"a.json"_s);
    TestSupport::writeFile(path, "old");
    // A folder where the sibling should go: the write cannot even start.
    ASSERT_TRUE(QDir(dir.path()).mkdir(u"a.json.tmp"_s));
    EXPECT_THROW(Core::writeFileAtomically(path, "new"), Core::FileSystemError);
    EXPECT_EQ(TestSupport::readFile(path), QByteArray("old"));
}

TEST(AtomicFile, AStaleSiblingFromAnInterruptedWriteIsReplaced)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"a.json"_s);
    TestSupport::writeFile(path + u".tmp"_s, "half wri");
    Core::writeFileAtomically(path, "whole");
    EXPECT_EQ(TestSupport::readFile(path), QByteArray("whole"));
}
