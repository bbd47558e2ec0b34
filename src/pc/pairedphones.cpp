/*
 * Holds the settings record in memory and carries out its changes. The screens' operations each
 * wrap their edit in a small function and hand it to change(), which applies it, saves, runs the
 * follow-ups and reports a failed save; changeQuietly() does the edit and a background save for
 * callers that do not wait. The pairing works on the record's own phone list through callbacks, so
 * load() has to finish before it is used. Until then lookups find nothing and edits are dropped.
 */
#include "pc/pairedphones.h"

#include "core/async.h"
#include "core/isodatetime.h"
#include "core/log.h"
#include "core/records/folderchoice.h"
#include "core/records/paireddevice.h"
#include "core/transfer/pairing.h"
#include "pc/settings/pcsettings.h"
#include "platform/os/volumeid.h"

#include <exception>

using namespace Qt::StringLiterals;
using Core::Json;
using Core::Records::PairedDevice;

namespace Pc {

PairedPhones::PairedPhones(QObject* parent) : QObject(parent) {}

PairedPhones::~PairedPhones() = default;

QCoro::Task<> PairedPhones::load()
{
    // This object may be destroyed while the load is awaited, so members are touched again only
    // after checking the guard.
    QPointer<PairedPhones> self(this);
    auto loaded = co_await Settings::PcSettings::load();
    // Loading again replaces the record, and pointers taken earlier from settings() or
    // pairedPhone() do not survive it.
    if (self)
        m_settings = std::make_unique<Settings::PcSettings>(std::move(loaded));
}

void PairedPhones::startPairing(const DeviceInfo& pcInfo)
{
    // The list is fetched through a callback at each use, so the pairing follows the current
    // record. The callback dereferences m_settings without a check, hence the need for a finished
    // load().
    m_pairing = new Core::Transfer::Pairing(
        pcInfo, [this]() -> QList<PairedDevice>& { return m_settings->pairedPhones; }, [this]() { return save(); },
        this);
    connect(m_pairing, &Core::Transfer::Pairing::paired, this, &PairedPhones::paired);
    connect(m_pairing, &Core::Transfer::Pairing::pairedAgain, this, &PairedPhones::pairedAgain);
    connect(m_pairing, &Core::Transfer::Pairing::codeChanged, this, &PairedPhones::pairingCodeChanged);
}

QStringList PairedPhones::names() const
{
    QStringList names;
    if (m_settings)
        for (const auto& phone : m_settings->pairedPhones)
            names.append(phone.alias);
    return names;
}

std::optional<QString> PairedPhones::aliasOf(const QString& fingerprint) const
{
    if (m_settings) {
        for (const PairedDevice& phone : m_settings->pairedPhones) {
            if (phone.fingerprint == fingerprint)
                return phone.alias;
        }
    }
    return std::nullopt;
}

const PairedDevice* PairedPhones::pairedPhone(const QString& fingerprint, const Token& token) const
{
    // The fingerprint is the one field filled in, which is what authorize() gets to judge besides
    // the token.
    DeviceInfo peer;
    peer.fingerprint = fingerprint;
    if (!m_settings || !authorize(peer, token))
        return nullptr;
    for (const PairedDevice& phone : m_settings->pairedPhones) {
        if (phone.fingerprint == fingerprint)
            return &phone;
    }
    return nullptr;
}

QString PairedPhones::pairingCode() const
{
    return m_pairing ? m_pairing->code() : QString();
}

std::optional<Core::Transfer::PairLink> PairedPhones::pairLink(const QStringList& localIps) const
{
    if (!m_pairing)
        return std::nullopt;
    return m_pairing->pairLink(localIps);
}

bool PairedPhones::authorize(const DeviceInfo& peer, const Token& token) const
{
    return m_pairing && m_pairing->authorize(peer, token);
}

std::optional<QString> PairedPhones::tokenFor(const DeviceInfo& peer) const
{
    return m_pairing ? m_pairing->tokenFor(peer) : std::nullopt;
}

QCoro::Task<std::optional<Json>> PairedPhones::onPair(Json body, QString peerAddress, QString certificateFingerprint)
{
    if (!m_pairing)
        co_return std::nullopt;
    // The arguments are held by value in this coroutine, so they stay valid if it is suspended
    // before they are used.
    co_return co_await m_pairing->onPair(std::move(body), std::move(peerAddress), std::move(certificateFingerprint));
}

QCoro::Task<> PairedPhones::save()
{
    if (m_settings)
        co_await m_settings->save();
}

QCoro::Task<> PairedPhones::saveQuietly(QString context)
{
    // Runs detached, with no caller to receive an exception, so a failed save ends in the log. The
    // context is taken by value because the caller has usually returned by then.
    try {
        co_await save();
    } catch (const std::exception& e) {
        Core::Log::e(u"Salvataggio delle impostazioni non riuscito ("_s + context + u')', e);
    }
}

void PairedPhones::changeQuietly(const std::function<bool(Settings::PcSettings&)>& edit, const QString& context)
{
    // The edit runs before this returns; what is left to the background is the save, and that is
    // skipped when the edit reports no change.
    if (!m_settings || !edit(*m_settings))
        return;
    Core::runDetached(saveQuietly(context), u"Salvataggio delle impostazioni"_s);
}

QCoro::Task<> PairedPhones::change(Edit edit, SettingsFollowUps after)
{
    if (!m_settings)
        co_return;
    // Comes before the first suspension, so the new value can be read as soon as the caller has
    // the task in hand.
    edit(*m_settings);
    QPointer<PairedPhones> self(this);
    // The failure is set aside because co_await is not allowed inside a catch block, and the
    // follow-ups have to run after a failed save too.
    std::exception_ptr failure;
    try {
        co_await save();
    } catch (...) {
        failure = std::current_exception();
    }
    // If this object went away during the save, the follow-ups are skipped, but a save failure
    // still reaches the caller.
    if (self) {
        // Copied: a follow-up may outlive this object's wait.
        const FollowUps followUps = m_followUps;
        if ((after & SettingsFollowUp::PhonesRemoved) && followUps.phonesRemoved)
            followUps.phonesRemoved();
        if ((after & SettingsFollowUp::FoldersMoved) && followUps.foldersMoved)
            followUps.foldersMoved();
        // The awaited follow-ups come after the plain ones and run one at a time, so pruning waits
        // for the phones to be notified.
        if ((after & SettingsFollowUp::NotifyPhones) && followUps.notifyPhones)
            co_await followUps.notifyPhones();
        if ((after & SettingsFollowUp::PruneWhatsApp) && followUps.pruneWhatsApp)
            co_await followUps.pruneWhatsApp();
    }
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> PairedPhones::setSchedule(std::optional<QString> fingerprint, Core::Schedule::ScheduleConfig config,
                                        SettingsFollowUps also)
{
    // The lambda owns copies of its arguments, since change() keeps it in a coroutine.
    // NotifyPhones is added to whatever the caller asks for; a phone's own schedule goes through
    // touched(), the default one is stored as given.
    return change(
        [fingerprint, config](Settings::PcSettings& s) {
            if (fingerprint)
                s.scheduleByPhone.insert(*fingerprint, config.touched());
            else
                s.schedule = config;
        },
        also | SettingsFollowUp::NotifyPhones);
}

QCoro::Task<> PairedPhones::setFoldersOff(QString fingerprint, QStringList off)
{
    return change(
        [fingerprint, off](Settings::PcSettings& s) {
            // A phone without a folder entry gets none created here; the save and the notification
            // still follow.
            if (!s.phoneFolders.contains(fingerprint))
                return;
            // The entry is copied, changed and put back, so its other fields are kept. The given
            // list replaces the former one rather than adding to it.
            Core::Records::FolderChoice next = s.phoneFolders.value(fingerprint);
            next.off = off;
            next.u = Core::IsoDateTime::now();
            s.phoneFolders.insert(fingerprint, next);
        },
        SettingsFollowUp::NotifyPhones);
}

QCoro::Task<> PairedPhones::removePhone(QString fingerprint)
{
    return change(
        [fingerprint](Settings::PcSettings& s) {
            // Touches the paired list alone: the phone's entries in scheduleByPhone and
            // phoneFolders stay in the record.
            s.pairedPhones.removeIf([&](const PairedDevice& p) { return p.fingerprint == fingerprint; });
        },
        SettingsFollowUp::PhonesRemoved);
}

QCoro::Task<> PairedPhones::setAutostart(bool enabled)
{
    return change([enabled](Settings::PcSettings& s) {
        s.autostart = enabled;
        // Set whichever way the choice went, so turning autostart off also counts as having been
        // offered it.
        s.autostartOffered = true;
    });
}

QCoro::Task<> PairedPhones::setFolder(FolderKind kind, std::optional<QString> path)
{
    return change([kind, path](Settings::PcSettings& s) {
        if (kind == FolderKind::Backup) {
            s.backupFolder = path;
            // The volume id is renewed together with the path, so the two describe the same
            // folder; without a path both are cleared.
            s.backupVolume = path ? Platform::volumeIdOf(*path) : std::nullopt;
        } else {
            s.receiveFolder = path;
        }
    });
}

QCoro::Task<> PairedPhones::setWhatsAppKey(QString phone, QString stored)
{
    // Replaces an earlier key of the same phone. The text is stored as received, so the caller
    // must have protected it already.
    return change([phone, stored](Settings::PcSettings& s) { s.waKeysByPhone.insert(phone, stored); });
}

QCoro::Task<> PairedPhones::setStoreCheckPlan(StoreCheck::StoreCheckPlan plan)
{
    return change([plan](Settings::PcSettings& s) { s.storeCheck = plan; });
}

QCoro::Task<> PairedPhones::forgetWhatsAppKeys()
{
    // Both places are cleared in one edit, so a single save covers them.
    return change([](Settings::PcSettings& s) {
        s.waKeyProtected.reset();
        s.waKeysByPhone.clear();
    });
}

} // namespace Pc
