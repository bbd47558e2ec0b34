#include "phone/backuprunner.h"

#include "core/async.h"
#include "core/errors.h"
#include "core/log.h"
#include "core/transfer/peerurl.h"
#include "core/transfer/randomsecret.h"
#include "core/transfer/streamdigest.h"
#include "core/transfer/sendexception.h"
#include "core/translations.h"
#include "phone/batchbody.h"
#include "phone/fileslice.h"
#include "phone/folderscan.h"
#include "phone/pcrequest.h"

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QSet>
#include <QUrlQuery>

#include <coroutine>
#include <deque>
#include <exception>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;
using Core::Json;
using Core::Transfer::BodyReadError;
using Core::Transfer::PinnedClient;
using Core::Transfer::PinnedConnection;
using Core::Transfer::SendException;

namespace Phone {
namespace {

// The run was cancelled (the user's stop or the time limit).
struct Cancelled {};

// The PC refused further uploads; the message is for the user.
class Fatal : public Core::VellmoraError {
public:
    using VellmoraError::VellmoraError;
};

std::optional<QString> userMessage(const QByteArray& text)
{
    const auto j = Core::parseJson(text);
    if (!j || !j->is_object())
        return std::nullopt;
    return Core::jsonOptString(*j, "vellmoraMessage");
}

// The PC's refusal of a second backup of this phone while one runs (not a stop).
bool isBusyAnswer(const QByteArray& text)
{
    const auto j = Core::parseJson(text);
    return j && j->is_object() && Core::jsonBool(*j, "vellmoraBusy");
}

// The reason an error body gives: the PC's message for the user, else its plain "message"
// in this phone's language when the phone knows the text (also "text: detail" forms).
std::optional<QString> refusalReason(const QByteArray& text)
{
    if (auto own = userMessage(text))
        return own;
    const auto j = Core::parseJson(text);
    const std::optional<QString> plain = j && j->is_object() ? Core::jsonOptString(*j, "message") : std::nullopt;
    if (!plain || plain->trimmed().isEmpty())
        return std::nullopt;
    const qsizetype colon = plain->indexOf(u": "_s);
    if (colon > 0) {
        const QString key = plain->left(colon) + u": {a}"_s;
        if (Core::trLookup(key) != key)
            return Core::tr(key, plain->mid(colon + 2));
    }
    return Core::tr(*plain);
}

// The end-of-session notice, sent on its own short-lived client.
QCoro::Task<> sendCancel(Core::Identity::DeviceInfo pc, QString sessionId, bool done, PcLimits limits)
{
    PinnedClient client(pc.fingerprint, BackupRunner::END_NOTICE_TIMEOUT, limits.request);
    QUrl url = Core::Transfer::peerUrl(pc, u"/api/localsend/v2/cancel"_s);
    QUrlQuery query;
    query.addQueryItem(u"sessionId"_s, sessionId);
    if (done)
        query.addQueryItem(u"vellmora"_s, u"done"_s);
    url.setQuery(query);
    try {
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json; charset=utf-8"_s);
        const QByteArray empty;
        const PcAnswer answer = co_await pcPost(client, request, empty);
        Q_UNUSED(answer);
    } catch (const std::exception& e) {
        client.close();
        Core::Log::e(u"Non riesco ad avvisare il PC della fine del backup: "_s + QString::fromUtf8(e.what()));
        co_return;
    }
    client.close();
}

// Resumes the waiting coroutine at a watched future's next results or at its end, on the
// watcher's thread.
class NextReport {
public:
    explicit NextReport(QFutureWatcherBase& watcher) : m_watcher(watcher) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        const auto wake = [this, waiting] {
            QObject::disconnect(m_results);
            QObject::disconnect(m_finished);
            waiting.resume();
        };
        m_results = QObject::connect(&m_watcher, &QFutureWatcherBase::resultsReadyAt, &m_watcher, wake);
        m_finished = QObject::connect(&m_watcher, &QFutureWatcherBase::finished, &m_watcher, wake);
    }
    void await_resume() const noexcept {}

private:
    QFutureWatcherBase& m_watcher;
    QMetaObject::Connection m_results;
    QMetaObject::Connection m_finished;
};

// The watcher resumes the run from inside its own signal, and a run that ends there (a scan
// that found nothing) destroys its frame: the watcher goes only once the signal is over.
struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

} // namespace

// The items to offer: the folders' as the scan hands them over, then the extra sources'.
struct BackupRunner::Found {
    ExtraItems extraItems;
    QList<ScanItem> items; // grows while the scan runs; final once complete
    // Brings the scan's news to this thread.
    std::unique_ptr<QFutureWatcher<ScanChunk>, DeleteLater> watcher{new QFutureWatcher<ScanChunk>};
    int taken = 0;         // results of the scan taken
    qint64 unreadable = 0; // folders, once the scan has ended
    bool scanEnded = false;
    bool complete = false;
};

struct BackupRunner::Planned {
    ScanItem item;
    QString sessionId;
    QString fileId;
    QString token;
    qint64 offset = 0;
};

struct BackupRunner::CopyQueue {
    QList<Planned> files; // grows batch by batch while the PC is asked about the rest
    qsizetype next = 0;
    // The first error that ends the whole copy; the other lanes stop at their next file.
    std::exception_ptr failure;
    // One lane per upload link; a lane ends when it finds no file left, and starts again
    // when the next batch brings more.
    std::vector<std::optional<QCoro::Task<>>> lanes;
    std::vector<bool> busy;
};

BackupRunner::BackupRunner(DeviceInfo me, ProgressHandler progressHandler, DeviceInfo pc, QString token,
                           QString storageRoot, PcLimits limits)
    : m_me(std::move(me)), m_progressHandler(std::move(progressHandler)), m_pc(std::move(pc)),
      m_token(std::move(token)), m_runId(Core::Transfer::randomSecret(8)), m_storageRoot(std::move(storageRoot)),
      m_limits(limits)
{}

BackupRunner::~BackupRunner()
{
    if (m_client)
        m_client->close();
    closeUploadLinks();
}

void BackupRunner::report()
{
    if (m_progressHandler)
        m_progressHandler(m_progress);
}

void BackupRunner::throwIfCancelled() const
{
    if (m_cancelled)
        throw Cancelled{};
}

void BackupRunner::cancel()
{
    m_cancelled = true;
    m_scan.cancel();
    if (m_client)
        m_client->close();
    closeUploadLinks();
    if (!m_sessionId.isEmpty())
        Core::runDetached(sendCancel(m_pc, m_sessionId, false, m_limits), u"Avviso di interruzione al PC"_s);
}

void BackupRunner::stopForTime()
{
    m_stoppedForTime = true;
    m_cancelled = true;
    m_scan.cancel();
    if (m_client)
        m_client->close();
    closeUploadLinks();
}

QUrl BackupRunner::transferUrl(const QString& route) const
{
    return Core::Transfer::peerUrl(m_pc, u"/api/localsend/v2/"_s + route);
}

QCoro::Task<BackupSummary> BackupRunner::run(QStringList folders, ExtraItems extraItems)
{
    Core::Log::i(u"Backup verso "_s + m_pc.alias + u" avviato. Cartelle: "_s + folders.join(u", "_s));
    m_client = std::make_unique<PinnedClient>(m_pc.fingerprint, CONNECT_TIMEOUT, m_limits.request);

    std::optional<BackupSummary> summary;
    QString failure;
    std::optional<QString> ownMessage;
    try {
        BackupSummary done = co_await steps(folders, extraItems);
        summary = done;
    } catch (const Cancelled&) {
        failure = u"interrotto"_s;
    } catch (const Fatal& e) {
        failure = e.message();
        ownMessage = e.message();
    } catch (const SendException& e) {
        failure = e.message();
        ownMessage = e.message();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }

    if (!summary) {
        if (m_cancelled) {
            Core::Log::i(u"Backup interrotto dall'utente"_s);
            summary = BackupSummary::of(m_progress, false,
                                        Core::tr(
                                            u"Backup interrotto. La prossima volta riprenderà da dove si è fermato."_s));
        } else {
            const bool stopped = m_pcStopped || co_await askStopped();
            if (stopped) {
                m_pcStopped = true;
                Core::Log::i(u"Backup interrotto dal PC"_s);
                summary = BackupSummary::of(m_progress, false, Core::tr(u"Backup interrotto dal PC."_s));
            } else {
                Core::Log::e(u"Backup non riuscito"_s, failure);
                summary = BackupSummary::of(
                    m_progress, false,
                    ownMessage.value_or(Core::tr(
                        u"Il PC non è raggiungibile: accendilo, apri Vellmora+ e collegati al Wi-Fi di casa. Il backup riprenderà da dove si è fermato."_s)));
            }
        }
    }
    m_client->close();
    co_return *summary;
}

QCoro::Task<BackupSummary> BackupRunner::steps(QStringList folders, ExtraItems extraItems)
{
    QElapsedTimer started;
    started.start();
    // Chunks of a batch: the PC checks the first batches while the walk goes on.
    m_scan = FolderScan::scanInChunks(m_storageRoot, folders, BATCH_SIZE);
    Found found;
    found.extraItems = std::move(extraItems);
    found.watcher->setFuture(m_scan);
    CopyQueue queue;
    co_await compare(found, queue);
    if (found.items.isEmpty()) {
        m_progress.phase = BackupPhase::Done;
        report();
        co_return BackupSummary::of(m_progress, true, std::nullopt);
    }
    Core::Log::i(u"Da copiare: %1 file (%2 byte); già sul PC: %3"_s.arg(queue.files.size())
                     .arg(m_progress.bytesToCopy)
                     .arg(m_progress.filesSkipped));
    m_progress.phase = BackupPhase::Copying;
    report();
    co_await copy(queue);

    m_progress.phase = BackupPhase::Done;
    report();
    co_await sendCancel(m_pc, m_sessionId, true, m_limits);
    Core::Log::i(u"Backup completato in %1s: copiati %2 file, %3 già presenti, %4 errori, %5 verificati"_s
                     .arg(started.elapsed() / 1000)
                     .arg(m_progress.filesCopied)
                     .arg(m_progress.filesSkipped)
                     .arg(m_progress.errors)
                     .arg(m_progress.filesVerified));
    co_return BackupSummary::of(m_progress, true, std::nullopt);
}

void BackupRunner::takeAnswer(const Json& answer, const QList<ScanItem>& items, qsizetype start, QList<Planned>& planned)
{
    const QString sessionId = Core::jsonString(answer, "sessionId");
    const auto wanted = answer.find("files");
    if (sessionId.isEmpty() || (wanted != answer.end() && !wanted->is_object()))
        throw Core::VellmoraError(u"Risposta non valida a prepare-upload"_s);
    m_sessionId = sessionId;
    Json offsets = Json::object();
    if (const auto ext = answer.find("vellmora"); ext != answer.end() && ext->is_object()) {
        if (const auto o = ext->find("offsets"); o != ext->end() && o->is_object())
            offsets = *o;
    }
    const qsizetype end = std::min<qsizetype>(start + BATCH_SIZE, items.size());
    for (qsizetype i = start; i < end; ++i) {
        const std::string key = "f" + std::to_string(i - start);
        const QString token = wanted == answer.end() ? QString() : Core::jsonString(*wanted, key.c_str());
        if (token.isEmpty()) {
            ++m_progress.filesSkipped;
            continue;
        }
        const qint64 offset = std::clamp<qint64>(Core::jsonInt(offsets, key.c_str()), 0, items[i].size);
        planned.append(Planned{items[i], sessionId, Core::fromStd(key), token, offset});
        ++m_progress.filesToCopy;
        m_progress.bytesToCopy += items[i].size - offset;
    }
}

QCoro::Task<> BackupRunner::takeFound(Found& found)
{
    while (!found.scanEnded && found.taken < m_scan.resultCount()) {
        const ScanChunk chunk = m_scan.resultAt(found.taken++);
        found.items.append(chunk.items);
        if (chunk.last) {
            found.scanEnded = true;
            found.unreadable = chunk.unreadable;
        }
    }
    if (!found.scanEnded || found.complete)
        co_return;
    found.complete = true;
    if (found.extraItems) {
        std::optional<QList<ScanItem>> extra = co_await found.extraItems();
        if (extra && !extra->isEmpty()) {
            // A source may name a file the folders already gave (WhatsApp media is also a
            // default folder); offering it twice would upload it twice.
            QSet<QString> seen;
            for (const ScanItem& item : std::as_const(found.items))
                seen.insert(item.relPath);
            for (const ScanItem& item : *extra) {
                if (!seen.contains(item.relPath)) {
                    seen.insert(item.relPath);
                    found.items.append(item);
                }
            }
        }
    }
    throwIfCancelled();
    // Copy errors may be counted already: the copying starts with the first answer.
    m_progress.errors += found.unreadable;
    m_progress.phase = BackupPhase::Comparing;
    report();
    Core::Log::i(u"Trovati %1 file (%2 non leggibili)"_s.arg(found.items.size()).arg(found.unreadable));
}

QCoro::Task<> BackupRunner::awaitFound(Found& found)
{
    throwIfCancelled();
    if (found.taken >= m_scan.resultCount() && !m_scan.isFinished())
        co_await NextReport(*found.watcher);
    throwIfCancelled();
    if (m_scan.isFinished() && found.taken >= m_scan.resultCount()) {
        // Ended without its last chunk: what stopped the walk.
        m_scan.waitForFinished();
        throw Core::VellmoraError(u"Ricerca dei file interrotta"_s);
    }
}

QCoro::Task<> BackupRunner::stopScan(Found& found)
{
    m_scan.cancel();
    while (!m_scan.isFinished())
        co_await NextReport(*found.watcher);
}

QCoro::Task<> BackupRunner::compare(Found& found, CopyQueue& queue)
{
    // Batches asked and not yet answered, in the order of the items; their answers are
    // taken in that order, so the progress counts up batch by batch. The files of each
    // answer are copied at once, while the PC checks the next batches and the scan goes on.
    std::deque<std::pair<qsizetype, QCoro::Task<Json>>> asked;
    const BatchBody body(m_me, m_token, m_storageRoot, m_runId);
    qsizetype next = 0;
    std::exception_ptr failure;
    try {
        while (!queue.failure) {
            co_await takeFound(found);
            const QList<ScanItem>& items = found.items;
            // Full batches while the scan runs, the short last one once everything is found.
            while (asked.size() < BATCHES_IN_FLIGHT
                   && (items.size() - next >= BATCH_SIZE || (found.complete && next < items.size()))) {
                if (m_progress.phase == BackupPhase::Scanning) {
                    m_progress.phase = BackupPhase::Comparing;
                    report();
                }
                throwIfCancelled();
                const qsizetype end = std::min<qsizetype>(next + BATCH_SIZE, items.size());
                asked.emplace_back(next, postJson(transferUrl(u"prepare-upload"_s), body.write(items, next, end)));
                next = end;
            }
            if (asked.empty()) {
                if (found.complete)
                    break;
                co_await awaitFound(found);
                continue;
            }
            const qsizetype start = asked.front().first;
            QCoro::Task<Json> reply = std::move(asked.front().second);
            asked.pop_front();
            const Json answer = co_await reply;
            takeAnswer(answer, found.items, start, queue.files);
            report();
            startLanes(queue);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!found.scanEnded)
        co_await stopScan(found);
    if (failure || !asked.empty()) {
        // The batches still asked end with the client; none outlives this frame.
        m_client->close();
        for (auto& [start, reply] : asked) {
            try {
                co_await reply;
            } catch (...) {}
        }
    }
    if (failure) {
        // The copies already started end too; the comparison's error is the cause.
        if (!queue.failure)
            queue.failure = failure;
        closeUploadLinks();
        for (auto& lane : queue.lanes) {
            if (lane)
                co_await *lane;
        }
        std::rethrow_exception(failure);
    }
}

void BackupRunner::startLanes(CopyQueue& queue)
{
    // One kept-alive connection per lane, on this thread: for many small files the
    // general client's per-request machinery costs more than the upload itself.
    if (m_uploadLinks.empty()) {
        for (int i = 0; i < UPLOADS_IN_FLIGHT; ++i)
            m_uploadLinks.push_back(
                std::make_unique<PinnedConnection>(m_pc.fingerprint, CONNECT_TIMEOUT, m_limits.upload));
        queue.lanes.resize(size_t(UPLOADS_IN_FLIGHT));
        queue.busy.assign(size_t(UPLOADS_IN_FLIGHT), false);
    }
    for (size_t slot = 0; slot < queue.lanes.size(); ++slot) {
        if (queue.busy[slot] || queue.failure || queue.next >= queue.files.size())
            continue;
        // The lane that ran here has ended (it cleared its flag as its last step).
        queue.busy[slot] = true;
        queue.lanes[slot] = copyLane(queue, slot);
    }
}

QCoro::Task<> BackupRunner::copy(CopyQueue& queue)
{
    startLanes(queue);
    for (auto& lane : queue.lanes) {
        if (lane)
            co_await *lane;
    }
    m_uploadLinks.clear();
    if (queue.failure)
        std::rethrow_exception(queue.failure);
}

QCoro::Task<> BackupRunner::copyLane(CopyQueue& queue, size_t slot)
{
    PinnedConnection& link = *m_uploadLinks[slot];
    while (!queue.failure && queue.next < queue.files.size()) {
        const Planned file = queue.files[queue.next++];
        try {
            throwIfCancelled();
            co_await copyOne(file, link);
        } catch (...) {
            if (!queue.failure) {
                queue.failure = std::current_exception();
                // Ends the uploads of the other lanes; their own errors are not the cause.
                closeUploadLinks();
            }
        }
    }
    queue.busy[slot] = false;
}

void BackupRunner::closeUploadLinks()
{
    for (const auto& link : m_uploadLinks)
        link->close();
}

QCoro::Task<> BackupRunner::copyOne(Planned file, PinnedConnection& link)
{
    report();
    const qint64 length = file.item.size - file.offset;
    qint64 counted = 0;
    QString failedAs;
    QString failure;
    QString forUser;
    try {
        if (co_await uploadVerified(file, counted, link))
            ++m_progress.filesVerified;
        ++m_progress.filesCopied;
    } catch (const Core::FileSystemError& e) {
        failedAs = u"Non riesco a leggere "_s;
        failure = e.message();
        forUser = Core::tr(u"Non riesco a leggere {a}: {b}"_s, file.item.relPath, failure);
    } catch (const SendException& e) {
        failedAs = u"Il PC ha rifiutato "_s;
        failure = e.message();
        forUser = Core::tr(u"Il PC ha rifiutato {a}: {b}"_s, file.item.relPath, failure);
    }
    // A file that failed on its own is counted as done, so the remaining time stays true.
    m_progress.bytesCopied += std::max<qint64>(length - counted, 0);
    if (!failure.isNull()) {
        Core::Log::e(failedAs + file.item.relPath, failure);
        if (m_firstError.isEmpty())
            m_firstError = forUser;
        ++m_progress.errors;
        report();
    }
}

QCoro::Task<bool> BackupRunner::uploadVerified(Planned planned, qint64& counted, PinnedConnection& link)
{
    for (int attempt = 1;; ++attempt) {
        // No co_await inside conditions or bindings: GCC 12 miscompiles some of them.
        const std::pair<QByteArray, QByteArray> digests = co_await upload(planned, counted, link);
        if (digests.first.isEmpty())
            co_return false; // a PC that does not verify stored the file as it came
        bool stored = false;
        if (digests.first == digests.second)
            stored = co_await confirmUpload(planned, digests.second, link);
        if (stored)
            co_return true;
        Core::Log::e(u"Il file "_s + planned.item.relPath + u" è arrivato diverso sul PC"_s,
                     u"invio %1 di %2"_s.arg(attempt).arg(SEND_ATTEMPTS));
        if (attempt >= SEND_ATTEMPTS)
            throw SendException(Core::tr(u"il file è arrivato diverso sul PC anche dopo un secondo invio"_s));
        // Once more from the start: the PC dropped what it had.
        m_progress.bytesCopied -= counted;
        counted = 0;
        planned.offset = 0;
    }
}

QCoro::Task<bool> BackupRunner::confirmUpload(const Planned& planned, const QByteArray& digest, PinnedConnection& link)
{
    QUrl url = transferUrl(u"upload"_s);
    QUrlQuery query;
    query.addQueryItem(u"sessionId"_s, planned.sessionId);
    query.addQueryItem(u"fileId"_s, planned.fileId);
    query.addQueryItem(u"token"_s, planned.token);
    query.addQueryItem(QString::fromLatin1(Core::Transfer::Verify::CONFIRM_QUERY), QString::fromLatin1(digest));
    url.setQuery(query);
    const PinnedConnection::Answer answer = co_await link.request("POST", url, {}, QByteArray());
    if (answer.status == 200)
        co_return true;
    if (answer.status == 422)
        co_return false;
    co_await refuse(answer.status, answer.body, planned.sessionId);
    co_return false;
}

QCoro::Task<std::pair<QByteArray, QByteArray>> BackupRunner::upload(Planned planned, qint64& counted,
                                                                    PinnedConnection& link)
{
    const qint64 length = planned.item.size - planned.offset;
    FileSlice slice(planned.item.original, planned.offset, length);
    if (!slice.openSlice(true))
        throw Core::FileSystemError(slice.errorText(), planned.item.original);

    QUrl url = transferUrl(u"upload"_s);
    QUrlQuery query;
    query.addQueryItem(u"sessionId"_s, planned.sessionId);
    query.addQueryItem(u"fileId"_s, planned.fileId);
    query.addQueryItem(u"token"_s, planned.token);
    if (planned.offset > 0)
        query.addQueryItem(u"offset"_s, QString::number(planned.offset));
    url.setQuery(query);
    const PinnedConnection::Headers headers{{"Content-Type", "application/octet-stream"},
                                            {Core::Transfer::Verify::REQUEST_HEADER, Core::Transfer::Verify::ALGORITHM}};

    const std::function<void(qint64)> onSent = [this, length, &counted](qint64 sent) {
        if (sent <= counted || sent > length)
            return;
        m_progress.bytesCopied += sent - counted;
        counted = sent;
        report();
    };
    PinnedConnection::Answer answer;
    try {
        answer = co_await link.request("POST", url, headers, &slice, length, onSent);
    } catch (const BodyReadError&) {
        throw Core::FileSystemError(u"il file è più corto del previsto o illeggibile"_s, planned.item.original);
    }
    if (answer.status == 200)
        co_return std::pair{answer.header(Core::Transfer::Verify::ANSWER_HEADER).toLower(),
                            slice.digest().value_or("-")};
    co_await refuse(answer.status, answer.body, planned.sessionId);
    co_return {};
}

QCoro::Task<> BackupRunner::refuse(int status, QByteArray body, QString sessionId)
{
    // The PC's stop drops the phone's sessions, so the uploads that follow it are refused
    // as any unknown session is (403, as LocalSend peers expect); the stop question tells
    // the two apart. A session the PC has not stopped is not asked about again.
    if (status == 403 && !m_sessionsNotStopped.contains(sessionId)) {
        bool stopped = m_pcStopped;
        if (!stopped)
            stopped = co_await askStopped();
        if (stopped)
            m_pcStopped = true;
        else
            m_sessionsNotStopped.insert(sessionId);
    }
    if (status == 409 || (status == 403 && m_pcStopped)) {
        m_pcStopped = true;
        throw Fatal(Core::tr(u"Backup interrotto dal PC."_s));
    }
    if (status == 503 || status == 507)
        throw Fatal(userMessage(body).value_or(
            Core::tr(u"Il PC non riesce a salvare i file. Controlla il disco dei backup."_s)));
    // The PC's reason, so that the user learns what to mend; the code only when it gives none.
    throw SendException(refusalReason(body).value_or(Core::tr(u"codice {a}"_s, status)));
}

QCoro::Task<Json> BackupRunner::postJson(QUrl url, QByteArray bytes)
{
    // The token in the head as well as in the body: the PC then reads the body from the
    // budget of paired phones, which an unpaired device holding bodies open cannot fill.
    QUrlQuery query(url);
    query.addQueryItem(u"fingerprint"_s, m_me.fingerprint);
    url.setQuery(query);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json; charset=utf-8"_s);
    request.setRawHeader("x-vellmora-token", m_token.toUtf8());
    const PcAnswer answer = co_await pcPost(*m_client, request, bytes);
    if (answer.status == 200) {
        const auto parsed = Core::parseJson(answer.body);
        if (!parsed || !parsed->is_object())
            throw Core::VellmoraError(u"Risposta non valida da "_s + url.toString(QUrl::RemoveQuery));
        co_return *parsed;
    }
    Core::Log::e(u"Risposta %1 da %2: %3"_s.arg(answer.status)
                     .arg(url.toString(QUrl::RemoveQuery), QString::fromUtf8(answer.body)));
    // A 409 that says another backup of this phone is running is no stop of the user's.
    if (answer.status == 409 && !isBusyAnswer(answer.body))
        m_pcStopped = true;
    const auto own = userMessage(answer.body);
    if (own)
        throw SendException(*own);
    if (answer.status == 403)
        throw SendException(
            Core::tr(u"Il PC non accetta il backup in questo momento. Riapri Vellmora+ sul PC e riprova."_s));
    throw SendException(Core::tr(u"Il PC ha avuto un problema (codice {a}). Riprova tra poco."_s, answer.status));
}

QCoro::Task<bool> BackupRunner::askStopped()
{
    PinnedClient client(m_pc.fingerprint, STOP_QUESTION_TIMEOUT, m_limits.request);
    QUrl url = Core::Transfer::peerUrl(m_pc, u"/api/vellmora/v1/config"_s);
    QUrlQuery query;
    query.addQueryItem(u"fingerprint"_s, m_me.fingerprint);
    url.setQuery(query);
    QNetworkRequest request(url);
    request.setRawHeader("x-vellmora-token", m_token.toUtf8());
    bool stopped = false;
    try {
        const PcAnswer answer = co_await pcGet(client, request);
        const auto j = Core::parseJson(answer.body);
        stopped = j && Core::jsonBool(*j, "stopped");
    } catch (const std::exception&) {
        stopped = false;
    }
    client.close();
    co_return stopped;
}

} // namespace Phone
