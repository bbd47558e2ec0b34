/*
 * Checks which copy of a duplicate group is kept under each rule. folderRank() turns a path into a
 * number, lower being better, and keeperOf() uses that order when the rule itself leaves a tie.
 * The last test covers turning rules into names and back.
 */
#include "pc/duplicates/keeperof.h"

#include <gtest/gtest.h>

using namespace Pc::Duplicates;
using namespace Qt::StringLiterals;

namespace {

const QDateTime OLD = QDateTime(QDate(2024, 1, 1), QTime(10, 0));
const QDateTime NEW = QDateTime(QDate(2025, 6, 1), QTime(10, 0));

TEST(KeeperOf, FolderRankFollowsThePreferredFoldersBestFirst)
{
    // Folder names match whole and with their case: DCIM/CameraRoll counts as another DCIM folder
    // (1), while Downloads and dcim get 8, the rank of everything not listed, including files at
    // the root.
    const struct {
        QString path;
        int rank;
    } cases[] = {
        {u"DCIM/Camera/a.jpg"_s, 0},
        {u"DCIM/Screenshots/a.png"_s, 1},
        {u"DCIM/CameraRoll/a.jpg"_s, 1},
        {u"Pictures/a.jpg"_s, 2},
        {u"Movies/a.mp4"_s, 3},
        {u"Documents/x/a.pdf"_s, 4},
        {u"Music/a.mp3"_s, 5},
        {u"Recordings/a.m4a"_s, 6},
        {u"Download/a.pdf"_s, 7},
        {u"Downloads/a.pdf"_s, 8},
        {u"a.jpg"_s, 8},
        {u"dcim/Camera/a.jpg"_s, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(folderRank(c.path), c.rank);
    }
}

TEST(KeeperOf, EachRuleKeepsTheExpectedCopy)
{
    // All sizes are 100, so the size rules always tie here and the later criteria decide.
    const DupFile cameraNewer{u"DCIM/Camera/a.jpg"_s, 100, NEW};
    const DupFile picturesOlder{u"Pictures/b.jpg"_s, 100, OLD};
    const DupFile downloadOlder{u"Download/c.jpg"_s, 100, OLD};
    const DupFile otherNewer{u"x/d.jpg"_s, 100, NEW};
    // The time rules compare the time, then the rank, then keep the first met. The size rules go
    // on to the rank, then the older file, then the first met: x/d.jpg and y/e.jpg both rank 8, so
    // the older y/e.jpg stays.
    const struct {
        const char* name;
        DupGroup group;
        KeepRule rule;
        QString kept;
    } cases[] = {
        {"oldest wins on time", {{cameraNewer, picturesOlder}}, KeepRule::Oldest, u"Pictures/b.jpg"_s},
        {"newest wins on time", {{picturesOlder, cameraNewer}}, KeepRule::Newest, u"DCIM/Camera/a.jpg"_s},
        {"smallest falls to rank", {{picturesOlder, cameraNewer}}, KeepRule::Smallest, u"DCIM/Camera/a.jpg"_s},
        {"largest falls to rank", {{picturesOlder, cameraNewer}}, KeepRule::Largest, u"DCIM/Camera/a.jpg"_s},
        {"oldest tie broken by rank", {{downloadOlder, picturesOlder}}, KeepRule::Oldest, u"Pictures/b.jpg"_s},
        {"newest tie broken by rank", {{otherNewer, cameraNewer}}, KeepRule::Newest, u"DCIM/Camera/a.jpg"_s},
        {"size rules then by age", {{otherNewer, DupFile{u"y/e.jpg"_s, 100, OLD}}}, KeepRule::Largest, u"y/e.jpg"_s},
        {"full tie keeps the first met",
         {{otherNewer, DupFile{u"z/f.jpg"_s, 100, NEW}}},
         KeepRule::Smallest,
         u"x/d.jpg"_s},
        {"full tie keeps the first met (oldest)",
         {{downloadOlder, DupFile{u"Download/g.jpg"_s, 100, OLD}}},
         KeepRule::Oldest,
         u"Download/c.jpg"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(keeperOf(c.group, c.rule).path, c.kept);
    }
}

TEST(KeeperOf, RuleNamesRoundTrip)
{
    for (KeepRule r : {KeepRule::Oldest, KeepRule::Newest, KeepRule::Smallest, KeepRule::Largest})
        EXPECT_EQ(keepRuleFromName(keepRuleName(r)), r);
    // An unknown name gives no rule instead of a default one.
    EXPECT_EQ(keepRuleFromName(u"biggest"_s), std::nullopt);
}

} // namespace
