#pragma once
// The PC's composition root and the state of the home screens: starts, stops and composes
// the services (paired phones with the settings record, phone activity, quick send) with the
// identity's descriptor, the receiver, discovery and the resolved folders, and forwards their
// changes as one changed() signal. Lives on the interface thread; screens (or the headless
// program) read its state and its services', call their operations and follow changed(),
// emitted once per event with the aspects of the state that it touched.
#include "core/identity/deviceinfo.h"
#include "core/jsonutil.h"
#include "core/schedule/backupkind.h"
#include "core/transfer/backupactivity.h"
#include "core/transfer/pairlink.h"
#include "pc/screens/overduebackups.h"
#include "pc/homechanges.h"
#include "pc/pairedphones.h"
#include "pc/phoneactivity.h"
#include "pc/phonecommand.h"
#include "pc/quicksendservice.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QUrlQuery>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace Core::Identity {
class Identity;
}
namespace Core::Transfer {
class BackupIndexStore;
class Discovery;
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
    int port = Core::Identity::DeviceInfo::DEFAULT_PORT; // HTTPS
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

class HomeController : public QObject {
    Q_OBJECT
public:
    using DeviceInfo = Core::Identity::DeviceInfo;
    using BackupActivity = Core::Transfer::BackupActivity;
    using BackupState = Core::Transfer::BackupState;
    using Token = std::optional<QString>;

    static constexpr std::chrono::seconds REFRESH_INTERVAL = PhoneActivity::REFRESH_INTERVAL;
    // The PC announces itself twice in this time, so that a phone whose app is open answers
    // and stays connected.
    static constexpr std::chrono::minutes ONLINE_FRESH = PhoneActivity::ONLINE_FRESH;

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

    // The paired phones and the settings record: screens read it here and change it through
    // the operations of phones().
    PairedPhones& phones() { return m_phones; }
    const PairedPhones& phones() const { return m_phones; }
    // Null until loaded.
    const Settings::PcSettings* settings() const { return m_phones.settings(); }
    const std::optional<DeviceInfo>& pcInfo() const { return m_pcInfo; }
    const QStringList& localIps() const { return m_localIps; }
    std::optional<Core::Transfer::PairLink> pairLink() const;
    const std::optional<QString>& backupDir() const { return m_backupDir; }
    // Why the chosen backup folder cannot be used now (its disk is not connected), in the
    // user's language; none while it resolves.
    std::optional<QString> backupFolderProblem() const;
    const std::optional<QString>& receiveDir() const { return m_receiveDir; }
    // The phones heard, the backup activity, the waiting requests, the overdue phones.
    PhoneActivity& phoneActivity() { return m_activity; }
    const PhoneActivity& phoneActivity() const { return m_activity; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    void clearErrorMessage();
    // Quick send: the send target, the PC's sends, notes and received files.
    QuickSendService& quickSend() { return m_quickSend; }
    const QuickSendService& quickSend() const { return m_quickSend; }
    // The scheduled check of the backup store (homecontroller_storecheck.cpp); never null.
    StoreCheck::StoreCheckScheduler* storeCheck() const { return m_storeCheck; }
    int port() const { return m_options.port; }
    Core::Transfer::Receiver* receiver() const;
    Core::Transfer::Sender* sender() const { return m_quickSend.sender(); }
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
    QCoro::Task<> requestBackup(Core::Schedule::BackupKind kind);
    QCoro::Task<> requestRestore();
    QCoro::Task<> notifyPhonesSettingsChanged();
    QCoro::Task<> stopBackup();
    QCoro::Task<> pruneWhatsApp();
    void onPhonesChanged();

    // Callbacks of the receiver and of discovery (public for the tests).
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
    void onPaired(const DeviceInfo& phone);
    // Records a phone as seen; `select` makes it the send target. The caller reports the change.
    void rememberOnline(const DeviceInfo& phone, bool select);
    // Stays on the home screen (errorMessage) until closed: the owner should know.
    void onPairedAgain(const DeviceInfo& phone);
    void createStoreCheck();

    HomeOptions m_options;
    PairedPhones m_phones;
    std::optional<DeviceInfo> m_pcInfo;
    std::shared_ptr<Core::Transfer::BackupIndexStore> m_indexStore;
    QStringList m_localIps;
    QPointer<Core::Transfer::Receiver> m_receiver;
    QPointer<Core::Transfer::Discovery> m_discovery;
    std::optional<QString> m_backupDir;
    std::optional<QString> m_missingVolumeFolder; // the backup folder whose disk is missing
    std::optional<QString> m_receiveDir;
    std::optional<QString> m_errorMessage;
    QuickSendService m_quickSend;
    PhoneActivity m_activity;
    QTimer m_announceTimer;
    StoreCheck::StoreCheckScheduler* m_storeCheck = nullptr; // a child: goes with the controller
    bool m_started = false;
};

} // namespace Pc
