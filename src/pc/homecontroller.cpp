/*
 * Brings the PC's services up and down and resolves the folders they write to. start() loads the
 * settings record, then startServices() loads the identity, fills in the PC's descriptor and
 * starts pairing, quick send, the receiver and discovery in that order; its exceptions end in
 * start() as one message for the user. backupDestination() and destination() turn the settings
 * into usable folders, remember them and signal only a new value. The controller may be destroyed
 * during a wait, so start(), startServices(), backupDestination() and pruneWhatsApp() hold a
 * QPointer to it and check it before they touch members again.
 */
#include "pc/homecontroller.h"

#include "core/async.h"
#include "core/errors.h"
#include "core/identity/identity.h"
#include "core/isodatetime.h"
#include "core/log.h"
#include "core/osinfo.h"
#include "core/transfer/backupindexstore.h"
#include "core/transfer/backupstore.h"
#include "core/transfer/discovery.h"
#include "core/transfer/localips.h"
#include "core/transfer/pairing.h"
#include "core/transfer/receiver.h"
#include "core/transfer/sender.h"
#include "core/transfer/storerefusal.h"
#include "core/translations.h"
#include "pc/phonesettingssync.h"
#include "pc/retention/whatsappretention.h"
#include "pc/settings/pcsettings.h"
#include "platform/os/volumeid.h"

#include <QDir>
#include <QFileInfo>
#include <QHostInfo>

#include <algorithm>

using namespace Qt::StringLiterals;
using Core::Json;
using Core::Records::PairedDevice;
using Core::Schedule::BackupKind;

namespace Pc {
// m_activity is built from m_phones and m_options.clock, so both must stay declared before it in
// the class. The quick send callback only stores the message and emits nothing itself.
HomeController::HomeController(HomeOptions options, QObject* parent)
    : QObject(parent), m_options(std::move(options)),
      m_indexStore(std::make_shared<Core::Transfer::BackupIndexStore>()),
      m_quickSend([this](std::optional<QString> message) { m_errorMessage = std::move(message); }),
      m_activity(m_phones, m_options.clock)
{
    connect(&m_quickSend, &QuickSendService::changed, this, &HomeController::changed);
    connect(&m_quickSend, &QuickSendService::shortMessage, this, &HomeController::shortMessage);
    connect(&m_activity, &PhoneActivity::changed, this, &HomeController::changed);
    connect(&m_activity, &PhoneActivity::backupsOverdue, this, &HomeController::backupsOverdue);
    m_announceTimer.setInterval(ONLINE_FRESH / 2);
    connect(&m_announceTimer, &QTimer::timeout, this, [this] {
        // The timer ticks also with no phone paired; it just announces nothing then.
        if (m_discovery && settings() && !settings()->pairedPhones.isEmpty())
            m_discovery->announce();
    });
    createStoreCheck();
}

// Stops the same services as stop() but cannot wait for running requests, so an orderly exit
// awaits stop() first.
HomeController::~HomeController()
{
    m_activity.stopTimers();
    m_announceTimer.stop();
    if (m_discovery)
        m_discovery->stop();
    if (m_receiver)
        m_receiver->stop();
}

QCoro::Task<bool> HomeController::stop()
{
    m_activity.stopTimers();
    m_announceTimer.stop();
    if (m_options.removeLeftoverChatCopies)
        m_options.removeLeftoverChatCopies();
    if (m_discovery)
        m_discovery->stop();
    // No receiver means that the start has not reached it or has taken it down again: no request
    // can be running.
    if (!m_receiver)
        co_return true;
    co_return co_await m_receiver->stopAndWait(m_options.stopWaitLimit);
}

QCoro::Task<> HomeController::start()
{
    QPointer<HomeController> self(this);
    if (m_options.removeLeftoverChatCopies)
        m_options.removeLeftoverChatCopies();
    co_await m_phones.load();
    if (!self)
        co_return;
    m_phones.setFollowUps({.notifyPhones = [this] { return notifyPhonesSettingsChanged(); },
                           .phonesRemoved = [this] { onPhonesChanged(); },
                           .foldersMoved = [this] { forgetFolders(); },
                           .pruneWhatsApp = [this] { return pruneWhatsApp(); }});
    // settings() is null until the load above has ended, so this cannot move before it.
    if (m_options.applyAutostart)
        m_options.applyAutostart(settings()->autostartInEffect());
    m_localIps = Core::Transfer::localIps();
    // Kept in a local until the controller is known to be alive: the member must not be written
    // from the handlers, which may run after its destruction.
    std::optional<QString> failure;
    try {
        co_await startServices();
    } catch (const Core::SocketError& e) {
        Core::Log::e(u"Avvio del ricevitore non riuscito"_s, e);
        failure = Core::tr(
            u"Non riesco ad aprire la porta {a}. Forse Vellmora+ (o LocalSend) è già aperto: chiudilo e riapri questa app."_s,
            m_options.port);
    } catch (const std::exception& e) {
        Core::Log::e(u"Avvio non riuscito"_s, e);
        failure = Core::tr(u"Qualcosa non ha funzionato all'avvio. Riapri l'app."_s);
    }
    if (!self)
        co_return;
    if (failure)
        m_errorMessage = *failure;
    // Set after a failed start as well, and before the signals: listeners such as the headless
    // console hold errors back until isStarted() is true.
    m_started = true;
    emit changed(HomeChange::Settings | HomeChange::PairedPhones | HomeChange::Folders | HomeChange::Pairing
                 | HomeChange::Error);
    emit started();
    m_activity.checkOverdue();
    m_activity.startOverdueChecks();
}

QCoro::Task<> HomeController::startServices()
{
    QPointer<HomeController> self(this);
    const Core::Identity::Identity identity = co_await Core::Identity::Identity::loadOrCreate();
    if (!self)
        co_return;
    DeviceInfo info;
    info.alias = QHostInfo::localHostName();
    info.version = u"2.1"_s;
    info.deviceModel = Core::osModel();
    info.deviceType = u"desktop"_s;
    info.fingerprint = identity.fingerprint();
    info.port = m_options.port;
    info.protocol = u"https"_s;
    info.download = false;
    // From here on pairLink() can answer; before, it has no descriptor and returns none.
    m_pcInfo = info;
    m_phones.startPairing(info);
    // These connections come after startPairing(), so a signal raised inside it is not forwarded;
    // the changed() that closes start() carries HomeChange::Pairing for the first code.
    connect(&m_phones, &PairedPhones::paired, this, &HomeController::onPaired);
    connect(&m_phones, &PairedPhones::pairedAgain, this, &HomeController::onPairedAgain);
    connect(&m_phones, &PairedPhones::pairingCodeChanged, this, [this] { emit changed(HomeChange::Pairing); });

    bool foldersReady = false;
    try {
        co_await destination();
        co_await backupDestination();
        foldersReady = true;
    } catch (const std::exception&) {
        // The screens show the folder problem when they need the folder.
    }
    if (!self)
        co_return;
    // Runs detached so that the receiver does not wait for the clean-up. It is skipped when either
    // folder failed to resolve.
    if (foldersReady)
        Core::runDetached(pruneWhatsApp(), u"Pulizia dei backup WhatsApp"_s);

    m_quickSend.start(info, [this](const DeviceInfo& phone) { return m_phones.tokenFor(phone); });
    createReceiver(identity);
    m_receiver->start(m_options.port);

    Core::Transfer::Discovery::Options discoveryOptions;
    if (m_options.discoveryPort)
        discoveryOptions.port = *m_options.discoveryPort;
    discoveryOptions.loopbackForTests = m_options.discoveryOnLoopbackForTests;
    m_discovery = new Core::Transfer::Discovery(
        info, [this](const DeviceInfo& device) { onDevice(device); }, discoveryOptions, this);
    try {
        m_discovery->start();
    } catch (const Core::SocketError&) {
        // Both or neither: a receiver left serving would look like a running PC.
        delete m_discovery;
        m_receiver->stop();
        delete m_receiver;
        // start() reports this as a port that cannot be opened. Both QPointers became null with
        // the deletes, so receiver() and stop() see no receiver.
        throw;
    }
    m_discovery->announce();
    m_announceTimer.start();
    Core::Log::i(u"PC pronto"_s);
}

std::optional<Core::Transfer::PairLink> HomeController::pairLink() const
{
    if (!m_pcInfo)
        return std::nullopt;
    return m_phones.pairLink(m_localIps);
}

Core::Transfer::Receiver* HomeController::receiver() const
{
    return m_receiver.data();
}

void HomeController::clearErrorMessage()
{
    m_errorMessage.reset();
    emit changed(HomeChange::Error);
}

QStringList HomeController::phoneBackups() const
{
    if (!m_backupDir)
        return {};
    // QDir::Hidden also lists folders that carry the Windows hidden attribute; the next step drops
    // names by their leading dot alone, so ".tmp" goes and "Pixel" stays.
    QStringList names = QDir(*m_backupDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Unsorted);
    names.removeIf([](const QString& name) { return name.startsWith(u'.'); });
    std::sort(names.begin(), names.end()); // code unit order, as the phone compares
    return names;
}

// Resolves the backup folder from the settings on each call and returns its path. It throws when
// the settings are not loaded or the folder cannot be used; a missing disk is also remembered for
// backupFolderProblem(), and the next successful call clears it. Changes found after the wait are
// gathered into one changed() signal.
QCoro::Task<QString> HomeController::backupDestination()
{
    const Settings::PcSettings* settings = m_phones.settings();
    if (!settings)
        throw Core::VellmoraError(u"Impostazioni non ancora lette"_s);
    QPointer<HomeController> self(this);
    const QString wanted = settings->backupFolder.value_or(Settings::PcSettings::defaultBackupFolder());
    // A chosen folder must be on the disk it was chosen on: otherwise that disk is not
    // mounted, and its path leads onto the system disk.
    const std::optional<QString> volume = settings->backupFolder ? settings->backupVolume : std::nullopt;
    // A folder of an older settings file that exists already is where the user's disk is:
    // its volume is remembered (one that is created now might be where the disk is not).
    const bool existed = QFileInfo(wanted).isDir();
    QString folder;
    try {
        folder = co_await Settings::PcSettings::ensureFolder(wanted, volume);
    } catch (const Core::VolumeMissingError&) {
        // Every call throws while the disk is away, but only the first one for a given folder logs
        // and signals. Dropping m_backupDir makes phoneBackups() return an empty list meanwhile.
        if (self && m_missingVolumeFolder != wanted) {
            Core::Log::e(u"Disco dei backup non collegato"_s, wanted);
            m_missingVolumeFolder = wanted;
            m_backupDir.reset();
            emit changed(HomeChange::Folders);
        }
        throw;
    }
    if (!self)
        co_return folder;
    HomeChanges what;
    if (m_missingVolumeFolder) {
        m_missingVolumeFolder.reset();
        what |= HomeChange::Folders;
    }
    settings = m_phones.settings(); // the wait may have outlived a read of the record
    // Only a chosen folder without a recorded volume gets one. "existed" was read before
    // ensureFolder(), since afterwards the folder is there in either case.
    if (settings && settings->backupFolder && !settings->backupVolume && existed) {
        if (const auto volumeId = Platform::volumeIdOf(folder))
            m_phones.changeQuietly(
                [volumeId](Settings::PcSettings& s) {
                    s.backupVolume = volumeId;
                    return true;
                },
                u"disco dei backup"_s);
    }
    // The receiver resolves the folder for every upload: only a new value is news.
    if (m_backupDir != folder) {
        m_backupDir = folder;
        what |= HomeChange::Folders;
    }
    if (what)
        emit changed(what);
    co_return folder;
}

std::optional<QString> HomeController::backupFolderProblem() const
{
    if (!m_missingVolumeFolder)
        return std::nullopt;
    return Core::Transfer::StoreRefusal::text(Core::Transfer::StoreRefusal::Reason::VolumeMissing,
                                              *m_missingVolumeFolder);
}

// The receive folder has no recorded volume, so unlike the backup folder it has no missing-disk
// state. Without a chosen folder the default one is used, and only a path that differs from the
// last one is signalled.
QCoro::Task<QString> HomeController::destination()
{
    const Settings::PcSettings* settings = m_phones.settings();
    if (!settings)
        throw Core::VellmoraError(u"Impostazioni non ancora lette"_s);
    QString wanted;
    if (settings->receiveFolder)
        wanted = *settings->receiveFolder;
    else
        wanted = co_await Settings::PcSettings::defaultReceiveFolder();
    const QString folder = co_await Settings::PcSettings::ensureFolder(wanted);
    if (m_receiveDir != folder) {
        m_receiveDir = folder;
        emit changed(HomeChange::Folders);
    }
    co_return folder;
}

// Ends its own failures in the log, so callers need not catch them. After a completed run
// whatsAppPruned() is emitted even with 0 removed, while changed() follows only a real removal; a
// failed run emits neither.
QCoro::Task<> HomeController::pruneWhatsApp()
{
    if (!settings())
        co_return;
    QPointer<HomeController> self(this);
    try {
        const QString root = co_await backupDestination();
        if (!self)
            co_return;
        // Reads the settings at each call instead of copying them, so every phone folder gets the
        // value in force when it is asked for.
        Retention::KeepDaysFor keepDays = [this](const QString& phoneFolder) {
            return settings()->whatsappKeepDaysFor(phoneFolder);
        };
        const int removed = co_await Retention::pruneWhatsAppBackups(root, keepDays, m_activity.now());
        if (!self)
            co_return;
        if (removed > 0)
            emit changed(HomeChange::WhatsAppStore);
        emit whatsAppPruned(removed);
    } catch (const std::exception& e) {
        Core::Log::e(u"Pulizia dei backup WhatsApp non riuscita"_s, e);
    }
}

} // namespace Pc
