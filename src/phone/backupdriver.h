#pragma once
// The phone's scheduled backup: for every paired PC, find it (stored addresses, then
// multicast discovery), fetch its configuration, adopt what is newer, decide whether a
// backup is due or requested, run it with a BackupRunner and record the outcome. Also the
// overdue alert and the status and stop files. Runs on the background entry's event loop.
#include "core/identity/deviceinfo.h"
#include "core/records/paireddevice.h"
#include "core/schedule/backupkind.h"
#include "core/transfer/discovery.h"
#include "phone/backupprogress.h"
#include "phone/backupsummary.h"
#include "phone/pcconfig.h"
#include "phone/pcrequest.h"
#include "phone/host/hostcalls.h"

#include <QDateTime>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

class QTimer;

namespace Core::Transfer {
class PinnedClient;
}

namespace Phone {

class BackupRunner;
class PhoneSettings;

// What one run did for one paired PC: its backup's summary, or that it was not found.
struct PcOutcome {
    QString alias;
    std::optional<BackupSummary> summary; // none: the PC was not reachable
    QString firstError;                   // why the first file not saved was not, for the user
    int port = 0;                         // the PC's port the phone tried, when it was not reachable
    bool incomplete() const { return !summary || (summary->ok && summary->errors > 0); }
};

struct DriverOptions {
    // Test seams, off by default.
    std::function<QDateTime()> clock;                   // local now
    std::chrono::milliseconds timeLimit{8 * 60 * 1000}; // without a foreground service
    std::chrono::milliseconds discoveryWait{8000};
    std::chrono::milliseconds reannounceAfter{3000};
    Core::Transfer::Discovery::Options discovery;
    // The HTTPS port of a paired PC at its stored addresses (53317 unless the link said otherwise).
    std::function<int(const QString& pcFingerprint)> pcPort;
    int ownPort = Core::Identity::DeviceInfo::DEFAULT_PORT; // this device's descriptor
    // Every change of a running backup, unthrottled (the desktop program's progress line).
    std::function<void(const BackupProgress&, const QString& pcAlias)> onProgress;
    // How long a silent PC is waited for, in every request to it.
    PcLimits pcLimits;
};

class BackupDriver {
public:
    using DeviceInfo = Core::Identity::DeviceInfo;
    using PairedDevice = Core::Records::PairedDevice;

    static inline const QString DONE = QStringLiteral("done");
    static inline const QString CONTINUE = QStringLiteral("continue");
    static inline const QString STOPPED = QStringLiteral("stopped");

    BackupDriver(Host::PhoneHost& host, QString myFingerprint, DriverOptions options = {});
    ~BackupDriver();

    // One scheduled run over every paired PC: "done", "continue" or "stopped".
    QCoro::Task<QString> runScheduledBackup();
    // A backup of `kind` now to every paired PC that can be found, due or not.
    QCoro::Task<QString> runNow(Core::Schedule::BackupKind kind);

    QCoro::Task<DeviceInfo> me();
    QCoro::Task<std::optional<DeviceInfo>> findPairedPc(PairedDevice pc, DeviceInfo me);
    // The configuration of the PC, fetched and adopted; nothing when it could not be fetched.
    QCoro::Task<std::optional<PcConfig>> exchangeConfig(DeviceInfo pcInfo, PairedDevice pc, DeviceInfo me,
                                                        QDateTime now);
    QCoro::Task<QString> backupTo(DeviceInfo pcInfo, PairedDevice pc, DeviceInfo me, QDateTime now,
                                  Core::Schedule::BackupKind kind);
    QStringList enabledFolders(const PhoneSettings& settings) const;
    QCoro::Task<> maybeAlertOverdue(QDateTime now, std::optional<QDateTime> lastSuccess);
    bool isDue(const PhoneSettings& settings, const QString& pcFingerprint, const QDateTime& now) const;

    // Stops the backup in flight as the user's stop would (nothing when none runs).
    void cancelRunning();
    // The system ends the program (SIGTERM, Ctrl+C): the backup in flight stops as at its
    // time limit (resumed at the next run, its slot not skipped) and no further PC is
    // started. The run then ends with "continue".
    // A search for the PC under way ends at once, as if it had found none.
    void stopForShutdown();
    bool isRunning() const { return m_runner != nullptr; }
    // A run is under way: searching for a PC, asking its configuration or backing up.
    bool isBusy() const { return m_busy; }
    // The PCs of the last run, in order: each one backed up, and each one due (or asked
    // for) that could not be found.
    const QList<PcOutcome>& outcomes() const { return m_outcomes; }

private:
    QDateTime now() const;
    QCoro::Task<std::optional<DeviceInfo>> discover(PairedDevice pc, DeviceInfo me);
    void onRunnerProgress(const BackupProgress& progress, const QString& alias);
    QCoro::Task<std::optional<QList<ScanItem>>> extraItems(bool whatsapp, bool messages, bool apps, QDateTime now);

    Host::HostCalls m_host;
    QString m_fingerprint;
    DriverOptions m_options;
    QString m_supportDir;
    BackupRunner* m_runner = nullptr;
    // What a shutdown wakes while a PC is looked for: the /info probe and the discovery wait.
    Core::Transfer::PinnedClient* m_probe = nullptr;
    QTimer* m_searchWait = nullptr;
    bool m_busy = false;
    bool m_userStopped = false;
    bool m_shuttingDown = false;
    std::optional<qint64> m_lastProgressMs;
    QList<PcOutcome> m_outcomes;
};

} // namespace Phone
