#pragma once
// The phone side of one backup to one PC: scans the folders and the extra sources, asks
// the PC in batches which files it still needs and from which byte (the first batches
// while the scan still runs), streams each batch's files over pinned HTTPS connections,
// a few at a time, while the PC checks the next batches, and ends the session. One runner
// per run, on the background entry's event loop; cancel() and stopForTime() come from
// other callbacks of the same loop.
#include "core/identity/deviceinfo.h"
#include "core/jsonutil.h"
#include "core/transfer/pinnedclient.h"
#include "core/transfer/pinnedconnection.h"
#include "phone/backupprogress.h"
#include "phone/backupsummary.h"
#include "phone/folderscan.h"
#include "phone/pcrequest.h"

#include <QFuture>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Phone {

class BackupRunner {
public:
    using DeviceInfo = Core::Identity::DeviceInfo;
    using ProgressHandler = std::function<void(const BackupProgress&)>;
    using ExtraItems = std::function<QCoro::Task<std::optional<QList<ScanItem>>>()>;

    // Files per prepare-upload (the PC takes up to 5000): every exchange costs the PC some
    // fixed work and waits besides the files' own.
    static constexpr int BATCH_SIZE = 1000;
    // Uploads in flight: while the PC stores one file the next ones are on their way,
    // which matters for the many small files of a phone.
    static constexpr int UPLOADS_IN_FLIGHT = 4;
    // prepare-upload requests in flight: the phone writes the next batch while the PC
    // checks the previous one.
    static constexpr int BATCHES_IN_FLIGHT = 3;
    // A file that arrives different on the PC is sent once more from its start.
    static constexpr int SEND_ATTEMPTS = 2;
    static constexpr std::chrono::milliseconds CONNECT_TIMEOUT{10000};
    static constexpr std::chrono::milliseconds END_NOTICE_TIMEOUT{5000};
    static constexpr std::chrono::milliseconds STOP_QUESTION_TIMEOUT{4000};

    // storageRoot: the folder of shared storage the folders are relative to; limits: how
    // long a silent PC is waited for (shortened by tests).
    BackupRunner(DeviceInfo me, ProgressHandler progressHandler, DeviceInfo pc, QString token, QString storageRoot,
                 PcLimits limits = {});
    ~BackupRunner();

    // Never fails: every outcome is a summary.
    QCoro::Task<BackupSummary> run(QStringList folders, ExtraItems extraItems);
    // The user's stop: aborts what is in flight and tells the PC, without waiting.
    void cancel();
    // The time limit: aborts what is in flight; the PC is not told.
    void stopForTime();

    bool cancelled() const { return m_cancelled; }
    bool stoppedForTime() const { return m_stoppedForTime; }
    bool pcStopped() const { return m_pcStopped; }
    const BackupProgress& progress() const { return m_progress; }
    // What went wrong with the first file that was not saved, for the user; empty when none.
    const QString& firstError() const { return m_firstError; }

private:
    struct Planned;
    struct CopyQueue;
    struct Found;

    QCoro::Task<BackupSummary> steps(QStringList folders, ExtraItems extraItems);
    // Takes what the scan has handed over, without waiting; once it has ended, adds the
    // extra sources' items and tells how many were found.
    QCoro::Task<> takeFound(Found& found);
    // Waits for the scan's next items or its end.
    QCoro::Task<> awaitFound(Found& found);
    // Stops the scan and waits for its worker.
    QCoro::Task<> stopScan(Found& found);
    // Asks the PC about the items batch by batch as they are found and starts copying each
    // batch's files as its answer arrives.
    QCoro::Task<> compare(Found& found, CopyQueue& queue);
    void takeAnswer(const Core::Json& answer, const QList<ScanItem>& items, qsizetype start, QList<Planned>& planned);
    void startLanes(CopyQueue& queue);
    // Copies what is left once every batch was answered.
    QCoro::Task<> copy(CopyQueue& queue);
    QCoro::Task<> copyLane(CopyQueue& queue, size_t slot);
    QCoro::Task<> copyOne(Planned file, Core::Transfer::PinnedConnection& link);
    // Uploads a file and, with a PC that verifies, confirms it or sends it once more from 0;
    // true when the PC proved it equal.
    QCoro::Task<bool> uploadVerified(Planned planned, qint64& counted, Core::Transfer::PinnedConnection& link);
    // The PC's digest of the bytes it received (empty from a PC that does not verify) and ours.
    QCoro::Task<std::pair<QByteArray, QByteArray>> upload(Planned planned, qint64& counted,
                                                          Core::Transfer::PinnedConnection& link);
    QCoro::Task<bool> confirmUpload(const Planned& planned, const QByteArray& digest,
                                    Core::Transfer::PinnedConnection& link);
    // Throws what a refused upload or confirmation means.
    QCoro::Task<> refuse(int status, QByteArray body, QString sessionId);
    void closeUploadLinks();
    QCoro::Task<Core::Json> postJson(QUrl url, QByteArray body);
    QCoro::Task<bool> askStopped();
    QUrl transferUrl(const QString& route) const;
    void report();
    void throwIfCancelled() const;

    DeviceInfo m_me;
    ProgressHandler m_progressHandler;
    DeviceInfo m_pc;
    QString m_token;
    QString m_runId; // tells the PC this run's batches from another run's
    QString m_storageRoot;
    PcLimits m_limits;
    BackupProgress m_progress;
    std::unique_ptr<Core::Transfer::PinnedClient> m_client;                       // the small requests
    std::vector<std::unique_ptr<Core::Transfer::PinnedConnection>> m_uploadLinks; // one per upload lane
    QString m_sessionId;
    QFuture<ScanChunk> m_scan;          // the folder scan; cancel() and stopForTime() stop it
    QSet<QString> m_sessionsNotStopped; // refused uploads of these sessions were not the PC's stop
    QString m_firstError;
    bool m_cancelled = false;
    bool m_stoppedForTime = false;
    bool m_pcStopped = false;
};

} // namespace Phone
