#pragma once
// The notification-area icon: click shows the window, the menu offers "Apri Vellmora+"
// and "Esci"; tooltip and menu are relabelled on a language change. At log-on the panel
// often starts after the program: the icon is made at once and shown as soon as a
// notification area appears; when none has appeared within the wait, that is logged once.
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace Pc::Ui {

// Whether the desktop has a notification area now (QSystemTrayIcon's answer); tests
// substitute their own.
using TrayAvailability = std::function<bool()>;

class TrayController : public QObject {
    Q_OBJECT
public:
    struct Waiting {
        std::chrono::milliseconds interval{1000};
        std::chrono::milliseconds limit{std::chrono::minutes(3)};
    };
    TrayController(std::function<void()> showWindow, std::function<void()> onQuit, QObject* parent = nullptr);
    TrayController(std::function<void()> showWindow, std::function<void()> onQuit, TrayAvailability available,
                   Waiting waiting, QObject* parent = nullptr);
    ~TrayController() override;
    void init();
    void dispose();
    QMenu* menu() const { return m_menu.get(); }
    QSystemTrayIcon* icon() const { return m_icon; }
    // True while the icon is in a notification area, so that closing the window can hide it.
    bool iconShown() const;
    QString tooltip() const;

signals:
    void iconShownChanged(bool shown);

private:
    void relabel();
    void lookForTray();

    std::function<void()> m_showWindow;
    std::function<void()> m_onQuit;
    TrayAvailability m_available;
    Waiting m_waiting;
    QSystemTrayIcon* m_icon = nullptr;
    std::unique_ptr<QMenu> m_menu;
    QAction* m_open = nullptr;
    QAction* m_quit = nullptr;
    QTimer m_look;
    std::chrono::milliseconds m_waited{0};
    QMetaObject::Connection m_languageConnection;
};

} // namespace Pc::Ui
