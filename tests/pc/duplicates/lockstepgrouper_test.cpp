#include "pc/duplicates/lockstepgrouper.h"

#include "tests/pc/duplicates/duptree.h"

using namespace Pc::Duplicates;
using namespace Qt::StringLiterals;
using DupTest::pattern;

namespace {

QList<QList<qsizetype>> groupsOf(const DupTest::Tree& t, const QStringList& names)
{
    QStringList paths;
    for (const QString& n : names)
        paths.append(t.abs(n));
    OpenFileBudget budget;
    return groupByContent(paths, budget);
}

TEST(LockstepGrouper, SplitsWhereverTheContentDiffers)
{
    // Lengths on and around the chunk edges (4 KiB, 64 KiB, then 1 MiB steps for a few files), with a
    // difference in the first byte, at a chunk edge, or in the last byte.
    for (qsizetype size : {1, 4096, 4097, 65536, 65537, 65536 + 1048576, 2'200'001}) {
        SCOPED_TRACE(size);
        DupTest::Tree t;
        const QByteArray base = pattern(size, 1);
        auto flipped = [&](qsizetype at) {
            QByteArray b = base;
            b[at] = char(b[at] ^ 0x5a);
            return b;
        };
        const QList<QByteArray> contents =
            {base, flipped(0), base, flipped(size - 1), flipped(std::min<qsizetype>(4096, size - 1)), flipped(size - 1),
             base};
        const QStringList names = {u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s, u"f"_s, u"g"_s};
        // Expected: the files grouped by equal bytes, compared whole.
        QList<QList<qsizetype>> expected;
        QList<bool> placed(contents.size(), false);
        for (qsizetype i = 0; i < contents.size(); ++i)
            t.write(names[i], contents[i]);
        for (qsizetype i = 0; i < contents.size(); ++i) {
            if (placed[i])
                continue;
            QList<qsizetype> same;
            for (qsizetype j = i; j < contents.size(); ++j)
                if (contents[j] == contents[i])
                    same.append(j);
            for (qsizetype j : same)
                placed[j] = true;
            if (same.size() >= 2)
                expected.append(same);
        }
        EXPECT_FALSE(expected.isEmpty());
        EXPECT_EQ(groupsOf(t, names), expected);
    }
}

TEST(LockstepGrouper, FilesThatChangedOrCannotBeReadAreSeparated)
{
    DupTest::Tree t;
    const QByteArray base = pattern(300'000, 2);
    t.write(u"a"_s, base);
    t.write(u"b"_s, base);
    t.write(u"grown"_s, base + "x"); // changed size since the walk
    t.write(u"shrunk"_s, base.left(299'999));
    ASSERT_TRUE(QDir(t.root()).mkdir(u"folder"_s)); // was a file at the walk
    t.write(u"c"_s, base);
    EXPECT_EQ(groupsOf(t, {u"a"_s, u"grown"_s, u"shrunk"_s, u"folder"_s, u"absent"_s, u"b"_s, u"c"_s}),
              (QList<QList<qsizetype>>{{0, 5, 6}}));
    EXPECT_TRUE(groupsOf(t, {u"folder"_s, u"a"_s}).isEmpty());
}

} // namespace
