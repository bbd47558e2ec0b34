#include "pc/ui/traycontroller.h"

#include "core/log.h"
#include "core/translations.h"
#include "pc/ui/icons.h"

#include <QMenu>
#include <QSystemTrayIcon>

using namespace Qt::StringLiterals;

namespace Pc::Ui {

TrayController::TrayController(std::function<void()> showWindow, std::function<void()> onQuit, QObject* parent)
    : TrayController(
        std::move(showWindow), std::move(onQuit), [] { return QSystemTrayIcon::isSystemTrayAvailable(); }, Waiting{},
        parent)
{}

TrayController::TrayController(std::function<void()> showWindow, std::function<void()> onQuit,
                               TrayAvailability available, Waiting waiting, QObject* parent)
    : QObject(parent), m_showWindow(std::move(showWindow)), m_onQuit(std::move(onQuit)),
      m_available(std::move(available)), m_waiting(waiting)
{
    m_look.setInterval(m_waiting.interval);
    connect(&m_look, &QTimer::timeout, this, &TrayController::lookForTray);
}

TrayController::~TrayController()
{
    dispose();
}

void TrayController::init()
{
    m_menu = std::make_unique<QMenu>();
    m_open = m_menu->addAction(QString());
    m_menu->addSeparator();
    m_quit = m_menu->addAction(QString());
    connect(m_open, &QAction::triggered, this, [this] { m_showWindow(); });
    connect(m_quit, &QAction::triggered, this, [this] { m_onQuit(); });
    m_icon = new QSystemTrayIcon(Icons::appIcon(), this);
    m_icon->setContextMenu(m_menu.get());
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            m_showWindow();
    });
    relabel();
    m_languageConnection = connect(&Core::Language::instance(), &Core::Language::changed, this,
                                   &TrayController::relabel);
    m_waited = std::chrono::milliseconds(0);
    lookForTray();
}

void TrayController::lookForTray()
{
    if (!m_icon)
        return;
    if (m_available()) {
        m_look.stop();
        if (m_waited.count() > 0)
            Core::Log::i(u"Area di notifica comparsa: mostro l'icona"_s);
        m_icon->show();
        emit iconShownChanged(true);
        return;
    }
    if (m_waited >= m_waiting.limit) {
        m_look.stop();
        Core::Log::e(u"Icona nell'area di notifica non disponibile"_s);
        return;
    }
    m_waited += m_waiting.interval;
    if (!m_look.isActive())
        m_look.start();
}

bool TrayController::iconShown() const
{
    return m_icon && m_icon->isVisible() && m_available();
}

QString TrayController::tooltip() const
{
    return Core::tr(u"Vellmora+ – backup del telefono"_s);
}

void TrayController::relabel()
{
    if (m_open)
        m_open->setText(Core::tr(u"Apri Vellmora+"_s));
    if (m_quit)
        m_quit->setText(Core::tr(u"Esci"_s));
    if (m_icon)
        m_icon->setToolTip(tooltip());
}

void TrayController::dispose()
{
    m_look.stop();
    disconnect(m_languageConnection);
    if (m_icon) {
        m_icon->hide();
        delete m_icon;
        m_icon = nullptr;
    }
}

} // namespace Pc::Ui
