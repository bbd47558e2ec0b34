#include "core/transfer/uploadsessions.h"

#include "core/transfer/uploadsessions_p.h"

#include "core/errors.h"
#include "core/isodatetime.h"
#include "core/http/httprequest.h"
#include "core/http/httpresponse.h"
#include "core/log.h"
#include "core/translations.h"
#include "core/transfer/backupstore.h"
#include "core/transfer/receiver.h"
#include "core/transfer/storepaths.h"

#include <QDir>


using namespace Qt::StringLiterals;

namespace Core::Transfer {

namespace {

constexpr qint64 SAME_TIME_SECONDS = 2;

// A reference into the request body: the "files" of a backup batch are large to copy.
const Json& field(const Json& object, const char* key)
{
    static const Json missing;
    if (!object.is_object())
        return missing;
    const auto it = object.find(key);
    return it == object.end() ? missing : *it;
}

std::optional<QDateTime> parseTime(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    QDateTime t = QDateTime::fromString(*text, Qt::ISODateWithMs);
    return t.isValid() ? std::optional<QDateTime>(t) : std::nullopt;
}

// A file the duplicate finder moved away, offered again as it was: not requested again.
bool isRemovedDuplicate(const Json& entry, qint64 size, const std::optional<QDateTime>& modified)
{
    if (jsonString(entry, "r") != u"dup"_s || !entry.contains("s") || jsonInt(entry, "s", -1) != size)
        return false;
    const auto stored = parseTime(jsonOptString(entry, "m"));
    if (stored && modified)
        return std::abs(stored->msecsTo(*modified) / 1000) <= SAME_TIME_SECONDS;
    return !stored && !modified;
}

} // namespace

UploadSessions::UploadSessions(Receiver& receiver, Clock clock)
    : m_receiver(receiver), m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); }))
{
}

UploadSessions::~UploadSessions() = default;

void UploadSessions::setClock(Clock clock)
{
    if (clock)
        m_clock = std::move(clock);
}

QString UploadSessions::folderAlias(const Identity::DeviceInfo& sender) const
{
    const auto& stored = m_receiver.callbacks().pairedAlias;
    if (stored) {
        if (auto alias = stored(sender.fingerprint))
            return *alias;
    }
    return sender.alias;
}

QCoro::Task<QString> UploadSessions::phoneFolderFor(QString alias)
{
    std::optional<QString> root;
    QString problem;
    try {
        root = co_await m_receiver.callbacks().backupDestination();
    } catch (const FileSystemError& e) {
        problem = e.message();
    }
    if (!root) {
        Log::e(u"Cartella dei backup non disponibile"_s, problem);
        throw UserError(503, tr(u"La cartella dei backup sul PC non è disponibile. Se usi un disco esterno, collegalo e riprova."_s));
    }
    co_return QDir(*root).filePath(StorePaths::safeName(alias));
}

QCoro::Task<> UploadSessions::prepareUpload(Http::HttpRequest& request, Http::HttpResponse& response)
{
    const Json body = co_await Receiver::readJson(request);
    const QString peer = request.peerAddressText();
    const Identity::DeviceInfo info = Identity::DeviceInfo::fromJson(field(body, "info"), peer);
    const Json& extension = field(body, "vellmora");
    if (!m_receiver.callbacks().authorize(info, jsonOptString(extension, "token"))) {
        Log::i(u"Rifiutato invio da "_s + info.alias + u" ("_s + peer + u"): dispositivo non abbinato"_s);
        throw UserError(403, tr(u"Questo dispositivo non è abbinato. Abbinalo inquadrando il QR code di Vellmora+ sul PC."_s));
    }
    const Json& files = field(body, "files");
    if (!files.is_object())
        throw VellmoraError(u"\"files\" non è un oggetto"_s);

    auto session = std::make_shared<Session>();
    session->info = info;
    session->folderAlias = folderAlias(info);
    session->isBackup = jsonString(extension, "mode") == u"backup"_s;
    const QString refused = tr(u"Backup interrotto dal PC."_s);
    Offer offer;
    if (session->isBackup) {
        if (stoppedByPc(info.fingerprint))
            throw UserError(409, refused);
        offer.phoneFolder = co_await phoneFolderFor(session->folderAlias);
        offer.index = co_await BackupIndex::load(offer.phoneFolder);
        offer.placement.emplace(offer.phoneFolder, offer.index);
    }
    for (const auto& [fileId, value] : files.items())
        addPending(*session, offer, fromStd(fileId), value);
    if (!offer.updates.empty())
        co_await BackupIndex::merge(offer.phoneFolder, std::move(offer.updates));
    // The user may have stopped this phone while the index was read or written.
    if (session->isBackup && stoppedByPc(info.fingerprint))
        throw UserError(409, refused);

    session->id = StorePaths::randomId();
    m_sessions.insert(session->id, session);
    if (session->isBackup) {
        bookActivity(*session, offer.skipped);
        Log::i(u"Backup da "_s + info.alias + u": "_s + QString::number(session->files.size()) + u" file da copiare, "_s +
               QString::number(offer.skipped) + u" già presenti"_s);
    } else {
        Log::i(u"Nuova sessione "_s + session->id + u" da "_s + info.alias + u" ("_s + peer + u"): "_s +
               QString::number(session->files.size()) + u" file"_s);
    }
    Json answer = {{"sessionId", toStd(session->id)}, {"files", std::move(offer.tokens)}};
    if (session->isBackup)
        answer["vellmora"] = Json{{"offsets", std::move(offer.offsets)}};
    Receiver::json(response, 200, answer);
}

void UploadSessions::addPending(Session& session, Offer& offer, const QString& fileId, const Json& value)
{
    PendingFile pending;
    pending.fileName = jsonString(value, "fileName");
    pending.size = jsonInt(value, "size");
    const Json& metadata = field(value, "metadata");
    pending.modified = parseTime(jsonOptString(metadata, "modified"));
    if (session.isBackup) {
        const auto original = jsonOptString(metadata, "original");
        const auto placed = offer.placement->place(pending.fileName, original);
        if (!placed) {
            Log::i(u"File rifiutato da "_s + session.info.alias + u": il nome \""_s + pending.fileName +
                   u"\" non è ammesso"_s);
            return;
        }
        const QString& relative = *placed;
        pending.file = offer.placement->pathOf(relative);
        pending.phoneFolder = offer.phoneFolder;
        pending.relative = relative;
        const Json* entry = offer.index ? offer.index->find(relative) : nullptr;
        if (entry && isRemovedDuplicate(*entry, pending.size, pending.modified)) {
            ++offer.skipped;
            return;
        }
        if (original) {
            Json update = {{"p", toStd(*original)}, {"s", pending.size}};
            if (pending.modified)
                update["m"] = toStd(utcIsoText(*pending.modified));
            offer.updates.emplace_back(relative, std::move(update));
        }
        if (offer.placement->holds(relative, pending.size, pending.modified) ||
            StorePaths::linkFromOtherVersion(pending.file, pending.size, pending.modified)) {
            ++offer.skipped;
            return;
        }
        pending.offset = offer.placement->resumeOffset(relative, pending.size, pending.modified);
        if (pending.offset > 0)
            offer.offsets[toStd(fileId)] = pending.offset;
    }
    pending.token = StorePaths::randomId();
    offer.tokens[toStd(fileId)] = toStd(pending.token);
    session.files.insert(fileId, std::move(pending));
}

void UploadSessions::bookActivity(const Session& session, qint64 skipped)
{
    const QDateTime now = m_clock();
    auto& activity = m_activities[session.info.fingerprint];
    if (activity && activity->updated.secsTo(now) / 60 >= ACTIVITY_IDLE_LIMIT.count())
        activity.reset();
    if (!activity || activity->state != BackupState::Running) {
        activity = std::make_shared<BackupActivity>();
        activity->alias = session.info.alias;
    }
    activity->skipped += skipped;
    activity->totalFiles += session.files.size();
    for (const PendingFile& f : session.files)
        activity->totalBytes += f.size - f.offset;
    activity->updated = now;
    notify(*activity);
}

void UploadSessions::notify(const BackupActivity& activity) const
{
    if (m_receiver.callbacks().onActivity)
        m_receiver.callbacks().onActivity(activity);
}

QCoro::Task<> UploadSessions::cancel(Http::HttpRequest& request, Http::HttpResponse& response)
{
    const std::shared_ptr<Session> session = m_sessions.take(request.queryValue(u"sessionId"_s));
    if (session && session->isBackup) {
        const QString& fingerprint = session->info.fingerprint;
        removeBackupSessionsOf(fingerprint);
        if (const auto activity = m_activities.value(fingerprint)) {
            const bool done = request.queryValue(u"vellmora"_s) == u"done"_s;
            activity->state = done ? BackupState::Done : BackupState::Interrupted;
            activity->speed = 0;
            activity->updated = m_clock();
            notify(*activity);
            Log::i(u"Backup da "_s + activity->alias + u" "_s + (done ? u"completato"_s : u"interrotto dal telefono"_s) +
                   u": "_s + QString::number(activity->filesSaved) + u" file salvati, "_s +
                   QString::number(activity->skipped) + u" già presenti"_s);
        }
    }
    Receiver::json(response, 200, Json::object());
    co_return;
}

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
    return it != m_stopTimes.constEnd() && it->secsTo(m_clock()) < STOP_REFUSAL.count();
}

const BackupActivity* UploadSessions::activityOf(const QString& fingerprint) const
{
    const auto it = m_activities.constFind(fingerprint);
    return it == m_activities.constEnd() ? nullptr : it->get();
}

QStringList UploadSessions::activityFingerprints() const { return m_activities.keys(); }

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
    if (const auto activity = m_activities.value(fingerprint)) {
        activity->state = BackupState::Interrupted;
        activity->speed = 0;
        activity->updated = m_clock();
        notify(*activity);
    }
    Log::i(u"Backup fermato dal PC"_s);
}

} // namespace Core::Transfer
