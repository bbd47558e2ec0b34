/*
 * Drives a DuplicatesController over real files in a temporary backup folder. Its operations are
 * coroutines, so run() makes each one a blocking call and the tests can check the state right
 * after it. The main path is to choose a phone, search, then remove; changing the phone or
 * removing copies drops the groups found. Two tests check the size and summary functions without a
 * controller.
 */
#include "pc/duplicates/duplicatescontroller.h"

#include "pc/duplicates/dupsummary.h"

#include "core/format.h"
#include "core/transfer/backupindexstore.h"
#include "core/transfer/backupstore.h"
#include "core/translations.h"
#include "tests/pc/duplicates/duptree.h"
#include "tests/support/testsupport.h"

#include <filesystem>

using namespace Pc::Duplicates;
using namespace Qt::StringLiterals;
using DupTest::pattern;

namespace {

const QString REMOVED = Core::Transfer::REMOVED_DUPLICATES_FOLDER;

class DuplicatesControllerTest : public ::testing::Test {
protected:
    // The expected summaries are Italian literals, so the language is fixed before each test.
    void SetUp() override { Core::setLanguage(u"it"_s); }

    // Runs an operation of the controller to its end.
    static void run(QCoro::Task<> task)
    {
        bool done = false;
        // The task and the flag are passed as parameters because those live in the coroutine's
        // frame. Captures would belong to the temporary lambda, which is gone once this statement
        // ends.
        auto wrapper = [](QCoro::Task<> t, bool* done) -> QCoro::Task<> {
            co_await std::move(t);
            *done = true;
        }(std::move(task), &done);
        EXPECT_TRUE(TestSupport::waitUntil([&] { return done; }, std::chrono::seconds(60)));
    }

    DupTest::Tree tree; // the backup folder, one folder per phone
    // The test framework builds a new fixture for each test, so no index carries over from one
    // test to another.
    std::shared_ptr<Core::Transfer::BackupIndexStore> m_store = std::make_shared<Core::Transfer::BackupIndexStore>();
};

TEST_F(DuplicatesControllerTest, FolderToOpenIsTheRemovedCopiesOrElseThePhoneFolder)
{
    tree.write(u"Pixel 8/DCIM/a.jpg"_s, "a");
    tree.write(u"Galaxy/%1/DCIM/a.jpg"_s.arg(REMOVED), "a");
    const struct {
        const char* phone;
        QString expected;
    } cases[] = {
        {"Pixel 8", tree.abs(u"Pixel 8"_s)},
        {"Galaxy", tree.abs(u"Galaxy/"_s + REMOVED)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.phone);
        DuplicatesController dups(tree.root(), {QString::fromUtf8(c.phone)}, m_store);
        // Both sides are cleaned so that a doubled or trailing slash does not count as a
        // difference.
        EXPECT_EQ(QDir::cleanPath(dups.folderToOpen()), QDir::cleanPath(c.expected));
    }
}

TEST_F(DuplicatesControllerTest, SizeOfRemovedCopiesCountsFilesBelowWithoutFollowingLinks)
{
    tree.write(u"inside/a"_s, pattern(1000, 1));
    tree.write(u"inside/deep/er/b"_s, pattern(234, 2));
    tree.write(u"outside/big"_s, pattern(50'000, 3));
    std::filesystem::create_directory_symlink(tree.abs(u"outside"_s).toStdString(),
                                              tree.abs(u"inside/linked-folder"_s).toStdString());
    std::filesystem::create_symlink(tree.abs(u"outside/big"_s).toStdString(),
                                    tree.abs(u"inside/linked-file"_s).toStdString());
    // 1000 + 234 = 1234. Following either link would add the 50,000 bytes of outside/big.
    EXPECT_EQ(sizeOfFilesBelow(tree.abs(u"inside"_s)), 1234);
    EXPECT_EQ(sizeOfFilesBelow(tree.abs(u"missing"_s)), 0);
}

TEST_F(DuplicatesControllerTest, ChoosingAnotherPhoneDropsTheResultsAndMeasuresItsRemovedCopies)
{
    // The same size and seed give the same bytes, so these two files form the one group expected
    // below.
    tree.writeAll({{u"Pixel 8/DCIM/a.jpg"_s, 3000, 1}, {u"Pixel 8/Pictures/a.jpg"_s, 3000, 1}});
    tree.write(u"Galaxy/%1/x"_s.arg(REMOVED), pattern(777, 2));
    DuplicatesController dups(tree.root(), {u"Pixel 8"_s, u"Galaxy"_s}, m_store);
    EXPECT_EQ(dups.phone(), u"Pixel 8"_s);
    run(dups.measureRemoved());
    EXPECT_EQ(dups.removedSize(), 0);
    run(dups.search());
    ASSERT_TRUE(dups.groups());
    EXPECT_EQ(dups.groups()->size(), 1);
    EXPECT_FALSE(dups.busy());

    // The choice starts the measuring by itself and returns no task to run, so the test waits for
    // the size to appear.
    dups.choosePhone(u"Galaxy"_s);
    EXPECT_FALSE(dups.groups()) << "the groups belong to the phone searched";
    EXPECT_TRUE(TestSupport::waitUntil([&] { return dups.removedSize() == 777; }));

    // The same sources again keep what was found; a list without the chosen phone does not.
    run(dups.search());
    // Galaxy holds a single file, so the search cannot find a pair. groups() must still be set:
    // that is how a finished search differs from none.
    dups.setSources(tree.root(), {u"Pixel 8"_s, u"Galaxy"_s});
    EXPECT_TRUE(dups.groups());
    // Galaxy is no longer listed, so the choice goes back to Pixel 8 and the groups are dropped.
    dups.setSources(tree.root(), {u"Pixel 8"_s});
    EXPECT_EQ(dups.phone(), u"Pixel 8"_s);
    EXPECT_FALSE(dups.groups());
}

TEST_F(DuplicatesControllerTest, RemovalMovesTheCopiesReportsAndMeasuresAgain)
{
    tree.writeAll({{u"Pixel 8/DCIM/Camera/a.jpg"_s, 3000, 1},
                   {u"Pixel 8/Download/a.jpg"_s, 3000, 1},
                   {u"Pixel 8/Download/b.jpg"_s, 3000, 1}});
    DuplicatesController dups(tree.root(), {u"Pixel 8"_s}, m_store);
    // All three files have 3000 bytes, so the size rule ties and the folder rank decides:
    // DCIM/Camera comes before Download.
    dups.chooseRule(KeepRule::Largest); // the camera copy stays
    QList<bool> busyStates;
    // Records the busy state only when the change names it, so other notifications do not add
    // entries.
    QObject::connect(&dups, &DuplicatesController::changed, &dups, [&](DupsChanges what) {
        if (what & DupsChange::Busy)
            busyStates.append(dups.busy());
    });
    run(dups.remove());
    EXPECT_TRUE(busyStates.isEmpty()) << "nothing to remove before a search";

    run(dups.search());
    run(dups.remove());
    // One true, false pair for the search and one for the removal. The attempt before the search
    // added none, and measuring again afterwards does not show as a further pair.
    EXPECT_EQ(busyStates, (QList<bool>{true, false, true, false}));
    EXPECT_FALSE(dups.groups());
    // One of the three copies stays, so two go: 2 × 3000 = 6000 bytes.
    EXPECT_EQ(dups.message(), removalSummary({2, 6000}));
    EXPECT_EQ(dups.removedSize(), 6000);
    EXPECT_TRUE(QFileInfo::exists(tree.abs(u"Pixel 8/DCIM/Camera/a.jpg"_s)));
    // A moved copy keeps its path relative to the phone folder, now below the folder of removed
    // copies.
    for (const QString& moved : {u"Download/a.jpg"_s, u"Download/b.jpg"_s}) {
        EXPECT_FALSE(QFileInfo::exists(tree.abs(u"Pixel 8/"_s + moved)));
        EXPECT_TRUE(QFileInfo::exists(tree.abs(u"Pixel 8/%1/%2"_s.arg(REMOVED, moved))));
    }
}

TEST_F(DuplicatesControllerTest, SummariesCountCopiesBeyondTheFirstOfEachGroup)
{
    // Builds a group of equally sized files. The first file of a group is not counted, so a pair
    // of 1000 and a triple of 5000 give 1 + 2 = 3 copies and 1 × 1000 + 2 × 5000 = 11000 bytes.
    auto group = [](qint64 size, int files) {
        DupGroup g;
        for (int i = 0; i < files; ++i)
            g.files.append(DupFile{u"f%1"_s.arg(i), size, {}});
        return g;
    };
    const struct {
        const char* name;
        QList<DupGroup> groups;
        QString expected;
    } cases[] = {
        {"none", {}, u"Nessun duplicato trovato."_s},
        {"one pair",
         {group(1000, 2)},
         u"Trovati 1 doppioni in 1 gruppi: si liberano %1."_s.arg(Core::formatBytes(1000))},
        {"a pair and a triple",
         {group(1000, 2), group(5000, 3)},
         u"Trovati 3 doppioni in 2 gruppi: si liberano %1."_s.arg(Core::formatBytes(11000))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(searchSummary(c.groups), c.expected);
    }
}

} // namespace
