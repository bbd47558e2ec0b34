/*
 * Runs the asynchronous search over small real folders and checks both the groups it returns and
 * the exact sequence of progress values. The helper search() starts the coroutine, waits for its
 * end and hands back both in a SearchRun. The choice of the number of hashing threads is checked
 * separately, without files.
 */
#include "pc/duplicates/findduplicates.h"

#include "tests/pc/duplicates/duptree.h"
#include "tests/support/testsupport.h"

#include <QCoro/QCoroTask>
#include <QThread>

using namespace Pc::Duplicates;
using namespace Qt::StringLiterals;
using DupTest::pathsOf;
using DupTest::pattern;

namespace {

struct SearchRun {
    QList<DupGroup> groups;
    QList<double> progress;
};

SearchRun search(const QString& folder)
{
    SearchRun run;
    bool finished = false;
    // The coroutine writes through these pointers after it resumes, so both locals must stay alive
    // until the wait below is over.
    auto task = [](QString folder, SearchRun* run, bool* finished) -> QCoro::Task<void> {
        run->groups = co_await findDuplicates(folder, [run](double f) { run->progress.append(f); });
        *finished = true;
    }(folder, &run, &finished);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return finished; }));
    return run;
}

TEST(FindDuplicates, ReportsProgressPerSizeGroupAndReturnsTheGroups)
{
    DupTest::Tree t;
    t.writeAll({
        {u"DCIM/Camera/a.jpg"_s, 80'000, 1},
        {u"Pictures/b.jpg"_s, 80'000, 1},
        {u"Pictures/c.jpg"_s, 80'000, 2},
        {u"Documents/x.pdf"_s, 1000, 3},
        {u"Download/x.pdf"_s, 1000, 3},
        {u"Download/y.pdf"_s, 1000, 4},
        {u"Music/s1"_s, 10, 5},
        {u"Music/s2"_s, 10, 6},
    });
    const SearchRun run = search(t.root());
    // Walk order: DCIM, Documents, Download, Music, Pictures.
    EXPECT_EQ(pathsOf(run.groups), (QList<QStringList>{{u"DCIM/Camera/a.jpg"_s, u"Pictures/b.jpg"_s},
                                                       {u"Documents/x.pdf"_s, u"Download/x.pdf"_s}}));
    // Eight files share a size with another one, in sets of 3, 3 and 2, so the steps are 3/8, 6/8
    // and 8/8, followed by a closing 1.0. The two Music files count here although their contents
    // differ and form no group.
    EXPECT_EQ(run.progress, (QList<double>{0.0, 3.0 / 8, 6.0 / 8, 1.0, 1.0}));
}

TEST(FindDuplicates, NothingToCompareReportsStartAndEnd)
{
    const struct {
        const char* name;
        QStringList files; // each with its own content and size
        int emptyFiles;
        bool missingFolder;
    } cases[] = {
        {"missing folder", {}, 0, true},
        {"only unique sizes", {u"a"_s, u"bb"_s}, 0, false},
        {"only empty files", {}, 5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DupTest::Tree t;
        // The name doubles as the content, so "a" has one byte and "bb" two, and no size occurs
        // twice.
        for (const QString& f : c.files)
            t.write(f, f.toUtf8());
        for (int i = 0; i < c.emptyFiles; ++i)
            t.write(u"e%1"_s.arg(i), {});
        const SearchRun run = search(c.missingFolder ? t.abs(u"absent"_s) : t.root());
        EXPECT_TRUE(run.groups.isEmpty());
        EXPECT_EQ(run.progress, (QList<double>{0.0, 1.0}));
    }
}

} // namespace

TEST(FindDuplicates, OneHashingThreadOnARotatingDiskSeveralElsewhere)
{
    EXPECT_EQ(hashingThreadsFor(true), 1);
    EXPECT_EQ(hashingThreadsFor(false), std::max(1, QThread::idealThreadCount()));
}
