#pragma once
// The notes card: a growing text field with a paste button, the send button (a spinner
// while sending), the last failure, and the notes sent and received, newest first. The
// typed text and the sending mark belong to the panel and survive setNotes().
#include "pc/sharednote.h"

#include <QCoroTask>
#include <QFrame>
#include <QPointer>

#include <functional>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace Pc::Ui {

class NotesPanel : public QFrame {
    Q_OBJECT
public:
    // None on success, else the failure to show under the button.
    using SendAction = std::function<QCoro::Task<std::optional<QString>>(QString)>;

    NotesPanel(const QString& buttonLabel, std::function<void(const QString&)> showMessage, QWidget* parent = nullptr);
    // Without an action the send button is disabled.
    void setSendAction(SendAction action);
    void setNotes(const QList<SharedNote>& notes);
    QPlainTextEdit* field() const { return m_field; }
    QPushButton* sendButton() const { return m_send; }

private:
    QCoro::Task<> sendTyped();
    void updateButton();
    void fitField();

    QPlainTextEdit* m_field;
    QPushButton* m_send;
    QProgressBar* m_spinner;
    QLabel* m_error;
    QVBoxLayout* m_list;
    SendAction m_action;
    std::function<void(const QString&)> m_showMessage;
    bool m_sending = false;
};

} // namespace Pc::Ui
