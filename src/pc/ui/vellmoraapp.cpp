#include "pc/ui/vellmoraapp.h"

#include "core/async.h"
#include "core/log.h"
#include "core/logrotation.h"
#include "core/privatefiles.h"
#include "core/singleinstance.h"
#include "core/translations.h"
#include "pc/admin/adminchannel.h"
#include "pc/homecontroller.h"
#include "pc/privatestore.h"
#include "pc/settings/pcsettings.h"
#include "pc/ui/mainwindow.h"
#include "pc/ui/pchome.h"
#include "pc/qvchat/qvchatreader.h"
#include "pc/ui/traycontroller.h"
#include "pc/whatsapp/decryptedcopies.h"
#include "platform/autostart.h"

#include <QApplication>
#include <QPointer>
#include <QSystemTrayIcon>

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
    Core::rotateLogIfOversized();
    HomeOptions options;
    options.port = m_options.port;
    options.applyAutostart = [](bool enabled) { Platform::applyAutostart(enabled); };
    options.removeLeftoverChatCopies = [] {
        WhatsApp::cleanupDecryptedWhatsApp();
        Core::removeOwnTempDirs(QString::fromLatin1(Qvchat::EXTRACT_FOLDER_PREFIX));
    };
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
    connect(m_controller.get(), &HomeController::backupsOverdue, this, [this](const QList<OverdueBackup>& phones) {
        if (m_tray && m_tray->icon()) {
            for (const OverdueBackup& phone : phones)
                m_tray->icon()->showMessage(Core::tr(u"Backup in ritardo"_s), overdueText(phone), QSystemTrayIcon::Warning);
        }
    });
    // The command-line administration (vellmora-tool phones, unpair, ...) sees this PC running.
    m_admin = std::make_unique<Admin::AdminChannel>(*m_controller);
    m_admin->lock();
    applyStoreAccess(std::nullopt);
    co_await m_controller->start();
    if (!self)
        co_return;
    if (m_controller && m_controller->settings())
        applyStoreAccess(m_controller->settings()->backupFolder);
    if (m_admin)
        m_admin->start();
}

void VellmoraApp::showWindow()
{
    if (m_window)
        m_window->showWindow();
}

void VellmoraApp::quit() { Core::runDetached(quitSequence(), u"Uscita"_s); }

QCoro::Task<> VellmoraApp::quitSequence()
{
    if (m_quitting)
        co_return;
    m_quitting = true;
    Core::Log::i(u"Uscita da Vellmora+ dal menu"_s);
    // The screens read the controller, so they are taken down first; then the controller
    // stops discovery and the receiver and waits for its running requests, the icon goes
    // and the window ends. The controller itself is destroyed with this object, once the
    // event loop has ended.
    if (m_window)
        delete m_window->takeCentralWidget();
    m_home = nullptr;
    m_admin.reset();
    if (m_controller && !co_await m_controller->stop()) {
        // Requests still wait on workers and would resume into a destroyed controller:
        // the process is ending, so it is left to the system.
        [[maybe_unused]] auto* left = m_controller.release();
    }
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
