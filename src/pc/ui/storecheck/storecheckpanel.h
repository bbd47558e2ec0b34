#pragma once
// The store check in the settings' backup-folder section: the result of the last check of
// the backup root and a button that checks it again on a worker.
#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;

namespace Pc::Ui {

class StoreCheckPanel : public QWidget {
    Q_OBJECT
public:
    explicit StoreCheckPanel(QString backupRoot, QWidget* parent = nullptr);
    // Checks the whole store; the label shows the outcome when it ends.
    void startCheck();

signals:
    void checkFinished();

private:
    void showLast();

    QString m_root;
    QLabel* m_result = nullptr;
    QPushButton* m_button = nullptr;
};

} // namespace Pc::Ui
