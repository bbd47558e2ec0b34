// vellmora-tool dupes run as a real process over a small phone folder.
#include "tests/pc/duplicates/duptree.h"
#include "tests/app/tool/toolprocess.h"
#include "tests/support/testsupport.h"

#include <QProcess>

using namespace Qt::StringLiterals;
using DupTest::pattern;

namespace {

// Runs the dupes command over a fresh folder of three pictures, two of them identical, and
// compares exit status and printed text with fixed expectations. SetUp builds the folder and a
// separate data folder, and run() puts the command name in front of the arguments of each case.
// The tests cover listing, moving and rejected arguments. Because moving changes the tree, each
// test depends on getting a newly built one.
class DupesCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Fixes the tool's language, since the expected texts are Italian.
        TestSupport::writeFile(m_data.filePath(u"language.txt"_s), "it");
        const QDateTime older(QDate(2023, 1, 1), QTime(9, 0));
        const QDateTime newer(QDate(2024, 1, 1), QTime(9, 0));
        // The copies differ in date as well as in folder, so the rules can be told apart by which
        // one they keep.
        tree.write(u"DCIM/Camera/a.jpg"_s, pattern(50'000, 1), newer);
        tree.write(u"Pictures/b.jpg"_s, pattern(50'000, 1), older);
        // Same size but other content: it must not join the group.
        tree.write(u"Pictures/other.jpg"_s, pattern(50'000, 2), older);
    }

    ToolRun run(const QStringList& args) const { return runTool(m_data.path(), QStringList{u"dupes"_s} + args); }

    DupTest::Tree tree;
    QTemporaryDir m_data;
};

TEST_F(DupesCommand, ListsTheGroupsWithTheKeptCopyMarkedForEachRule)
{
    // The star marks the copy that is kept: the older b.jpg by default, the newer a.jpg with
    // "newest". Under "largest" both sizes are equal and a.jpg is expected. 50,000 bytes / 1024 =
    // 48.83, printed as 48,8 with the Italian decimal comma.
    const struct {
        QStringList ruleArgs;
        QString listing;
    } cases[] = {
        {{}, u"2 copie da 48,8 KB\n  DCIM/Camera/a.jpg\n* Pictures/b.jpg\n\n"_s},
        {{u"--rule"_s, u"newest"_s}, u"2 copie da 48,8 KB\n* DCIM/Camera/a.jpg\n  Pictures/b.jpg\n\n"_s},
        {{u"--rule"_s, u"largest"_s}, u"2 copie da 48,8 KB\n* DCIM/Camera/a.jpg\n  Pictures/b.jpg\n\n"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ruleArgs.join(u' ').toStdString());
        const ToolRun r = run(c.ruleArgs + QStringList{tree.root()});
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_EQ(r.out, c.listing + u"Trovati 1 doppioni in 1 gruppi: si liberano 48,8 KB.\n"_s);
    }
    // Listing alone moves nothing.
    EXPECT_TRUE(QFileInfo::exists(tree.abs(u"DCIM/Camera/a.jpg"_s)));
    EXPECT_FALSE(QFileInfo::exists(tree.abs(u"Duplicati rimossi"_s)));
}

TEST_F(DupesCommand, MoveTakesTheOtherCopiesAside)
{
    const ToolRun r = run({u"--move"_s, tree.root()});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.endsWith(
        u"Spostati 1 doppioni (48,8 KB) nella cartella \"Duplicati rimossi\". Se ti servono, li trovi lì.\n"_s));
    EXPECT_TRUE(QFileInfo::exists(tree.abs(u"Pictures/b.jpg"_s)));
    // The moved copy keeps its path relative to the root, so files of the same name from different
    // folders do not collide.
    EXPECT_TRUE(QFileInfo::exists(tree.abs(u"Duplicati rimossi/DCIM/Camera/a.jpg"_s)));

    // The copy set aside still lies under the scanned root, so this run also shows that the folder
    // of removed duplicates is left out of the search.
    const ToolRun again = run({u"--move"_s, tree.root()});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.out, u"Nessun duplicato trovato.\n"_s);
}

TEST_F(DupesCommand, BadArgumentsFailWithAMessage)
{
    // Status 1 stands for a well-formed command that cannot be carried out, 2 for a command line
    // with the wrong shape. In both cases the message goes to standard error and standard output
    // stays empty.
    const struct {
        const char* name;
        QStringList args;
        QString message;
        int status;
    } cases[] = {
        {"unknown rule", {u"--rule"_s, u"biggest"_s, tree.root()}, u"Regola sconosciuta: biggest"_s, 1},
        {"missing folder", {tree.abs(u"absent"_s)}, u"non esiste"_s, 1},
        {"no folder", {}, u"Argomenti sbagliati"_s, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun r = run(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
}

} // namespace
