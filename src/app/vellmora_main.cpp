// The PC program. Without flags it is the desktop program (window, notification-area
// icon; "--hidden" starts with no window). With --headless it runs the home controller
// without widgets and shows it on the terminal until Ctrl+C or SIGTERM. --quit ends the
// running desktop program.
#include "app/quitcommand.h"
#include "app/vellmoracommandline.h"
#include "core/async.h"
#include "core/consoleoutput.h"
#include "core/http/leaneventloop.h"
#include "core/log.h"
#include "core/logrotation.h"
#include "core/singleinstance.h"
#include "core/translations.h"
#include "pc/admin/adminchannel.h"
#include "pc/clockoverride.h"
#include "pc/headlessconsole.h"
#include "pc/homecontroller.h"
#include "pc/privatestore.h"
#include "pc/settings/pcsettings.h"
#include "pc/whatsapp/decryptedcopies.h"
#include "platform/os/desktophandover.h"
#include "platform/os/parentconsole.h"
#include "platform/os/processowner.h"
#include "platform/os/stopsignals.h"

#ifdef VELLMORA_WITH_UI
#include "pc/ui/theme.h"
#include "pc/ui/vellmoraapp.h"

#include <QApplication>
#endif

#include <QCoreApplication>
#include <QTimer>

#include <memory>
#include <optional>
#include <string_view>

using namespace Qt::StringLiterals;
using Core::Identity::DeviceInfo;

namespace {

constexpr int EXIT_START_FAILED = 1;
constexpr int EXIT_BAD_ARGUMENTS = 2;

// The port to serve: --port N or VELLMORA_PORT (test overrides), else the protocol's port.
std::optional<int> chosenPort(const QStringList& args)
{
    QString text = qEnvironmentVariable("VELLMORA_PORT");
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == u"--port"_s && i + 1 < args.size())
            text = args[++i];
        else if (args[i].startsWith(u"--port="_s))
            text = args[i].mid(7);
    }
    if (text.isEmpty())
        return DeviceInfo::DEFAULT_PORT;
    bool ok = false;
    const int port = text.toInt(&ok);
    return ok && port >= 1 && port <= 65535 ? std::optional<int>(port) : std::nullopt;
}

// Runs the home controller without a window and shows it on the terminal.
class HeadlessProgram {
public:
    explicit HeadlessProgram(int port) : m_port(port) {}

    QCoro::Task<> start()
    {
        if (co_await Core::showExistingInstance(m_port)) {
            Core::Log::i(u"Vellmora+ è già in esecuzione su questo PC: questa seconda copia si chiude"_s);
            Core::writeToConsole(
                (Core::tr(
                     u"Vellmora+ è già in esecuzione su questo PC (porta {a}): questa seconda copia si chiude. Per amministrarlo: vellmora-tool phones, pair-link, unpair, backup-folder, schedule."_s,
                     QString::number(m_port))
                 + u'\n')
                    .toUtf8());
            QCoreApplication::exit(0);
            co_return;
        }
        Core::rotateLogIfOversized();
        Core::setInstanceDescription(false, Platform::currentUserName());
        Pc::HomeOptions options;
        options.port = m_port;
        options.windowless = true;
        options.clock = Pc::clockFromEnvironment();
        options.removeLeftoverChatCopies = [] { Pc::WhatsApp::cleanupDecryptedWhatsApp(); };
        m_controller = std::make_unique<Pc::HomeController>(options);
        m_console = std::make_unique<Pc::HeadlessConsole>(*m_controller, [](const QString& text) {
            Core::writeToConsole(text.toUtf8());
        });
        // The command-line administration (vellmora-tool phones, unpair, ...) sees this PC running.
        m_admin = std::make_unique<Pc::Admin::AdminChannel>(*m_controller);
        m_admin->lock();
        Pc::applyStoreAccess(std::nullopt);
        co_await m_controller->start();
        if (m_controller && m_controller->settings())
            Pc::applyStoreAccess(m_controller->settings()->backupFolder);
        if (m_admin)
            m_admin->start();
        if (m_controller && m_controller->errorMessage()) {
            // The log may not be on the terminal: the user reads why the start failed.
            if (!Core::Log::mirroredToConsole())
                Core::writeToConsole(m_controller->errorMessage()->toUtf8() + '\n');
            QCoreApplication::exit(EXIT_START_FAILED);
        }
    }

    // The controller is destroyed with this object, after the event loop has ended: never
    // inside a signal of the receiver it waits for.
    QCoro::Task<> stop()
    {
        if (m_stopping)
            co_return;
        m_stopping = true;
        Core::Log::i(u"Arresto richiesto: chiudo il ricevitore"_s);
        m_console.reset();
        m_admin.reset();
        if (m_controller && !co_await m_controller->stop()) {
            // Requests still wait on workers and would resume into a destroyed controller:
            // the process is ending, so it is left to the system.
            [[maybe_unused]] auto* left = m_controller.release();
        }
        QCoreApplication::quit();
    }

private:
    int m_port;
    bool m_stopping = false;
    std::unique_ptr<Pc::HomeController> m_controller;
    std::unique_ptr<Pc::HeadlessConsole> m_console;
    std::unique_ptr<Pc::Admin::AdminChannel> m_admin;
};

// The start-up steps both faces share: log, language, then the port to serve. The log is
// rotated only once the single-instance probe has found no other instance.
std::optional<int> startUp(const QCoreApplication& app)
{
    QCoreApplication::setApplicationName(u"Vellmora+"_s);
    Core::initLogWithoutRotation();
    Core::loadLanguage();
    const auto port = chosenPort(app.arguments());
    if (!port)
        Core::Log::e(u"Porta non valida: usare --port N con N tra 1 e 65535"_s);
    return port;
}

int runHeadless(int argc, char** argv)
{
    Platform::attachParentConsole();
    Core::Http::preferLeanEventLoop();
    QCoreApplication app(argc, argv);
    // On a terminal the user reads the console's own lines; the log file keeps every line.
    Core::Log::mirrorUnlessTerminal(app.arguments().contains(u"--verbose"_s));
    const auto port = startUp(app);
    if (!port)
        return EXIT_BAD_ARGUMENTS;
    HeadlessProgram program(*port);
    Platform::StopSignals stopSignals;
    QObject::connect(&stopSignals, &Platform::StopSignals::stopRequested, &app,
                     [&program] { Core::runDetached(program.stop(), u"Arresto"_s); });
    QTimer::singleShot(0, &app, [&program] { Core::runDetached(program.start(), u"Avvio"_s); });
    const int code = app.exec();
    Core::Log::flush();
    return code;
}

#ifdef VELLMORA_WITH_UI
int runDesktop(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Closing the window only hides it: the program ends from the icon's menu.
    QApplication::setQuitOnLastWindowClosed(false);
    const auto port = startUp(app);
    if (!port)
        return EXIT_BAD_ARGUMENTS;
    Pc::Ui::Theme::apply(app);
    Pc::Ui::VellmoraApp::Options options;
    options.port = *port;
    options.hidden = app.arguments().contains(u"--hidden"_s);
    Pc::Ui::VellmoraApp root(options);
    // A stop request from the system ends the program as the menu's exit entry does.
    Platform::StopSignals stopSignals;
    QObject::connect(&stopSignals, &Platform::StopSignals::stopRequested, &root, [&root] { root.quit(); });
    QTimer::singleShot(0, &root, [&root] { Core::runDetached(root.start(), u"Avvio"_s); });
    const int code = app.exec();
    Core::Log::flush();
    return code;
}
#endif

} // namespace

int main(int argc, char** argv)
{
#ifdef VELLMORA_DESKTOP_PROGRAM
    Platform::handOverTo(VELLMORA_DESKTOP_PROGRAM, argv);
#endif
    Core::ensureStandardStreams();
#ifdef VELLMORA_WITH_UI
    const bool withScreens = true;
#else
    const bool withScreens = false;
#endif
    if (const auto answered = App::answerVellmoraCommandLine(argc, argv, withScreens))
        return *answered;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--quit")
            return App::quitRunningDesktop(argc, argv);
    }
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--headless")
            return runHeadless(argc, argv);
    }
#ifdef VELLMORA_WITH_UI
    return runDesktop(argc, argv);
#elif defined(VELLMORA_DESKTOP_PROGRAM)
    // The server build is here only when the desktop build it hands over to is not installed.
    return App::refuseWindowWithoutDesktop();
#else
    // A build without the screens has only the headless program.
    return runHeadless(argc, argv);
#endif
}
