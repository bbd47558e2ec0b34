// HomeController: the receiver's route groups and the ports through which they reach the
// PC's state.
#include "pc/homecontroller.h"

#include "core/transfer/inboxports.h"
#include "core/transfer/pairingroutes.h"
#include "core/transfer/peerroutes.h"
#include "core/transfer/receiver.h"
#include "core/transfer/restoreservice.h"
#include "pc/settings/pcsettings.h"

using namespace Qt::StringLiterals;
using Core::Json;

namespace Pc {

// A child of the receiver: it goes only after the receiver's routes have gone.
class HomeController::ReceiverPorts final : public QObject,
                                            public Core::Transfer::PeerPort,
                                            public Core::Transfer::QuickSendPort,
                                            public Core::Transfer::BackupPort,
                                            public Core::Transfer::PairingPort,
                                            public Core::Transfer::RestorePort,
                                            public Core::Transfer::ShowPort {
public:
    using Token = Core::Transfer::PairedPeers::Token;

    // Holds a plain reference, so the controller must outlive this object.
    explicit ReceiverPorts(HomeController& home) : m_home(home) {}

    // One object fills every role, so this is passed several times, each time as a different
    // interface. What is returned refers back to this object, which must live as long as the
    // receiver uses it.
    Core::Transfer::ReceiverPorts ports() { return {*this, *this, this, this, this, this, m_home.m_indexStore}; }

    // Const to the caller, yet it renews the phone's last-heard time: m_home is a reference, so
    // constness does not extend to the controller. A refused peer is not noted.
    bool isPaired(const DeviceInfo& peer, const Token& token) const override
    {
        const bool paired = m_home.m_phones.authorize(peer, token);
        if (paired)
            m_home.m_activity.noteHeard(peer.fingerprint);
        return paired;
    }
    std::optional<QString> pairedAlias(const QString& fingerprint) const override
    {
        return m_home.m_phones.aliasOf(fingerprint);
    }
    // The false marks a note received from the phone, and the time is the PC's own at arrival.
    void noteReceived(const QString& alias, const QString& text) override
    {
        m_home.m_quickSend.addNote(SharedNote{text, false, alias, QDateTime::currentDateTime()});
    }

    QCoro::Task<QString> receiveFolder() override { return m_home.destination(); }
    void receiving(const QString& alias, const QString& fileName) override
    {
        m_home.m_quickSend.onReceiving(alias, fileName);
    }
    void received(const Core::Transfer::ReceivedFile& file) override { m_home.m_quickSend.onReceived(file); }
    void receiveFailed(const QString& message) override { m_home.m_quickSend.onStatus(message); }

    QCoro::Task<QString> backupFolder() override { return m_home.backupDestination(); }
    // Goes to the controller itself and not straight to the activity part, so the controller can
    // act on the change.
    void activityChanged(const BackupActivity& activity) override { m_home.onActivity(activity); }
    // Shares the path of receiveFailed: a refused backup store and a failed file appear to the
    // user in the same place.
    void storeRefused(const QString& message) override { m_home.m_quickSend.onStatus(message); }
    bool windowless() const override { return m_home.m_options.windowless; }

    // The arguments arrive by value and are moved on, so the coroutine behind this call need not
    // refer to the caller's variables.
    QCoro::Task<std::optional<Json>> pair(Json body, QString peerAddress, QString certificate) override
    {
        return m_home.m_phones.onPair(std::move(body), std::move(peerAddress), std::move(certificate));
    }
    std::optional<Json> configFor(const QString& fingerprint, const Token& token, const QUrlQuery& query) override
    {
        return m_home.configFor(fingerprint, token, query);
    }

    QCoro::Task<std::optional<QString>> restoreFolderFor(QString fingerprint, Token token, QString alias) override
    {
        return m_home.restoreFolderFor(std::move(fingerprint), std::move(token), std::move(alias));
    }

    // The signal is emitted on behalf of the controller, so listeners connect to it and need not
    // know of the ports.
    void showWindow() override { emit m_home.showWindowRequested(); }

private:
    HomeController& m_home;
};

// Two-step ownership: the receiver needs the ports to be built, and the ports need the receiver as
// parent. They are therefore created without a parent and adopted at the end.
void HomeController::createReceiver(const Core::Identity::Identity& identity)
{
    auto* ports = new ReceiverPorts(*this);
    m_receiver = new Core::Transfer::Receiver(*m_pcInfo, identity, ports->ports(), this);
    // From here the receiver deletes the ports. Given the controller as parent instead, they could
    // be deleted before the receiver that still uses them.
    ports->setParent(m_receiver);
}

} // namespace Pc
