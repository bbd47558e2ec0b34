#include "core/log.h"

#include "core/logrotation.h"
#include "tests/support/testsupport.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(Log, LineFormatHasLocalTimeLevelAndMessage)
{
    const QString line = Core::Log::formatLine(u"ERRORE"_s, u"uno\ndue"_s);
    static const QRegularExpression re(uR"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.(\d{3}|\d{6}) \[ERRORE\] uno\ndue$)"_s);
    EXPECT_TRUE(re.match(line).hasMatch()) << line.toStdString();
}

namespace {

QString logsDir()
{
    return QFileInfo(Core::Log::filePath()).absolutePath();
}
QString oldLog()
{
    return logsDir() + u"/vellmora-vecchio.log"_s;
}

// Puts the log back in its place after a test that reopened it.
struct LogReopen {
    ~LogReopen()
    {
        QFile::remove(oldLog());
        QFile::remove(Core::Log::filePath());
        Core::Log::init();
    }
};

} // namespace

TEST(Log, ALineIsInTheFileWhenTheCallReturns)
{
    TestSupport::logLength(); // opens the log
    const QString marker = u"riga scritta subito %1"_s.arg(QDateTime::currentMSecsSinceEpoch());
    Core::Log::i(marker);
    // Read by another handle, without flush(): a crash right after the call keeps the line.
    EXPECT_TRUE(QString::fromUtf8(TestSupport::readFile(Core::Log::filePath())).contains(marker));
    Core::Log::e(marker + u" errore"_s, u"motivo"_s);
    EXPECT_TRUE(QString::fromUtf8(TestSupport::readFile(Core::Log::filePath())).contains(marker + u" errore: motivo"_s));
}

// A second instance opens the log without rotating it (the running one writes there);
// the process that goes on running rotates it once it knows it is the only one.
TEST(LogRotation, RotatesOnlyWhenAskedAndOnlyAboveTheLimit)
{
    struct Case {
        const char* name;
        qint64 size;
        bool rotated;
    };
    const Case cases[] = {
        {"exactly the limit", Core::Log::ROTATE_ABOVE_BYTES, false},
        {"one byte more", Core::Log::ROTATE_ABOVE_BYTES + 1, true},
    };
    TestSupport::logLength();
    LogReopen reopen;
    const QString path = Core::Log::filePath();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(oldLog());
        TestSupport::writeFile(path, QByteArray(c.size, 'x'));

        Core::initLogWithoutRotation();
        EXPECT_FALSE(QFileInfo::exists(oldLog()));
        EXPECT_GT(QFileInfo(path).size(), c.size);

        Core::rotateLogIfOversized();
        EXPECT_EQ(QFileInfo::exists(oldLog()), c.rotated);
        const QByteArray current = TestSupport::readFile(path);
        if (c.rotated) {
            EXPECT_TRUE(current.contains("--- Avvio Vellmora su "));
            EXPECT_LT(current.size(), 4096);
            EXPECT_GT(QFileInfo(oldLog()).size(), c.size);
        } else {
            EXPECT_GT(current.size(), c.size);
        }
        Core::Log::i(u"dopo la rotazione"_s);
        EXPECT_TRUE(TestSupport::readFile(path).endsWith("dopo la rotazione\n"));
    }
}

// A log flooded while the program runs is rotated as it passes the limit, keeping one
// earlier file; the current one never grows far beyond the limit.
TEST(LogRotation, ALogThatGrowsPastTheLimitWhileRunningIsRotated)
{
    TestSupport::logLength();
    LogReopen reopen;
    const QString path = Core::Log::filePath();
    QFile::remove(oldLog());
    constexpr qint64 LIMIT = Core::Log::ROTATE_WHILE_RUNNING_ABOVE_BYTES;
    // Kept at start (exactly the start's limit), then grown by lines until it rotates.
    TestSupport::writeFile(path, QByteArray(Core::Log::ROTATE_ABOVE_BYTES, 'x'));
    Core::Log::init();
    ASSERT_FALSE(QFileInfo::exists(oldLog()));
    const QString line(1000, u'r');
    for (int i = 0; i < 2000 && !QFileInfo::exists(oldLog()); ++i) {
        Core::Log::i(line);
        ASSERT_LE(QFileInfo(path).size(), LIMIT) << "after line " << i;
    }
    Core::Log::i(u"ultima riga"_s);
    const QByteArray current = TestSupport::readFile(path);
    EXPECT_TRUE(current.contains("--- Log continuato: il precedente è vellmora-vecchio.log ---"));
    EXPECT_TRUE(current.endsWith("ultima riga\n"));
    EXPECT_GT(QFileInfo(oldLog()).size(), LIMIT - 1100);
    EXPECT_LE(QFileInfo(oldLog()).size(), LIMIT);
}
