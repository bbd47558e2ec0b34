#pragma once
// The PC's running services and the state the home screens show: owns the settings, the
// identity's descriptor, the receiver, discovery, the sender and the last backup activity
// reported. Lives on the interface thread; screens (or the headless program) only read its
// state, call its operations and follow changed(), emitted once per event with the aspects
// of the state that it touched.
#include "core/identity/deviceinfo.h"
#include "core/jsonutil.h"
#include "core/schedule/backupkind.h"
#include "core/transfer/backupactivity.h"
#include "core/transfer/pairlink.h"
#include "pc/screens/overduebackups.h"
#include "pc/homechanges.h"
#include "pc/phonecommand.h"
#include "pc/quicksendstate.h"
#include "pc/sharednote.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QUrlQuery>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace Core::Identity {
class Identity;
}
namespace Core::Records {
struct PairedDevice;
}
namespace Core::Transfer {
class BackupIndexStore;
class Discovery;
class Pairing;
class Receiver;
class Sender;
} // namespace Core::Transfer

namespace Pc::Settings {
class PcSettings;
}
namespace Pc::StoreCheck {
class StoreCheckScheduler;
}

namespace Pc {

struct HomeOptions {
    int port = Core::Identity::DeviceInfo::DEFAULT_PORT;  // HTTPS
    // Desktop pieces that the controller starts but that live elsewhere; none in headless mode.
    std::function<void(bool enabled)> applyAutostart;
    // Removes the decrypted chat copies (WhatsApp databases, opened protected chats); run at
    // start (leftovers of a crash) and at stop.
    std::function<void()> removeLeftoverChatCopies;
    // No window (--headless): what the user is told to do names the command, not a screen.
    bool windowless = false;
    // Test seams. Discovery keeps its own port whatever `port` is (53317, or
    // VELLMORA_DISCOVERY_PORT) unless a test names one.
    bool discoveryOnLoopbackForTests = false;
    // How long stop() waits for the receiver's running requests to end.
    std::chrono::milliseconds stopWaitLimit{10'000};
    std::optional<quint16> discoveryPort;
    std::chrono::milliseconds commandInactivityLimit = COMMAND_INACTIVITY_LIMIT;
    // The wall clock of the overdue-backup check, the store check's schedule and the
    // WhatsApp retention; none: the real one.
    std::function<QDateTime()> clock;
};

// A backup request that a phone has not yet picked up.
struct PendingRequest {
    QString fingerprint;
    Core::Schedule::BackupKind kind;
};

class HomeController : public QObject {
    Q_OBJECT
public:
    using DeviceInfo = Core::Identity::DeviceInfo;
    using BackupActivity = Core::Transfer::BackupActivity;
    using BackupState = Core::Transfer::BackupState;
    using Token = std::optional<QString>;

    static constexpr std::chrono::seconds REFRESH_INTERVAL{5};
    static constexpr qint64 RUNNING_FRESH_SECONDS = 30;
    static constexpr std::chrono::hours OVERDUE_CHECK_INTERVAL{1};
    // A phone heard within this time counts as connected; the PC announces itself twice in
    // this time, so that a phone whose app is open answers and stays connected.
    static constexpr std::chrono::minutes ONLINE_FRESH{5};

    explicit HomeController(HomeOptions options = {}, QObject* parent = nullptr);
    ~HomeController() override;

    // The start sequence; never throws. A failure leaves errorMessage() set for good.
    QCoro::Task<> start();
    bool isStarted() const { return m_started; }
    // The exit (the menu's "Esci", Ctrl+C, SIGTERM): removes the decrypted WhatsApp
    // copies, stops discovery, then the receiver, waiting for its running requests. True
    // when nothing runs any more, so that the controller may be destroyed; false when
    // requests were still running at the limit.
    QCoro::Task<bool> stop();

    // State. settings() is null until loaded; a screen that changes it calls saveSettings().
    Settings::PcSettings* settings() { return m_settings.get(); }
    const Settings::PcSettings* settings() const { return m_settings.get(); }
    // The paired phones' names, in the settings' order; empty until the settings are loaded.
    QStringList pairedPhoneNames() const;
    const std::optional<DeviceInfo>& pcInfo() const { return m_pcInfo; }
    const QStringList& localIps() const { return m_localIps; }
    QString pairingCode() const;
    std::optional<Core::Transfer::PairLink> pairLink() const;
    const std::optional<QString>& backupDir() const { return m_backupDir; }
    // Why the chosen backup folder cannot be used now (its disk is not connected), in the
    // user's language; none while it resolves.
    std::optional<QString> backupFolderProblem() const;
    const std::optional<QString>& receiveDir() const { return m_receiveDir; }
    const QList<DeviceInfo>& onlinePhones() const { return m_onlinePhones; }  // in the order first seen
    // True when the paired phone was heard within ONLINE_FRESH: seen by discovery, a request
    // with its token, a notice of its running backup, an answer to a command.
    bool phoneReachable(const QString& fingerprint) const;
    const std::optional<DeviceInfo>& sendTarget() const { return m_sendTarget; }
    void setSendTarget(const DeviceInfo& phone);
    const std::optional<BackupActivity>& activity() const { return m_activity; }
    const std::optional<BackupState>& shownState() const { return m_shownState; }
    const QList<PendingRequest>& pendingRequests() const { return m_pendingRequests; }  // oldest first
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    void clearErrorMessage();
    const std::optional<QString>& receiveStatus() const { return m_receiveStatus; }
    const QList<Core::Transfer::ReceivedFile>& receivedFiles() const { return m_receivedFiles; }  // newest first
    const QList<SharedNote>& notes() const { return m_notes; }
    void addNote(SharedNote note);
    const QuickSendState& quickSend() const { return m_quickSend; }
    bool backupRunning() const { return backupRunningAt(QDateTime::currentDateTime()); }
    bool backupRunningAt(const QDateTime& now) const;
    // Paired phones whose automatic backups are overdue now (overduebackups.h).
    QList<OverdueBackup> overdueBackups() const;
    // Announces the overdue phones not yet announced today (backupsOverdue); runs hourly.
    void checkOverdue();
    // The scheduled check of the backup store (homecontroller_storecheck.cpp); never null.
    StoreCheck::StoreCheckScheduler* storeCheck() const { return m_storeCheck; }
    int port() const { return m_options.port; }
    Core::Transfer::Receiver* receiver() const;
    Core::Transfer::Sender* sender() const { return m_sender.get(); }
    // The backup indexes of this PC: the receiver's, restore's and the duplicate finder's.
    const std::shared_ptr<Core::Transfer::BackupIndexStore>& backupIndexStore() const { return m_indexStore; }
    // Folder names directly under backupDir(), hidden ones left out, sorted.
    QStringList phoneBackups() const;
    // Drops the resolved folders, so that the next resolution reads the settings again.
    void forgetFolders()
    {
        m_backupDir.reset();
        m_receiveDir.reset();
    }

    // Operations.
    QCoro::Task<QString> backupDestination();
    QCoro::Task<QString> destination();
    QCoro::Task<> saveSettings();
    QCoro::Task<> requestBackup(Core::Schedule::BackupKind kind);
    QCoro::Task<> requestRestore();
    QCoro::Task<> notifyPhonesSettingsChanged();
    QCoro::Task<> stopBackup();
    QCoro::Task<> pruneWhatsApp();
    void onPhonesChanged();
    // Quick send (homecontroller_quicksend.cpp): the regular files among `paths` to
    // sendTarget; one send at a time. `askPin` asks the user for the PIN that the phone may
    // want (without it such a send fails with a message).
    using PinPrompt = std::function<QCoro::Task<std::optional<QString>>(QString alias, bool wrongBefore)>;
    QCoro::Task<> send(QStringList paths, PinPrompt askPin = {});
    void cancelSend();
    // None when the note arrived, else the text to show under the notes' button.
    QCoro::Task<std::optional<QString>> sendNote(QString text);

    // Callbacks of the receiver and of discovery (public for the tests).
    bool authorize(const DeviceInfo& peer, const Token& token) const;
    std::optional<QString> tokenFor(const DeviceInfo& peer) const;
    QCoro::Task<std::optional<Core::Json>> onPair(Core::Json body, QString peerAddress, QString certificateFingerprint);
    std::optional<Core::Json> configFor(const QString& fingerprint, const Token& token, const QUrlQuery& query);
    void onActivity(const BackupActivity& activity);
    void onDevice(const DeviceInfo& device);
    QCoro::Task<std::optional<QString>> restoreFolderFor(QString fingerprint, Token token, QString alias);

signals:
    // One per event (a notice of the receiver, a phone seen, a command's outcome, ...);
    // HomeChange::Clock every REFRESH_INTERVAL while an activity exists, so that ages and
    // backupRunning follow the clock.
    void changed(Pc::HomeChanges what);
    // A passing message for the bottom of the window.
    void shortMessage(const QString& text, int milliseconds);
    void showWindowRequested();
    void started();
    // A WhatsApp retention run ended, with the number of versions it removed.
    void whatsAppPruned(int removed);
    // Phones whose backups are overdue, each at most once a day (the tray, the headless log).
    void backupsOverdue(const QList<Pc::OverdueBackup>& phones);

private:
    // What the receiver's route groups ask of this controller (homecontroller_receiver.cpp).
    class ReceiverPorts;

    QCoro::Task<> startServices();
    void createReceiver(const Core::Identity::Identity& identity);
    // The paired phone with this fingerprint when the token is its token.
    const Core::Records::PairedDevice* pairedPhone(const QString& fingerprint, const Token& token) const;
    void onPaired(const DeviceInfo& phone);
    // Stays on the home screen (errorMessage) until closed: the owner should know.
    void onPairedAgain(const DeviceInfo& phone);
    QCoro::Task<> saveSettingsQuietly(QString context);
    const DeviceInfo* onlinePhone(const QString& fingerprint) const;
    // Records a phone as seen (the latest address wins); `select` makes it the send target.
    // The caller reports the change.
    void rememberOnline(const DeviceInfo& phone, bool select);
    void noteHeard(const QString& fingerprint);
    // Phones not heard for ONLINE_FRESH are told as no longer connected (the refresh timer).
    void forgetStalePhones();
    void setPending(const QString& fingerprint, Core::Schedule::BackupKind kind);
    bool takePending(const QString& fingerprint, Core::Schedule::BackupKind* kind = nullptr);
    void recordLastBackup(const BackupActivity& activity);
    QDateTime now() const;
    void createStoreCheck();

    HomeOptions m_options;
    std::unique_ptr<Settings::PcSettings> m_settings;
    std::optional<DeviceInfo> m_pcInfo;
    std::shared_ptr<Core::Transfer::BackupIndexStore> m_indexStore;
    QStringList m_localIps;
    QPointer<Core::Transfer::Pairing> m_pairing;
    QPointer<Core::Transfer::Receiver> m_receiver;
    QPointer<Core::Transfer::Discovery> m_discovery;
    std::unique_ptr<Core::Transfer::Sender> m_sender;
    std::optional<QString> m_backupDir;
    std::optional<QString> m_missingVolumeFolder;  // the backup folder whose disk is missing
    std::optional<QString> m_receiveDir;
    QList<DeviceInfo> m_onlinePhones;
    QHash<QString, QDateTime> m_lastHeard;  // by phone fingerprint
    QSet<QString> m_shownReachable;         // the phones last told as connected
    std::optional<DeviceInfo> m_sendTarget;
    std::optional<BackupActivity> m_activity;
    std::optional<BackupState> m_shownState;
    QList<PendingRequest> m_pendingRequests;
    std::optional<QString> m_errorMessage;
    std::optional<QString> m_receiveStatus;
    QList<Core::Transfer::ReceivedFile> m_receivedFiles;
    QList<SharedNote> m_notes;
    QuickSendState m_quickSend;
    QTimer m_refreshTimer;
    QTimer m_overdueTimer;
    QTimer m_announceTimer;
    OverdueReminder m_overdueReminder;
    StoreCheck::StoreCheckScheduler* m_storeCheck = nullptr;  // a child: goes with the controller
    bool m_started = false;
};

} // namespace Pc
