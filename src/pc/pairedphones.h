#pragma once
// The paired phones and the settings record they are kept in: loads and owns the record, the
// pairing (code, link, tokens) and the operations that change the record, save it and do what
// the change needs afterwards (the phones told, the online list pruned, the folders resolved
// again). Lives on the event-loop thread; created and started by the home controller. Screens
// read settings() and call the operations; the record itself never leaves this class.
#include "core/identity/deviceinfo.h"
#include "core/jsonutil.h"
#include "core/schedule/scheduleconfig.h"
#include "core/transfer/pairlink.h"
#include "pc/storecheck/storecheckplan.h"

#include <QFlags>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace Core::Records {
struct PairedDevice;
}
namespace Core::Transfer {
class Pairing;
}
namespace Pc::Settings {
class PcSettings;
}

namespace Pc {

// What a change of the record needs once it is saved.
enum class SettingsFollowUp : unsigned {
    NotifyPhones = 1u << 0,  // the online phones fetch their configuration again
    PhonesRemoved = 1u << 1, // a phone left the paired list
    FoldersMoved = 1u << 2,  // the backup or receive folder is another one
    PruneWhatsApp = 1u << 3, // the WhatsApp keep-days changed
};
Q_DECLARE_FLAGS(SettingsFollowUps, SettingsFollowUp)
Q_DECLARE_OPERATORS_FOR_FLAGS(SettingsFollowUps)

enum class FolderKind { Backup, Receive };

class PairedPhones : public QObject {
    Q_OBJECT
public:
    using DeviceInfo = Core::Identity::DeviceInfo;
    using Token = std::optional<QString>;
    using Edit = std::function<void(Settings::PcSettings&)>;

    // What the other services do after a change; set by the home controller.
    struct FollowUps {
        std::function<QCoro::Task<>()> notifyPhones;
        std::function<void()> phonesRemoved;
        std::function<void()> foldersMoved;
        std::function<QCoro::Task<>()> pruneWhatsApp;
    };

    explicit PairedPhones(QObject* parent = nullptr);
    ~PairedPhones() override;

    QCoro::Task<> load();
    void setFollowUps(FollowUps followUps) { m_followUps = std::move(followUps); }
    // The pairing of this PC's descriptor; before it, nothing is authorised.
    void startPairing(const DeviceInfo& pcInfo);

    // Null until loaded.
    const Settings::PcSettings* settings() const { return m_settings.get(); }
    // The paired phones' names, in the settings' order; empty until the settings are loaded.
    QStringList names() const;
    std::optional<QString> aliasOf(const QString& fingerprint) const;
    // The paired phone with this fingerprint when the token is its token.
    const Core::Records::PairedDevice* pairedPhone(const QString& fingerprint, const Token& token) const;

    QString pairingCode() const;
    std::optional<Core::Transfer::PairLink> pairLink(const QStringList& localIps) const;
    bool authorize(const DeviceInfo& peer, const Token& token) const;
    std::optional<QString> tokenFor(const DeviceInfo& peer) const;
    QCoro::Task<std::optional<Core::Json>> onPair(Core::Json body, QString peerAddress, QString certificateFingerprint);

    // Changes the record in memory at once (the caller draws it before the next click),
    // saves it, then does the follow-ups, which run even when the save failed (the change
    // holds for this run); a save failure is rethrown at the end.
    QCoro::Task<> change(Edit edit, SettingsFollowUps after = {});
    // The engine's own updates (a phone's report, the last backup): `edit` says whether it
    // changed anything; a change is saved in the background, a failure logged with `context`.
    void changeQuietly(const std::function<bool(Settings::PcSettings&)>& edit, const QString& context);
    QCoro::Task<> save();

    // The screens' operations. `fingerprint` none: the default schedule.
    QCoro::Task<> setSchedule(std::optional<QString> fingerprint, Core::Schedule::ScheduleConfig config,
                              SettingsFollowUps also = {});
    QCoro::Task<> setFoldersOff(QString fingerprint, QStringList off);
    QCoro::Task<> removePhone(QString fingerprint);
    QCoro::Task<> setAutostart(bool enabled);
    // None: back to the default folder.
    QCoro::Task<> setFolder(FolderKind kind, std::optional<QString> path);
    // How often the store check reads a sample of the store and the whole of it.
    QCoro::Task<> setStoreCheckPlan(StoreCheck::StoreCheckPlan plan);
    // A phone's WhatsApp key as the secret store protected it.
    QCoro::Task<> setWhatsAppKey(QString phone, QString stored);
    // Every stored WhatsApp key goes, each phone's and the shared one of older settings.
    QCoro::Task<> forgetWhatsAppKeys();

    // Test seam: stages the record in memory, without saving or follow-ups.
    Settings::PcSettings& recordForTests() { return *m_settings; }

signals:
    void pairingCodeChanged();
    void paired(const Core::Identity::DeviceInfo& phone);
    void pairedAgain(const Core::Identity::DeviceInfo& phone);

private:
    QCoro::Task<> saveQuietly(QString context);

    std::unique_ptr<Settings::PcSettings> m_settings;
    QPointer<Core::Transfer::Pairing> m_pairing;
    FollowUps m_followUps;
};

} // namespace Pc
