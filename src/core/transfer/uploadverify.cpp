// The checks of UploadSessions that keep a backup trustworthy: a verified upload is stored
// only when the client's digest matches the received bytes, and a batch that cannot fit on
// the backup disk is refused before any byte moves.
#include "core/transfer/uploadsessions.h"

#include "core/errors.h"
#include "core/format.h"
#include "core/http/httprequest.h"
#include "core/http/httpresponse.h"
#include "core/log.h"
#include "core/onworker.h"
#include "core/translations.h"
#include "core/transfer/indexdigest.h"
#include "core/transfer/partfile.h"
#include "core/transfer/partrecords.h"
#include "core/http/router.h"
#include "core/transfer/storelayout.h"
#include "core/transfer/storepaths.h"
#include "core/transfer/storerefusal.h"
#include "core/transfer/streamdigest.h"
#include "core/transfer/uploadsessions_p.h"

#include <QFileInfo>
#include <QPointer>

#include <optional>

using namespace Qt::StringLiterals;

namespace Core::Transfer {

void UploadSessions::refuseUnfitting(const Offer& offer, const QString& alias) const
{
    qint64 needed = 0;
    for (const auto& [fileId, pending] : offer.wanted)
        needed += std::max<qint64>(pending.size - pending.offset, 0);
    if (needed <= 0)
        return;
    const auto space = m_spaceProbe ? m_spaceProbe(offer.phoneFolder) : std::nullopt;
    if (StoreSpace::fits(needed, space))
        return;
    StoreRefusal::refuse(*m_backup, StoreRefusal::Reason::DiskFull, offer.phoneFolder,
                         u"backup da %1: servono %2 byte, liberi %3, riserva %4"_s.arg(alias)
                             .arg(needed)
                             .arg(space->free)
                             .arg(StoreSpace::reserveFor(space->total)));
}

// Stores a complete, synced work file with its digest. The digest is on the disk before
// the file takes its name: a PC that stops in between leaves the complete work file beside
// the old state, which no offer trusts, never a stored file without its digest. Throws
// FileSystemError; the index is put back when the rename fails.
QCoro::Task<> UploadSessions::storeWithDigest(Session& session, PendingFile pending, QByteArray digest)
{
    const QPointer<const QObject> alive(&m_alive);
    const auto folder = storeFolderOf(session, pending, false);
    const QString targetName = QFileInfo(pending.file).fileName();
    const QString workName = StorePaths::workFileName(targetName);
    const auto index = co_await m_indexStore->load(pending.phoneFolder);
    if (!alive)
        co_return;
    const IndexEntry* current = index->find(pending.relative);
    const std::optional<IndexEntry> previous = current ? std::optional<IndexEntry>(*current) : std::nullopt;
    BackupIndex::Updates updates;
    updates.emplace_back(pending.relative, IndexDigest::withDigest(current, pending.size, pending.modified, digest));
    BackupIndexStore::WriteFailure failure;
    const bool recorded = co_await m_indexStore->mergeDurably(pending.phoneFolder, std::move(updates), &failure);
    if (!alive)
        co_return;
    // With the system's reason and code: a full or failing disk refuses the whole backup.
    if (!recorded)
        throw FileSystemError(u"Indice del backup non aggiornato: "_s + failure.reason,
                              StoreLayout(pending.phoneFolder).indexFile(), failure.osError);
    // Named locals: GCC 12 mishandles lambdas and braced lists inside co_await.
    const auto store = [folder, workName, targetName] { return storeDurably(*folder, workName, targetName); };
    const int error = co_await Core::onWorker(store);
    if (!alive || !error)
        co_return;
    if (previous) {
        BackupIndex::Updates back;
        back.emplace_back(pending.relative, *previous);
        co_await m_indexStore->merge(pending.phoneFolder, std::move(back));
    }
    throw FileSystemError(u"Impossibile rinominare il file ricevuto: "_s + qt_error_string(error), pending.file, error);
}

QCoro::Task<> UploadSessions::confirm(Http::HttpResponse& response, std::shared_ptr<Session> session, QString fileId,
                                      QByteArray clientDigest)
{
    const auto held = session->files.find(fileId);
    if (held == session->files.end() || held->arrivedDigest.isEmpty()) {
        Http::Router::json(response, 400, Json{{"message", toStd(tr(u"Nessun file da confermare"_s))}});
        co_return;
    }
    const PendingFile pending = *held;
    held->arrivedDigest.clear();
    const QString fingerprint = session->info.fingerprint;
    touch(fingerprint);
    const std::shared_ptr<BackupActivity> activity = m_activities.of(fingerprint);
    const QString targetName = QFileInfo(pending.file).fileName();
    const QString workName = StorePaths::workFileName(targetName);
    const bool same = clientDigest.toLower() == pending.arrivedDigest;
    const QPointer<const QObject> alive(&m_alive);
    std::optional<ReceiveFailure> failure;
    try {
        const auto folder = storeFolderOf(*session, pending, false);
        if (!same) {
            folder->remove(workName);
        } else if (m_reservedNames.contains(pending.file)) {
            throw FileSystemError(u"Il file è già in ricezione"_s, pending.file);
        } else {
            co_await storeWithDigest(*session, pending, pending.arrivedDigest);
            if (!alive)
                co_return;
        }
    } catch (const FileSystemError& e) {
        failure = ReceiveFailure::of(e);
    } catch (const VellmoraError& e) {
        failure = ReceiveFailure{e.message(), {}};
    }
    PartRecords::forget(pending.phoneFolder, pending.relative);
    if (!same || failure) {
        session->keptFolder.reset();
        if (activity)
            activity->bytesReceived -= pending.arrivedBytes;
        if (!same) {
            Log::e(u"Ricezione di "_s + pending.fileName + u": il file arrivato è diverso da quello inviato"_s,
                   u"impronta del telefono "_s + QString::fromLatin1(clientDigest) + u", del PC "_s
                       + QString::fromLatin1(pending.arrivedDigest));
            response.setHeader(Verify::ANSWER_HEADER, pending.arrivedDigest);
            Http::Router::json(response, 422,
                               Json{{"message", toStd(tr(u"Il file è arrivato diverso da quello inviato"_s))}});
        } else {
            Log::e(u"Ricezione di "_s + pending.fileName + u" interrotta"_s, failure->text);
            if (failure->store)
                StoreRefusal::refuseForStore(*m_backup, *failure->store, pending.phoneFolder, failure->text);
            Http::Router::json(response, 500, Json{{"message", toStd(tr(u"Ricezione interrotta"_s))}});
        }
        co_return;
    }

    // Answered only now: file, name and digest are on the disk.
    finishFile(*session, fileId);
    if (activity) {
        activity->filesSaved += 1;
        activity->filesVerified += 1;
        activity->bytesSaved += pending.size;
        activity->currentFile = pending.fileName;
        m_activities.noticeFileStored(*activity);
    }
    response.setHeader(Verify::ANSWER_HEADER, pending.arrivedDigest);
    Http::Router::json(response, 200, Json::object());
}

} // namespace Core::Transfer
