// Write failures while a chat is opened, provoked with the POSIX file size limit: writes
// past it fail with EFBIG, as they would on a full disk.
#include "pc/qvchat/qvchatreader.h"

#include "core/errors.h"
#include "tests/pc/qvchat/qvchattestdata.h"
#include "tests/support/filemodes.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace Pc::Qvchat;

TEST(QvchatReaderDiskFull, AMediaFileThatCannotBeWrittenWholeFailsTheOpenAndLeavesNothing)
{
    constexpr rlim_t LIMIT = 8 * 1024;
    struct Case {
        const char* name;
        qsizetype mediaBytes;
    };
    // Both sizes are over the 8 KiB limit. The 12 KiB file is there for an error that shows up
    // only at the flush, which must fail the open just as an error from a write does.
    const Case cases[] = {
        {"failure seen only when the buffered tail is flushed", 12 * 1024},
        {"failure seen at a write", 300 * 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString chatFile = dir.filePath(u"c.qvchat"_s);
        const QByteArray stream = QvchatTestData::entry("m/00000.jpg", QByteArray(c.mediaBytes, 'j'))
                                  + QvchatTestData::entry("chat.json", R"({"name":"A","messages":[]})");
        // The chat file is written before the limit is lowered, as it is larger than the limit
        // itself.
        TestSupport::writeFile(chatFile, QvchatTestData::sealed(stream, u"pw"_s));
        const QString out = dir.filePath(u"out"_s);
        {
            // The limit lives in its own block so that it covers the open alone and is gone before
            // the folder is checked.
            TestSupport::FileSizeLimit limit(LIMIT);
            if (!limit.active())
                GTEST_SKIP() << "the file size limit cannot be lowered here";
            EXPECT_THROW(readQvchat(chatFile, u"pw"_s, out), Core::FileSystemError);
        }
        // Hidden files are listed too, so a partly written file under a dotted name would also be
        // found. A folder that was never made gives an empty list as well.
        EXPECT_TRUE(QDir(out + u"/m"_s).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
}

TEST(QvchatReaderDiskFull, TheExtractFolderIsOwnerOnly)
{
    QTemporaryDir dir;
    const QString chatFile = dir.filePath(u"c.qvchat"_s);
    TestSupport::writeFile(chatFile,
                           QvchatTestData::sealed(QvchatTestData::entry("m/00000.jpg", "jpeg")
                                                      + QvchatTestData::entry("chat.json", R"({"messages":[]})"),
                                                  u"pw"_s));
    const QString created = dir.filePath(u"new/out"_s);
    const QString fresh = newExtractFolder();
    // Two kinds of target are tried: a path whose parent folder does not exist yet, and a folder
    // that newExtractFolder hands out.
    for (const QString& out : {created, fresh}) {
        SCOPED_TRACE(out.toStdString());
        readQvchat(chatFile, u"pw"_s, out);
        EXPECT_FALSE(TestSupport::othersCanAccess(out));
        // The restricted access must still let the owner read what was extracted.
        EXPECT_EQ(TestSupport::readFile(out + u"/m/00000.jpg"_s), QByteArray("jpeg"));
    }
    EXPECT_TRUE(QFileInfo(fresh).fileName().startsWith(QLatin1String(EXTRACT_FOLDER_PREFIX)));
    // newExtractFolder knows nothing of the temporary folder above, so its result is not removed
    // with it.
    QDir(fresh).removeRecursively();
}
