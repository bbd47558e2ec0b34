/*
 * Ties the notification icon and its menu to two callbacks from the owner, both of which must be
 * callable. init() is called once after construction; relabel() serves the first texts as well as
 * later language changes.
 */
#include "pc/ui/traycontroller.h"

#include "core/log.h"
#include "core/translations.h"
#include "pc/ui/icons.h"

#include <QMenu>
#include <QSystemTrayIcon>

using namespace Qt::StringLiterals;

namespace Pc::Ui {

TrayController::TrayController(std::function<void()> showWindow, std::function<void()> onQuit, QObject* parent)
    : QObject(parent), m_showWindow(std::move(showWindow)), m_onQuit(std::move(onQuit))
{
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
    // The actions were created without text and get it here. The icon does not exist yet, hence
    // relabel's null checks.
    relabel();
    m_languageConnection = connect(&Core::Language::instance(), &Core::Language::changed, this, &TrayController::relabel);
    // Leaving here keeps the menu and the language connection, but icon() stays null, so callers
    // have to test it.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        Core::Log::e(u"Icona nell'area di notifica non disponibile"_s);
        return;
    }
    m_icon = new QSystemTrayIcon(Icons::appIcon(), this);
    m_icon->setContextMenu(m_menu.get());
    m_icon->setToolTip(tooltip());
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A right click arrives as Context and opens the menu without showing the window.
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            m_showWindow();
    });
    m_icon->show();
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
    // Can run twice, by an explicit call and from the destructor; the second run finds nothing
    // left to do. The icon goes before the menu, which it uses without owning.
    disconnect(m_languageConnection);
    if (m_icon) {
        m_icon->hide();
        delete m_icon;
        m_icon = nullptr;
    }
}

} // namespace Pc::Ui
