#pragma once
// The home screen: the side menu at the left and the page of the selected section at the
// right. Follows the controller through its one change signal, coalesced to a few redraws
// a second: the shown page is kept while its kind stays the one to show and is told what
// changed, so its cards update in place and what the user holds survives. A page is built
// only when the navigation leads to another kind of page.
#include "pc/homechanges.h"
#include "pc/screens/homenavigation.h"
#include "pc/ui/homecontext.h"

#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QTimer;

namespace Pc::Screens {
class ChangeCoalescer;
}

namespace Pc::Ui {

class HomePage;

class PcHome : public QWidget {
    Q_OBJECT
public:
    static constexpr int WIDE_FROM = 720;
    PcHome(HomeController& controller, std::function<void(bool)> applyAutostart, QWidget* parent = nullptr);
    ~PcHome() override;

    Screens::HomeNavigation& navigation() { return m_navigation; }
    bool isWide() const { return width() >= WIDE_FROM; }
    QWidget* page() const { return m_page; }
    QWidget* sideMenu() const { return m_menu; }
    void showMessage(const QString& text, int milliseconds = 4000);
    // The exit entry of the side menu.
    void setQuit(std::function<void()> quit);
    QLabel* messageLabel() const { return m_message; }
    // Brings the page up to date now with every change still waiting.
    void redraw();
    // How many pages were built, and how many coalesced updates reached the page.
    int pageBuilds() const { return m_pageBuilds; }
    int updates() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void redrawMenu();
    // Shows the page that the navigation asks for: the same page told `what` changed, or a new one.
    void showPage(HomeChanges what);

    HomeController& m_controller;
    Screens::HomeNavigation m_navigation;
    HomeContext m_context;
    Screens::ChangeCoalescer* m_changes;
    QHBoxLayout* m_row;
    QWidget* m_menu = nullptr;
    QWidget* m_page = nullptr;
    HomePage* m_livePage = nullptr;
    QWidget* m_pageArea;
    QLabel* m_message;
    QTimer* m_messageTimer;
    std::optional<bool> m_drawnWide;
    std::function<void()> m_quit;
    int m_pageBuilds = 0;
};

} // namespace Pc::Ui
