/*
 * Checks that copies found equal are moved into "Duplicati rimossi" while one copy per group
 * stays, and that each move is recorded in the tree's index. A test writes files with chosen
 * contents and times, runs the real search over them, passes the groups to the removal, and then
 * looks at the disk, the index file and the log. The search has to come before a test alters
 * files, because the groups describe the tree as it was at that moment. The index is parsed again
 * from disk, so the checks do not depend on what the shared store holds in memory.
 */
#include "pc/duplicates/removeduplicates.h"

#include "pc/duplicates/candidatewalk.h"
#include "pc/duplicates/contenthasher.h"

#include "core/log.h"
#include "core/transfer/backupindexstore.h"
#include "core/transfer/storelayout.h"
#include "tests/pc/duplicates/duptree.h"
#include "tests/support/longjobhold.h"
#include "tests/support/testsupport.h"

#include <QTimer>

#include <filesystem>

using namespace Pc::Duplicates;
using namespace Qt::StringLiterals;
using Core::Transfer::BackupIndex;
using Core::Transfer::BackupIndexStore;
namespace Codec = Core::Transfer::IndexEntryCodec;
using DupTest::pattern;

namespace {

// In ascending order, so a file written with T1 is the one that KeepRule::Oldest keeps over T2 and
// T3. These are local times, which is why the expected index text is built with toUTC() and not
// with a fixed hour.
const QDateTime T1 = QDateTime(QDate(2023, 5, 1), QTime(8, 0, 0, 250));
const QDateTime T2 = QDateTime(QDate(2024, 5, 1), QTime(8, 0));
const QDateTime T3 = QDateTime(QDate(2025, 5, 1), QTime(8, 0));

class RemoveDuplicates : public ::testing::Test {
protected:
    void SetUp() override
    {
        // SetUp() runs before each test, but a static local is initialised once per process, so
        // the log is opened a single time.
        static const bool logOpened = [] {
            Core::Log::init();
            return true;
        }();
        (void)logOpened;
    }

    // Reads the tree as it is at the call, so a test can search again after a removal. The
    // progress callback is ignored and two threads do the hashing.
    QList<DupGroup> search() const
    {
        return hashSizeGroups(
            tree.root(), sizeGroupsOf(tree.root()), [](qsizetype) {}, 2);
    }

    // Runs the removal coroutine to its end from plain test code, turning the event loop until the
    // result is there. The lambda takes everything as parameters and captures nothing: parameters
    // taken by value are copied into the coroutine frame, while captures would live in the
    // temporary lambda object, which is gone once the call returns and the coroutine may still be
    // suspended.
    RemovalResult remove(const QList<DupGroup>& groups, KeepRule rule) const
    {
        std::optional<RemovalResult> result;
        auto task = [](std::shared_ptr<BackupIndexStore> store, QString folder, QList<DupGroup> groups, KeepRule rule,
                       std::optional<RemovalResult>* out) -> QCoro::Task<void> {
            *out = co_await removeDuplicates(store, folder, groups, rule);
        }(m_store, tree.root(), groups, rule, &result);
        EXPECT_TRUE(TestSupport::waitUntil([&] { return result.has_value(); }));
        // After a timeout the counts are -1, which no test expects, so the test fails on its
        // checks instead of reading an empty optional.
        return result.value_or(RemovalResult{-1, -1});
    }

    // The index as a restarted program would read it.
    BackupIndex indexOnDisk() const
    {
        // Asking m_store instead could hide an entry that was changed in memory but never written.
        return BackupIndex::parse(TestSupport::readFile(Core::Transfer::StoreLayout(tree.root()).indexFile()));
    }

    // A moved copy keeps its whole relative path below the removal folder: "Movies/v.mp4" is
    // looked for at "Duplicati rimossi/Movies/v.mp4".
    QString removed(const QString& path) const { return tree.abs(u"Duplicati rimossi/"_s + path); }

    static QString logText()
    {
        // Flushed first, so that the file read next holds the lines logged so far.
        Core::Log::flush();
        return QString::fromUtf8(TestSupport::readFile(Core::Log::filePath()));
    }

    DupTest::Tree tree;
    std::shared_ptr<BackupIndexStore> m_store = std::make_shared<BackupIndexStore>();
    // Receiver for the callbacks of the tests. It is declared last and so destroyed first, which
    // cuts those connections before the store and the tree go.
    QObject m_context;
};

TEST_F(RemoveDuplicates, MovesAllButTheKeptCopyAndRecordsThemInTheIndex)
{
    // The oldest copy is neither the first written nor the first by path, so keeping b.jpg can
    // only come from the date rule.
    const QByteArray photo = pattern(120'000, 1);
    tree.write(u"DCIM/Camera/a.jpg"_s, photo, T3);
    tree.write(u"Pictures/b.jpg"_s, photo, T1);
    tree.write(u"Download/sub/c.jpg"_s, photo, T2);
    // The upload already recorded where c.jpg came from.
    tree.write(
        u".vellmora-indice.jsonl"_s,
        R"({"f":"Download/sub/c.jpg","p":"/storage/emulated/0/Download/sub/c.jpg","s":120000,"m":"2024-05-01T06:00:00.000Z"})"
        "\n");

    const QList<DupGroup> groups = search();
    ASSERT_EQ(groups.size(), 1);
    const RemovalResult r = remove(groups, KeepRule::Oldest);
    // Two of the three copies move: 2 * 120000 = 240000 bytes. The log line below shows the same
    // sum as 240000 / 1024 = 234.375, rounded to 234,4 KB.
    EXPECT_EQ(r.moved, 2);
    EXPECT_EQ(r.bytes, 240'000);

    EXPECT_TRUE(QFileInfo::exists(tree.abs(u"Pictures/b.jpg"_s)));
    for (const auto& [path, time] : {std::pair{u"DCIM/Camera/a.jpg"_s, T3}, std::pair{u"Download/sub/c.jpg"_s, T2}}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_FALSE(QFileInfo::exists(tree.abs(path)));
        EXPECT_EQ(TestSupport::readFile(removed(path)), photo);
        // The move must carry the modification time along, not stamp the copy with the time of the
        // removal.
        EXPECT_EQ(QFileInfo(removed(path)).lastModified(), time);
    }

    const BackupIndex index = indexOnDisk();
    // Nothing was recorded for this file before, so its phone path is derived from the relative
    // path by putting "/storage/emulated/0/" in front. "k" names the copy that was kept.
    ASSERT_NE(index.find(u"DCIM/Camera/a.jpg"_s), nullptr);
    EXPECT_EQ(Core::dumpJson(Codec::toJson(*index.find(u"DCIM/Camera/a.jpg"_s))),
              QByteArray(R"({"p":"/storage/emulated/0/DCIM/Camera/a.jpg","s":120000,"m":")")
                  + T3.toUTC().toString(Qt::ISODateWithMs).toUtf8() + R"(","r":"dup","k":"Pictures/b.jpg"})");
    // An existing record is extended, not rebuilt: path, size and time stay as the upload wrote
    // them, and "r" and "k" are added.
    EXPECT_EQ(Core::dumpJson(Codec::toJson(*index.find(u"Download/sub/c.jpg"_s))),
              QByteArray(R"({"p":"/storage/emulated/0/Download/sub/c.jpg","s":120000,)"
                         R"("m":"2024-05-01T06:00:00.000Z","r":"dup","k":"Pictures/b.jpg"})"));
    // The kept copy did not move, so it gets no record.
    EXPECT_EQ(index.find(u"Pictures/b.jpg"_s), nullptr);
    EXPECT_TRUE(logText().contains(u"Duplicati: 2 file spostati in \"Duplicati rimossi\" (234,4 KB)"_s));

    // Moved copies are out of the next search.
    EXPECT_TRUE(search().isEmpty());
}

TEST_F(RemoveDuplicates, MovesRunOnAWorkerWhileTheLoopKeepsAnswering)
{
    // One group of 200 equal files, of which 199 have to move.
    for (int i = 0; i < 200; ++i)
        tree.write(u"DCIM/copia%1.jpg"_s.arg(i), pattern(3000, 4), T1);
    const QList<DupGroup> groups = search();
    ASSERT_EQ(groups.size(), 1);
    // With the index already in memory, the move is the first thing that can wait.
    bool indexLoaded = false;
    QCoro::connect(m_store->load(tree.root()), &m_context, [&](auto) { indexLoaded = true; });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return indexLoaded; }));

    std::optional<RemovalResult> result;
    bool loopAnswered = false;
    {
        // The move is expected to wait until release() is called, and release() is called from the
        // event loop. A removal that did its work on this thread would already have emptied the
        // folder at the count below.
        TestSupport::LongJobPoolHold hold;
        auto task = [](std::shared_ptr<BackupIndexStore> store, QString folder, QList<DupGroup> groups,
                       std::optional<RemovalResult>* out) -> QCoro::Task<void> {
            *out = co_await removeDuplicates(store, folder, groups, KeepRule::Oldest);
        }(m_store, tree.root(), groups, &result);
        EXPECT_EQ(QDir(tree.abs(u"DCIM"_s)).entryList(QDir::Files).size(), 200); // nothing moved on this thread
        // The flag turns true only if the timer fires while the result is still missing, so it has
        // to be read before release() lets the move go on.
        QTimer::singleShot(0, &m_context, [&] {
            loopAnswered = !result.has_value();
            hold.release();
        });
        EXPECT_TRUE(TestSupport::waitUntil([&] { return result.has_value(); }, std::chrono::seconds(60)));
    }
    EXPECT_TRUE(loopAnswered);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->moved, 199);
    EXPECT_EQ(QDir(tree.abs(u"DCIM"_s)).entryList(QDir::Files).size(), 1);
}

TEST_F(RemoveDuplicates, CopiesThatChangedOrVanishedSinceTheSearchStayWhereTheyAre)
{
    const QByteArray doc = pattern(5000, 2);
    // All five have the same time, so the date cannot choose among them. The test expects "a-keep"
    // to stay, which is first both by name and in writing order.
    for (const QString& name : {u"a-keep"_s, u"gone"_s, u"edited"_s, u"moved"_s, u"taken"_s})
        tree.write(u"Documents/"_s + name, doc, T1);
    tree.write(u"Music/keep.mp3"_s, pattern(7000, 3), T2);
    tree.write(u"Music/copy.mp3"_s, pattern(7000, 3), T3);
    const QList<DupGroup> groups = search();
    ASSERT_EQ(groups.size(), 2);

    // After the search: one copy deleted, one rewritten, one whose place in the removed
    // folder is already taken by an earlier removal, and the kept copy of the second group edited.
    ASSERT_TRUE(QFile::remove(tree.abs(u"Documents/gone"_s)));
    // The same 5000 bytes in length but other content, written one minute later, so a comparison
    // of sizes alone would not notice the edit.
    tree.write(u"Documents/edited"_s, pattern(5000, 9), T1.addSecs(60));
    tree.write(u"Duplicati rimossi/Documents/taken"_s, "earlier removal");
    // The kept copy is now one byte longer under its old time. copy.mp3 no longer has a twin, so
    // moving it would take away the last file with that content.
    tree.write(u"Music/keep.mp3"_s, pattern(7001, 3), T2);

    const RemovalResult r = remove(groups, KeepRule::Oldest);
    // Of the four copies that were due to move, "moved" is the one still fit for it, hence one
    // file and 5000 bytes.
    EXPECT_EQ(r.moved, 1);
    EXPECT_EQ(r.bytes, 5000);
    EXPECT_TRUE(QFileInfo::exists(removed(u"Documents/moved"_s)));
    EXPECT_TRUE(QFileInfo::exists(tree.abs(u"Documents/a-keep"_s)));
    EXPECT_EQ(TestSupport::readFile(tree.abs(u"Documents/edited"_s)), pattern(5000, 9));
    // With the place taken, both files survive: the copy stays where it was and the earlier
    // removal is not overwritten.
    EXPECT_EQ(TestSupport::readFile(tree.abs(u"Documents/taken"_s)), doc);
    EXPECT_EQ(TestSupport::readFile(removed(u"Documents/taken"_s)), QByteArray("earlier removal"));
    EXPECT_TRUE(QFileInfo::exists(tree.abs(u"Music/copy.mp3"_s)));

    const BackupIndex index = indexOnDisk();
    // A copy that stayed must not be recorded as removed, so the single entry belongs to "moved".
    EXPECT_EQ(index.size(), 1);
    EXPECT_NE(index.find(u"Documents/moved"_s), nullptr);
    const QString log = logText();
    // Each copy left behind is named in an error line of its own, and one failure does not stop
    // the others from being handled.
    for (const QString& path : {u"Documents/gone"_s, u"Documents/edited"_s, u"Documents/taken"_s, u"Music/copy.mp3"_s}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_TRUE(log.contains(u"[ERRORE] Doppione "_s + path + u" non spostato: "_s));
    }
}

TEST_F(RemoveDuplicates, HardLinkedCopyIsMovedAndTheKeptOneStaysIntact)
{
    const QByteArray video = pattern(300'000, 4);
    tree.write(u"DCIM/Camera/v.mp4"_s, video, T1);
    ASSERT_TRUE(QDir(tree.root()).mkpath(u"Movies"_s));
    // Two names for one file: content, size and time are equal by nature, so the rule by size has
    // nothing to choose between.
    std::filesystem::create_hard_link(tree.abs(u"DCIM/Camera/v.mp4"_s).toStdString(),
                                      tree.abs(u"Movies/v.mp4"_s).toStdString());
    const RemovalResult r = remove(search(), KeepRule::Largest);
    EXPECT_EQ(r.moved, 1);
    // Moving one name must leave the data reachable under the other, which a removal that
    // truncated or rewrote the file would break.
    EXPECT_EQ(TestSupport::readFile(tree.abs(u"DCIM/Camera/v.mp4"_s)), video);
    EXPECT_EQ(TestSupport::readFile(removed(u"Movies/v.mp4"_s)), video);
    EXPECT_FALSE(QFileInfo::exists(tree.abs(u"Movies/v.mp4"_s)));
}

TEST_F(RemoveDuplicates, NothingToMoveWritesNoIndex)
{
    const RemovalResult r = remove({}, KeepRule::Newest);
    EXPECT_EQ(r.moved, 0);
    EXPECT_EQ(r.bytes, 0);
    // An empty list of groups must not leave an index file behind in a folder that had none.
    EXPECT_FALSE(QFileInfo::exists(Core::Transfer::StoreLayout(tree.root()).indexFile()));
}

} // namespace
