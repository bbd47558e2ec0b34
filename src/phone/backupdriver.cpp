#include "phone/backupdriver.h"

#include "core/format.h"
#include "core/isodatetime.h"
#include "core/log.h"
#include "core/transfer/peerurl.h"
#include "core/transfer/pinnedclient.h"
#include "core/translations.h"
#include "phone/appssource.h"
#include "phone/backupfolder.h"
#include "phone/backuprunner.h"
#include "phone/backupstatusfile.h"
#include "phone/messagessource.h"
#include "phone/pcconfig.h"
#include "phone/pcrequest.h"
#include "phone/phonesettings.h"
#include "phone/reachhint.h"
#include "phone/whatsappsource.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTimer>

using namespace Qt::StringLiterals;
using Core::Schedule::BackupKind;

namespace Phone {
namespace {

constexpr std::chrono::milliseconds INFO_CONNECT_TIMEOUT{3000};
// Limits how often the notification and the status file are updated during a copy.
constexpr qint64 PROGRESS_EVERY_MS = 2000;

// Milliseconds since the first call. Unlike the wall clock this does not jump when the phone's
// time is set, so the spacing of progress reports stays right.
qint64 monotonicMs()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

// The latest success towards any PC, used for the overdue alert; one PC with a recent backup is
// enough to keep the alert quiet. Empty when no success is recorded.
std::optional<QDateTime> lastSuccessOf(const PhoneSettings& settings)
{
    std::optional<QDateTime> last;
    if (settings.lastSuccessfulBackup)
        last = settings.lastSuccessfulBackup->when.dateTime();
    for (const Core::IsoDateTime& t : settings.lastSuccessByPc) {
        if (!last || t.dateTime() > *last)
            last = t.dateTime();
    }
    return last;
}

} // namespace

// Fills in a clock and a port lookup when the options bring none, so the other methods can call
// both without checking.
BackupDriver::BackupDriver(Host::PhoneHost& host, QString myFingerprint, DriverOptions options)
    : m_host(host), m_fingerprint(std::move(myFingerprint)), m_options(std::move(options)),
      m_supportDir(host.supportDir())
{
    if (!m_options.clock)
        m_options.clock = [] { return QDateTime::currentDateTime(); };
    if (!m_options.pcPort)
        m_options.pcPort = [](const QString&) { return DeviceInfo::DEFAULT_PORT; };
}

BackupDriver::~BackupDriver() = default;

QDateTime BackupDriver::now() const
{
    return m_options.clock();
}

QCoro::Task<BackupDriver::DeviceInfo> BackupDriver::me()
{
    QString alias = co_await m_host.deviceName();
    std::optional<QString> model = co_await m_host.deviceModel();
    DeviceInfo info;
    info.alias = alias;
    info.version = u"2.1"_s;
    info.deviceModel = model;
    info.deviceType = u"mobile"_s;
    info.fingerprint = m_fingerprint;
    info.port = m_options.ownPort;
    info.protocol = u"https"_s;
    info.download = false;
    co_return info;
}

// A backup cut short for time is due at once, whatever the schedule or a skipped slot says.
// Otherwise the schedule decides, and a slot the user stopped stays closed: after a stop in
// Monday's 21:00 slot, a check at 22:00 finds the same slot and returns false, while Tuesday's
// slot is a different one and counts again.
bool BackupDriver::isDue(const PhoneSettings& settings, const QString& pcFingerprint, const QDateTime& now) const
{
    if (settings.resumePendingPcs.contains(pcFingerprint))
        return true;
    const auto schedule = settings.scheduleFor(pcFingerprint);
    const auto success = settings.lastSuccessByPc.value(pcFingerprint);
    // A PC without a recorded success yields a default value that is not valid; it becomes an
    // empty optional, so the schedule sees "never" and not a date.
    const std::optional<QDateTime> last = success.isValid() ? std::optional(success.dateTime()) : std::nullopt;
    if (!schedule.isDue(now, last))
        return false;
    const auto slot = schedule.lastSlot(now);
    return !(slot && settings.skippedSlot && settings.skippedSlot->dateTime() == *slot);
}

QCoro::Task<QString> BackupDriver::runScheduledBackup()
{
    m_busy = true;
    const auto idle = qScopeGuard([this] { m_busy = false; });
    const QDateTime start = now();
    PhoneSettings settings = PhoneSettings::load(m_supportDir);
    if (!settings.isPaired())
        co_return DONE;
    const std::optional<QDateTime> lastSuccess = lastSuccessOf(settings);
    co_await maybeAlertOverdue(start, lastSuccess);
    if (BackupStatusFile(m_supportDir, m_options.clock).readRunning())
        co_return DONE;
    const bool access = co_await m_host.hasAllFilesAccess();
    if (!access) {
        Core::Log::i(u"Manca il permesso \"Accesso a tutti i file\": backup automatico rimandato"_s);
        co_return DONE;
    }
    const DeviceInfo self = co_await me();
    bool anyContinue = false;
    m_outcomes.clear();
    const QList<PairedDevice> pcs = settings.pairedPcs;
    for (const PairedDevice& pc : pcs) {
        const std::optional<DeviceInfo> pcInfo = co_await findPairedPc(pc, self);
        if (m_shuttingDown)
            co_return CONTINUE;
        settings = PhoneSettings::load(m_supportDir);
        if (!pcInfo) {
            if (isDue(settings, pc.fingerprint, start)) {
                Core::Log::i(u"Backup da fare ma "_s + pc.alias + u" non è raggiungibile: riprovo più tardi"_s);
                m_outcomes.append(PcOutcome{pc.alias, std::nullopt, {}, m_options.pcPort(pc.fingerprint)});
            }
            continue;
        }
        QCoro::Task<std::optional<PcConfig>> exchange = exchangeConfig(*pcInfo, pc, self, start);
        const std::optional<PcConfig> config = co_await exchange;
        if (m_shuttingDown)
            co_return CONTINUE;
        const std::optional<BackupKind> request = config ? config->request : std::nullopt;
        settings = PhoneSettings::load(m_supportDir);
        if (!request && !isDue(settings, pc.fingerprint, start))
            continue;
        const QString outcome = co_await backupTo(*pcInfo, pc, self, start, request.value_or(BackupKind::All));
        if (outcome == CONTINUE)
            anyContinue = true;
        if (outcome == STOPPED)
            co_return anyContinue ? CONTINUE : STOPPED;
        if (m_shuttingDown)
            co_return CONTINUE;
    }
    co_return anyContinue ? CONTINUE : DONE;
}

QCoro::Task<QString> BackupDriver::runNow(BackupKind kind)
{
    m_busy = true;
    const auto idle = qScopeGuard([this] { m_busy = false; });
    const QDateTime start = now();
    const PhoneSettings settings = PhoneSettings::load(m_supportDir);
    if (!settings.isPaired()) {
        Core::Log::i(u"Nessun PC abbinato: niente da fare"_s);
        co_return DONE;
    }
    if (BackupStatusFile(m_supportDir, m_options.clock).readRunning())
        throw Core::VellmoraError(Core::tr(u"Un backup è già in corso."_s));
    const DeviceInfo self = co_await me();
    bool anyContinue = false;
    bool reached = false;
    m_outcomes.clear();
    const QList<PairedDevice> pcs = settings.pairedPcs;
    for (const PairedDevice& pc : pcs) {
        const std::optional<DeviceInfo> pcInfo = co_await findPairedPc(pc, self);
        if (m_shuttingDown)
            co_return CONTINUE;
        if (!pcInfo) {
            Core::Log::e(pc.alias + u" non è raggiungibile"_s);
            m_outcomes.append(PcOutcome{pc.alias, std::nullopt, {}, m_options.pcPort(pc.fingerprint)});
            continue;
        }
        reached = true;
        QCoro::Task<std::optional<PcConfig>> exchange = exchangeConfig(*pcInfo, pc, self, start);
        co_await exchange;
        if (m_shuttingDown)
            co_return CONTINUE;
        const QString outcome = co_await backupTo(*pcInfo, pc, self, start, kind);
        if (outcome == CONTINUE)
            anyContinue = true;
        if (outcome == STOPPED)
            co_return STOPPED;
        if (m_shuttingDown)
            co_return CONTINUE;
    }
    if (!reached) {
        QString message = Core::tr(u"Nessun PC abbinato è raggiungibile."_s);
        if (!m_outcomes.isEmpty())
            message += u' ' + firewallHint(m_outcomes.first().port);
        throw Core::VellmoraError(message);
    }
    co_return anyContinue ? CONTINUE : DONE;
}

QCoro::Task<std::optional<BackupDriver::DeviceInfo>> BackupDriver::findPairedPc(PairedDevice pc, DeviceInfo me)
{
    const int port = m_options.pcPort(pc.fingerprint);
    for (const QString& address : pc.ips) {
        if (m_shuttingDown)
            co_return std::nullopt;
        Core::Transfer::PinnedClient client(pc.fingerprint, INFO_CONNECT_TIMEOUT, m_options.pcLimits.request);
        m_probe = &client;
        DeviceInfo target;
        target.address = address;
        target.port = port;
        QString failure;
        try {
            const QNetworkRequest request(Core::Transfer::peerUrl(target, u"/api/localsend/v2/info"_s));
            const PcAnswer answer = co_await pcGet(client, request);
            m_probe = nullptr;
            const auto j = Core::parseJson(answer.body);
            if (answer.status == 200 && j && j->is_object()) {
                DeviceInfo found = DeviceInfo::fromJson(*j, address);
                client.close();
                co_return found;
            }
            failure = u"risposta %1"_s.arg(answer.status);
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
        m_probe = nullptr;
        client.close();
        if (m_shuttingDown)
            co_return std::nullopt;
        Core::Log::i(pc.alias + u" non risponde a "_s + address + u": "_s + failure);
    }
    std::optional<DeviceInfo> heard = co_await discover(pc, me);
    co_return heard;
}

QCoro::Task<std::optional<BackupDriver::DeviceInfo>> BackupDriver::discover(PairedDevice pc, DeviceInfo me)
{
    std::optional<DeviceInfo> found;
    QString failure;
    QTimer done;
    done.setSingleShot(true);
    try {
        co_await m_host.acquireMulticastLock();
        Core::Transfer::Discovery discovery(
            me,
            [&found, &done, fingerprint = pc.fingerprint](const DeviceInfo& device) {
                if (!found && device.fingerprint.compare(fingerprint, Qt::CaseInsensitive) == 0 && device.address) {
                    found = device;
                    done.start(0);
                }
            },
            m_options.discovery);
        discovery.start();
        discovery.announce();
        QTimer again;
        again.setSingleShot(true);
        QObject::connect(&again, &QTimer::timeout, &discovery, [&discovery] { discovery.announce(); });
        again.start(m_options.reannounceAfter);
        done.start(m_shuttingDown ? std::chrono::milliseconds(0) : m_options.discoveryWait);
        m_searchWait = &done;
        co_await qCoro(done).waitForTimeout();
        m_searchWait = nullptr;
        discovery.stop();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    m_host.releaseMulticastLock();
    if (!failure.isNull()) {
        Core::Log::e(u"Ricerca del PC non riuscita: "_s + failure);
        co_return std::nullopt;
    }
    co_return found;
}

QCoro::Task<std::optional<PcConfig>> BackupDriver::exchangeConfig(DeviceInfo pcInfo, PairedDevice pc, DeviceInfo me,
                                                                  QDateTime now)
{
    PhoneSettings settings = PhoneSettings::load(m_supportDir);
    QStringList standard;
    for (const BackupFolder& folder : m_host.host().standardFolders())
        standard << folder.rel;
    const auto report = PcConfigExchange::settingsReport(settings, pcInfo.fingerprint, standard);
    const std::optional<PcConfig> config = co_await PcConfigExchange::fetchConfig(pcInfo, me.fingerprint, pc.token,
                                                                                  report, m_options.pcLimits);
    settings = PhoneSettings::load(m_supportDir);
    settings.lastConfigCheck = Core::IsoDateTime(now);
    if (config && PcConfigExchange::adoptPcSettings(settings, pcInfo.fingerprint, *config)) {
        Core::Log::i(u"Impostazioni aggiornate da "_s + pcInfo.alias + u": "_s
                     + settings.scheduleFor(pcInfo.fingerprint).describe());
        const auto combined = settings.combinedSchedule();
        co_await m_host.applySchedule(combined.enabled, combined.onlyWifi, combined.onlyCharging);
    }
    if (const PairedDevice* stored = settings.pairedPc(pc.fingerprint);
        stored && pcInfo.address && !stored->ips.contains(*pcInfo.address)) {
        PairedDevice updated = *stored;
        updated.ips.prepend(*pcInfo.address);
        settings.upsertPc(updated);
    }
    settings.save();
    co_return config;
}

QStringList BackupDriver::enabledFolders(const PhoneSettings& settings) const
{
    QStringList folders;
    for (const BackupFolder& folder : m_host.host().standardFolders()) {
        if (!settings.disabledFolders.contains(folder.rel))
            folders << folder.rel;
    }
    for (const QString& custom : settings.customFolders) {
        if (!settings.disabledFolders.contains(custom) && !folders.contains(custom))
            folders << custom;
    }
    return folders;
}

// Run by the BackupRunner through the callback set up in backupTo(). The sources are read one
// after the other, and an exception from any of them passes to the runner.
QCoro::Task<std::optional<QList<ScanItem>>> BackupDriver::extraItems(bool whatsapp, bool messages, bool apps,
                                                                     QDateTime now)
{
    QList<ScanItem> items;
    if (whatsapp) {
        QList<ScanItem> found = co_await WhatsAppSource::whatsappItems(m_host);
        items.append(found);
    }
    if (messages) {
        QList<ScanItem> found = co_await MessagesSource::messagesItems(m_host, now);
        items.append(found);
    }
    if (apps) {
        // Loaded here and not handed over, so the app choice is the one in force when the runner
        // asks for the items.
        const PhoneSettings settings = PhoneSettings::load(m_supportDir);
        QList<ScanItem> found = co_await AppsSource::appBackupItems(m_host, settings.enabledApps);
        items.append(found);
    }
    co_return items;
}

// The onProgress callback receives every report; the notification and the status file are updated
// at most every two seconds. The final report is exempt from that limit, so the end of the run is
// not lost.
void BackupDriver::onRunnerProgress(const BackupProgress& progress, const QString& alias)
{
    if (m_options.onProgress)
        m_options.onProgress(progress, alias);
    const qint64 nowMs = monotonicMs();
    if (progress.phase != BackupPhase::Done && m_lastProgressMs && nowMs - *m_lastProgressMs < PROGRESS_EVERY_MS)
        return;
    m_lastProgressMs = nowMs;
    int percent = 0;
    // The test for zero avoids a division by zero when there is nothing to copy. With 50 of 200
    // bytes copied the result is 25.
    if (progress.phase == BackupPhase::Copying && progress.bytesToCopy > 0)
        percent = int(std::lround(double(progress.bytesCopied) / double(progress.bytesToCopy) * 100.0));
    QString text;
    if (progress.phase == BackupPhase::Scanning)
        text = Core::tr(u"Cerco i file sul telefono…"_s);
    else if (progress.phase == BackupPhase::Comparing)
        text = Core::tr(u"Controllo cosa c'è già su {a}…"_s, alias);
    else
        text = alias + u": file "_s + QString::number(progress.filesCopied) + u" di "_s
               + QString::number(progress.filesToCopy) + u" · "_s + Core::formatBytes(double(progress.bytesCopied))
               + u" di "_s + Core::formatBytes(double(progress.bytesToCopy));
    m_host.progress(text, percent);
    const BackupStatusFile status(m_supportDir, m_options.clock);
    status.write(true, true, percent, text);
    // A stop request arrives through the status file and is looked for only here, so it takes
    // effect with the next report that passes the time limit above.
    if (status.takeStopRequest())
        cancelRunning();
}

// Marks the stop as the user's before cancelling. backupTo() reads that mark once the runner
// returns, reports STOPPED and closes the current slot. Does nothing when no copy runs or it is
// already cancelled.
void BackupDriver::cancelRunning()
{
    if (!m_runner || m_runner->cancelled())
        return;
    Core::Log::i(u"Backup automatico interrotto dall'utente"_s);
    m_userStopped = true;
    m_runner->cancel();
}

void BackupDriver::stopForShutdown()
{
    m_shuttingDown = true;
    if (m_probe)
        m_probe->close();
    if (m_searchWait)
        m_searchWait->start(0);
    if (!m_runner || m_runner->cancelled())
        return;
    Core::Log::i(u"Arresto richiesto dal sistema: fermo il backup, riprenderà al prossimo avvio"_s);
    m_runner->stopForTime();
}

QCoro::Task<QString> BackupDriver::backupTo(DeviceInfo pcInfo, PairedDevice pc, DeviceInfo me, QDateTime now,
                                            BackupKind kind)
{
    PhoneSettings settings = PhoneSettings::load(m_supportDir);
    const bool resuming = settings.resumePendingPcs.contains(pc.fingerprint);
    Core::Log::i(u"Backup automatico verso "_s + pcInfo.alias + (resuming ? u" (ripresa)"_s : QString()));
    const QString preparing = Core::tr(u"Preparo il backup su {a}…"_s, pcInfo.alias);
    bool foreground = false;
    try {
        foreground = co_await m_host.startForeground(preparing);
    } catch (const std::exception& e) {
        Core::Log::e(u"Servizio in primo piano non disponibile"_s, e);
    }

    const auto schedule = settings.scheduleFor(pc.fingerprint);
    const bool all = kind == BackupKind::All;
    const bool withFolders = kind == BackupKind::Data || (all && schedule.includeData);
    const bool withWhatsApp = kind == BackupKind::WhatsApp || (all && schedule.includeWhatsApp);
    const bool withMessages = kind == BackupKind::Messages || (all && schedule.includeMessages);
    const bool withApps = kind == BackupKind::Apps || all;

    const QString alias = pcInfo.alias;
    BackupRunner runner(
        me, [this, alias](const BackupProgress& progress) { onRunnerProgress(progress, alias); }, pcInfo, pc.token,
        m_host.host().sharedStorage(), m_options.pcLimits);
    m_runner = &runner;
    if (m_shuttingDown) // the stop came while the foreground service was asked for
        runner.stopForTime();
    m_userStopped = false;
    m_lastProgressMs.reset();
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &limit, [&runner] {
        Core::Log::i(u"Tempo massimo senza servizio in primo piano: fermo il backup"_s);
        runner.stopForTime();
    });
    if (!foreground)
        limit.start(m_options.timeLimit);

    const BackupStatusFile status(m_supportDir, m_options.clock);
    status.takeStopRequest();
    status.write(true, true, 0, preparing);
    const QStringList folders = withFolders ? enabledFolders(settings) : QStringList();
    BackupRunner::ExtraItems extra = [this, withWhatsApp, withMessages, withApps, now] {
        return extraItems(withWhatsApp, withMessages, withApps, now);
    };
    const BackupSummary summary = co_await runner.run(folders, extra);
    limit.stop();
    m_runner = nullptr;
    m_outcomes.append(PcOutcome{pcInfo.alias, summary, runner.firstError()});
    status.write(false);

    settings = PhoneSettings::load(m_supportDir);
    settings.resumePendingPcs.removeAll(pc.fingerprint);
    if (runner.stoppedForTime())
        settings.resumePendingPcs.append(pc.fingerprint);
    const bool stopped = m_userStopped || runner.pcStopped();
    if (stopped) {
        const auto slot = schedule.lastSlot(now);
        settings.skippedSlot = slot ? std::optional(Core::IsoDateTime(*slot)) : std::nullopt;
    }
    if (!runner.stoppedForTime() && withFolders) {
        settings.lastBackup = summary;
        if (summary.ok) {
            settings.lastSuccessfulBackup = summary;
            settings.lastSuccessByPc.insert(pc.fingerprint, summary.when);
        }
    }
    settings.save();
    if (summary.message)
        Core::Log::i(u"Esito: "_s + *summary.message);
    co_return stopped ? STOPPED : runner.stoppedForTime() ? CONTINUE : DONE;
}

QCoro::Task<> BackupDriver::maybeAlertOverdue(QDateTime now, std::optional<QDateTime> lastSuccess)
{
    PhoneSettings settings = PhoneSettings::load(m_supportDir);
    const auto combined = settings.combinedSchedule();
    if (!combined.enabled)
        co_return;
    std::optional<QDateTime> reference = lastSuccess;
    if (!reference && !settings.pairedPcs.isEmpty())
        reference = settings.pairedPcs.first().pairedAt.dateTime();
    if (!reference || !reference->isValid())
        co_return;
    const qint64 days = reference->secsTo(now) / 86400;
    if (days < combined.alertAfterDays)
        co_return;
    if (settings.lastOverdueAlert && settings.lastOverdueAlert->dateTime().date() == now.date())
        co_return;
    settings.lastOverdueAlert = Core::IsoDateTime(now);
    settings.save();
    Core::Log::i(u"Avviso: nessun backup riuscito da %1 giorni"_s.arg(days));
    const QString title = Core::tr(u"Nessun backup da {a} giorni"_s, days);
    const QString text = Core::tr(
        u"Accendi il PC con Vellmora+ e collegati al Wi-Fi di casa: il backup partirà da solo."_s);
    co_await m_host.notify(2, title, text);
}

} // namespace Phone
