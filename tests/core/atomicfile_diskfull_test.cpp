#include "core/atomicfile.h"

#include "core/errors.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/testsupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// A small file stays in QSaveFile's write buffer until the commit; a full disk then
// must not put a cut file in place of the old one.
TEST(AtomicFileDiskFull, AFailedFinalFlushKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"settings.json"_s);
    TestSupport::writeFile(path, "old");
    {
        TestSupport::FileSizeLimit limit(8 * 1024);
        if (!limit.active())
            GTEST_SKIP() << "the file size limit cannot be lowered here";
        EXPECT_THROW(Core::writeFileAtomically(path, QByteArray(12 * 1024, 'n')), Core::FileSystemError);
    }
    EXPECT_EQ(TestSupport::readFile(path), QByteArray("old"));
}
