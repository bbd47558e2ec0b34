#pragma once
// The export dialog itself: the chat list with ticks, the password with its marks and
// strength, the folder choice, the export with progress per chat, and the final view.
// showExportDialog() shows it; tests drive it directly.
#include "pc/ui/qvchatscreens/exportdialog.h"

#include <QDialog>
#include <QSet>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace Pc::Qvchat {
class ChatExportJob;
}

namespace Pc::Ui {

class PasswordMarks;

class ExportDialog : public QDialog {
    Q_OBJECT
public:
    enum class View { Form, Exporting, Done };

    explicit ExportDialog(ExportDialogInputs inputs, QWidget* parent = nullptr);
    ~ExportDialog() override;

    // The folder dialog; an empty answer means cancelled. Replaceable for tests.
    std::function<QString(QWidget*)> chooseFolder;
    // Opens the folder in the file manager. Replaceable for tests.
    std::function<void(const QString&)> openFolder;

    View view() const;
    // The chats offered, in their order, and the ticked ids.
    QList<WhatsApp::WaChat> offeredChats() const { return m_chats; }
    QSet<qint64> ticked() const { return m_selected; }
    QString outputFolder() const { return m_folder; }
    // The running export, while there is one.
    Qvchat::ChatExportJob* job() const { return m_job.get(); }

    // Exporting: asks the export to stop and closes once its partial files are gone.
    void reject() override;

private:
    QWidget* buildForm();
    QWidget* buildExporting();
    QWidget* buildDone();
    void showView(View view);
    void retranslate();
    void fillChatList();
    void applySearch();
    void updateForm();
    void startExport();
    void exportStopped(const QString& error);

    ExportDialogInputs m_inputs;
    QList<WhatsApp::WaChat> m_chats;
    QSet<qint64> m_selected;
    QString m_error;
    QString m_folder;
    std::unique_ptr<Qvchat::ChatExportJob> m_job;
    bool m_closeWhenStopped = false;

    QList<QWidget*> m_pages; // one per view
    View m_view = View::Form;
    // Form
    QLabel* m_title = nullptr;
    QLabel* m_intro = nullptr;
    QLineEdit* m_search = nullptr;
    QListWidget* m_list = nullptr;
    QLabel* m_passwordLabel = nullptr;
    QLineEdit* m_password = nullptr;
    QToolButton* m_showPassword = nullptr;
    PasswordMarks* m_marks = nullptr;
    QLabel* m_repeatLabel = nullptr;
    QLineEdit* m_repeat = nullptr;
    QLabel* m_repeatError = nullptr;
    QLabel* m_errorLabel = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_export = nullptr;
    // Exporting
    QLabel* m_status = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_stop = nullptr;
    // Done
    QLabel* m_doneTitle = nullptr;
    QLabel* m_doneText = nullptr;
    QPushButton* m_openFolder = nullptr;
    QPushButton* m_close = nullptr;
};

} // namespace Pc::Ui
