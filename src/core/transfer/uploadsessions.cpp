#include "core/transfer/uploadsessions.h"

#include "core/transfer/uploadsessions_p.h"

#include "core/errors.h"
#include "core/isodatetime.h"
#include "core/http/httprequest.h"
#include "core/http/httpresponse.h"
#include "core/log.h"
#include "core/refusallog.h"
#include "core/translations.h"
#include "core/transfer/backupstore.h"
#include "core/transfer/indexdigest.h"
#include "core/transfer/partrecords.h"
#include "core/transfer/prepareuploadbody.h"
#include "core/http/router.h"
#include "core/transfer/restorelisting.h"
#include "core/transfer/storepaths.h"
#include "core/transfer/storerefusal.h"
#include "core/transfer/streamdigest.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QScopeGuard>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace Core::Transfer {

namespace {

// The longest path the system opens (Linux PATH_MAX, with its final NUL).
constexpr qsizetype MAX_PATH_BYTES = 4095;

constexpr qint64 SAME_TIME_SECONDS = 2;
// The soonest the idle sweep runs again: it never spins on a phone whose time is up.
constexpr std::chrono::milliseconds MIN_IDLE_SWEEP{10};
constexpr int STORE_WORKERS = 2;

// A file the duplicate finder moved away, offered again as it was: not requested again.
bool isRemovedDuplicate(const IndexEntry& entry, qint64 size, const std::optional<QDateTime>& modified)
{
    if (!entry.isRemovedDuplicate() || entry.size != size)
        return false;
    const auto stored = parseWireTime(entry.modified);
    if (stored && modified)
        return std::abs(stored->msecsTo(*modified) / 1000) <= SAME_TIME_SECONDS;
    return !stored && !modified;
}

// True when the index entry is exactly what offering this file would write: its original
// path, size and time, and at most its digest beside them. Most offers of a no-change
// backup are such, and need no update built and compared.
bool entryMatchesOffer(const IndexEntry& entry, const QString& original, qint64 size,
                       const std::optional<QDateTime>& modified)
{
    if (entry.phonePath != original || entry.size != size || entry.removal || entry.keptPath || !entry.unknown.empty())
        return false;
    return modified ? entry.modified == utcIsoText(*modified) : !entry.modified;
}

// Adds a member the object does not have yet. The ordered object looks every key up
// before it inserts one, which makes filling it with thousands of file ids quadratic.
void appendNew(Json& object, const QString& key, Json value)
{
    // The key is not checked: a repeated one would stand twice in the answer. Callers must pass
    // ids that are unique.
    object.get_ref<Json::object_t&>().emplace_back(toStd(key), std::move(value));
}

// A plain relative path ("/"-separated, no empty, "." or ".." segment, no "\\") with a
// name over a folder entry's 255 bytes, which is stored shortened.
bool isPlainWithOverlongName(const QString& path)
{
    if (path.contains(u'\\'))
        return false;
    bool overlong = false;
    for (const QStringView segment : QStringView(path).tokenize(u'/')) {
        if (segment.isEmpty() || segment == u"." || segment == u"..")
            return false;
        overlong = overlong || (segment.size() * 3 > 255 && segment.toUtf8().size() > 255);
    }
    return overlong;
}

// Returns normally for NoFileList as well as for None. The caller reports a missing file list
// itself, after the pairing check, so an unpaired device gets its 403 first.
void refuseMalformed(PrepareUploadBody::Problem problem)
{
    using Problem = PrepareUploadBody::Problem;
    switch (problem) {
    case Problem::NotJson: throw VellmoraError(u"il corpo della richiesta non è JSON valido"_s);
    case Problem::TooDeep: throw UserError(400, tr(u"Richiesta non valida."_s));
    case Problem::NotObject: throw VellmoraError(u"il corpo della richiesta non è un oggetto JSON"_s);
    case Problem::TooManyFiles: throw UserError(413, tr(u"Richiesta troppo grande."_s));
    case Problem::NoFileList:
    case Problem::None: break;
    }
}

} // namespace

UploadSessions::UploadSessions(QuickSendPort& quickSend, BackupPort* backup,
                               std::shared_ptr<BackupIndexStore> indexStore, Clock clock)
    : m_quickSend(quickSend), m_backup(backup), m_indexStore(std::move(indexStore)),
      m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); }))
{
    Q_ASSERT(!m_backup || m_indexStore);
    // A sweep timed for the moment the first quiet phone reaches the limit: a periodic,
    // coarse one dropped sessions minutes late.
    m_idleSweep.setSingleShot(true);
    m_idleSweep.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_idleSweep, &QTimer::timeout, &m_alive, [this] { dropIdleSessions(); });
    m_storeWork.setMaxThreadCount(STORE_WORKERS);
}

// The store pool is the last member and so the first destroyed; QThreadPool waits there for
// running checks, while the other members still exist.
UploadSessions::~UploadSessions() = default;

void UploadSessions::addRoutes(Http::Router& router)
{
    router.add("POST", u"/api/localsend/v2/prepare-upload"_s, [this](auto& q, auto& r) { return prepareUpload(q, r); });
    router.add("POST", u"/api/localsend/v2/upload"_s, [this](auto& q, auto& r) { return upload(q, r); });
    router.add("POST", u"/api/localsend/v2/cancel"_s, [this](auto& q, auto& r) { return cancel(q, r); });
}

void UploadSessions::setClock(Clock clock)
{
    // An empty clock is ignored, which keeps m_clock callable.
    if (clock)
        m_clock = std::move(clock);
}

void UploadSessions::setSessionIdleLimit(std::chrono::milliseconds limit)
{
    m_idleLimit = limit;
    scheduleIdleSweep();
}

void UploadSessions::scheduleIdleSweep()
{
    const auto now = std::chrono::steady_clock::now();
    std::optional<std::chrono::steady_clock::time_point> due;
    for (const auto& session : std::as_const(m_sessions)) {
        const QString& fingerprint = session->info.fingerprint;
        if (m_openUploads.contains(fingerprint))
            continue; // never idle now; the upload's end schedules the sweep again
        const auto lastUse = m_lastUse.constFind(fingerprint);
        const auto phoneDue = lastUse == m_lastUse.constEnd() ? now : *lastUse + m_idleLimit;
        if (!due || phoneDue < *due)
            due = phoneDue;
    }
    if (!due) {
        m_idleSweep.stop();
        return;
    }
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*due - now);
    m_idleSweep.start(std::max(wait, MIN_IDLE_SWEEP));
}

QCoro::Task<QString> UploadSessions::phoneFolderFor(QString alias)
{
    std::optional<QString> root;
    QString problem;
    std::optional<QString> missingVolume;
    try {
        root = co_await m_backup->backupFolder();
    } catch (const VolumeMissingError& e) {
        missingVolume = e.path();
        problem = e.message();
    } catch (const FileSystemError& e) {
        problem = e.message();
    }
    if (missingVolume)
        StoreRefusal::refuse(*m_backup, StoreRefusal::Reason::VolumeMissing, *missingVolume, problem);
    if (!root) {
        Log::e(u"Cartella dei backup non disponibile"_s, problem);
        throw UserError(
            503,
            tr(u"La cartella dei backup sul PC non è disponibile. Se usi un disco esterno, collegalo e riprova."_s));
    }
    const QString phoneFolder = QDir(*root).filePath(StorePaths::safeName(alias));
    StoreRefusal::refuseUnwritable(*m_backup, phoneFolder);
    co_return phoneFolder;
}

QCoro::Task<> UploadSessions::prepareUpload(Http::HttpRequest& request, Http::HttpResponse& response)
{
    const QPointer<const QObject> alive(&m_alive);
    const QByteArray bytes = co_await request.readAll(Http::Router::MAX_JSON_BODY_BYTES);
    // The future is a named local: GCC 12 destroys a lambda temporary inside a co_await
    // expression twice.
    auto parsing = QtConcurrent::run([bytes] { return PrepareUploadBody::parse(bytes); });
    PrepareUploadBody body = co_await parsing;
    if (!alive)
        co_return;
    refuseMalformed(body.problem);
    const QString peer = request.peerAddressText();
    const Identity::DeviceInfo info = Identity::DeviceInfo::fromJson(body.info, peer);
    if (!peers().isPaired(info, jsonOptString(body.extension, "token"))) {
        RefusalLog::info(peer,
                         u"Rifiutato invio da "_s + info.alias + u" ("_s + peer + u"): dispositivo non abbinato"_s);
        throw UserError(403,
                        tr(u"Questo dispositivo non è abbinato. Abbinalo inquadrando il QR code di Vellmora+ sul PC."_s));
    }
    if (body.problem == PrepareUploadBody::Problem::NoFileList)
        throw VellmoraError(u"\"files\" non è un oggetto"_s);

    auto session = std::make_shared<Session>();
    session->info = info;
    session->peer = request.peerAddress();
    session->folderAlias = peers().nameOf(info);
    session->isBackup = jsonString(body.extension, "mode") == u"backup"_s;
    if (session->isBackup) {
        co_await prepareBackup(response, std::move(session), std::move(body));
        co_return;
    }
    Offer offered;
    offered.wanted.reserve(body.files.size());
    for (OfferedFile& file : body.files)
        offer(*session, offered, std::move(file));
    openSession(response, std::move(session), offered);
}

QCoro::Task<> UploadSessions::prepareBackup(Http::HttpResponse& response, std::shared_ptr<Session> session,
                                            PrepareUploadBody body)
{
    const Identity::DeviceInfo& info = session->info;
    if (!m_backup) {
        Log::e(u"Cartella dei backup non disponibile"_s, u"questo dispositivo non riceve backup"_s);
        throw UserError(
            503,
            tr(u"La cartella dei backup sul PC non è disponibile. Se usi un disco esterno, collegalo e riprova."_s));
    }
    const QString refused = tr(u"Backup interrotto dal PC."_s);
    if (stoppedByPc(info.fingerprint))
        throw UserError(409, refused);
    // Two runs of one phone at once would write the same work files: the second waits.
    if (refusesRun(info.fingerprint, jsonString(body.extension, "run"))) {
        Log::i(u"Backup da "_s + info.alias + u" rifiutato: un altro backup dello stesso telefono è in corso"_s);
        const QString busy = tr(u"Un altro backup di questo telefono è già in corso sul PC. Riprova quando è finito."_s);
        Http::Router::json(response, 409,
                           Json{{"message", toStd(busy)}, {"vellmoraMessage", toStd(busy)}, {"vellmoraBusy", true}});
        co_return;
    }
    // A batch being looked at counts as the phone's run under way until it is answered.
    const QPointer<const QObject> alive(&m_alive);
    const QString preparing = info.fingerprint;
    ++m_preparing[preparing];
    const auto prepared = qScopeGuard([this, alive, preparing] {
        if (alive && --m_preparing[preparing] <= 0)
            m_preparing.remove(preparing);
    });
    Offer offered;
    offered.phoneFolder = co_await phoneFolderFor(session->folderAlias);
    if (!m_activities.continues(info.fingerprint))
        m_offered.remove(info.fingerprint);
    offered.index = co_await m_indexStore->load(offered.phoneFolder);
    if (!alive)
        co_return;
    offered.placement.emplace(offered.phoneFolder, offered.index);
    offered.wanted.reserve(body.files.size());
    offered.checks.reserve(body.files.size());
    for (OfferedFile& file : body.files)
        offer(*session, offered, std::move(file));
    Offered& seen = m_offered[info.fingerprint];
    seen.phoneFolder = offered.phoneFolder;
    for (const auto& [fileId, pending] : offered.wanted)
        seen.paths.insert(pending.relative);
    if (!offered.checks.empty()) {
        co_await checkStore(offered);
        if (!alive)
            co_return;
    }
    refuseUnfitting(offered, info.alias);
    if (!offered.updates.empty())
        co_await m_indexStore->merge(offered.phoneFolder, std::move(offered.updates));
    if (!alive)
        co_return;
    // The user may have stopped this phone while the store was looked at.
    if (stoppedByPc(info.fingerprint))
        throw UserError(409, refused);
    openSession(response, std::move(session), offered);
}

void UploadSessions::openSession(Http::HttpResponse& response, std::shared_ptr<Session> session, Offer& offered)
{
    Json tokens = Json::object();
    Json offsets = Json::object();
    for (auto& [fileId, pending] : offered.wanted) { // file ids are unique: the parse keeps one of each
        pending.token = StorePaths::randomId();
        appendNew(tokens, fileId, toStd(pending.token));
        if (pending.offset > 0)
            appendNew(offsets, fileId, pending.offset);
        session->files.insert(fileId, std::move(pending));
    }
    session->id = StorePaths::randomId();
    addSession(session);
    const Identity::DeviceInfo& info = session->info;
    if (session->isBackup) {
        qint64 bytes = 0;
        for (const PendingFile& f : std::as_const(session->files))
            bytes += f.size - f.offset;
        m_activities.book(info.alias, info.fingerprint, session->files.size(), bytes, offered.skipped);
        Log::i(u"Backup da "_s + info.alias + u": "_s + QString::number(session->files.size()) + u" file da copiare, "_s
               + QString::number(offered.skipped) + u" già presenti"_s);
    } else {
        Log::i(u"Nuova sessione "_s + session->id + u" da "_s + info.alias + u" ("_s + session->peer.toString()
               + u"): "_s + QString::number(session->files.size()) + u" file"_s);
    }
    Json answer = {{"sessionId", toStd(session->id)}, {"files", std::move(tokens)}};
    if (session->isBackup)
        answer["vellmora"] = Json{{"offsets", std::move(offsets)}};
    Http::Router::json(response, 200, answer);
}

// The cheap part of the walk, on the loop: names, the index, the original paths. What
// needs the disk is left to checkStore.
void UploadSessions::offer(const Session& session, Offer& offer, OfferedFile file)
{
    if (file.size < 0) {
        // One impossible size fails that file, as a bad name does, not the whole batch.
        Log::i(u"File rifiutato da "_s + session.info.alias + u": la dimensione di \""_s + file.fileName
               + u"\" non è valida"_s);
        return;
    }
    PendingFile pending;
    pending.fileName = std::move(file.fileName);
    pending.size = file.size;
    pending.modified = file.modified;
    if (session.isBackup) {
        // A name too long for the PC is stored shortened: the index keeps the phone's own
        // path, so that a restore gives the file its name back, also when the phone did not
        // say where the file was.
        if (!file.original && isPlainWithOverlongName(pending.fileName))
            file.original = RestoreListing::inSharedStorage(pending.fileName);
        const auto placed = offer.placement->place(pending.fileName, file.original);
        if (!placed) {
            Log::i(u"File rifiutato da "_s + session.info.alias + u": il nome \""_s + pending.fileName
                   + u"\" non è ammesso"_s);
            return;
        }
        const QString& relative = *placed;
        pending.file = offer.placement->pathOf(relative);
        // A path the system cannot open again (beyond PATH_MAX, with its work file's
        // suffix) would be stored but never restored: that file is refused at once.
        if (pending.file.size() * 3 + 8 > MAX_PATH_BYTES && pending.file.toUtf8().size() + 8 > MAX_PATH_BYTES) {
            Log::i(u"File rifiutato da "_s + session.info.alias + u": il percorso di \""_s + pending.fileName
                   + u"\" è troppo lungo"_s);
            return;
        }
        pending.phoneFolder = offer.phoneFolder;
        pending.relative = relative;
        const IndexEntry* entry = offer.index ? offer.index->find(relative) : nullptr;
        if (entry && isRemovedDuplicate(*entry, pending.size, pending.modified)) {
            ++offer.skipped;
            return;
        }
        if (file.original && !(entry && entryMatchesOffer(*entry, *file.original, pending.size, pending.modified))) {
            IndexEntry update;
            update.phonePath = *file.original;
            update.size = pending.size;
            if (pending.modified)
                update.modified = utcIsoText(*pending.modified);
            IndexDigest::keepDigest(entry, update);
            offer.updates.emplace_back(relative, std::move(update));
        }
        offer.checks.push_back(StoredCheck{offer.phoneFolder, relative, pending.file, pending.size, pending.modified,
                                           true, IndexDigest::vouchesFor(entry, pending.size, pending.modified)});
    }
    offer.wanted.emplace_back(std::move(file.id), std::move(pending));
}

// The store's side of every offered backup file, on a worker. Its targets are reserved
// meanwhile, so that no upload writes them under the check's links and copies; a target
// that an upload is writing already is looked at but not written.
QCoro::Task<> UploadSessions::checkStore(Offer& offer)
{
    QStringList reservedHere;
    for (StoredCheck& check : offer.checks) {
        check.mayWrite = !m_reservedNames.contains(check.target);
        if (check.mayWrite) {
            m_reservedNames.insert(check.target);
            reservedHere.append(check.target);
        }
    }
    const QPointer<const QObject> alive(&m_alive);
    const auto release = qScopeGuard([this, alive, &reservedHere] {
        if (alive) {
            for (const QString& target : std::as_const(reservedHere))
                m_reservedNames.remove(target);
        }
    });
    auto checking = QtConcurrent::run(&m_storeWork, [checks = offer.checks] { return checkStored(checks); });
    std::vector<StoredState> states = co_await checking;
    if (!alive)
        co_return;
    co_await linkOtherVersions(offer, states);
    if (!alive)
        co_return;
    std::vector<std::pair<QString, PendingFile>> wanted;
    wanted.reserve(offer.wanted.size());
    for (std::size_t i = 0; i < offer.wanted.size(); ++i) {
        if (states[i].present) {
            ++offer.skipped;
            continue;
        }
        offer.wanted[i].second.offset = states[i].offset;
        wanted.push_back(std::move(offer.wanted[i]));
    }
    offer.wanted = std::move(wanted);
}

// WhatsApp files found unchanged in another backup day become links to that day's file,
// but only to a file the index holds a digest for; the new day's entry gets that digest,
// so the link is as verified as its source.
QCoro::Task<> UploadSessions::linkOtherVersions(Offer& offer, std::vector<StoredState>& states)
{
    struct Link {
        std::size_t at;
        QString source;
        QByteArray digest;
    };
    std::vector<Link> links;
    const QString prefix = QDir::fromNativeSeparators(offer.phoneFolder) + u'/';
    for (std::size_t i = 0; i < states.size(); ++i) {
        if (!states[i].otherVersion || !states[i].otherVersion->startsWith(prefix))
            continue;
        const StoredCheck& check = offer.checks[i];
        const IndexEntry* source = offer.index->find(states[i].otherVersion->mid(prefix.size()));
        if (IndexDigest::vouchesFor(source, check.size, check.modified))
            links.push_back(Link{i, *states[i].otherVersion, *source->digest});
    }
    if (links.empty())
        co_return;
    const QPointer<const QObject> alive(&m_alive);
    std::vector<std::pair<QString, StoredCheck>> jobs;
    for (const Link& link : links)
        jobs.emplace_back(link.source, offer.checks[link.at]);
    auto linking = QtConcurrent::run(&m_storeWork, [jobs] {
        std::vector<bool> done;
        for (const auto& [source, check] : jobs)
            done.push_back(StorePaths::linkOtherVersion(source, check.target, check.modified));
        return done;
    });
    const std::vector<bool> done = co_await linking;
    if (!alive)
        co_return;
    for (std::size_t k = 0; k < links.size(); ++k) {
        if (!done[k])
            continue;
        const StoredCheck& check = offer.checks[links[k].at];
        states[links[k].at].present = true;
        // Built on this offer's own update of the entry when there is one (its original path).
        const auto own = std::find_if(offer.updates.rbegin(), offer.updates.rend(),
                                      [&check](const BackupIndex::Entry& e) { return e.first == check.relative; });
        const IndexEntry* base = own != offer.updates.rend() ? &own->second : offer.index->find(check.relative);
        IndexEntry entry = IndexDigest::withDigest(base, check.size, check.modified, links[k].digest);
        offer.updates.emplace_back(check.relative, std::move(entry));
    }
}

bool UploadSessions::refusesRun(const QString& fingerprint, const QString& run)
{
    if (run.isEmpty())
        return false; // a client that does not name its runs is never refused
    const QString owner = m_runOwners.value(fingerprint);
    if (!owner.isEmpty() && owner != run) {
        // The other run is under way while it uploads, or while it has files still to send
        // and was heard from lately; one that sent everything, or went silent, is over.
        const auto lastUse = m_lastUse.constFind(fingerprint);
        const bool recent = lastUse != m_lastUse.constEnd()
                            && std::chrono::steady_clock::now() - *lastUse < RUN_SILENCE_LIMIT;
        const bool pending = m_preparing.value(fingerprint) > 0
                             || std::any_of(m_sessions.cbegin(), m_sessions.cend(), [&fingerprint](const auto& session) {
                                    return session->isBackup && session->info.fingerprint == fingerprint
                                           && !session->files.isEmpty();
                                });
        if (m_openUploads.contains(fingerprint) || (pending && recent))
            return true;
        // The other run is gone (the phone crashed or lost the network): its sessions go
        // with it, so that none of its late requests touches the new run's files.
        removeBackupSessionsOf(fingerprint);
    }
    m_runOwners.insert(fingerprint, run);
    touch(fingerprint); // a run that prepares at the same moment sees this one at once
    return false;
}

void UploadSessions::addSession(std::shared_ptr<Session> session)
{
    touch(session->info.fingerprint);
    m_sessions.insert(session->id, std::move(session));
    if (!m_idleSweep.isActive())
        scheduleIdleSweep(); // a running sweep is due no later than this new session
}

void UploadSessions::finishFile(Session& session, const QString& fileId)
{
    session.files.remove(fileId);
    // A backup session waits for the phone's cancel, which names it to end the activity as
    // done or interrupted; the idle sweep drops one whose cancel never comes.
    if (session.isBackup)
        return;
    const auto it = m_sessions.constFind(session.id);
    if (session.files.isEmpty() && it != m_sessions.constEnd() && it->get() == &session)
        m_sessions.remove(session.id);
}

void UploadSessions::touch(const QString& fingerprint)
{
    m_lastUse[fingerprint] = std::chrono::steady_clock::now();
}

// A phone that prepared sessions and went away must not keep their files in memory for
// the life of the program. A phone with an upload in flight is never idle.
void UploadSessions::dropIdleSessions()
{
    const auto now = std::chrono::steady_clock::now();
    QHash<QString, QString> idlePhones; // fingerprint -> alias
    for (auto it = m_sessions.begin(); it != m_sessions.end();) {
        const Identity::DeviceInfo& sender = (*it)->info;
        const auto lastUse = m_lastUse.constFind(sender.fingerprint);
        const bool idle = lastUse == m_lastUse.constEnd() || now - *lastUse >= m_idleLimit;
        if (idle && !m_openUploads.contains(sender.fingerprint)) {
            idlePhones.insert(sender.fingerprint, sender.alias);
            it = m_sessions.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = idlePhones.cbegin(); it != idlePhones.cend(); ++it) {
        m_lastUse.remove(it.key());
        Log::i(u"Sessioni di "_s + it.value() + u" chiuse: nessuna attività da "_s
               + QString::number(std::chrono::duration_cast<std::chrono::seconds>(m_idleLimit).count()) + u" s"_s);
    }
    if (m_sessions.isEmpty()) {
        m_sessions.squeeze();
        m_lastUse.clear();
    }
    scheduleIdleSweep();
}

QCoro::Task<> UploadSessions::cancel(Http::HttpRequest& request, Http::HttpResponse& response)
{
    const std::shared_ptr<Session> session = m_sessions.take(request.queryValue(u"sessionId"_s));
    if (session && session->isBackup) {
        const QString& fingerprint = session->info.fingerprint;
        removeBackupSessionsOf(fingerprint);
        m_runOwners.remove(fingerprint);
        const bool done = request.queryValue(u"vellmora"_s) == u"done"_s;
        const Offered offered = m_offered.take(fingerprint);
        // Every file of the phone was offered in this backup: a recorded work file of a
        // file it did not offer belongs to a file that is gone, and would stay for good.
        if (done && !offered.phoneFolder.isEmpty()) {
            const QPointer<const QObject> alive(&m_alive);
            const auto index = co_await m_indexStore->load(offered.phoneFolder);
            if (!alive)
                co_return;
            PartRecords::dropAllBut(offered.phoneFolder, offered.paths, *index, m_reservedNames);
        }
        if (const auto activity = m_activities.of(fingerprint)) {
            m_activities.end(*activity, done ? BackupState::Done : BackupState::Interrupted);
            Log::i(u"Backup da "_s + activity->alias + u" "_s + (done ? u"completato"_s : u"interrotto dal telefono"_s)
                   + u": "_s + QString::number(activity->filesSaved) + u" file salvati, "_s
                   + QString::number(activity->skipped) + u" già presenti, "_s
                   + QString::number(activity->filesVerified) + u" verificati"_s);
        }
    }
    Http::Router::json(response, 200, Json::object());
    co_return;
}

// Quick send sessions of the same phone stay. A handler that holds one of the removed sessions
// keeps it alive until it ends.
void UploadSessions::removeBackupSessionsOf(const QString& fingerprint)
{
    for (auto it = m_sessions.begin(); it != m_sessions.end();) {
        if ((*it)->isBackup && (*it)->info.fingerprint == fingerprint)
            it = m_sessions.erase(it);
        else
            ++it;
    }
}

bool UploadSessions::stoppedByPc(const QString& fingerprint) const
{
    const auto it = m_stopTimes.constFind(fingerprint);
    // At 89 s after the stop the phone is still refused, at 90 s it is accepted again.
    return it != m_stopTimes.constEnd() && it->secsTo(m_clock()) < STOP_REFUSAL.count();
}

void UploadSessions::stopBackupFrom(const QString& fingerprint)
{
    m_stopTimes.insert(fingerprint, m_clock());
    removeBackupSessionsOf(fingerprint);
    // Each dropped upload fails on its own and keeps its work file.
    // An abort may finish another upload's handler at once: each one is looked up again.
    const QSet<OpenUpload*> open = m_openUploads.value(fingerprint);
    for (OpenUpload* upload : open) {
        const auto it = m_openUploads.constFind(fingerprint);
        if (it != m_openUploads.constEnd() && it->contains(upload))
            upload->request->abortConnection();
    }
    if (const auto activity = m_activities.of(fingerprint))
        m_activities.end(*activity, BackupState::Interrupted);
    Log::i(u"Backup fermato dal PC"_s);
}

} // namespace Core::Transfer
