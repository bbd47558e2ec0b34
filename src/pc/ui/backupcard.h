#pragma once
// The backup card: the state of the backup being received (or the last one) with its bar,
// speed and remaining time, "Apri i backup" and "Interrompi". Keeps its widgets and shows
// each new BackupCardView in place, so that a button pressed during a backup still gets
// its release.
#include "pc/screens/backupcardview.h"

#include <QFrame>

#include <functional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace Pc::Ui {

class PercentBar;

class BackupCard : public QFrame {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(QWidget* clicked)> openFolder; // clicked: where to say a failure
        std::function<void()> stop;
    };
    explicit BackupCard(Actions actions, QWidget* parent = nullptr);
    BackupCard(const Screens::BackupCardView& view, Actions actions, QWidget* parent = nullptr);
    void setView(const Screens::BackupCardView& view);
    QPushButton* stopButton() const { return m_stop; }

private:
    void setIcon(Screens::BackupCardView::Icon icon);
    void setTinted(bool tinted);

    Actions m_actions;
    QLabel* m_icon;
    QLabel* m_title;
    QPushButton* m_open;
    PercentBar* m_bar;
    QVBoxLayout* m_lines;
    QList<QLabel*> m_lineLabels;
    QLabel* m_file;
    QPushButton* m_stop;
    std::optional<Screens::BackupCardView::Icon> m_shownIcon;
    std::optional<bool> m_tinted;
    std::optional<bool> m_running;
};

} // namespace Pc::Ui
