#pragma once
// The receiving side of the LocalSend transfer routes (prepare-upload, upload, cancel):
// the quick-send and backup inboxes behind one dispatch by the offer's "mode", sharing one
// session table and one body-streaming step; each phone's backup activity, the stop times
// of "stop from the PC" and the backup uploads in flight. Owned by whoever composes the
// routes, on its event loop; handlers interleave only where they wait. A prepare-upload
// parses its body and checks the offered files against the store on workers.
#include "core/identity/deviceinfo.h"
#include "core/transfer/backupactivities.h"
#include "core/transfer/backupactivity.h"
#include "core/transfer/inboxports.h"
#include "core/transfer/storespace.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Core::Http {
class HttpRequest;
class HttpResponse;
class Router;
} // namespace Core::Http

namespace Platform {
class RealFolder;
}

namespace Core::Transfer {

class BackupIndexStore;
struct OfferedFile;
class PartFile;
struct PrepareUploadBody;
class StreamDigest;
struct StoredState;

class UploadSessions {
public:
    using Clock = std::function<QDateTime()>;

    // The clock gives local time; tests pass their own to move through the time limits.
    // Without a backup port, offers in backup mode are refused (503) as by a PC whose
    // backup folder is not available. The index store, needed with a backup port only, is
    // the program's one: its indexes are those restore and the duplicate finder see.
    UploadSessions(QuickSendPort& quickSend, BackupPort* backup, std::shared_ptr<BackupIndexStore> indexStore,
                   Clock clock = {});
    ~UploadSessions();
    void setClock(Clock clock);

    // prepare-upload, upload and cancel.
    void addRoutes(Http::Router& router);

    QCoro::Task<> prepareUpload(Http::HttpRequest& request, Http::HttpResponse& response);
    QCoro::Task<> upload(Http::HttpRequest& request, Http::HttpResponse& response);
    QCoro::Task<> cancel(Http::HttpRequest& request, Http::HttpResponse& response);

    // The user's stop: drops the phone's backup sessions and uploads, refuses new backup
    // sessions for STOP_REFUSAL.
    void stopBackupFrom(const QString& fingerprint);
    bool stoppedByPc(const QString& fingerprint) const;
    void liftStopFor(const QString& fingerprint) { m_stopTimes.remove(fingerprint); }

    // The phone's backup activity, if any.
    const BackupActivity* activityOf(const QString& fingerprint) const { return m_activities.find(fingerprint); }
    QStringList activityFingerprints() const { return m_activities.fingerprints(); }
    qsizetype sessionCount() const { return m_sessions.size(); }

    // The sessions of a phone that has neither prepared nor sent anything for this long are
    // dropped; its next prepare-upload resumes from the work files as after a restart.
    void setSessionIdleLimit(std::chrono::milliseconds limit);
    // How long until the next look for idle sessions; none while no session is kept.
    std::optional<std::chrono::milliseconds> idleSweepDueIn() const
    {
        if (!m_idleSweep.isActive())
            return std::nullopt;
        return m_idleSweep.remainingTimeAsDuration();
    }
    // Where the free space of the backup disk is read (tests give a small disk).
    void setSpaceProbe(StoreSpace::Probe probe) { m_spaceProbe = std::move(probe); }
    // Sees every upload chunk before it is written (tests damage bytes in transit).
    void setChunkHookForTests(std::function<void(QByteArray&)> hook) { m_chunkHook = std::move(hook); }

    static constexpr std::chrono::seconds STOP_REFUSAL{90};
    static constexpr std::chrono::minutes SESSION_IDLE_LIMIT{10};
    static constexpr std::chrono::minutes ACTIVITY_IDLE_LIMIT{2};
    // A backup run of a phone (its "run" id) that sent nothing for this long while no upload
    // of it is in flight is taken to be gone: another run of the phone may then start.
    static constexpr std::chrono::seconds RUN_SILENCE_LIMIT{15};
    static constexpr std::chrono::milliseconds PROGRESS_INTERVAL{300};

private:
    struct PendingFile;
    struct Session;
    struct OpenUpload;
    struct Offer;
    struct Receipt;
    struct ReceiveFailure;

    const PairedPeers& peers() const { return m_quickSend; }
    QCoro::Task<> prepareBackup(Http::HttpResponse& response, std::shared_ptr<Session> session, PrepareUploadBody body);
    // The files still wanted become the session's, each with its token; the answer names them.
    void openSession(Http::HttpResponse& response, std::shared_ptr<Session> session, Offer& offered);
    QCoro::Task<QString> phoneFolderFor(QString alias);
    void offer(const Session& session, Offer& offer, OfferedFile file);
    QCoro::Task<> checkStore(Offer& offer);
    QCoro::Task<> storeWithDigest(Session& session, PendingFile pending, QByteArray digest);
    // uploadreceive.cpp: one file's upload, in steps. Quick send picks the file's name at
    // upload time; both inboxes then stream the body the same way and store it their way.
    QCoro::Task<> placeQuickSendFile(Receipt& receipt);
    QCoro::Task<> receiveFile(Http::HttpRequest& request, Http::HttpResponse& response, Receipt& receipt);
    QCoro::Task<> writeFile(Http::HttpRequest& request, Receipt& receipt);
    QCoro::Task<> streamBody(Http::HttpRequest& request, Receipt& receipt, PartFile& part,
                             std::optional<StreamDigest>& digest);
    void receiveFailed(Http::HttpRequest& request, Http::HttpResponse& response, Receipt& receipt,
                       const ReceiveFailure& failure);
    void received(Http::HttpResponse& response, Receipt& receipt);
    // True when another run of this phone's backup is under way; else `run` becomes the
    // phone's run.
    bool refusesRun(const QString& fingerprint, const QString& run);
    QCoro::Task<> linkOtherVersions(Offer& offer, std::vector<StoredState>& states);
    // 507 before any byte moves when the wanted files do not fit on the backup disk.
    void refuseUnfitting(const Offer& offer, const QString& alias) const;
    // The client's confirmation of a verified upload: stores the work file when its digest
    // matches, else drops it and leaves the file open for a new upload from 0.
    QCoro::Task<> confirm(Http::HttpResponse& response, std::shared_ptr<Session> session, QString fileId,
                          QByteArray clientDigest);
    void removeBackupSessionsOf(const QString& fingerprint);
    void addSession(std::shared_ptr<Session> session);
    // A file of the session is stored: it leaves the session, and an empty quick-send
    // session goes (a backup session stays until its cancel).
    void finishFile(Session& session, const QString& fileId);
    // The store folder of a backup file (created when missing and create is true): the
    // session's kept one when the file goes where the last one went. Throws FileSystemError.
    static std::shared_ptr<const Platform::RealFolder> storeFolderOf(Session& session, const PendingFile& file,
                                                                     bool create);
    // Marks the phone as active now: its sessions are kept for the idle limit from here.
    void touch(const QString& fingerprint);
    void dropIdleSessions();
    // Times the idle sweep for the first phone that reaches the idle limit.
    void scheduleIdleSweep();

    // First: destroyed last. Coroutines hold a QPointer to it and end when it goes.
    QObject m_alive;
    QuickSendPort& m_quickSend;
    BackupPort* m_backup;
    std::shared_ptr<BackupIndexStore> m_indexStore;
    Clock m_clock;
    BackupActivities m_activities{m_backup, m_clock, PROGRESS_INTERVAL, ACTIVITY_IDLE_LIMIT};
    QHash<QString, std::shared_ptr<Session>> m_sessions;
    QHash<QString, QDateTime> m_stopTimes;
    QHash<QString, QSet<OpenUpload*>> m_openUploads;
    QSet<QString> m_reservedNames; // targets written by uploads or store checks in flight
    QHash<QString, std::chrono::steady_clock::time_point> m_lastUse; // per phone fingerprint
    QHash<QString, QString> m_runOwners; // phone fingerprint -> the run id whose backup is under way
    QHash<QString, int> m_preparing;     // phone fingerprint -> backup prepare-uploads in progress
    // Per phone fingerprint, the stored paths offered in its backup under way, so that its
    // complete end can drop the work files of files the phone no longer has.
    struct Offered {
        QString phoneFolder;
        QSet<QString> paths;
    };
    QHash<QString, Offered> m_offered;
    std::chrono::milliseconds m_idleLimit = SESSION_IDLE_LIMIT;
    QTimer m_idleSweep;
    StoreSpace::Probe m_spaceProbe = &StoreSpace::measure;
    std::function<void(QByteArray&)> m_chunkHook;
    // The store checks of prepare-uploads, copies of WhatsApp files included: off the loop,
    // and in a pool of their own so that short jobs never queue behind a long copy.
    QThreadPool m_storeWork;
};

} // namespace Core::Transfer
