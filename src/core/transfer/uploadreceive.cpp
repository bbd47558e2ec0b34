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
#include "core/transfer/receiver.h"
#include "core/transfer/storepaths.h"
#include "core/transfer/storerefusal.h"
#include "core/transfer/streamdigest.h"
#include "core/transfer/uploadsessions_p.h"

#include <QDir>
#include <QPointer>
#include <QScopeGuard>
#include <QElapsedTimer>
#include <QFileInfo>

#include <exception>
#include <functional>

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

// A failure as the log shows it: the reason, and for the file system the path.
QString describe(const std::exception& e)
{
    if (const auto* fs = dynamic_cast<const FileSystemError*>(&e))
        return fs->message().contains(fs->path()) ? fs->message() : fs->message() + u" ("_s + fs->path() + u')';
    if (const auto* own = dynamic_cast<const VellmoraError*>(&e))
        return own->message();
    return QString::fromLocal8Bit(e.what());
}

} // namespace

std::shared_ptr<const Platform::RealFolder> UploadSessions::storeFolderOf(Session& session, const PendingFile& file, bool create)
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
    if (!session || found == session->files.constEnd() || found->token != request.queryValue(u"token"_s) ||
        !session->peer.isEqual(request.peerAddress(), QHostAddress::TolerantConversion)) {
        // The body is left to the connection, which drains a little of it or closes.
        Receiver::json(response, 403, Json{{"message", toStd(tr(u"Sessione non valida"_s))}});
        co_return;
    }
    const QString confirmed = request.queryValue(QString::fromLatin1(Verify::CONFIRM_QUERY));
    if (session->isBackup && !confirmed.isEmpty()) {
        co_await confirm(response, session, fileId, confirmed.toLatin1());
        co_return;
    }
    const PendingFile pending = *found; // the session may change while the body arrives
    const QString alias = session->info.alias;
    const QString fingerprint = session->info.fingerprint;
    const bool isBackup = session->isBackup;
    // A backup client that checks the copy: the work file is stored only on its confirmation.
    const bool verified = isBackup && request.header("x-vellmora-verify") == Verify::ALGORITHM;
    const auto& callbacks = m_receiver.callbacks();
    touch(fingerprint);

    QString target = pending.file;
    std::shared_ptr<const Platform::RealFolder> folder;
    if (!isBackup) {
        const QString root = co_await callbacks.destination();
        folder = std::make_shared<const Platform::RealFolder>(
            openTargetFolder(QDir(root).filePath(StorePaths::safeName(session->folderAlias)), {}));
        target = StorePaths::freeName(folder->path(), StorePaths::safeName(pending.fileName), m_reservedNames);
        if (callbacks.onReceiving)
            callbacks.onReceiving(alias, pending.fileName);
    }
    const bool ownsTarget = !m_reservedNames.contains(target);
    if (ownsTarget)
        m_reservedNames.insert(target);
    const QString targetName = QFileInfo(target).fileName();
    const QString workName = StorePaths::workFileName(targetName);
    const qint64 requestedOffset = offsetQuery(request);
    const std::shared_ptr<BackupActivity> activity = isBackup ? m_activities.value(fingerprint) : nullptr;
    qint64 counted = 0; // bytes this upload added to the activity
    OpenUpload open{&request};
    if (isBackup)
        m_openUploads[fingerprint].insert(&open);
    // The syncs wait on workers: the receiver may be gone when they come back.
    const QPointer<Receiver> alive(&m_receiver);
    const auto unregister = qScopeGuard([this, alive, &open, fingerprint, target, ownsTarget] {
        if (!alive)
            return;
        if (ownsTarget)
            m_reservedNames.remove(target);
        auto it = m_openUploads.find(fingerprint);
        if (it != m_openUploads.end() && it->remove(&open) && it->isEmpty()) {
            m_openUploads.erase(it);
            scheduleIdleSweep(); // the phone's quiet time counts again from its last chunk
        }
    });

    QString failure;
    QByteArray arrivedDigest;
    std::exception_ptr storeError; // a full, unwritable or failing disk: every file would fail
    bool workKept = false; // a backup's work file that stays for a later resume
    try {
        // A client that retries while its first upload of the file is still in flight must
        // not share the work file with it.
        if (!ownsTarget)
            throw FileSystemError(u"Il file è già in ricezione"_s, target);
        if (isBackup)
            folder = storeFolderOf(*session, pending, true);
        if (StorePaths::isLink(target))
            throw FileSystemError(u"La destinazione è un collegamento: rifiutata"_s, target);
        const qint64 resumeAt = requestedOffset > 0 && requestedOffset == pending.offset ? requestedOffset : 0;
        // A new work file belongs to this file alone; a kept one keeps its record. A large
        // one is recorded from its start, so that it resumes after any stop of the PC (a
        // crash, a power cut), not only after a clean failure; a small one is cheaper to
        // send again than to record.
        if (isBackup && resumeAt == 0) {
            if (pending.size >= RESUMABLE_FROM_START)
                PartRecords::remember(pending.phoneFolder, pending.relative, pending.size, pending.modified);
            else
                PartRecords::forget(pending.phoneFolder, pending.relative);
        }
        PartFile part(*folder, workName, resumeAt);
        workKept = isBackup;
        // Every backup file is digested as it arrives: its index entry carries the digest,
        // and only a file with one counts as stored at the next offer.
        std::optional<StreamDigest> digest;
        if (isBackup) {
            digest.emplace();
            part.replay(resumeAt, [&digest](QByteArrayView bytes) { digest->add(bytes); });
        }
        // The syncs wait for the disk: on a worker while the loop serves other uploads.
        const auto syncPart = [&part] { part.sync(); }; // named: GCC 12 and lambdas inside co_await
        // The first one makes the work file's name last too, so that its record never
        // outlives it.
        const auto syncPartAndName = [&part, folder] {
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
            if (part.length() + chunk.size() > pending.size)
                throw VellmoraError(u"ricevuti %1 byte su %2"_s.arg(part.length() + chunk.size()).arg(pending.size));
            part.append(chunk);
            if (digest)
                digest->add(chunk);
            if (isBackup && part.unsynced() >= SYNC_WHILE_ARRIVING) {
                if (nameSynced)
                    co_await Core::onWorker(syncPart);
                else
                    co_await Core::onWorker(syncPartAndName);
                if (!alive)
                    co_return;
                nameSynced = true;
            }
            touch(fingerprint);
            if (activity) {
                counted += chunk.size();
                activity->bytesReceived += chunk.size();
                activity->speed = activity->meter->add(chunk.size());
                activity->currentFile = pending.fileName;
                // The wall clock is read with each notice, not for every chunk: local time
                // costs a time-zone look-up, and nobody sees "updated" in between.
                if (sinceNotice.elapsed() > PROGRESS_INTERVAL.count()) {
                    activity->updated = m_clock();
                    notify(*activity);
                    sinceNotice.restart();
                }
            }
        }
        if (part.length() != pending.size)
            throw VellmoraError(u"ricevuti %1 byte su %2"_s.arg(part.length()).arg(pending.size));
        if (pending.modified)
            part.setModified(*pending.modified);
        // On the disk before anybody is told it arrived.
        co_await Core::onWorker(syncPart);
        if (!alive)
            co_return;
        part.close();
        workKept = false;
        if (verified) {
            arrivedDigest = digest->hex();
        } else if (isBackup) {
            co_await storeWithDigest(*session, pending, digest->hex());
            if (!alive)
                co_return;
            PartRecords::forget(pending.phoneFolder, pending.relative);
        } else {
            const auto store = [folder, workName, targetName] { storeWorkFile(*folder, workName, targetName); };
            co_await Core::onWorker(store);
            if (!alive)
                co_return;
        }
    } catch (const std::exception& e) {
        failure = describe(e);
        if (StoreRefusal::failsTheStore(e))
            storeError = std::current_exception();
    }

    if (!failure.isEmpty()) {
        Log::e(u"Ricezione di "_s + pending.fileName + u" interrotta"_s, failure);
        session->keptFolder.reset();
        if (!request.bodyComplete()) {
            response.setClose();
            // The phone went away mid-file (a crash, a stop, the network): its run is no
            // longer under way, and a new run of the phone may start at once.
            if (isBackup)
                m_runOwners.remove(fingerprint);
        }
        if (activity)
            activity->bytesReceived -= counted;
        if (workKept)
            PartRecords::remember(pending.phoneFolder, pending.relative, pending.size, pending.modified);
        if (isBackup && storeError) {
            if (activity) {
                activity->state = BackupState::Interrupted;
                activity->speed = 0;
                activity->updated = m_clock();
                notify(*activity);
            }
            try {
                std::rethrow_exception(storeError);
            } catch (const std::exception& e) {
                StoreRefusal::refuseForStore(callbacks, e, pending.phoneFolder, failure);
            }
        }
        if (!isBackup) {
            if (callbacks.onStatus)
                callbacks.onStatus(tr(u"La ricezione di \"{a}\" si è interrotta. Riprova l'invio."_s, pending.fileName));
            if (folder)
                folder->remove(workName);
        }
        Receiver::json(response, 500, Json{{"message", toStd(tr(u"Ricezione interrotta"_s))}});
        co_return;
    }

    if (!arrivedDigest.isEmpty()) {
        // Kept whole and unstored until the client confirms the same digest.
        const auto held = session->files.find(fileId);
        if (held != session->files.end()) {
            held->arrivedDigest = arrivedDigest;
            held->arrivedBytes = counted;
        }
        response.setHeader(Verify::ANSWER_HEADER, arrivedDigest);
        Receiver::json(response, 200, Json::object());
        co_return;
    }
    finishFile(*session, fileId);
    if (activity) {
        activity->filesSaved += 1;
        activity->bytesSaved += pending.size;
        activity->currentFile = pending.fileName;
        noticeFileStored(*activity);
    } else if (!isBackup) {
        Log::i(u"Salvato "_s + target + u" ("_s + QString::number(pending.size) + u" byte)"_s);
        if (callbacks.onReceived)
            callbacks.onReceived(ReceivedFile{pending.fileName, pending.size, alias, target});
    }
    Receiver::json(response, 200, Json::object());
}

} // namespace Core::Transfer
