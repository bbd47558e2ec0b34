/*
 * Drives BackupIndexStore against real files in a temporary folder and checks both sides of it:
 * the lines on disk and the shared BackupIndex in memory. A merge compares its updates with the
 * loaded index, then appends the changed entries as JSON lines or rewrites the file when it has
 * grown too long. Because the store caches what it loaded, a test that wants to know what the file
 * really holds calls restart() before load(). Without that step it would only see the memory
 * again.
 */
#include "core/transfer/backupindexstore.h"
#include "core/transfer/storelayout.h"

#include "core/log.h"
#include "tests/support/testsupport.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Core::Json;
using Core::Transfer::BackupIndex;
using Core::Transfer::BackupIndexStore;
using Core::Transfer::IndexEntry;
namespace Codec = Core::Transfer::IndexEntryCodec;

namespace {

class BackupIndexTest : public ::testing::Test {
protected:
    QString phone() const { return m_root.filePath(u"Pixel"_s); }
    QString indexFile() const { return Core::Transfer::StoreLayout(phone()).indexFile(); }
    QList<QByteArray> fileLines() const
    {
        // The line feed that ends the last line leaves an empty piece after the split. It is
        // dropped, so a file with and one without a final line feed give the same list.
        QList<QByteArray> lines = TestSupport::readFile(indexFile()).split('\n');
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }
    std::shared_ptr<BackupIndex> load() { return QCoro::waitFor(m_store->load(phone())); }
    void merge(BackupIndex::Updates updates) { QCoro::waitFor(m_store->merge(phone(), std::move(updates))); }
    // A new store reads the files again, as after a restart.
    void restart() { m_store = std::make_shared<BackupIndexStore>(); }

    QTemporaryDir m_root;
    std::shared_ptr<BackupIndexStore> m_store = std::make_shared<BackupIndexStore>();
};

IndexEntry entry(const Json& object)
{
    return Codec::fromJson(object);
}
// The path is fixed, so two of these entries are equal exactly when their sizes are, which is how
// the tests build changed and unchanged updates.
IndexEntry sized(qint64 s)
{
    return entry(Json{{"p", "/storage/emulated/0/x"}, {"s", s}});
}

// 10 entries "f0".."f9" written over `lines` lines in total.
QByteArray indexWith(int lines)
{
    // The size is the line number, so the value that must win for a name is that of its last line:
    // with 1,015 lines, f9 ends at 1009 and f0 at 1010.
    QByteArray text;
    for (int i = 0; i < lines; ++i)
        text += "{\"f\":\"f" + QByteArray::number(i % 10) + "\",\"s\":" + QByteArray::number(i) + "}\n";
    return text;
}

} // namespace

TEST_F(BackupIndexTest, LaterLinesReplaceEarlierOnesAndBadLinesAreSkipped)
{
    QDir().mkpath(phone());
    TestSupport::writeFile(indexFile(),
                           "{\"f\":\"DCIM/a.jpg\",\"p\":\"/storage/emulated/0/DCIM/a.jpg\",\"s\":10}\n"
                           "non è json\n"
                           "   \n"
                           "[1,2]\n"
                           "{\"p\":\"senza f\"}\n"
                           "{\"f\":5}\n"
                           "{\"f\":\"DCIM/x.jpg\",\"m\":"
                               + QByteArray(80, '[') + QByteArray(80, ']')
                               + "}\n"
                                 "{\"f\":\"DCIM/\\ud800.jpg\"}\n"
                                 "{\"f\":\"DCIM/b.jpg\",\"s\":1,\"r\":\"dup\",\"k\":\"DCIM/a.jpg\"}\n"
                                 "{\"f\":\"DCIM/c.jpg\",\"s\":3,\"f\":\"DCIM/d.jpg\"}\r\n"
                                 "{\"f\":\"DCIM/a.jpg\",\"p\":\"/storage/emulated/0/DCIM/a.jpg\",\"s\":20}");
    const auto index = load();
    EXPECT_EQ(index->size(), 3);
    // Only usable lines count: a.jpg twice, b.jpg, and the line whose second "f" names d.jpg. Two
    // of them share a path, hence three entries from four lines.
    EXPECT_EQ(index->lineCount(), 4);
    EXPECT_FALSE(index->find(u"DCIM/c.jpg"_s)) << "the last of two paths counts";
    EXPECT_EQ(Core::dumpJson(Codec::toJson(*index->find(u"DCIM/d.jpg"_s))), QByteArray(R"({"s":3})"));
    EXPECT_EQ(index->find(u"DCIM/a.jpg"_s)->size, 20);
    EXPECT_EQ(Core::dumpJson(Codec::toJson(*index->find(u"DCIM/b.jpg"_s))),
              QByteArray(R"({"s":1,"r":"dup","k":"DCIM/a.jpg"})"));
    // A later line replaces the value but keeps the place of the first one, so a.jpg stays in
    // front although its last line ends the file.
    EXPECT_EQ(index->entries().front().first, u"DCIM/a.jpg"_s);
}

TEST_F(BackupIndexTest, EveryCallerSharesOneIndex)
{
    const auto a = load();
    EXPECT_EQ(a->size(), 0); // no file: empty
    merge({{u"x.jpg"_s, sized(1)}});
    // The merge changed the object the first caller already holds, rather than putting a new one
    // in the cache.
    EXPECT_EQ(load().get(), a.get());
    EXPECT_EQ(a->size(), 1);
    // Changes by another program are not seen while the cache lives.
    TestSupport::writeFile(indexFile(), "");
    EXPECT_EQ(load()->size(), 1);
}

TEST_F(BackupIndexTest, AppendsOnlyChangedLinesInKeyOrder)
{
    merge({{u"a"_s, sized(1)}, {u"b"_s, sized(2)}});
    // Here a is equal to what the index holds and adds no line; b differs, and the other two are
    // new. Two lines from the first merge and three from this one make five.
    merge({{u"a"_s, sized(1)},
           {u"b"_s, sized(3)},
           {u"c/d.txt"_s, entry(Json{{"s", 4}, {"m", "2025-03-05T17:04:09.000Z"}})},
           {u"e\"\\\tè.txt"_s, entry(Json{{"p", "q\"\n"}, {"s", 5}, {"x", Json{{"y", Json::array({1, "\u00e8"})}}}})}});
    EXPECT_EQ(fileLines(), (QList<QByteArray>{
                               R"({"f":"a","p":"/storage/emulated/0/x","s":1})",
                               R"({"f":"b","p":"/storage/emulated/0/x","s":2})",
                               R"({"f":"b","p":"/storage/emulated/0/x","s":3})",
                               R"({"f":"c/d.txt","s":4,"m":"2025-03-05T17:04:09.000Z"})",
                               R"({"f":"e\"\\\tè.txt","p":"q\"\n","s":5,"x":{"y":[1,"è"]}})",
                           }));
    // Lines and entries are counted apart: b has two lines, so five lines give four entries once
    // the file is read again.
    EXPECT_EQ(load()->lineCount(), 5);

    restart();
    const auto reread = load();
    EXPECT_EQ(reread->size(), 4);
    EXPECT_EQ(reread->find(u"b"_s)->size, 3);
}

TEST_F(BackupIndexTest, MergeOfUnchangedEntriesWritesNothing)
{
    merge({});
    // An entry without members still gets a line, since its path was not in the index before.
    merge({{u"a"_s, IndexEntry()}});
    const QDateTime written = QFileInfo(indexFile()).lastModified();
    // With a new store, the comparison below must work from the entry as read from disk, not from
    // the object merged above.
    restart();
    QTemporaryDir other;
    const QString missing = other.filePath(u"Nuovo"_s);
    // No updates means no write at all, so not even the folder is created.
    QCoro::waitFor(m_store->merge(missing, {}));
    EXPECT_FALSE(QFileInfo::exists(missing));

    merge({{u"a"_s, IndexEntry()}});
    EXPECT_EQ(fileLines().size(), 1);
    EXPECT_EQ(QFileInfo(indexFile()).lastModified(), written);
}

TEST_F(BackupIndexTest, CompactsOnlyPastTwiceTheEntriesPlusAThousand)
{
    struct Case {
        const char* name;
        int changed;
        int expectedLines;
    };
    // 10 entries over 1,015 lines: the limit is 2 × 10 + 1,000 = 1,020.
    const Case cases[] = {{"1,020 lines: append", 5, 1020}, {"1,021 lines: rewrite", 6, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The store still caches the index of the previous case; without a new one, the file
        // written below would not be read.
        restart();
        QDir().mkpath(phone());
        TestSupport::writeFile(indexFile(), indexWith(1015));
        ASSERT_EQ(load()->lineCount(), 1015);
        BackupIndex::Updates updates;
        for (int i = 0; i < c.changed; ++i)
            updates.emplace_back(u"f%1"_s.arg(i), entry(Json{{"s", 5000 + i}}));
        merge(std::move(updates));
        EXPECT_EQ(fileLines().size(), c.expectedLines);
        EXPECT_EQ(load()->lineCount(), c.expectedLines);
        EXPECT_FALSE(QFile::exists(indexFile() + u".tmp"_s));
        restart();
        const auto reread = load();
        EXPECT_EQ(reread->size(), 10);
        EXPECT_EQ(reread->find(u"f0"_s)->size, 5000);
        // f9 is in neither set of updates, so its last old line must survive both the append and
        // the rewrite.
        EXPECT_EQ(reread->find(u"f9"_s)->size, 1009);
    }
    // The last case was the rewrite, which puts f0 first with its new size.
    EXPECT_EQ(fileLines().front(), QByteArray(R"({"f":"f0","s":5000})"));
}

TEST_F(BackupIndexTest, OverlappingMergesOfOneFolderKeepTheFileInStep)
{
    // Started together without waiting: the second cannot write between the first's
    // decision and its write, so the file ends with every change, once, in call order.
    QDir().mkpath(phone());
    TestSupport::writeFile(indexFile(), indexWith(1015));
    std::vector<QCoro::Task<void>> running;
    // Every round changes all ten entries. Taken one by one, the first merge would reach 1,025
    // lines, past the limit of 1,020, and compact to 10; the other seven would add ten each and
    // end at 80.
    for (int round = 0; round < 8; ++round) {
        BackupIndex::Updates updates;
        for (int i = 0; i < 10; ++i)
            updates.emplace_back(u"f%1"_s.arg(i), entry(Json{{"s", round * 100 + i}}));
        running.push_back(m_store->merge(phone(), std::move(updates)));
    }
    for (auto& task : running)
        QCoro::waitFor(std::move(task));

    const auto index = load();
    EXPECT_EQ(index->lineCount(), fileLines().size());
    restart();
    const auto reread = load();
    ASSERT_EQ(reread->size(), 10);
    // The last round is number 7, so its sizes start at 700; any other value means that an earlier
    // merge was written after it.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(reread->find(u"f%1"_s.arg(i))->size, 700 + i);
}

// A failing disk: what could not be written is not kept in memory either, so that no later
// offer or store check trusts a line the file does not hold.
TEST_F(BackupIndexTest, AFailedWriteIsLoggedAndTheMemoryFollowsTheFile)
{
    TestSupport::writeFile(indexFile(), "{\"f\":\"old\",\"s\":1}\n");
    ASSERT_EQ(load()->size(), 1);
    QFile::remove(indexFile());
    QDir().mkpath(indexFile()); // a folder where the file should be: appends fail
    EXPECT_FALSE(QCoro::waitFor(m_store->mergeDurably(phone(), {{u"a"_s, sized(1)}, {u"old"_s, sized(2)}})));
    // The path is a folder by now, so the old entry can only come from memory. Neither the new
    // path nor the new size of the old one may have stayed there.
    EXPECT_EQ(load()->size(), 1);
    EXPECT_EQ(load()->find(u"a"_s), nullptr);
    EXPECT_EQ(load()->find(u"old"_s)->size, 1);
    EXPECT_EQ(load()->lineCount(), 1);

    // The disk is back: the same update is written, and durably.
    QDir().rmdir(indexFile());
    EXPECT_TRUE(QCoro::waitFor(m_store->mergeDurably(phone(), {{u"a"_s, sized(1)}})));
    // The old line is gone because the test removed the file, and an append writes just the
    // changed entry. Had a stayed in memory after the failure, it would count as unchanged and not
    // be written here.
    EXPECT_EQ(fileLines(), QList<QByteArray>{R"({"f":"a","p":"/storage/emulated/0/x","s":1})"});
}

TEST_F(BackupIndexTest, AnAppendAfterACutShortLineStartsOnALineOfItsOwn)
{
    // A full disk cut the last append after its object, before its line feed.
    QDir().mkpath(phone());
    TestSupport::writeFile(indexFile(), "{\"f\":\"a.jpg\",\"s\":1}\n{\"f\":\"b.jpg\",\"s\":2}");
    load();
    // The merge has to end the open line first. Otherwise the objects of b.jpg and c.jpg would
    // share one line, which is not valid JSON, and both would be lost on the next read.
    merge({{u"c.jpg"_s, sized(3)}});

    restart();
    const auto reloaded = load();
    for (const char* path : {"a.jpg", "b.jpg", "c.jpg"}) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(reloaded->find(QString::fromLatin1(path)));
    }
    EXPECT_EQ(reloaded->lineCount(), 3);
}

TEST_F(BackupIndexTest, AnIndexThatIsALinkIsNeitherReadNorWrittenThrough)
{
    const QString outside = m_root.filePath(u"outside.jsonl"_s);
    const QByteArray planted = "{\"f\":\"secret\",\"p\":\"elsewhere\"}\n";
    TestSupport::writeFile(outside, planted);
    QDir().mkpath(phone());
    ASSERT_TRUE(QFile::link(outside, indexFile()));

    EXPECT_EQ(load()->size(), 0) << "a link is not the phone's index";
    merge({{u"a.jpg"_s, sized(1)}});
    // The merge must leave the target of the link byte for byte as it was, with nothing appended.
    EXPECT_EQ(TestSupport::readFile(outside), planted);
}
