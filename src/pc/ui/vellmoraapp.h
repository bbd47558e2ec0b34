#pragma once
// The root of the desktop program: Qt's own texts in the chosen language, the
// single-instance probe, the main window
// with the home screen, the home controller and the notification-area icon, and the exit
// from the icon's menu. Lives on the interface thread for the whole run.
#include <QObject>
#include <QCoro/QCoroTask>

#include "pc/ui/qttranslations.h"
#include "pc/ui/traycontroller.h"

#include <functional>
#include <memory>
#include <optional>

namespace Pc {
class HomeController;
namespace Admin {
class AdminChannel;
}
} // namespace Pc

namespace Pc::Ui {

class MainWindow;
class PcHome;

class VellmoraApp : public QObject {
    Q_OBJECT
public:
    struct Options {
        int port = 53317;
        bool hidden = false;
        bool discoveryOnLoopbackForTests = false;
        // Tests substitute the notification area's availability and the wait for one.
        struct Tray {
            TrayAvailability available;
            TrayController::Waiting waiting;
        };
        std::optional<Tray> tray;
        // Writes or removes the start at log-on; the platform's by default.
        std::function<void(bool)> applyAutostart;
    };
    explicit VellmoraApp(Options options, QObject* parent = nullptr);
    ~VellmoraApp() override;

    // The start-up after the language is loaded: probe for a running instance (its window is
    // shown and the program exits 0; a headless one of this user is stopped and replaced;
    // otherwise a dialog says what runs), prepare the window, build the home screen, start
    // the controller.
    QCoro::Task<> start();
    void showWindow();
    // The exit entry of the icon's menu (and the system's stop request); runs on after
    // returning, as the receiver's running requests end.
    void quit();

    MainWindow* window() const { return m_window.get(); }
    PcHome* home() const { return m_home; }
    HomeController* controller() const { return m_controller.get(); }
    TrayController* tray() const { return m_tray.get(); }

private:
    QCoro::Task<> quitSequence();
    // The window's close button: hides into the notification area, or quits without one.
    void closeRequested();
    // Another instance runs and cannot be taken over: says so, then the program ends (0).
    void explainAndExit(const QString& text);
    // The process number for "vellmora --quit".
    void writePidFile();

    Options m_options;
    bool m_quitting = false;
    std::unique_ptr<HomeController> m_controller;
    std::unique_ptr<Admin::AdminChannel> m_admin; // after the controller: released first
    std::unique_ptr<MainWindow> m_window;
    PcHome* m_home = nullptr;
    std::unique_ptr<TrayController> m_tray;
    QtTranslations m_qtTexts;
};

} // namespace Pc::Ui
