#pragma once
// The main window: 1120 × 820 centred, at least 640 × 520, titled "Vellmora+". A close
// request goes to the close handler (hide into the notification area, or quit where
// there is none); without a handler it hides the window. Once the program is quitting it closes.
#include <QMainWindow>

#include <functional>

namespace Pc::Ui {

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr QSize INITIAL_SIZE{1120, 820};
    static constexpr QSize MINIMUM_SIZE{640, 520};
    explicit MainWindow(QWidget* parent = nullptr);
    // Shows, restores when minimised, raises and focuses the window.
    void showWindow();
    void allowClose() { m_closeAllowed = true; }
    void setCloseHandler(std::function<void()> handler) { m_closeHandler = std::move(handler); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool m_closeAllowed = false;
    std::function<void()> m_closeHandler;
};

} // namespace Pc::Ui
