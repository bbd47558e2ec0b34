/*
 * Checks that keepCopyOfPartlyReadFile stores content in owner-only .bak files beside the given
 * path, skips content it already holds and drops the oldest copies beyond MAX_KEPT_COPIES.
 */
#include "core/keptcopy.h"

#include "tests/support/filemodes.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Sorted by name; the last check below relies on name order being the order in which the copies
// were made.
QStringList copiesIn(const QTemporaryDir& dir)
{
    return QDir(dir.path()).entryList({u"settings.json.*.bak"_s}, QDir::Files, QDir::Name);
}

} // namespace

TEST(KeptCopy, KeepsEachDistinctContentOnceUpToTheLimit)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"settings.json"_s);
    // Taken before the first copy, so an earlier log message cannot satisfy the check.
    const qint64 mark = TestSupport::logLength();

    const QString first = Core::keepCopyOfPartlyReadFile(path, "uno");
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(TestSupport::readFile(first), QByteArray("uno"));
    EXPECT_FALSE(TestSupport::othersCanAccess(first));
    EXPECT_TRUE(TestSupport::logContains(u"Copia del file originale conservata"_s, mark));
    EXPECT_TRUE(Core::keepCopyOfPartlyReadFile(path, "uno").isEmpty()); // read again at the next start
    EXPECT_EQ(copiesIn(dir).size(), 1);

    for (const char* content : {"due", "tre", "quattro", "cinque"})
        EXPECT_FALSE(Core::keepCopyOfPartlyReadFile(path, content).isEmpty());
    const QStringList kept = copiesIn(dir);
    ASSERT_EQ(kept.size(), Core::MAX_KEPT_COPIES);
    // Five distinct contents went in, so uno and due have been dropped and the last three remain.
    const QByteArray expected[] = {"tre", "quattro", "cinque"};
    for (int i = 0; i < Core::MAX_KEPT_COPIES; ++i)
        EXPECT_EQ(TestSupport::readFile(dir.filePath(kept[i])), expected[i]);
}
