/*
 * Sizes and centres the main window and decides what a close request does. Closing is refused
 * until allowClose() has been called, so quitting code must call it before closing the window.
 */
#include "pc/ui/mainwindow.h"

#include "pc/ui/icons.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>

using namespace Qt::StringLiterals;

namespace Pc::Ui {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(u"Vellmora+"_s);
    setWindowIcon(Icons::appIcon());
    setMinimumSize(MINIMUM_SIZE);
    resize(INITIAL_SIZE);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // The top-left corner lies 560 left of and 410 above the centre of the usable screen area.
        move(area.center() - QPoint(INITIAL_SIZE.width() / 2, INITIAL_SIZE.height() / 2));
    }
}

void MainWindow::showWindow()
{
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (m_closeAllowed) {
        event->accept();
        return;
    }
    event->ignore();
    if (m_closeHandler)
        m_closeHandler();
    else
        hide();
}

} // namespace Pc::Ui
