// The asynchronous faces of the protected chat code: each runs the blocking function on a
// worker. Kept in one file because clang 14 cannot build coroutines under UBSan, which
// the fuzz build therefore leaves off for this file only.
#include "core/atomicfile.h"
#include "core/errors.h"
#include "core/translations.h"
#include "core/onworker.h"
#include "pc/qvchat/qvchatreader.h"
#include "pc/qvchat/qvchatreport.h"
#include "pc/qvchat/qvchatwriter.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QSysInfo>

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
            QMetaObject::invokeMethod(target, [progress, fraction] { progress(fraction); }, Qt::QueuedConnection);
        };
    QCoro::Task<void> writing = Core::onWorker([=] { writeQvchat(chat, messages, media, report, password, phone, outFile); });
    co_await std::move(writing);
}

QCoro::Task<QString> sha256OfFile(QString file)
{
    return Core::onWorker([file] { return sha256HexOfFile(file); });
}

QCoro::Task<QString> writeQvchatReport(QString chatFile, QString chatName, int attachments, int messages,
                                       std::optional<QString> phone)
{
    QCoro::Task<QString> hashing = sha256OfFile(chatFile);
    const QString fingerprint = co_await std::move(hashing);
    const QFileInfo info(chatFile);
    const QvchatReportFacts facts{QDateTime::currentDateTime(), QSysInfo::machineHostName(), phone, chatName,
                                  info.fileName(), info.size(), messages, attachments, fingerprint};
    const QString reportFile = reportFileFor(chatFile);
    QSaveFile out(reportFile);
    if (!out.open(QIODevice::WriteOnly) || out.write(reportText(facts).toUtf8()) < 0 || !Core::commitWhole(out))
        throw Core::FileSystemError(Core::tr(u"Non riesco a scrivere il file {a}."_s, reportFile), reportFile, out.error());
    co_return reportFile;
}

} // namespace Pc::Qvchat
