#pragma once
// The problem report form of the settings' assistance section: the introduction, the
// description field, the button (a spinner while the report is prepared), the failure or
// the success lines, and what the report holds. The field keeps its text after a send.
#include "pc/report/reportsender.h"

#include <QCoroTask>
#include <QFrame>

#include <functional>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace Pc::Ui {

class ReportForm : public QFrame {
    Q_OBJECT
public:
    // None on success, else what to show: the failure text and, when the report file is
    // ready but no e-mail opened, that file (the form then offers to open its folder).
    using Submit = std::function<QCoro::Task<std::optional<Report::ReportProblem>>(QString description)>;

    ReportForm(Submit submit, const QString& introduction, const QString& buttonLabel, const QString& successHint,
               QWidget* parent = nullptr);
    QPlainTextEdit* field() const { return m_field; }
    QPushButton* submitButton() const { return m_button; }
    QPushButton* openFolderButton() const { return m_openFolder; }

private:
    QCoro::Task<> prepare();
    void showState();

    Submit m_submit;
    QPlainTextEdit* m_field;
    QPushButton* m_button;
    QProgressBar* m_spinner;
    QLabel* m_failure;
    QPushButton* m_openFolder;
    QWidget* m_success;
    bool m_preparing = false;
    std::optional<Report::ReportProblem> m_lastFailure;
    bool m_succeeded = false;
};

} // namespace Pc::Ui
