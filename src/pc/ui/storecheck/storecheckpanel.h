#pragma once
// The store check in the settings' backup-folder section: the outcome of the last check
// of the backup root (automatic or asked for), a button that checks the whole store now,
// and how often the PC checks by itself. The scheduler runs the checks; the panel follows it.
#include "pc/storecheck/storecheckplan.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;
class QPushButton;

namespace Pc::StoreCheck {
class StoreCheckScheduler;
}

namespace Pc::Ui {

class StoreCheckPanel : public QWidget {
    Q_OBJECT
public:
    using SetPlan = std::function<void(const StoreCheck::StoreCheckPlan&)>;
    // Without `setPlan` the automatic check's choices are not shown.
    explicit StoreCheckPanel(StoreCheck::StoreCheckScheduler& scheduler, StoreCheck::StoreCheckPlan plan = {},
                             SetPlan setPlan = {}, QWidget* parent = nullptr);
    // Checks the whole store; the label shows the outcome when it ends.
    void startCheck();

signals:
    void checkFinished();

private:
    void showState();
    QComboBox* daysChoice(const QList<QPair<int, QString>>& choices, int current);
    void choicesChanged();

    QPointer<StoreCheck::StoreCheckScheduler> m_scheduler;
    StoreCheck::StoreCheckPlan m_plan;
    SetPlan m_setPlan;
    QLabel* m_result = nullptr;
    QPushButton* m_button = nullptr;
    QComboBox* m_sample = nullptr;
    QComboBox* m_full = nullptr;
    bool m_wasRunning = false;
};

} // namespace Pc::Ui
