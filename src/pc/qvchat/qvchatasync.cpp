// The asynchronous faces of the protected chat code: each runs the blocking function on a
// worker. Kept in one file because clang 14 cannot build coroutines under UBSan, which
// the fuzz build therefore leaves off for this file only.
#include "core/onworker.h"
#include "pc/qvchat/qvchatreader.h"
#include "pc/qvchat/qvchatreport.h"
#include "pc/qvchat/qvchatwriter.h"

#include <memory>

using namespace Qt::StringLiterals;

namespace Pc::Qvchat {

// A plain function handing back onWorker's task: no temporaries inside a co_await.
QCoro::Task<QvchatContent> openQvchat(QString file, QString password, QString outDir)
{
    return Core::onWorker([file, password, outDir] { return readQvchat(file, password, outDir); });
}

QCoro::Task<void> exportQvchat(QvchatChat chat, MediaFor mediaFor, QList<QvchatMessage> messages, Progress progress,
                               QString password, std::optional<QString> phone, QString outFile)
{
    const QList<QvchatMedia> media = takeMedia(messages, mediaFor);
    // Progress hops back to this thread through the relay, which lives until the worker
    // has finished; once the export is over it is gone and late reports are dropped with it.
    auto relay = std::make_unique<QObject>();
    QObject* target = relay.get();
    Progress report;
    if (progress)
        report = [target, progress](double fraction) {
            QMetaObject::invokeMethod(
                target, [progress, fraction] { progress(fraction); }, Qt::QueuedConnection);
        };
    QCoro::Task<void> writing = Core::onWorker(
        [=] { writeQvchat(chat, messages, media, report, password, phone, outFile); });
    co_await std::move(writing);
}

QCoro::Task<QString> sha256OfFile(QString file)
{
    return Core::onWorker([file] { return sha256HexOfFile(file); });
}

QCoro::Task<QString> writeQvchatReport(QString chatFile, QString chatName, int attachments, int messages,
                                       std::optional<QString> phone)
{
    return Core::onWorker([=] { return writeQvchatReportNow(chatFile, chatName, attachments, messages, phone); });
}

} // namespace Pc::Qvchat
