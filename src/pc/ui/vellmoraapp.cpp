#include "pc/ui/vellmoraapp.h"

#include "core/async.h"
#include "core/atomicfile.h"
#include "core/log.h"
#include "core/logrotation.h"
#include "core/privatefiles.h"
#include "core/singleinstance.h"
#include "core/translations.h"
#include "pc/admin/adminchannel.h"
#include "pc/clockoverride.h"
#include "pc/homecontroller.h"
#include "pc/privatestore.h"
#include "pc/settings/pcsettings.h"
#include "pc/storecheck/storecheckscheduler.h"
#include "pc/ui/mainwindow.h"
#include "pc/ui/pchome.h"
#include "pc/qvchat/qvchatreader.h"
#include "pc/ui/traycontroller.h"
#include "pc/whatsapp/decryptedcopies.h"
#include "pc/ui/autostartoffer.h"
#include "pc/ui/runninginstance.h"
#include "platform/desktop/autostart.h"
#include "platform/os/processowner.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QSystemTrayIcon>

using namespace Qt::StringLiterals;

namespace Pc::Ui {

VellmoraApp::VellmoraApp(Options options, QObject* parent) : QObject(parent), m_options(options) {}

VellmoraApp::~VellmoraApp()
{
    // The screens read the controller: they go first.
    m_window.reset();
    m_controller.reset();
}

QCoro::Task<> VellmoraApp::start()
{
    QPointer<VellmoraApp> self(this);
    if (const auto running = co_await Core::probeRunningInstance(m_options.port)) {
        if (!self)
            co_return;
        switch (actionFor(*running, Platform::currentUserName())) {
        case InstanceAction::ShowIt:
            Core::Log::i(u"Vellmora+ era già aperto: mostro la finestra esistente"_s);
            QCoreApplication::exit(0);
            co_return;
        case InstanceAction::ExplainOtherUser:
            Core::Log::i(u"Vellmora+ è già in funzione per l'utente %1"_s.arg(running->owner));
            explainAndExit(otherUserText(*running));
            co_return;
        case InstanceAction::TakeOver:
            if (!co_await takeOverFrom(*running, m_options.port)) {
                if (self)
                    explainAndExit(headlessText(*running));
                co_return;
            }
            break;
        }
    }
    if (!self)
        co_return;
    Core::setInstanceDescription(true, Platform::currentUserName());
    writePidFile();
    Core::rotateLogIfOversized();
    HomeOptions options;
    options.port = m_options.port;
    const auto applyAutostart = m_options.applyAutostart ? m_options.applyAutostart
                                                         : std::function<void(bool)>(&Platform::applyAutostart);
    options.applyAutostart = applyAutostart;
    options.removeLeftoverChatCopies = [] {
        WhatsApp::cleanupDecryptedWhatsApp();
        Core::removeOwnTempDirs(QString::fromLatin1(Qvchat::EXTRACT_FOLDER_PREFIX));
    };
    options.discoveryOnLoopbackForTests = m_options.discoveryOnLoopbackForTests;
    options.clock = clockFromEnvironment();
    m_controller = std::make_unique<HomeController>(options);
    m_window = std::make_unique<MainWindow>();
    m_home = new PcHome(*m_controller, applyAutostart);
    m_window->setCentralWidget(m_home);
    if (!m_options.hidden)
        m_window->showWindow();
    m_tray = m_options.tray ? std::make_unique<TrayController>([this] { showWindow(); }, [this] { quit(); },
                                                               m_options.tray->available, m_options.tray->waiting)
                            : std::make_unique<TrayController>([this] { showWindow(); }, [this] { quit(); });
    m_tray->init();
    m_home->setQuit([this] { quit(); });
    m_window->setCloseHandler([this] { closeRequested(); });
    connect(m_controller.get(), &HomeController::showWindowRequested, this, &VellmoraApp::showWindow);
    connect(m_controller.get(), &HomeController::backupsOverdue, this, [this](const QList<OverdueBackup>& phones) {
        if (m_tray && m_tray->icon()) {
            for (const OverdueBackup& phone : phones)
                m_tray->icon()->showMessage(Core::tr(u"Backup in ritardo"_s), overdueText(phone),
                                            QSystemTrayIcon::Warning);
        }
    });
    connect(m_controller->storeCheck(), &StoreCheck::StoreCheckScheduler::damageFound, this,
            [this](const Core::Transfer::StoreVerifyReport& report) {
                if (m_tray && m_tray->icon())
                    m_tray->icon()->showMessage(Core::tr(u"Backup danneggiati"_s),
                                                StoreCheck::damageTexts(report).join(u'\n'), QSystemTrayIcon::Warning);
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
    if (m_window && m_window->isVisible())
        offerAutostart(*m_controller, applyAutostart, m_window.get());
}

void VellmoraApp::showWindow()
{
    if (m_window)
        m_window->showWindow();
}

void VellmoraApp::explainAndExit(const QString& text)
{
    // No window of its own yet: the dialog is the whole program, and its end is the exit.
    auto* box = new QMessageBox(QMessageBox::Information, u"Vellmora+"_s, text, QMessageBox::Ok);
    box->setObjectName(u"runningElsewhere"_s);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    connect(box, &QDialog::finished, this, [] { QCoreApplication::exit(0); });
    box->open();
}

void VellmoraApp::closeRequested()
{
    // With the icon the program stays reachable after the window goes; without it, closing
    // the window is the only exit the user sees, so it ends the program.
    if (m_tray && m_tray->iconShown()) {
        m_window->hide();
        return;
    }
    Core::Log::i(u"Finestra chiusa senza area di notifica: esco"_s);
    quit();
}

void VellmoraApp::quit()
{
    Core::runDetached(quitSequence(), u"Uscita"_s);
}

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
    QFile::remove(Core::desktopPidPath());
    QCoreApplication::quit();
}

void VellmoraApp::writePidFile()
{
    try {
        Core::writeFileAtomically(Core::desktopPidPath(), QByteArray::number(QCoreApplication::applicationPid()));
    } catch (const std::exception& error) {
        // Only "vellmora --quit" needs it; the program runs on without.
        Core::Log::e(u"File del processo non scritto"_s, error);
    }
}

} // namespace Pc::Ui
