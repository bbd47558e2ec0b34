/*
 * Checks that temporary folders, existing files and existing or new folders end up closed to other
 * users. Permissions are first opened wide where the path already exists, so the narrowing itself
 * is tested.
 */
#include "core/privatefiles.h"

#include "tests/support/filemodes.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(PrivateFiles, TemporaryFoldersAreNewAndOwnerOnly)
{
    const QString first = Core::makePrivateTempDir(u"vellmora_test_"_s);
    // The same prefix again: the two calls must still give different folders.
    const QString second = Core::makePrivateTempDir(u"vellmora_test_"_s);
    for (const QString& dir : {first, second}) {
        SCOPED_TRACE(dir.toStdString());
        EXPECT_TRUE(QFileInfo(dir).isDir());
        EXPECT_TRUE(QFileInfo(dir).fileName().startsWith(u"vellmora_test_"_s));
        EXPECT_EQ(QFileInfo(dir).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
        EXPECT_TRUE(QDir(dir).isEmpty());
        EXPECT_FALSE(TestSupport::othersCanAccess(dir));
    }
    EXPECT_NE(first, second);
    // The folders are plain paths with no owning object, so the test removes them itself. The
    // checks above are EXPECTs, which do not return early, so a failed one still reaches this
    // cleanup.
    QDir(first).removeRecursively();
    QDir(second).removeRecursively();
}

TEST(PrivateFiles, ExistingFilesAndFoldersAreNarrowed)
{
    QTemporaryDir root;
    const QString file = root.filePath(u"key.pem"_s);
    const QString folder = root.filePath(u"a/b"_s);
    TestSupport::writeFile(file, "k");
    ASSERT_TRUE(QDir().mkpath(folder));
    const auto everyone = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                          | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                          | QFileDevice::ExeOther;
    ASSERT_TRUE(QFile::setPermissions(file, everyone));
    ASSERT_TRUE(QFile::setPermissions(folder, everyone));

    Core::restrictToOwner(file);
    Core::makePrivateDir(folder);
    // Neither new nor new/one exists yet, so the call has to create the missing parent as well.
    Core::makePrivateDir(root.filePath(u"new/one"_s));
    for (const QString& path : {file, folder, root.filePath(u"new/one"_s)}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_FALSE(TestSupport::othersCanAccess(path));
    }
    // Narrowing access must leave the content as it was.
    EXPECT_EQ(TestSupport::readFile(file), QByteArray("k"));
}
