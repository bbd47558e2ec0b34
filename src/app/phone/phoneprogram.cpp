/*
 * Reads the phone's command line and carries out its commands. The parser collects options and the
 * first mistake without stopping; run() then merges the options into the saved host configuration,
 * makes the host, loads the identity and awaits the coroutine of the command, whose result is the
 * exit status. The commands that talk to a PC share one driver, which needs host and identity to
 * exist first. Serving goes on after its coroutine has returned, through callbacks that start
 * detached tasks, and a stop request may arrive while any of these is suspended.
 */
#include "app/phone/phoneprogram.h"

#include "app/phone/progressline.h"
#include "app/tool/toolio.h"
#include "core/async.h"
#include "core/errors.h"
#include "core/format.h"
#include "core/identity/identity.h"
#include "core/log.h"
#include "core/transfer/clientcertificate.h"
#include "core/transfer/pairlink.h"
#include "core/translations.h"
#include "phone/backupdriver.h"
#include "phone/backupstatusfile.h"
#include "phone/pcpairing.h"
#include "phone/phoneserver.h"
#include "phone/phonesettings.h"
#include "phone/reachhint.h"
#include "phone/restoreplan.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QStandardPaths>

#include <cstdio>
#include <cstdlib>
#include <exception>

using namespace Qt::StringLiterals;
using Core::Schedule::BackupKind;
using Phone::BackupDriver;

namespace PhoneApp {
namespace {

// Gives nothing for text that is not a number or is out of range: "0" and "65535" pass, while "",
// "-1" and "65536" do not.
std::optional<int> portValue(const QString& text)
{
    bool ok = false;
    const int port = text.toInt(&ok);
    return ok && port >= 0 && port <= 65535 ? std::optional<int>(port) : std::nullopt;
}

} // namespace

// The generic data location does not include the application's name, so the folder name is added
// here.
QString CommandLine::defaultSupportDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/vellmora-phone"_s;
}

// Never fails by itself: a mistake is kept in line.error, and answerWithoutEngine reports it.
// Options may stand before or after the command, since the first word that is not an option
// becomes the command and the later ones its positional arguments.
CommandLine CommandLine::parse(const QStringList& args)
{
    CommandLine line;
    // The environment is read before the arguments, so a folder or port given as an option
    // replaces its value.
    line.supportDir = qEnvironmentVariable("VELLMORA_PHONE_DIR");
    if (const QString port = qEnvironmentVariable("VELLMORA_PHONE_PORT"); !port.isEmpty()) {
        line.port = portValue(port);
        if (!line.port)
            line.error = Core::tr(u"Porta non valida per {a}: {b}"_s, u"VELLMORA_PHONE_PORT"_s, port);
    }
    auto mistake = [&line](const QString& text) {
        if (line.error.isEmpty()) // the first mistake is the one to mend first
            line.error = text;
    };
    // Starts at 1 because the first argument is the program's name.
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        // Takes the next argument as the value of the current option. It moves the loop's own
        // index, so the value is not read again as an option or a command, while the reference a
        // still names the option for the messages. With nothing left it records the mistake and
        // gives an empty string, and parsing goes on.
        auto value = [&]() -> QString {
            if (i + 1 >= args.size()) {
                mistake(Core::tr(u"Manca il valore di {a}."_s, a));
                return {};
            }
            return args[++i];
        };
        if (a == u"--help"_s || a == u"-h"_s)
            line.help = true;
        else if (a == u"--version"_s)
            line.version = true;
        else if (a == u"--verbose"_s)
            line.verbose = true;
        else if (a == u"--folder"_s)
            line.folders << QDir(value()).absolutePath();
        else if (a == u"--support"_s)
            line.supportDir = value();
        else if (a == u"--storage"_s)
            line.storage = QDir(value()).absolutePath();
        else if (a == u"--name"_s)
            line.name = value();
        else if (a == u"--model"_s)
            line.model = value();
        else if (a == u"--messages"_s)
            line.messages = QDir(value()).absolutePath();
        else if (a == u"--apps"_s)
            line.apps = QDir().absoluteFilePath(value());
        else if (a == u"--kind"_s) {
            // Kept as text but checked already here, so that a wrong kind is answered before the
            // engine starts; backup() parses it again to get the value.
            line.kind = value();
            if (!Core::Schedule::parseBackupKind(line.kind))
                mistake(Core::tr(u"Tipo di backup sconosciuto per --kind: {a} (data, whatsapp, messages, apps, all)"_s,
                                 line.kind));
        } else if (a == u"--foreground"_s)
            line.foreground = value() != u"no"_s;
        else if (a == u"--port"_s || a == u"--pc-port"_s) {
            // The text is kept beside the parsed port because the message has to show what was
            // typed. Both port options share this branch, and the last line picks the field to
            // set.
            const QString text = value();
            const auto port = portValue(text);
            if (!port)
                mistake(Core::tr(u"Porta non valida per {a}: {b}"_s, a, text));
            (a == u"--port"_s ? line.port : line.pcPort) = port;
        } else if (a.startsWith(u"--"_s))
            mistake(Core::tr(u"Opzione sconosciuta: {a}"_s, a));
        else if (line.command.isEmpty())
            line.command = a;
        else
            line.positional << a;
    }
    // The command stays "help", which tells answerWithoutEngine to look for the topic in the first
    // positional argument.
    if (line.command == u"help"_s)
        line.help = true;
    // Still empty when neither the environment nor --support named a folder.
    if (line.supportDir.isEmpty())
        line.supportDir = defaultSupportDir();
    line.supportDir = QDir(line.supportDir).absolutePath();
    return line;
}

PhoneProgram::PhoneProgram(CommandLine line) : m_line(std::move(line)) {}

PhoneProgram::~PhoneProgram() = default;

void PhoneProgram::print(const QString& line)
{
    App::Tool::printResult(line + u'\n');
}

// Only two outcomes have a status of their own; anything else counts as done. Failures are not
// visible in the outcome, so printOutcomes looks at each PC's summary for them.
int PhoneProgram::exitFor(const QString& outcome)
{
    if (outcome == BackupDriver::CONTINUE)
        return EXIT_CONTINUE;
    if (outcome == BackupDriver::STOPPED)
        return EXIT_STOPPED;
    return EXIT_DONE;
}

// Returns true when no PC is paired, after printing what to do. The callers use it differently:
// backup() ends at once, while scheduledRun() goes on and only changes its exit status.
bool PhoneProgram::tellToPairFirst()
{
    if (Phone::PhoneSettings::load(m_line.supportDir).isPaired())
        return false;
    print(Core::tr(
        u"Nessun PC abbinato. Abbina prima questo dispositivo: sul PC apri Vellmora+ (o avvia vellmora --headless), poi qui vellmora-phone pair 'LINK' con il link che il PC mostra."_s));
    return true;
}

// Prints one line for each PC the driver has an outcome for and reduces them to one exit status,
// so the driver must exist and its run be over. An outcome other than done decides alone; after
// that a failed PC outweighs an incomplete one. If one PC failed and another left 3 files unsaved,
// the status is EXIT_FAILED.
int PhoneProgram::printOutcomes(const QString& outcome)
{
    bool incomplete = false;
    bool failed = false;
    for (const Phone::PcOutcome& pc : m_driver->outcomes()) {
        incomplete = incomplete || pc.incomplete();
        // Without a summary no backup took place on this PC, and the code below the branch could
        // not read one.
        if (!pc.summary) {
            print(
                pc.alias + u": "_s
                + Core::tr(
                    u"non raggiungibile, backup non fatto. Accendi il PC, apri Vellmora+ e collegati alla stessa rete."_s)
                + u' ' + Phone::firewallHint(pc.port));
            continue;
        }
        const Phone::BackupSummary& s = *pc.summary;
        if (!s.ok) {
            failed = true;
            print(pc.alias + u": "_s + s.message.value_or(Core::tr(u"Backup non riuscito."_s)));
        } else if (s.filesCopied == 0 && s.filesSkipped == 0 && s.errors == 0) {
            // All three counts are 0 here. A run that copied nothing but found 12 files already
            // present takes the last branch and is reported as complete.
            print(pc.alias + u": "_s + Core::tr(u"niente da salvare: nessun file nelle cartelle scelte."_s));
        } else if (s.errors > 0) {
            // The run itself went through, but some files were not saved; the first error is added
            // as a hint when there is one.
            QString line = pc.alias + u": "_s
                           + Core::tr(u"Backup incompleto: {a} file copiati ({b}), {c} già presenti, {d} non salvati."_s,
                                      s.filesCopied, Core::formatBytes(double(s.bytesCopied)), s.filesSkipped,
                                      s.errors);
            if (!pc.firstError.isEmpty())
                line += u' ' + Core::tr(u"Il primo: {a}"_s, pc.firstError);
            print(line);
        } else {
            print(pc.alias + u": "_s
                  + Core::tr(u"Backup completato: {a} file copiati ({b}), {c} già presenti, {d} errori."_s,
                             s.filesCopied, Core::formatBytes(double(s.bytesCopied)), s.filesSkipped, s.errors));
        }
    }
    // Stopped and continued runs keep their own statuses: the timer counts them as normal.
    if (outcome != BackupDriver::DONE)
        return exitFor(outcome);
    // Checked before incomplete, because a failure on one PC must not be hidden by a milder result
    // on another.
    if (failed)
        return EXIT_FAILED;
    return incomplete ? EXIT_INCOMPLETE : EXIT_DONE;
}

// A port given with --pc-port holds for every PC in this run and is not saved. Otherwise the port
// stored when this PC was paired is used, then the default.
int PhoneProgram::pcPortOf(const QString& pcFingerprint) const
{
    return m_line.pcPort.value_or(m_config.pcPorts.value(pcFingerprint, Core::Identity::DeviceInfo::DEFAULT_PORT));
}

// Needs m_host and m_identity, which run() sets up before it calls a command that gets here. The
// port callback looks the port up when it is called, so it sees the configuration as it is then,
// and it captures this, so the driver must not outlive the program object.
void PhoneProgram::makeDriver(bool withProgressLine, int ownPort)
{
    Phone::DriverOptions options;
    options.ownPort = ownPort;
    options.pcPort = [this](const QString& fingerprint) { return pcPortOf(fingerprint); };
    if (withProgressLine) {
        // With the log on the terminal too, progress comes as whole lines between the log's.
        auto line = std::make_shared<ProgressLine>([](const QString& text) { App::Tool::printResult(text); },
                                                   m_line.verbose ? ProgressLine::Lines : ProgressLine::InPlace);
        // The callback shares ownership of the progress line, which therefore lives on after this
        // method has returned. The line is closed when a backup reports its last phase.
        options.onProgress = [line](const Phone::BackupProgress& progress, const QString& alias) {
            line->update(progress, alias);
            if (progress.phase == Phone::BackupPhase::Done)
                line->finish();
        };
    }
    m_driver = std::make_unique<BackupDriver>(*m_host, m_identity->fingerprint(), std::move(options));
}

// The commands are awaited inside the try block, so an exception from any of them ends here as a
// printed message and EXIT_FAILED. The order of the setup matters: configuration, host, identity,
// certificate, then the command.
QCoro::Task<int> PhoneProgram::run()
{
    try {
        // Options that were given replace the saved values; the others keep what an earlier run
        // stored.
        m_config = Phone::Host::DesktopHostConfig::load(m_line.supportDir);
        const auto before = m_config;
        if (m_line.storage)
            m_config.storage = *m_line.storage;
        if (m_line.name)
            m_config.deviceName = *m_line.name;
        if (m_line.model)
            m_config.deviceModel = *m_line.model;
        if (m_line.messages)
            m_config.messagesDir = *m_line.messages;
        if (m_line.apps)
            m_config.appsManifest = *m_line.apps;
        if (m_line.foreground)
            m_config.foreground = *m_line.foreground;
        // With /home/me as storage, /home/me/Foto gives "Foto" and is taken, while /srv/x gives
        // "../../srv/x" and is refused. A refusal returns before the save below, so the other
        // options of that command line are not stored either.
        for (const QString& folder : std::as_const(m_line.folders)) {
            // Files are stored at their paths below shared storage: a folder outside it has none.
            const QString rel = QDir(m_config.storage).relativeFilePath(folder);
            if (m_config.storage.isEmpty() || rel.startsWith(u".."_s) || QDir::isAbsolutePath(rel)) {
                print(Core::tr(
                    u"La cartella {a} non è dentro {b}, la cartella che fa da memoria del telefono (--storage)."_s,
                    folder, m_config.storage));
                co_return EXIT_BAD_ARGUMENTS;
            }
            // Giving the same folder again in a later run does not list it twice.
            if (!m_config.folders.contains(folder))
                m_config.folders << folder;
        }
        // Written only when an option changed something to keep; a plain run leaves the file
        // alone.
        if (m_line.storage || m_line.name || m_line.model || m_line.messages || m_line.apps || m_line.foreground
            || !m_line.folders.isEmpty())
            m_config.save(m_line.supportDir);
        // Made after the merge, so that the host starts with this run's options.
        m_host = std::make_unique<Phone::Host::DesktopHost>(m_config, m_line.supportDir,
                                                            [this](const QString& line) { print(line); });
        // Handled before the identity is loaded: the request goes through the status file of the
        // support folder and needs no certificate or connection.
        if (m_line.command == u"stop"_s) {
            const bool asked = Phone::BackupStatusFile(m_line.supportDir).requestStop();
            print(asked ? Core::tr(u"Richiesta di stop inviata."_s) : Core::tr(u"Non riesco a chiedere lo stop."_s));
            co_return asked ? EXIT_DONE : EXIT_FAILED;
        }
        Core::Identity::Identity identity = co_await Core::Identity::Identity::loadOrCreateIn(m_line.supportDir);
        m_identity = std::make_unique<Core::Identity::Identity>(identity);
        // Every connection to a PC shows the phone's certificate: pairing binds the phone to it.
        Core::Transfer::ClientCertificate::present(identity);
        if (m_line.command == u"pair"_s)
            co_return co_await pair();
        if (m_line.command == u"run"_s)
            co_return co_await scheduledRun();
        if (m_line.command == u"backup"_s)
            co_return co_await backup();
        if (m_line.command == u"serve"_s)
            co_return co_await serve();
    } catch (const std::exception& e) {
        // The log gets every exception. The terminal shows the message of the program's own
        // errors, and the plain what() text of others.
        Core::Log::e(u"Comando non riuscito"_s, e);
        const auto* own = dynamic_cast<const Core::VellmoraError*>(&e);
        print(own ? own->message() : QString::fromUtf8(e.what()));
        co_return EXIT_FAILED;
    }
    // main() answers a command that is not one of these before the program is made.
    co_return EXIT_BAD_ARGUMENTS;
}

// Pairs with the PC named by the link and stores the result. The paired device and its port are
// written only after PcPairing::pair has returned; if it throws, run() reports the error and
// neither is stored.
QCoro::Task<int> PhoneProgram::pair()
{
    // A link broken over lines reaches here in pieces, one argument each: join them.
    const QString text = m_line.positional.join(QString());
    const auto link = Core::Transfer::PairLink::fromUri(text);
    if (!link) {
        print(Core::tr(u"Questo non è un collegamento di abbinamento di Vellmora+."_s));
        // This hint is added only for a link that looks cut off; other wrong text gets the first
        // message alone.
        if (Core::Transfer::PairLink::looksCut(text))
            print(Core::tr(
                u"Il link è incompleto: senza apici la shell lo taglia al primo \"&\". Mettilo tra apici singoli: vellmora-phone pair 'vellmoraplus://pair?...'"_s));
        co_return EXIT_BAD_ARGUMENTS;
    }
    // No backup runs here; the driver is needed only to describe this device.
    makeDriver(false, m_line.port.value_or(Core::Identity::DeviceInfo::DEFAULT_PORT));
    const Core::Identity::DeviceInfo me = co_await m_driver->me();
    const Core::Records::PairedDevice pc = co_await Phone::PcPairing::pair(*link, me);
    Phone::PhoneSettings settings = Phone::PhoneSettings::load(m_line.supportDir);
    settings.upsertPc(pc);
    settings.save();
    // Stored under the PC's fingerprint, where pcPortOf looks for it in later runs. Pairing the
    // same PC again replaces its port.
    m_config.pcPorts.insert(pc.fingerprint, link->port);
    m_config.save(m_line.supportDir);
    print(Core::tr(u"Abbinato a {a}."_s, pc.alias));
    co_return EXIT_DONE;
}

// Unlike backup(), it does not return early without a paired PC or after an exception: the host is
// still told that the run has finished, and the outcome is still printed.
QCoro::Task<int> PhoneProgram::scheduledRun()
{
    Core::Log::setLinePrefix(u"[auto] "_s);
    makeDriver(false, m_line.port.value_or(Core::Identity::DeviceInfo::DEFAULT_PORT));
    const bool unpaired = tellToPairFirst();
    QString outcome = BackupDriver::DONE;
    bool failed = false;
    try {
        outcome = co_await m_driver->runScheduledBackup();
    } catch (const std::exception& e) {
        // Caught here and not left to run(), which would skip the call to the host below. The
        // failure is kept in its own flag, since the outcome is set to done.
        Core::Log::e(u"Controllo del backup non riuscito"_s, e);
        outcome = BackupDriver::DONE;
        failed = true;
    }
    Core::Log::flush();
    // The host knows only "done" and "continue"; the exit status keeps "stopped".
    Phone::Host::HostCalls host(*m_host);
    // Continue is passed on as it is; stopped reaches the host as done.
    const QString told = outcome == BackupDriver::CONTINUE ? outcome : BackupDriver::DONE;
    co_await host.finished(told);
    const int code = printOutcomes(outcome);
    print(outcome);
    // The condition is "unpaired or failed" as a whole, and it overrides the status from the
    // outcomes, even that of a run to be continued.
    co_return unpaired || failed ? EXIT_FAILED : code;
}

// The kind and the pairing are checked before the driver is made, so a refused command starts no
// run. The progress line is shown here because someone is waiting at the terminal.
QCoro::Task<int> PhoneProgram::backup()
{
    const auto kind = Core::Schedule::parseBackupKind(m_line.kind);
    if (!kind) // parse() refused it already
        co_return EXIT_BAD_ARGUMENTS;
    if (tellToPairFirst())
        co_return EXIT_FAILED;
    makeDriver(true, m_line.port.value_or(Core::Identity::DeviceInfo::DEFAULT_PORT));
    const QString outcome = co_await m_driver->runNow(*kind);
    co_return printOutcomes(outcome);
}

// May be called more than once. The first call lets a run under way finish in order; a second one
// leaves the event loop at once.
void PhoneProgram::stop()
{
    const bool first = !m_stopping;
    // Set before the driver is told to stop, because serveBackup reads it when its run ends to
    // decide whether to leave the program.
    m_stopping = true;
    if (m_driver)
        m_driver->stopForShutdown();
    if (m_line.command == u"pair"_s) {
        // The pairing is saved only once the PC has accepted it, in one step: a stop
        // before that leaves the phone as it was. Nothing is left to keep, so the program
        // ends here rather than tear down a TLS handshake under way (which can crash).
        print(Core::tr(u"Abbinamento interrotto: non è cambiato niente."_s));
        // _Exit runs no destructors or exit handlers and may leave buffered output unwritten, so
        // the log and the C output streams are flushed first.
        Core::Log::flush();
        std::fflush(nullptr);
        std::_Exit(EXIT_STOPPED);
    }
    // A run under way ends by itself, with "continue": a backup once it has recorded where
    // it stopped, a search for the PC at once. A second request does not wait for it.
    // Without a run there is nothing to record: the program just ends.
    if (first && m_driver && m_driver->isBusy())
        return;
    // Only serve() creates the server, so stopping an idle server counts as done, and ending any
    // other command here as a run to be continued.
    QCoreApplication::exit(m_server ? EXIT_DONE : EXIT_CONTINUE);
}

// Returns as soon as the server has been started. The server lives on in m_server and reports
// requests through the callbacks, which use the driver made here.
QCoro::Task<int> PhoneProgram::serve()
{
    const int port = m_line.port.value_or(Core::Identity::DeviceInfo::DEFAULT_PORT);
    makeDriver(true, port);
    const Core::Identity::DeviceInfo me = co_await m_driver->me();
    Phone::PhoneServerCallbacks callbacks;
    callbacks.print = [this](const QString& line) { print(line); };
    // A callback cannot wait for a backup, so the coroutine runs detached. It takes the
    // fingerprint by value, since the reference given to the callback may be gone when the
    // coroutine resumes. The other two callbacks work the same way.
    callbacks.startBackup = [this](const QString& fingerprint, BackupKind kind) {
        Core::runDetached(serveBackup(fingerprint, kind), u"Backup chiesto dal PC"_s);
    };
    callbacks.refresh = [this](const QString& fingerprint) {
        Core::runDetached(serveRefresh(fingerprint), u"Configurazione chiesta dal PC"_s);
    };
    callbacks.restore = [this](const QString& fingerprint) {
        Core::runDetached(serveRestore(fingerprint), u"Ripristino chiesto dal PC"_s);
    };
    m_server = std::make_unique<Phone::PhoneServer>(me, *m_identity, m_line.supportDir, callbacks);
    m_server->start(port);
    // The port is asked of the server instead of repeating the option, for which 0 is also
    // accepted.
    print(Core::tr(u"In ascolto sulla porta {a}."_s, m_server->port()));
    co_return SERVING;
}

// Finds the PC that sent a request among the paired ones and then on the network. An unknown
// fingerprint gives nothing without a message; a PC that is not found gives nothing after a hint
// about the firewall. Callers just return in both cases.
QCoro::Task<std::optional<PhoneProgram::ReachedPc>> PhoneProgram::reachPc(QString pcFingerprint)
{
    const Phone::PhoneSettings settings = Phone::PhoneSettings::load(m_line.supportDir);
    const auto* pc = settings.pairedPc(pcFingerprint);
    if (!pc)
        co_return std::nullopt;
    // The record is copied because it is handed back to the caller, while the settings it comes
    // from end with this coroutine.
    const Core::Records::PairedDevice copy = *pc;
    const Core::Identity::DeviceInfo me = co_await m_driver->me();
    const std::optional<Core::Identity::DeviceInfo> found = co_await m_driver->findPairedPc(copy, me);
    if (!found) {
        print(Core::tr(u"Nessun PC abbinato è raggiungibile."_s) + u' ' + Phone::firewallHint(pcPortOf(pcFingerprint)));
        co_return std::nullopt;
    }
    co_return ReachedPc{*found, copy};
}

// Runs one backup at a time for the serving program; a request that comes during another is
// answered with a message and dropped, not queued.
QCoro::Task<> PhoneProgram::serveBackup(QString pcFingerprint, BackupKind kind)
{
    // Busy from the first step on: the driver's runner exists only once the PC is found.
    if (m_backupAsked) {
        print(Core::tr(u"Un backup è già in corso."_s));
        co_return;
    }
    Q_UNUSED(pcFingerprint);
    // Set before the first suspension, so that a request arriving while the run is awaited sees
    // it.
    m_backupAsked = true;
    // An exception is held back until the flag is cleared and a stop has been handled. Thrown
    // straight on, it would leave m_backupAsked set, and every later request would be refused.
    std::exception_ptr failure;
    try {
        QCoro::Task<QString> run = m_driver->runNow(kind);
        co_await run;
    } catch (...) {
        failure = std::current_exception();
    }
    m_backupAsked = false;
    // During a stop the program ends here with EXIT_CONTINUE, whether or not the run failed.
    if (m_stopping) {
        // The system's stop waited for this backup to record where it stopped.
        QCoreApplication::exit(EXIT_CONTINUE);
        co_return;
    }
    if (failure)
        std::rethrow_exception(failure);
    // The returned status is not used: serving goes on after the backup, so only the printed lines
    // count.
    printOutcomes(BackupDriver::DONE);
}

// Exchanges the configuration with the PC that asked, and starts a backup if the answer carries a
// request for one.
QCoro::Task<> PhoneProgram::serveRefresh(QString pcFingerprint)
{
    const std::optional<ReachedPc> pc = co_await reachPc(pcFingerprint);
    if (!pc)
        co_return;
    const Core::Identity::DeviceInfo me = co_await m_driver->me();
    const QDateTime now = QDateTime::currentDateTime();
    QCoro::Task<std::optional<Phone::PcConfig>> exchange = m_driver->exchangeConfig(pc->info, pc->paired, me, now);
    const std::optional<Phone::PcConfig> config = co_await exchange;
    if (!config) {
        print(Core::tr(u"Configurazione non ricevuta da {a}."_s, pc->info.alias));
        co_return;
    }
    print(Core::tr(u"Configurazione aggiornata da {a}."_s, pc->info.alias));
    // Goes through serveBackup and so respects its limit of one backup at a time: if one is
    // running, the request ends with the message.
    if (config->request)
        co_await serveBackup(pcFingerprint, *config->request);
}

// Compares the PC's files with the shared storage through missingFiles and prints the resulting
// list: for each entry the stored path, the local path and the size. The pairing token is passed
// along with the descriptions of both devices.
QCoro::Task<> PhoneProgram::serveRestore(QString pcFingerprint)
{
    const std::optional<ReachedPc> pc = co_await reachPc(pcFingerprint);
    if (!pc)
        co_return;
    const Core::Identity::DeviceInfo me = co_await m_driver->me();
    QCoro::Task<QList<Phone::RestoreEntry>> listing = Phone::RestorePlan::missingFiles(pc->info, me, pc->paired.token,
                                                                                       m_host->sharedStorage());
    const QList<Phone::RestoreEntry> missing = co_await listing;
    print(Core::tr(u"Da ripristinare: {a} file."_s, missing.size()));
    for (const Phone::RestoreEntry& entry : missing)
        print(u"  "_s + entry.stored + u" -> "_s + entry.local + u" ("_s + Core::formatBytes(double(entry.size))
              + u")"_s);
}

} // namespace PhoneApp
