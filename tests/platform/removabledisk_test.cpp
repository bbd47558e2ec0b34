/*
 * Checks how paths are told apart as removable or system disk, first with a table of paths and
 * then with a real folder under /mnt.
 */
#include "platform/os/removabledisk.h"

#include "platform/os/removablevolume.h"

#include <QDir>
#include <QUuid>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(RemovableDisk, ExternalMountsAreRemovableTheSystemDiskIsNot)
{
    const std::pair<QString, bool> cases[] = {
        {u""_s, false},
        {u"/"_s, false},
        {QDir::homePath() + u"/Backup telefono"_s, false},
        {u"/media/anna/DISCO/Backup"_s, true},
        {u"/run/media/anna/DISCO"_s, true},
        {u"/mnt/vellmora-missing-disk/Backup"_s, true},
    };
    for (const auto& [path, removable] : cases) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(Platform::isRemovable(path), removable);
    }
}

TEST(RemovableDisk, APlainFolderUnderMntIsTheSystemDiskAndIsThere)
{
    const QString folder = u"/mnt/vellmora-test-"_s + QUuid::createUuid().toString(QUuid::Id128);
    if (!QDir().mkpath(folder + u"/x"_s))
        GTEST_SKIP() << "cannot create a folder under /mnt here";
    // A missing disk's path under /mnt counts as removable, but a plain folder that exists there
    // does not. EXPECT rather than ASSERT lets the clean-up below run after a failure.
    EXPECT_FALSE(Platform::isRemovable(folder + u"/x"_s));
    EXPECT_FALSE(Platform::isVolumeMissing(folder + u"/x"_s));
    QDir(folder).removeRecursively();
    EXPECT_TRUE(Platform::isVolumeMissing(folder + u"/x"_s));
}
