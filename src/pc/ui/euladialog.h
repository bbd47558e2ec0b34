#pragma once
// The licence agreement: the text of the asset eula.txt, selectable, in a scrolling area,
// 640 wide, with "Chiudi". The text is read on a worker. Deletes itself when closed.
#include <QDialog>
#include <QCoro/QCoroTask>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QProgressBar;

namespace Pc::Ui {

class EulaDialog : public QDialog {
    Q_OBJECT
public:
    explicit EulaDialog(QWidget* parent = nullptr);
    QString text() const;
    static QString readEula();

signals:
    void textLoaded();

private:
    QCoro::Task<> loadText();
    void retranslate();

    QLabel* m_title;
    QProgressBar* m_spinner;
    QPlainTextEdit* m_text;
    QPushButton* m_close;
};

} // namespace Pc::Ui
