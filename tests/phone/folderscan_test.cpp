#include "phone/folderscan.h"
#include "tests/support/testsupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <sys/stat.h>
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
    for (const QString& rel :
         {u"DCIM/Camera/a.jpg"_s, u"DCIM/b.jpg"_s, u"DCIM/.thumbnails/t.jpg"_s, u"DCIM/Cache/c.jpg"_s,
          u"DCIM/x.jpg.part"_s, u"DCIM/.hidden"_s, u"Android/data/com.x/d.bin"_s, u"Android/media/com.y/m.jpg"_s,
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

// Names are taken as the file system's bytes, so also ones that are not valid UTF-8.
void createRaw(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    // A fatal assertion leaves just this helper; the calling test goes on and fails later on its
    // list.
    ASSERT_GE(fd, 0) << path.constData();
    ::close(fd);
}

TEST(FolderScan, KeepsTheNameOrderOfFolderListingsAndSkipsNamesThatAreNotText)
{
    QTemporaryDir storage;
    const QByteArray dcim = QFile::encodeName(storage.path()) + "/DCIM";
    ASSERT_EQ(::mkdir(dcim.constData(), 0755), 0);
    ASSERT_EQ(::mkdir((dcim + "/C").constData(), 0755), 0);
    ASSERT_EQ(::mkdir((dcim + "/dir\xfe").constData(), 0755), 0);
    const QByteArray names[] = {"b.jpg",
                                "B.jpg",
                                "_x.jpg",
                                "a.jpg",
                                "\xc3\xa9t\xc3\xa9.jpg",
                                "\xf0\x9f\x98\x80.jpg",
                                "\xef\xbd\x81.jpg",
                                "bad\xff.jpg",
                                "bad\xef\xbf\xbd.jpg",
                                "C/in.jpg",
                                "dir\xfe/f.jpg"};
    for (const QByteArray& name : names)
        createRaw(dcim + '/' + name);
    const auto result = FolderScan::scan(storage.path(), {u"DCIM"_s});
    // UTF-16 code units, case counting, files and folders mixed: U+1F600 (a surrogate
    // pair) before U+FF41. The invalid names are left out, the valid look-alike is not.
    EXPECT_EQ(relPaths(result), (QStringList{u"DCIM/B.jpg"_s, u"DCIM/C/in.jpg"_s, u"DCIM/_x.jpg"_s, u"DCIM/a.jpg"_s,
                                             u"DCIM/b.jpg"_s, u"DCIM/bad\uFFFD.jpg"_s, u"DCIM/\u00E9t\u00E9.jpg"_s,
                                             u"DCIM/\U0001F600.jpg"_s, u"DCIM/\uFF41.jpg"_s}));
    EXPECT_EQ(result.unreadable, 0);
    for (const Phone::ScanItem& item : result.items)
        EXPECT_TRUE(QFile::exists(item.original)) << item.original.toStdString();
    // QTemporaryDir cannot remove what it cannot name.
    ::unlink((dcim + "/bad\xff.jpg").constData());
    ::unlink((dcim + "/dir\xfe/f.jpg").constData());
    ::rmdir((dcim + "/dir\xfe").constData());
}

TEST(FolderScan, HandsItemsOverInChunksInTheWalksOrder)
{
    QTemporaryDir storage;
    // Folder 0 gets files 0, 3 and 6, folder 1 gets 1 and 4, folder 2 gets 2 and 5, so chunks of
    // three cut across folders.
    for (int i = 0; i < 7; ++i)
        writeFile(storage.path() + u"/DCIM/%1/a%2.jpg"_s.arg(i % 3).arg(i), "x");
    // DCIM/1 is already covered by DCIM, so repeats must be dropped across chunks too.
    const QStringList folders{u"DCIM"_s, u"DCIM/1"_s};
    const QStringList whole = relPaths(FolderScan::scan(storage.path(), folders));
    ASSERT_EQ(whole.size(), 7);
    // Seven files in chunks of 3 give 3, 3 and 1. A size of 7 ends exactly on a chunk's edge, and
    // 1000 is more than there is.
    for (const qsizetype chunkSize : {qsizetype(1), qsizetype(3), qsizetype(7), qsizetype(1000)}) {
        SCOPED_TRACE(chunkSize);
        QFuture<Phone::ScanChunk> future = FolderScan::scanInChunks(storage.path(), folders, chunkSize);
        future.waitForFinished();
        const QList<Phone::ScanChunk> chunks = future.results();
        ASSERT_FALSE(chunks.isEmpty());
        QStringList handed;
        for (qsizetype i = 0; i < chunks.size(); ++i) {
            const bool last = i + 1 == chunks.size();
            EXPECT_EQ(chunks[i].last, last);
            // The last chunk takes what is left, so its size is free.
            if (!last) {
                EXPECT_EQ(chunks[i].items.size(), chunkSize);
            }
            handed << relPaths(Phone::ScanResult{chunks[i].items, 0});
        }
        EXPECT_EQ(handed, whole);
    }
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
    QFile::setPermissions(storage.path() + u"/DCIM/locked"_s,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace
