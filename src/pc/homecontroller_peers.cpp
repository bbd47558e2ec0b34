// HomeController: what the receiver and discovery ask of the PC's state.
#include "pc/homecontroller.h"

#include "core/async.h"
#include "core/identity/identity.h"
#include "core/isodatetime.h"
#include "core/log.h"
#include "core/records/paireddevice.h"
#include "core/schedule/scheduleconfig.h"
#include "core/transfer/backupstore.h"
#include "core/transfer/pairing.h"
#include "core/transfer/receiver.h"
#include "core/translations.h"
#include "pc/phonesettingssync.h"
#include "pc/settings/pcsettings.h"

#include <QDir>

using namespace Qt::StringLiterals;
using Core::Json;
using Core::Records::PairedDevice;

namespace Pc {
namespace {
constexpr int PAIRED_MESSAGE_MS = 4000;
}

// Needs m_pcInfo to be set, as it is dereferenced below. The callbacks capture this controller by
// plain pointer, so the receiver must not outlive it.
void HomeController::createReceiver(const Core::Identity::Identity& identity)
{
    Core::Transfer::ReceiverCallbacks cb;
    // A successful check doubles as a sign of life: any request with a valid token renews the
    // phone's last-heard time. A refused peer leaves no trace.
    cb.authorize = [this](const DeviceInfo& peer, const Token& token) {
        const bool paired = authorize(peer, token);
        if (paired)
            noteHeard(peer.fingerprint);
        return paired;
    };
    cb.destination = [this]() { return destination(); };
    cb.backupDestination = [this]() { return backupDestination(); };
    cb.onActivity = [this](const BackupActivity& activity) { onActivity(activity); };
    cb.configFor = [this](const QString& fingerprint, const Token& token, const QUrlQuery& query) {
        return configFor(fingerprint, token, query);
    };
    // A status message ends the "receiving" line and takes its place in the error text, so the two
    // are not shown together.
    cb.onStatus = [this](const QString& message) {
        m_receiveStatus.reset();
        m_errorMessage = message;
        emit changed(HomeChange::QuickSend | HomeChange::Error);
    };
    // The false marks a note that came from the phone; sendNote passes true for one written on the
    // PC.
    cb.onNote = [this](const QString& alias, const QString& text) {
        addNote(SharedNote{text, false, alias, QDateTime::currentDateTime()});
    };
    cb.onPair = [this](Json body, QString peerAddress, QString certificate) {
        return onPair(std::move(body), std::move(peerAddress), std::move(certificate));
    };
    cb.windowless = m_options.windowless;
    cb.onReceived = [this](const Core::Transfer::ReceivedFile& file) {
        m_receiveStatus.reset();
        // Newest first.
        m_receivedFiles.prepend(file);
        emit changed(HomeChange::QuickSend);
    };
    cb.onShow = [this]() { emit showWindowRequested(); };
    // A file that starts arriving also clears the error left by an earlier transfer.
    cb.onReceiving = [this](const QString& alias, const QString& fileName) {
        m_receiveStatus = Core::tr(u"Sto ricevendo \"{a}\" da {b}…"_s, fileName, alias);
        m_errorMessage.reset();
        emit changed(HomeChange::QuickSend | HomeChange::Error);
    };
    cb.restoreFolderFor = [this](QString fingerprint, Token token, QString alias) {
        return restoreFolderFor(std::move(fingerprint), std::move(token), std::move(alias));
    };
    // An unknown fingerprint and settings not yet loaded give the same answer, nullopt. No token
    // is checked here, so the result is a name to show and not a permission.
    cb.pairedAlias = [this](const QString& fingerprint) -> std::optional<QString> {
        if (m_settings) {
            for (const PairedDevice& phone : m_settings->pairedPhones) {
                if (phone.fingerprint == fingerprint)
                    return phone.alias;
            }
        }
        return std::nullopt;
    };
    m_receiver = new Core::Transfer::Receiver(*m_pcInfo, identity, std::move(cb), m_indexStore, this);
}

// The pointer leads into the settings' own list: it is good until that list changes, so it must
// not be held across a co_await. Null covers missing settings, a refused token and a phone no
// longer listed.
const PairedDevice* HomeController::pairedPhone(const QString& fingerprint, const Token& token) const
{
    // A request carries just the fingerprint and token, so the other fields of the peer stay at
    // their defaults.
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

bool HomeController::authorize(const DeviceInfo& peer, const Token& token) const
{
    return m_pairing && m_pairing->authorize(peer, token);
}

std::optional<QString> HomeController::tokenFor(const DeviceInfo& peer) const
{
    return m_pairing ? m_pairing->tokenFor(peer) : std::nullopt;
}

QCoro::Task<std::optional<Json>> HomeController::onPair(Json body, QString peerAddress, QString certificateFingerprint)
{
    if (!m_pairing)
        co_return std::nullopt;
    co_return co_await m_pairing->onPair(std::move(body), std::move(peerAddress), std::move(certificateFingerprint));
}

// The new phone is selected as the send target even if another was chosen before. It is also noted
// as heard, so it shows as reachable without waiting for discovery.
void HomeController::onPaired(const DeviceInfo& phone)
{
    rememberOnline(phone, true);
    noteHeard(phone.fingerprint);
    emit changed(HomeChange::PairedPhones | HomeChange::OnlinePhones);
    emit shortMessage(Core::tr(u"Telefono \"{a}\" abbinato!"_s, phone.alias), PAIRED_MESSAGE_MS);
    emit showWindowRequested();
}

// The text goes through m_errorMessage, so it stays until something else replaces or clears it,
// unlike the timed message of a first pairing.
void HomeController::onPairedAgain(const DeviceInfo& phone)
{
    m_errorMessage = Core::tr(u"Telefono {a} abbinato di nuovo"_s, phone.alias);
    emit changed(HomeChange::Error | HomeChange::PairedPhones);
}

// Answers a phone that fetches its configuration, and on the same visit hands over a pending
// backup request and stores the settings the phone sent in the query. Nullopt means the phone is
// not accepted, and then nothing has been changed.
std::optional<Json> HomeController::configFor(const QString& fingerprint, const Token& token, const QUrlQuery& query)
{
    // Also guarantees m_settings below: pairedPhone returns null when the settings are missing.
    if (!pairedPhone(fingerprint, token))
        return std::nullopt;
    noteHeard(fingerprint);
    HomeChanges what;
    Core::Schedule::BackupKind kind{};
    // Taking the request removes it, so the next fetch does not deliver it a second time. The kind
    // is meaningful just when this returns true.
    const bool hadRequest = takePending(fingerprint, &kind);
    if (hadRequest) {
        Core::Log::i(u"Il telefono ha ricevuto la richiesta: "_s + Core::Schedule::backupKindLabel(kind));
        what |= HomeChange::Pending;
    }
    const PhoneSettingsSync sync = syncPhoneSettings(*m_settings, fingerprint, query);
    if (sync.changed) {
        Core::runDetached(saveSettingsQuietly(u"configurazione del telefono"_s), u"Salvataggio delle impostazioni"_s);
        what |= HomeChange::Settings;
    }
    // A routine fetch with no request and no changed setting leaves the flags empty and causes no
    // redraw.
    if (what)
        emit changed(what);
    Json answer = Json::object();
    answer["schedule"] = m_settings->scheduleFor(fingerprint).toJson();
    if (sync.folders)
        answer["folders"] = sync.folders->toJson();
    Json backups = Json::array();
    for (const QString& name : phoneBackups())
        backups.push_back(Core::toStd(name));
    answer["backups"] = backups;
    // The same kind name that requestBackup sends as a direct command, so the phone meets one
    // vocabulary on both paths.
    if (hadRequest)
        answer["request"] = Core::toStd(Core::Schedule::backupKindName(kind));
    answer["stopped"] = m_receiver && m_receiver->stoppedByPc(fingerprint);
    return answer;
}

// Compares the new state with the last one shown to find the moment a backup ends. That moment
// writes the summary and the settings; plain progress just updates the view.
void HomeController::onActivity(const BackupActivity& activity)
{
    // Running to Done sets both flags, Running to Interrupted sets stopped alone, and Done
    // reported twice sets neither, so a repeated report does not record the same backup again.
    // Both must be computed before m_shownState is overwritten below.
    const bool endedDone = activity.state == BackupState::Done && m_shownState != BackupState::Done;
    const bool stopped = activity.state != BackupState::Running && m_shownState == BackupState::Running;
    HomeChanges what = HomeChange::Activity;
    if (m_shownState != activity.state)
        what |= HomeChange::BackupState;
    m_activity = activity;
    m_shownState = activity.state;
    // Progress and the phone's own end come from the phone; a stop from the PC does not.
    if (activity.state != BackupState::Interrupted && !activity.fingerprint.isEmpty())
        noteHeard(activity.fingerprint);
    if ((endedDone || stopped) && m_settings) {
        // Written for interrupted backups too, with "ok" false. The per-phone completion below
        // needs Done, so an interrupted backup does not count as that phone's latest.
        m_settings->lastBackup = Json{{"from", Core::toStd(activity.alias)},
                                      {"when", Core::toStd(Core::IsoDateTime::now().toString())},
                                      {"ok", activity.state == BackupState::Done},
                                      {"files", activity.filesSaved},
                                      {"bytes", activity.bytesSaved},
                                      {"skipped", activity.skipped}};
        if (endedDone && !activity.fingerprint.isEmpty())
            recordCompletedBackup(*m_settings, activity.fingerprint, now());
        what |= HomeChange::Settings;
    }
    emit changed(what);
    if (what & HomeChange::Settings)
        Core::runDetached(saveSettingsQuietly(u"ultimo backup"_s), u"Salvataggio delle impostazioni"_s);
    // Follows a completed backup and not an interrupted one.
    if (endedDone)
        Core::runDetached(pruneWhatsApp(), u"Pulizia dei backup WhatsApp"_s);
}

const HomeController::DeviceInfo* HomeController::onlinePhone(const QString& fingerprint) const
{
    for (const DeviceInfo& phone : m_onlinePhones) {
        if (phone.fingerprint == fingerprint)
            return &phone;
    }
    return nullptr;
}

// Discovery reports any device it sees. Those that are not mobile, have no address or hold no
// token from a pairing are dropped.
void HomeController::onDevice(const DeviceInfo& device)
{
    if (device.deviceType != u"mobile"_s || !device.address || !m_settings || !tokenFor(device))
        return;
    // Has to run before rememberOnline, which would make the phone known and silence this line.
    // Later sightings are not logged.
    if (!onlinePhone(device.fingerprint))
        Core::Log::i(u"Trovato telefono "_s + device.alias + u" ("_s + *device.address + u')');
    rememberOnline(device, false);
    noteHeard(device.fingerprint);
    emit changed(HomeChange::OnlinePhones);
}

bool HomeController::phoneReachable(const QString& fingerprint) const
{
    // Strictly less: with a limit of 60 seconds, a phone heard 59 seconds ago is reachable and one
    // heard 60 seconds ago is not. A phone without an entry is not reachable.
    const auto heard = m_lastHeard.constFind(fingerprint);
    return heard != m_lastHeard.constEnd()
           && heard->secsTo(now()) < std::chrono::duration_cast<std::chrono::seconds>(ONLINE_FRESH).count();
}

// The time is renewed on every call, but the signal goes out just when the phone was not shown as
// reachable, so frequent requests do not cause a redraw each.
void HomeController::noteHeard(const QString& fingerprint)
{
    m_lastHeard.insert(fingerprint, now());
    if (!m_shownReachable.contains(fingerprint)) {
        m_shownReachable.insert(fingerprint);
        emit changed(HomeChange::OnlinePhones);
    }
}

// Nothing signals that a phone has gone quiet, so this must be called from time to time to drop
// those past the limit. The last-heard times themselves are kept.
void HomeController::forgetStalePhones()
{
    const qsizetype before = m_shownReachable.size();
    m_shownReachable.removeIf([this](const QString& fingerprint) { return !phoneReachable(fingerprint); });
    if (m_shownReachable.size() != before)
        emit changed(HomeChange::OnlinePhones);
}

// Keeps one entry per fingerprint. A known phone is overwritten in place, which takes in a new
// address or alias without changing the order of the list.
void HomeController::rememberOnline(const DeviceInfo& phone, bool select)
{
    const auto known = std::find_if(m_onlinePhones.begin(), m_onlinePhones.end(),
                                    [&](const DeviceInfo& p) { return p.fingerprint == phone.fingerprint; });
    if (known == m_onlinePhones.end())
        m_onlinePhones.append(phone);
    else
        *known = phone;
    // The target holds its own copy, so it is refreshed when the same phone is seen again. Another
    // phone replaces it just when select is true or there was no target.
    if (select || !m_sendTarget || m_sendTarget->fingerprint == phone.fingerprint)
        m_sendTarget = phone;
}

void HomeController::onPhonesChanged()
{
    if (m_settings) {
        // A phone without a token is no longer paired. The same test cleans the online list, the
        // last-heard times and the send target.
        m_onlinePhones.removeIf([this](const DeviceInfo& p) { return !tokenFor(p); });
        m_lastHeard.removeIf([this](const auto& heard) {
            DeviceInfo phone;
            phone.fingerprint = heard.key();
            return !tokenFor(phone);
        });
        // Comes after the online list was cleaned, so the replacement is a phone that is still
        // paired. With none left the target stays empty.
        if (m_sendTarget && !tokenFor(*m_sendTarget)) {
            m_sendTarget.reset();
            if (!m_onlinePhones.isEmpty())
                m_sendTarget = m_onlinePhones.first();
        }
    }
    emit changed(HomeChange::PairedPhones | HomeChange::OnlinePhones);
}

QCoro::Task<std::optional<QString>> HomeController::restoreFolderFor(QString fingerprint, Token token, QString alias)
{
    Q_UNUSED(alias);
    // The phone folder follows the pairing, not the alias in the request: a paired phone
    // must not read another phone's backup by naming it.
    const PairedDevice* phone = pairedPhone(fingerprint, token);
    if (!phone)
        co_return std::nullopt;
    // Worked out before the co_await below: phone points into the settings' list, which may change
    // while the destination is awaited.
    const QString folderName = Core::Transfer::safeFolderName(phone->alias);
    // An empty name would make the path below the backup root itself, which would offer this phone
    // the folders of all the others.
    if (folderName.isEmpty())
        co_return std::nullopt;
    const QString root = co_await backupDestination();
    co_return QDir(root).filePath(folderName);
}

} // namespace Pc
