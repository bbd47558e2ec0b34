#include "phone/backupstatusfile.h"

#include "tests/support/testsupport.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Core::Json;
using Phone::BackupStatusFile;

namespace {

// The run guard: a fresh "running" status stops a second run only while the process that
// wrote it lives; the leftover of a crashed run does not block the next one for 2 minutes.
TEST(BackupStatusFile, AFreshStatusCountsOnlyWhileItsProcessRuns)
{
    QTemporaryDir dir;
    const BackupStatusFile status(dir.path());
    const QString path = dir.filePath(QString::fromLatin1(BackupStatusFile::STATUS_FILE));
    status.write(true);
    const auto mine = status.readRunning();
    ASSERT_TRUE(mine);
    ASSERT_TRUE(mine->contains("pid") && mine->contains("started"));

    const auto rewritten = [&](const std::function<void(Json&)>& change) {
        Json j = *mine;
        change(j);
        TestSupport::writeFile(path, Core::dumpJson(j));
        return status.readRunning().has_value();
    };
    // A process that has ended (its id may come back for another process later).
    QProcess ended;
    ended.start(u"true"_s, QStringList{});
    ASSERT_TRUE(ended.waitForStarted(10000));
    const qint64 gone = ended.processId();
    ASSERT_TRUE(ended.waitForFinished(10000));
    EXPECT_FALSE(rewritten([&](Json& j) { j["pid"] = gone; }));
    // This process's id, but another start time: the id was reused.
    EXPECT_FALSE(rewritten([](Json& j) { j["started"] = j["started"].get<qint64>() + 1; }));
    // A writer that did not say who it is: the age alone decides, as before.
    EXPECT_TRUE(rewritten([](Json& j) {
        j.erase("pid");
        j.erase("started");
    }));
    EXPECT_TRUE(rewritten([](Json&) {}));
}

} // namespace
