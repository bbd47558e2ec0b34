#include "pc/duplicates/contenthasher.h"

#include "tests/pc/duplicates/duptree.h"

#include <filesystem>
#include <mutex>

using namespace Pc::Duplicates;
using namespace Qt::StringLiterals;
using DupTest::pathsOf;
using DupTest::pattern;

namespace {

// Runs the staged hashing with one and with two threads and checks both against the
// plain whole-file hashing, and that every size group is reported once, in order.
void expectSameAsPlain(const DupTest::Tree& t, const QList<QStringList>& expected)
{
    const QList<SizeGroup> sizes = sizeGroupsOf(t.root());
    const QList<DupGroup> plain = DupTest::plainGroups(t.root(), sizes);
    EXPECT_EQ(pathsOf(plain), expected);
    for (int threads : {1, 2, 3}) {
        SCOPED_TRACE(threads);
        std::mutex m;
        QList<qsizetype> reported;
        const QList<DupGroup> staged = hashSizeGroups(
            t.root(), sizes,
            [&](qsizetype g) {
                const std::lock_guard lock(m);
                reported.append(g);
            },
            threads);
        EXPECT_EQ(staged, plain);
        QList<qsizetype> inOrder;
        for (qsizetype i = 0; i < sizes.size(); ++i)
            inOrder.append(i);
        EXPECT_EQ(reported, inOrder);
    }
}

TEST(ContentHasher, GroupsOnlyIdenticalContent)
{
    DupTest::Tree t;
    t.writeAll({
        {u"a/equal-size-1"_s, 5000, 1},
        {u"a/equal-size-2"_s, 5000, 2},
        {u"b/three-1"_s, 70'000, 3},
        {u"b/three-2"_s, 70'000, 3},
        {u"b/three-3"_s, 70'000, 3},
        {u"c/x1"_s, 300, 4},
        {u"c/y1"_s, 300, 5},
        {u"c/x2"_s, 300, 4},
        {u"c/y2"_s, 300, 5},
    });
    expectSameAsPlain(t, {{u"b/three-1"_s, u"b/three-2"_s, u"b/three-3"_s},
                          {u"c/x1"_s, u"c/x2"_s},
                          {u"c/y1"_s, u"c/y2"_s}});
}

TEST(ContentHasher, ManySameSizeFilesDifferingOnlyInTheLastByte)
{
    // Sets small enough to be read side by side, and a set that is hashed file by file.
    for (int count : {40, 300}) {
        SCOPED_TRACE(count);
        DupTest::Tree t;
        QList<QStringList> expected;
        const QByteArray base = pattern(200'000, 7);
        const int period = count * 2 / 3; // last bytes repeat: f0 equals f<period>, and so on
        for (int i = 0; i < count; ++i) {
            QByteArray b = base;
            b[b.size() - 1] = char(i % period);
            t.write(u"many/f%1"_s.arg(i, 3, 10, QChar(u'0')), b);
        }
        for (int i = 0; i + period < count; ++i)
            expected.append(
                {u"many/f%1"_s.arg(i, 3, 10, QChar(u'0')), u"many/f%1"_s.arg(i + period, 3, 10, QChar(u'0'))});
        expectSameAsPlain(t, expected);
    }
}

TEST(ContentHasher, LargeFilesSharedBetweenThreads)
{
    DupTest::Tree t;
    const QByteArray big = pattern(6 * 1024 * 1024 + 17, 9);
    QByteArray lastDiffers = big;
    lastDiffers[lastDiffers.size() - 1] = char(lastDiffers.back() ^ 1);
    QByteArray middleDiffers = big;
    middleDiffers[3 * 1024 * 1024] = char(middleDiffers[3 * 1024 * 1024] ^ 1);
    t.write(u"v/1.mp4"_s, big);
    t.write(u"v/2.mp4"_s, lastDiffers);
    t.write(u"v/3.mp4"_s, big);
    t.write(u"v/4.mp4"_s, middleDiffers);
    t.write(u"w/1.mp4"_s, pattern(5 * 1024 * 1024, 10));
    t.write(u"w/2.mp4"_s, pattern(5 * 1024 * 1024, 10));
    expectSameAsPlain(t, {{u"v/1.mp4"_s, u"v/3.mp4"_s}, {u"w/1.mp4"_s, u"w/2.mp4"_s}});
}

TEST(ContentHasher, HardLinkedCopiesAreDuplicatesLikeAnyOther)
{
    DupTest::Tree t;
    t.write(u"DCIM/a.jpg"_s, pattern(90'000, 11));
    t.write(u"Pictures/copy.jpg"_s, pattern(90'000, 11));
    ASSERT_TRUE(QDir(t.root()).mkdir(u"Download"_s));
    std::filesystem::create_hard_link(t.abs(u"DCIM/a.jpg"_s).toStdString(), t.abs(u"Download/a.jpg"_s).toStdString());
    expectSameAsPlain(t, {{u"DCIM/a.jpg"_s, u"Download/a.jpg"_s, u"Pictures/copy.jpg"_s}});
}

TEST(ContentHasher, FilesThatCannotBeReadAreLeftOutSilently)
{
    DupTest::Tree t;
    for (const QString& name : {u"a"_s, u"b"_s, u"c"_s, u"d"_s})
        t.write(name, pattern(100'000, 12));
    const QList<SizeGroup> sizes = sizeGroupsOf(t.root());
    // Root reads past permissions, so the files turn into things that cannot be read as
    // files after the walk: one is gone, one is now a folder.
    ASSERT_TRUE(QFile::remove(t.abs(u"b"_s)));
    ASSERT_TRUE(QFile::remove(t.abs(u"c"_s)));
    ASSERT_TRUE(QDir(t.root()).mkdir(u"c"_s));
    for (int threads : {1, 2}) {
        const QList<DupGroup> groups = hashSizeGroups(
            t.root(), sizes, [](qsizetype) {}, threads);
        EXPECT_EQ(pathsOf(groups), (QList<QStringList>{{u"a"_s, u"d"_s}}));
    }
    ASSERT_TRUE(QFile::remove(t.abs(u"d"_s)));
    EXPECT_TRUE(hashSizeGroups(
                    t.root(), sizes, [](qsizetype) {}, 2)
                    .isEmpty());
}

} // namespace

namespace {

// A budget of one handle sends every set to the digest stages; the default budget reads
// small sets side by side and compares their bytes. Both must find the same groups.
TEST(ContentHasher, ByteComparisonAndDigestsFindTheSameGroups)
{
    DupTest::Tree t;
    const struct {
        qsizetype size;
        QList<qsizetype> differAt; // per file: the flipped byte, -1 for none
    } sets[] = {
        {1, {-1, -1}},
        {4096, {-1, 4095, -1}},
        {4097, {4096, -1, -1, 0}},
        {65536 + 4096, {65535, 65536 + 4095, -1, -1, 65535}},
        {300'000, {-1, -1, -1, 299'999, 150'000}},
        {1'500'000, {-1, 1'048'576 + 65536, -1}},
    };
    int n = 0;
    for (const auto& set : sets) {
        const QByteArray base = pattern(set.size, int(set.size % 97));
        for (qsizetype at : set.differAt) {
            QByteArray b = base;
            if (at >= 0)
                b[at] = char(b[at] ^ 0x21);
            t.write(u"f%1"_s.arg(n++, 3, 10, QChar(u'0')), b);
        }
    }
    const QList<SizeGroup> sizes = sizeGroupsOf(t.root());
    const QList<DupGroup> plain = DupTest::plainGroups(t.root(), sizes);
    EXPECT_EQ(plain.size(), 7); // two in the set with two equal flips
    for (int limit : {MAX_OPEN_FILES, 1}) {
        SCOPED_TRACE(limit);
        OpenFileBudget budget(limit);
        EXPECT_EQ(hashSizeGroups(
                      t.root(), sizes, [](qsizetype) {}, 2, budget),
                  plain);
    }
}

} // namespace
