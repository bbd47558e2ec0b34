#pragma once
// The main window: 1120 × 820 centred, at least 640 × 520, titled "Vellmora+". A close
// request hides it into the notification area unless the program is quitting.
#include <QMainWindow>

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

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool m_closeAllowed = false;
};

} // namespace Pc::Ui
