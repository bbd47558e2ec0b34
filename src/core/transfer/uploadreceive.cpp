// The upload route of UploadSessions: one file's body streamed into its work file and
// stored by rename.
#include "core/transfer/uploadsessions.h"

#include "core/errors.h"
#include "core/http/httprequest.h"
#include "core/http/httpresponse.h"
#include "core/log.h"
#include "core/onworker.h"
#include "core/translations.h"
#include "core/transfer/backupstore.h"
#include "core/transfer/partfile.h"
#include "core/transfer/partrecords.h"
#include "core/http/router.h"
#include "core/transfer/storepaths.h"
#include "core/transfer/storerefusal.h"
#include "core/transfer/streamdigest.h"
#include "core/transfer/uploadsessions_p.h"

#include <QDir>
#include <QPointer>
#include <QScopeGuard>
#include <QElapsedTimer>
#include <QFileInfo>

#include <optional>

using namespace Qt::StringLiterals;

namespace Core::Transfer {
namespace {

constexpr qint64 RESUMABLE_FROM_START = 4 * 1024 * 1024;
// A backup's work file is put on the disk each time this much more has arrived, so that a
// power cut costs a resumed file at most this much, not all that the kernel held back.
constexpr qint64 SYNC_WHILE_ARRIVING = 64 * 1024 * 1024;

qint64 offsetQuery(const Http::HttpRequest& request)
{
    bool ok = false;
    const qint64 offset = request.queryValue(u"offset"_s).toLongLong(&ok);
    return ok ? offset : 0;
}

// The folder a file goes to, reached through real folders only; created when missing.
Platform::RealFolder openTargetFolder(const QString& phoneFolder, const QString& relativeFolder)
{
    return StorePaths::openStoreFolder(phoneFolder, relativeFolder, true);
}

void storeWorkFile(const Platform::RealFolder& folder, const QString& workName, const QString& targetName)
{
    if (const int error = storeDurably(folder, workName, targetName))
        throw FileSystemError(u"Impossibile rinominare il file ricevuto: "_s + qt_error_string(error),
                              folder.path() + u'/' + targetName, error);
}

// A file-system failure as the log shows it: the reason and the path.
QString describe(const FileSystemError& e)
{
    return e.message().contains(e.path()) ? e.message() : e.message() + u" ("_s + e.path() + u')';
}

} // namespace

QString UploadSessions::Receipt::targetName() const
{
    return QFileInfo(target).fileName();
}

QString UploadSessions::Receipt::workName() const
{
    return StorePaths::workFileName(targetName());
}

UploadSessions::ReceiveFailure UploadSessions::ReceiveFailure::of(const FileSystemError& error)
{
    return ReceiveFailure{describe(error), StoreRefusal::failsTheStore(error) ? std::optional(error) : std::nullopt};
}

std::shared_ptr<const Platform::RealFolder> UploadSessions::storeFolderOf(Session& session, const PendingFile& file,
                                                                          bool create)
{
    const QString relativeFolder = StorePaths::folderOf(file.relative);
    const QString key = file.phoneFolder + u'\n' + relativeFolder;
    if (!session.keptFolder || session.keptFolderPath != key) {
        session.keptFolder.reset(); // one folder held open at a time
        session.keptFolder = std::make_shared<const Platform::RealFolder>(
            StorePaths::openStoreFolder(file.phoneFolder, relativeFolder, create));
        session.keptFolderPath = key;
    }
    return session.keptFolder;
}

QCoro::Task<> UploadSessions::upload(Http::HttpRequest& request, Http::HttpResponse& response)
{
    const std::shared_ptr<Session> session = m_sessions.value(request.queryValue(u"sessionId"_s));
    const QString fileId = request.queryValue(u"fileId"_s);
    const auto found = session ? session->files.constFind(fileId) : QHash<QString, PendingFile>::const_iterator();
    // A token works only from the address that prepared its session, as in LocalSend.
    if (!session || found == session->files.constEnd() || found->token != request.queryValue(u"token"_s)
        || !session->peer.isEqual(request.peerAddress(), QHostAddress::TolerantConversion)) {
        // The body is left to the connection, which drains a little of it or closes.
        Http::Router::json(response, 403, Json{{"message", toStd(tr(u"Sessione non valida"_s))}});
        co_return;
    }
    const QString confirmed = request.queryValue(QString::fromLatin1(Verify::CONFIRM_QUERY));
    if (session->isBackup && !confirmed.isEmpty()) {
        co_await confirm(response, session, fileId, confirmed.toLatin1());
        co_return;
    }
    Receipt receipt;
    receipt.session = session;
    receipt.fileId = fileId;
    receipt.pending = *found;
    receipt.target = receipt.pending.file;
    receipt.verified = session->isBackup && request.header("x-vellmora-verify") == Verify::ALGORITHM;
    if (session->isBackup)
        receipt.activity = m_activities.of(session->info.fingerprint);
    touch(session->info.fingerprint);
    if (!session->isBackup) {
        const QPointer<const QObject> alive(&m_alive);
        co_await placeQuickSendFile(receipt);
        if (!alive)
            co_return;
    }
    co_await receiveFile(request, response, receipt);
}

// A quick-send file goes under its sender's folder, by a name free at this moment.
QCoro::Task<> UploadSessions::placeQuickSendFile(Receipt& receipt)
{
    const QString root = co_await m_quickSend.receiveFolder();
    receipt.folder = std::make_shared<const Platform::RealFolder>(
        openTargetFolder(QDir(root).filePath(StorePaths::safeName(receipt.session->folderAlias)), {}));
    receipt.target = StorePaths::freeName(receipt.folder->path(), StorePaths::safeName(receipt.pending.fileName),
                                          m_reservedNames);
    m_quickSend.receiving(receipt.session->info.alias, receipt.pending.fileName);
}

QCoro::Task<> UploadSessions::receiveFile(Http::HttpRequest& request, Http::HttpResponse& response, Receipt& receipt)
{
    const QString fingerprint = receipt.session->info.fingerprint;
    const QString target = receipt.target;
    receipt.ownsTarget = !m_reservedNames.contains(target);
    if (receipt.ownsTarget)
        m_reservedNames.insert(target);
    OpenUpload open{&request};
    if (receipt.isBackup())
        m_openUploads[fingerprint].insert(&open);
    // The syncs wait on workers: the sessions may be gone when they come back.
    const QPointer<const QObject> alive(&m_alive);
    const auto unregister = qScopeGuard([this, alive, &open, fingerprint, target, owns = receipt.ownsTarget] {
        if (!alive)
            return;
        if (owns)
            m_reservedNames.remove(target);
        auto it = m_openUploads.find(fingerprint);
        if (it != m_openUploads.end() && it->remove(&open) && it->isEmpty()) {
            m_openUploads.erase(it);
            scheduleIdleSweep(); // the phone's quiet time counts again from its last chunk
        }
    });
    std::optional<ReceiveFailure> failure;
    try {
        co_await writeFile(request, receipt);
    } catch (const FileSystemError& e) {
        failure = ReceiveFailure::of(e);
    } catch (const VellmoraError& e) {
        failure = ReceiveFailure{e.message(), {}};
    } catch (const std::exception& e) {
        failure = ReceiveFailure{QString::fromLocal8Bit(e.what()), {}};
    }
    if (!alive)
        co_return;
    if (failure)
        receiveFailed(request, response, receipt, *failure);
    else
        received(response, receipt);
}

// The work file written from the body and synced, then stored by its inbox's rule:
// quick send renames it; backup records its digest first, or, verified, waits for the
// client's confirmation. Throws on any failure.
QCoro::Task<> UploadSessions::writeFile(Http::HttpRequest& request, Receipt& receipt)
{
    const PendingFile& pending = receipt.pending;
    // A client that retries while its first upload of the file is still in flight must
    // not share the work file with it.
    if (!receipt.ownsTarget)
        throw FileSystemError(u"Il file è già in ricezione"_s, receipt.target);
    if (receipt.isBackup())
        receipt.folder = storeFolderOf(*receipt.session, pending, true);
    if (StorePaths::isLink(receipt.target))
        throw FileSystemError(u"La destinazione è un collegamento: rifiutata"_s, receipt.target);
    const qint64 requestedOffset = offsetQuery(request);
    const qint64 resumeAt = requestedOffset > 0 && requestedOffset == pending.offset ? requestedOffset : 0;
    // A new work file belongs to this file alone; a kept one keeps its record. A large
    // one is recorded from its start, so that it resumes after any stop of the PC (a
    // crash, a power cut), not only after a clean failure; a small one is cheaper to
    // send again than to record.
    if (receipt.isBackup() && resumeAt == 0) {
        if (pending.size >= RESUMABLE_FROM_START)
            PartRecords::remember(pending.phoneFolder, pending.relative, pending.size, pending.modified);
        else
            PartRecords::forget(pending.phoneFolder, pending.relative);
    }
    const QString workName = receipt.workName();
    PartFile part(*receipt.folder, workName, resumeAt);
    receipt.workKept = receipt.isBackup();
    // Every backup file is digested as it arrives: its index entry carries the digest,
    // and only a file with one counts as stored at the next offer.
    std::optional<StreamDigest> digest;
    if (receipt.isBackup()) {
        digest.emplace();
        part.replay(resumeAt, [&digest](QByteArrayView bytes) { digest->add(bytes); });
    }
    co_await streamBody(request, receipt, part, digest);
    if (part.length() != pending.size)
        throw VellmoraError(u"ricevuti %1 byte su %2"_s.arg(part.length()).arg(pending.size));
    if (pending.modified)
        part.setModified(*pending.modified);
    // On the disk before anybody is told it arrived; the sync waits for the disk, so
    // it runs on a worker while the loop serves other uploads.
    const QPointer<const QObject> alive(&m_alive);
    const auto syncPart = [&part] { part.sync(); }; // named: GCC 12 and lambdas inside co_await
    co_await Core::onWorker(syncPart);
    if (!alive)
        co_return;
    part.close();
    receipt.workKept = false;
    if (receipt.verified) {
        receipt.arrivedDigest = digest->hex();
    } else if (receipt.isBackup()) {
        co_await storeWithDigest(*receipt.session, pending, digest->hex());
        if (alive)
            PartRecords::forget(pending.phoneFolder, pending.relative);
    } else {
        const auto store = [folder = receipt.folder, workName, targetName = receipt.targetName()] {
            storeWorkFile(*folder, workName, targetName);
        };
        co_await Core::onWorker(store);
    }
}

// The body, chunk by chunk, into the work file (and the digest), with the backup's
// progress told at most once per PROGRESS_INTERVAL. A backup's work file is synced every
// SYNC_WHILE_ARRIVING bytes, the first time with its folder, so that its name lasts as
// long as its record.
QCoro::Task<> UploadSessions::streamBody(Http::HttpRequest& request, Receipt& receipt, PartFile& part,
                                         std::optional<StreamDigest>& digest)
{
    const qint64 size = receipt.pending.size;
    const QString fingerprint = receipt.session->info.fingerprint;
    BackupActivity* activity = receipt.activity.get();
    const QPointer<const QObject> alive(&m_alive);
    const auto syncPart = [&part] { part.sync(); }; // named: GCC 12 and lambdas inside co_await
    const auto syncPartAndName = [&part, folder = receipt.folder] {
        part.sync();
        if (const int error = folder->sync())
            throw FileSystemError(u"Scrittura della cartella sul disco non riuscita: "_s + qt_error_string(error),
                                  folder->path(), error);
    };
    bool nameSynced = false;
    QElapsedTimer sinceNotice;
    sinceNotice.start();
    for (;;) {
        QByteArray chunk = co_await request.readChunk();
        if (chunk.isEmpty())
            break;
        if (m_chunkHook)
            m_chunkHook(chunk);
        // More than announced: cut off at once instead of filling the disk.
        if (part.length() + chunk.size() > size)
            throw VellmoraError(u"ricevuti %1 byte su %2"_s.arg(part.length() + chunk.size()).arg(size));
        part.append(chunk);
        if (digest)
            digest->add(chunk);
        if (receipt.isBackup() && part.unsynced() >= SYNC_WHILE_ARRIVING) {
            if (nameSynced)
                co_await Core::onWorker(syncPart);
            else
                co_await Core::onWorker(syncPartAndName);
            if (!alive)
                throw VellmoraError(u"il ricevitore si è fermato"_s);
            nameSynced = true;
        }
        touch(fingerprint);
        if (!activity)
            continue;
        receipt.counted += chunk.size();
        activity->bytesReceived += chunk.size();
        activity->speed = activity->meter->add(chunk.size());
        activity->currentFile = receipt.pending.fileName;
        // The wall clock is read with each notice, not for every chunk: local time
        // costs a time-zone look-up, and nobody sees "updated" in between.
        if (sinceNotice.elapsed() > PROGRESS_INTERVAL.count()) {
            activity->updated = m_clock();
            m_activities.notify(*activity);
            sinceNotice.restart();
        }
    }
}

void UploadSessions::receiveFailed(Http::HttpRequest& request, Http::HttpResponse& response, Receipt& receipt,
                                   const ReceiveFailure& failure)
{
    const PendingFile& pending = receipt.pending;
    Log::e(u"Ricezione di "_s + pending.fileName + u" interrotta"_s, failure.text);
    receipt.session->keptFolder.reset();
    if (!request.bodyComplete()) {
        response.setClose();
        // The phone went away mid-file (a crash, a stop, the network): its run is no
        // longer under way, and a new run of the phone may start at once.
        if (receipt.isBackup())
            m_runOwners.remove(receipt.session->info.fingerprint);
    }
    if (receipt.activity)
        receipt.activity->bytesReceived -= receipt.counted;
    if (receipt.workKept)
        PartRecords::remember(pending.phoneFolder, pending.relative, pending.size, pending.modified);
    if (receipt.isBackup() && failure.store) {
        if (receipt.activity)
            m_activities.end(*receipt.activity, BackupState::Interrupted);
        StoreRefusal::refuseForStore(*m_backup, *failure.store, pending.phoneFolder, failure.text);
    }
    if (!receipt.isBackup()) {
        m_quickSend.receiveFailed(tr(u"La ricezione di \"{a}\" si è interrotta. Riprova l'invio."_s, pending.fileName));
        if (receipt.folder)
            receipt.folder->remove(receipt.workName());
    }
    Http::Router::json(response, 500, Json{{"message", toStd(tr(u"Ricezione interrotta"_s))}});
}

void UploadSessions::received(Http::HttpResponse& response, Receipt& receipt)
{
    const PendingFile& pending = receipt.pending;
    if (!receipt.arrivedDigest.isEmpty()) {
        // Kept whole and unstored until the client confirms the same digest.
        const auto held = receipt.session->files.find(receipt.fileId);
        if (held != receipt.session->files.end()) {
            held->arrivedDigest = receipt.arrivedDigest;
            held->arrivedBytes = receipt.counted;
        }
        response.setHeader(Verify::ANSWER_HEADER, receipt.arrivedDigest);
        Http::Router::json(response, 200, Json::object());
        return;
    }
    finishFile(*receipt.session, receipt.fileId);
    if (receipt.activity) {
        receipt.activity->filesSaved += 1;
        receipt.activity->bytesSaved += pending.size;
        receipt.activity->currentFile = pending.fileName;
        m_activities.noticeFileStored(*receipt.activity);
    } else if (!receipt.isBackup()) {
        Log::i(u"Salvato "_s + receipt.target + u" ("_s + QString::number(pending.size) + u" byte)"_s);
        m_quickSend.received(ReceivedFile{pending.fileName, pending.size, receipt.session->info.alias, receipt.target});
    }
    Http::Router::json(response, 200, Json::object());
}

} // namespace Core::Transfer
