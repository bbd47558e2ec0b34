#pragma once
// The notification-area icon: click shows the window, the menu offers "Apri Vellmora+"
// and "Esci"; tooltip and menu are relabelled on a language change. Without a
// notification area the program goes on without the icon (logged once).
#include <QObject>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace Pc::Ui {

class TrayController : public QObject {
    Q_OBJECT
public:
    TrayController(std::function<void()> showWindow, std::function<void()> onQuit, QObject* parent = nullptr);
    ~TrayController() override;
    void init();
    void dispose();
    QMenu* menu() const { return m_menu.get(); }
    QSystemTrayIcon* icon() const { return m_icon; }
    QString tooltip() const;

private:
    void relabel();

    std::function<void()> m_showWindow;
    std::function<void()> m_onQuit;
    QSystemTrayIcon* m_icon = nullptr;
    std::unique_ptr<QMenu> m_menu;
    QAction* m_open = nullptr;
    QAction* m_quit = nullptr;
    QMetaObject::Connection m_languageConnection;
};

} // namespace Pc::Ui
