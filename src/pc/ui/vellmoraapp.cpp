#include "pc/ui/vellmoraapp.h"

#include "core/async.h"
#include "core/log.h"
#include "core/singleinstance.h"
#include "pc/homecontroller.h"
#include "pc/ui/mainwindow.h"
#include "pc/ui/pchome.h"
#include "pc/ui/traycontroller.h"
#include "platform/autostart.h"

#include <QApplication>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace Pc::Ui {

VellmoraApp::VellmoraApp(Options options, QObject* parent) : QObject(parent), m_options(options)
{
}

VellmoraApp::~VellmoraApp()
{
    // The screens read the controller: they go first.
    m_window.reset();
    m_controller.reset();
}

QCoro::Task<> VellmoraApp::start()
{
    QPointer<VellmoraApp> self(this);
    const bool running = co_await Core::showExistingInstance(m_options.port);
    if (!self)
        co_return;
    if (running) {
        Core::Log::i(u"Vellmora+ era già aperto: mostro la finestra esistente"_s);
        QCoreApplication::exit(0);
        co_return;
    }
    HomeOptions options;
    options.port = m_options.port;
    options.applyAutostart = [](bool enabled) { Platform::applyAutostart(enabled); };
    options.discoveryOnLoopbackForTests = m_options.discoveryOnLoopbackForTests;
    m_controller = std::make_unique<HomeController>(options);
    m_window = std::make_unique<MainWindow>();
    m_home = new PcHome(*m_controller, [](bool enabled) { Platform::applyAutostart(enabled); });
    m_window->setCentralWidget(m_home);
    if (!m_options.hidden)
        m_window->showWindow();
    m_tray = std::make_unique<TrayController>([this] { showWindow(); }, [this] { quit(); });
    m_tray->init();
    connect(m_controller.get(), &HomeController::showWindowRequested, this, &VellmoraApp::showWindow);
    co_await m_controller->start();
}

void VellmoraApp::showWindow()
{
    if (m_window)
        m_window->showWindow();
}

void VellmoraApp::quit()
{
    Core::Log::i(u"Uscita da Vellmora+ dal menu"_s);
    // The screens read the controller, so they are taken down before it; then discovery
    // and the receiver stop (the controller's destructor), the icon goes, the window ends.
    if (m_window)
        delete m_window->takeCentralWidget();
    m_home = nullptr;
    m_controller.reset();
    if (m_tray)
        m_tray->dispose();
    if (m_window) {
        m_window->allowClose();
        m_window->close();
        m_window.reset();
    }
    QCoreApplication::quit();
}

} // namespace Pc::Ui
