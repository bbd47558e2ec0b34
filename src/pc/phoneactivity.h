#pragma once
// What the paired phones are doing, as this run learned it: the phones heard on the network
// (and whether each counts as connected now), the backup activity last reported, the backup
// requests waiting for a phone, and the daily notice of overdue backups. Lives on the
// event-loop thread; created by the home controller, which feeds it what the receiver,
// discovery and the phones' answers tell and forwards changed().
#include "core/identity/deviceinfo.h"
#include "core/schedule/backupkind.h"
#include "core/transfer/backupactivity.h"
#include "pc/homechanges.h"
#include "pc/screens/overduebackups.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

namespace Pc {

class PairedPhones;

// A backup request that a phone has not yet picked up.
struct PendingRequest {
    QString fingerprint;
    Core::Schedule::BackupKind kind;
};

class PhoneActivity : public QObject {
    Q_OBJECT
public:
    using DeviceInfo = Core::Identity::DeviceInfo;
    using BackupActivity = Core::Transfer::BackupActivity;
    using BackupState = Core::Transfer::BackupState;
    using Clock = std::function<QDateTime()>;

    static constexpr std::chrono::seconds REFRESH_INTERVAL{5};
    static constexpr qint64 RUNNING_FRESH_SECONDS = 30;
    static constexpr std::chrono::hours OVERDUE_CHECK_INTERVAL{1};
    // A phone heard within this time counts as connected.
    static constexpr std::chrono::minutes ONLINE_FRESH{5};

    // `clock` none: the real one (the overdue check and the connected phones follow it).
    PhoneActivity(const PairedPhones& phones, Clock clock, QObject* parent = nullptr);

    // The phones seen on the network, in the order first seen.
    const QList<DeviceInfo>& onlinePhones() const { return m_onlinePhones; }
    const DeviceInfo* onlinePhone(const QString& fingerprint) const;
    // True when the paired phone was heard within ONLINE_FRESH: seen by discovery, a request
    // with its token, a notice of its running backup, an answer to a command.
    bool phoneReachable(const QString& fingerprint) const;
    // Records a phone as seen (the latest address wins); the caller reports the change.
    void rememberOnline(const DeviceInfo& phone);
    void noteHeard(const QString& fingerprint);
    // Forgets the phones for which `stillPaired` is false.
    void forgetUnpaired(const std::function<bool(const DeviceInfo&)>& stillPaired);

    const std::optional<BackupActivity>& activity() const { return m_activity; }
    const std::optional<BackupState>& shownState() const { return m_shownState; }
    bool backupRunning() const { return backupRunningAt(QDateTime::currentDateTime()); }
    bool backupRunningAt(const QDateTime& now) const;
    // How a reported activity moved the backup shown.
    struct Step {
        HomeChanges what;
        bool endedDone = false; // the backup ended well just now
        bool stopped = false;   // a running backup ended otherwise
    };
    // Takes the activity as the one shown; the caller reports step.what.
    Step record(const BackupActivity& activity);

    const QList<PendingRequest>& pendingRequests() const { return m_pendingRequests; } // oldest first
    void setPending(const QString& fingerprint, Core::Schedule::BackupKind kind);
    bool takePending(const QString& fingerprint, Core::Schedule::BackupKind* kind = nullptr);
    void clearPending() { m_pendingRequests.clear(); }

    // Paired phones whose automatic backups are overdue now (overduebackups.h).
    QList<OverdueBackup> overdueBackups() const;
    // Announces the overdue phones not yet announced today (backupsOverdue); runs hourly once started.
    void checkOverdue();
    void startOverdueChecks();
    void stopTimers();
    QDateTime now() const;

signals:
    void changed(Pc::HomeChanges what);
    // Phones whose backups are overdue, each at most once a day.
    void backupsOverdue(const QList<Pc::OverdueBackup>& phones);

private:
    // Phones not heard for ONLINE_FRESH are told as no longer connected (the refresh timer).
    void forgetStalePhones();

    const PairedPhones& m_phones;
    Clock m_clock;
    QList<DeviceInfo> m_onlinePhones;
    QHash<QString, QDateTime> m_lastHeard; // by phone fingerprint
    QSet<QString> m_shownReachable;        // the phones last told as connected
    std::optional<BackupActivity> m_activity;
    std::optional<BackupState> m_shownState;
    QList<PendingRequest> m_pendingRequests;
    QTimer m_refreshTimer;
    QTimer m_overdueTimer;
    OverdueReminder m_overdueReminder;
};

} // namespace Pc
