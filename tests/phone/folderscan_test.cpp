#include "phone/folderscan.h"
#include "tests/support/testsupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <unistd.h>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Phone::FolderScan;
using TestSupport::writeFile;

namespace {

QStringList relPaths(const Phone::ScanResult& result)
{
    QStringList paths;
    for (const Phone::ScanItem& item : result.items)
        paths << item.relPath;
    return paths;
}

TEST(FolderScan, GivesEachFileOnceAndSkipsWhatIsNeverBackedUp)
{
    QTemporaryDir storage;
    const QString root = storage.path();
    for (const QString& rel : {u"DCIM/Camera/a.jpg"_s, u"DCIM/b.jpg"_s, u"DCIM/.thumbnails/t.jpg"_s,
                               u"DCIM/Cache/c.jpg"_s, u"DCIM/x.jpg.part"_s, u"DCIM/.hidden"_s,
                               u"Android/data/com.x/d.bin"_s, u"Android/media/com.y/m.jpg"_s,
                               u"Download/Vellmora+/r.txt"_s, u"Download/ok.pdf"_s})
        writeFile(root + u'/' + rel, "x");
    // Links are never followed: neither to a file nor to a folder.
    QFile::link(root + u"/DCIM/b.jpg"_s, root + u"/DCIM/link.jpg"_s);
    QFile::link(root + u"/DCIM/Camera"_s, root + u"/DCIM/linked"_s);
    const QDateTime taken(QDate(2024, 5, 6), QTime(7, 8, 9, 250), Qt::UTC);
    QFile camera(root + u"/DCIM/Camera/a.jpg"_s);
    ASSERT_TRUE(camera.open(QIODevice::ReadWrite) && camera.setFileTime(taken, QFileDevice::FileModificationTime));
    camera.close();
    const auto result = FolderScan::scan(root, {u"DCIM"_s, u"DCIM/Camera"_s, u"Android"_s, u"Download"_s,
                                                u"Download/"_s, u"Missing"_s, u"../etc"_s});
    EXPECT_EQ(relPaths(result), (QStringList{u"DCIM/Camera/a.jpg"_s, u"DCIM/b.jpg"_s, u"Android/media/com.y/m.jpg"_s,
                                             u"Download/ok.pdf"_s}));
    EXPECT_EQ(result.unreadable, 0);
    EXPECT_EQ(result.items.first().original, root + u"/DCIM/Camera/a.jpg"_s);
    EXPECT_EQ(result.items.first().size, 1);
    EXPECT_EQ(result.items.first().modified.toMSecsSinceEpoch(), taken.toMSecsSinceEpoch());
}

TEST(FolderScan, CountsAnUnreadableFolder)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every folder";
    QTemporaryDir storage;
    writeFile(storage.path() + u"/DCIM/locked/a.jpg"_s, "x");
    QFile::setPermissions(storage.path() + u"/DCIM/locked"_s, QFileDevice::Permissions());
    const auto result = FolderScan::scan(storage.path(), {u"DCIM"_s});
    EXPECT_EQ(result.unreadable, 1);
    QFile::setPermissions(storage.path() + u"/DCIM/locked"_s, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace
