/*
 * Builds a small imitation of the kernel's block device tree in a temporary folder and asks for
 * each device's rotational flag through the links in class/block.
 */
#include "platform/os/sysblock_linux.h"

#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(SysBlock, ReadsTheRotationalFlagOfTheDiskOrOfThePartitionsDisk)
{
    // A copy of the kernel's layout: /sys/class/block entries link into the device tree,
    // where partitions sit inside their disk's folder and only disks have a queue.
    QTemporaryDir sys;
    const QString devices = sys.filePath(u"devices/pci0/"_s);
    TestSupport::writeFile(devices + u"block/sda/queue/rotational"_s, "1\n");
    TestSupport::writeFile(devices + u"block/sda/sda1/partition"_s, "1\n");
    TestSupport::writeFile(devices + u"block/nvme0n1/queue/rotational"_s, "0\n");
    TestSupport::writeFile(devices + u"block/nvme0n1/nvme0n1p2/partition"_s, "2\n");
    TestSupport::writeFile(devices + u"virtual/block/loop0/size"_s, "0\n"); // no queue
    const QString classBlock = sys.filePath(u"class/block"_s);
    ASSERT_TRUE(QDir().mkpath(classBlock));
    // sda1 links to block/sda/sda1, which has no queue of its own; its flag is in the folder above
    // the link's real target, sda.
    for (const auto& [name, target] :
         {std::pair{u"sda"_s, u"block/sda"_s}, std::pair{u"sda1"_s, u"block/sda/sda1"_s},
          std::pair{u"nvme0n1p2"_s, u"block/nvme0n1/nvme0n1p2"_s}, std::pair{u"loop0"_s, u"virtual/block/loop0"_s}})
        ASSERT_TRUE(QFile::link(devices + target, classBlock + u'/' + name));

    // 1 reads as true and 0 as false. nullopt stands apart from false, so a device without a queue
    // (loop0) or without an entry (sdz) is not taken for a non-rotating one.
    const std::pair<QString, std::optional<bool>> cases[] = {
        {u"sda"_s, true},         {u"sda1"_s, true},     {u"nvme0n1p2"_s, false},       {u"loop0"_s, std::nullopt},
        {u"sdz"_s, std::nullopt}, {u""_s, std::nullopt}, {u"../class"_s, std::nullopt},
    };
    for (const auto& [device, rotational] : cases) {
        SCOPED_TRACE(device.toStdString());
        EXPECT_EQ(Platform::isRotationalBlockDevice(classBlock, device), rotational);
    }
}
