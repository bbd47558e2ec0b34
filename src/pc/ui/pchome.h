#pragma once
// The home screen: the side menu at the left and the page of the selected section at the
// right. Holds no state of its own beyond the navigation; redraws from the controller's
// state whenever it changes, every 5 seconds while a backup exists, on a language change
// and when the window crosses the 720 wide threshold.
#include "pc/screens/homenavigation.h"
#include "pc/ui/homecontext.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLabel;
class QTimer;

namespace Pc::Ui {

class PcSettingsPage;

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
    QLabel* messageLabel() const { return m_message; }
    // Rebuilds the menu and the page now.
    void redraw();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void redrawMenu();
    void redrawPage(bool force);

    HomeController& m_controller;
    Screens::HomeNavigation m_navigation;
    HomeContext m_context;
    QHBoxLayout* m_row;
    QWidget* m_menu = nullptr;
    QWidget* m_page = nullptr;
    QWidget* m_pageArea;
    QLabel* m_message;
    QTimer* m_messageTimer;
    std::optional<bool> m_drawnWide;
};

} // namespace Pc::Ui
