/*
 * Checks that writeFileAtomically either puts the whole new content in place or leaves the old
 * file as it was. The tests watch both the target and its ".tmp" sibling: a success leaves none
 * behind, a stale one does not block the next write, and a folder of that name makes the write
 * throw FileSystemError. The last test adds the permissions of an OwnerOnly file.
 */
#include "core/atomicfile.h"

#include "core/errors.h"
#include "tests/support/filemodes.h"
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
    // The leftover must neither stop the write nor mix with the new bytes.
    TestSupport::writeFile(path + u".tmp"_s, "half wri");
    Core::writeFileAtomically(path, "whole");
    EXPECT_EQ(TestSupport::readFile(path), QByteArray("whole"));
}

TEST(AtomicFile, OwnerOnlyHoldsForNewAndRewrittenFiles)
{
    QTemporaryDir dir;
    const QString fresh = dir.filePath(u"fresh.json"_s);
    const QString older = dir.filePath(u"older.json"_s);
    TestSupport::writeFile(older, "old");
    // This file starts out readable by others while the fresh one does not exist, so both
    // replacing and creating are covered.
    ASSERT_TRUE(
        QFile::setPermissions(older, QFile::permissions(older) | QFileDevice::ReadOther | QFileDevice::ReadGroup));
    for (const QString& path : {fresh, older}) {
        SCOPED_TRACE(path.toStdString());
        Core::writeFileAtomically(path, "secret", Core::FileAccess::OwnerOnly);
        EXPECT_EQ(TestSupport::readFile(path), QByteArray("secret"));
        EXPECT_FALSE(TestSupport::othersCanAccess(path));
        // A second write replaces a file that is already private, which must not bring default
        // permissions back.
        Core::writeFileAtomically(path, "secret again", Core::FileAccess::OwnerOnly);
        EXPECT_FALSE(TestSupport::othersCanAccess(path));
    }
}
