/*
 * Deletes single version folders and checks that the work leaves the calling thread free and that
 * the log reports a deletion only when there was one. The coroutine's result lands in an optional,
 * which the tests wait on; log checks look only past a mark taken beforehand.
 */
#include "pc/retention/whatsappversiondelete.h"

#include "tests/support/longjobhold.h"
#include "tests/support/testsupport.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <optional>

using namespace Qt::StringLiterals;
using namespace Pc::Retention;

namespace {

// The path is taken by value because the coroutine may still need it after suspending; `out` is
// only a pointer, so its target must outlive the task.
QCoro::Task<void> deleteInto(QString path, std::optional<VersionDeletion>* out)
{
    *out = co_await deleteWhatsAppVersion(path);
}

} // namespace

TEST(WhatsAppVersionDelete, ALargeVersionGoesOnAWorkerWhileTheLoopKeepsAnswering)
{
    QTemporaryDir root;
    const QString version = root.filePath(u"Tel/Backup WhatsApp/WhatsApp/2025-01-02_10-00-00"_s);
    for (int i = 0; i < 400; ++i)
        TestSupport::writeFile(version + u"/Media/%1/f%2.jpg"_s.arg(i % 20).arg(i), QByteArray(512, 'x'));
    const qint64 mark = TestSupport::logLength();

    std::optional<VersionDeletion> result;
    bool loopAnswered = false;
    {
        // Must be in place before the deletion starts, so that it cannot finish before the timer
        // below has fired.
        TestSupport::LongJobPoolHold hold;
        auto task = deleteInto(version, &result);
        EXPECT_TRUE(QFileInfo::exists(version + u"/Media/0/f0.jpg"_s)); // nothing done on this thread
        QObject context;
        // Fires only if the event loop runs. The flag is read before the release, so true means
        // the loop answered while the deletion was still pending.
        QTimer::singleShot(0, &context, [&] {
            loopAnswered = !result.has_value();
            hold.release();
        });
        EXPECT_TRUE(TestSupport::waitUntil([&] { return result.has_value(); }, std::chrono::seconds(60)));
    }
    EXPECT_TRUE(loopAnswered);
    EXPECT_EQ(result, VersionDeletion::Deleted);
    EXPECT_FALSE(QFileInfo::exists(version));
    EXPECT_TRUE(TestSupport::logContains(u"Backup WhatsApp eliminato dall'utente: "_s + version, mark));
}

TEST(WhatsAppVersionDelete, AVersionAlreadyGoneIsNotLoggedAsDeleted)
{
    QTemporaryDir root;
    // Only the path is made, never the folder, hence AlreadyGone.
    const QString version = root.filePath(u"Tel/Backup WhatsApp/WhatsApp/2025-01-02_10-00-00"_s);
    const qint64 mark = TestSupport::logLength();
    std::optional<VersionDeletion> result;
    auto task = deleteInto(version, &result);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return result.has_value(); }, std::chrono::seconds(60)));
    EXPECT_EQ(result, VersionDeletion::AlreadyGone);
    EXPECT_FALSE(TestSupport::logContains(u"Backup WhatsApp eliminato dall'utente"_s, mark));
}
