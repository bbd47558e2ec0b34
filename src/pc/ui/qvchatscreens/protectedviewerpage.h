#pragma once
// The screen on which the receiver of a protected chat opens it: the chat file and its
// report are chosen, the file's SHA-256 is checked against the report, and only then the
// password is asked and the chat shown through the chat thread. Works without any phone
// or backup folder. The extracted media go away with the screen.
#include "pc/ui/homepage.h"

#include <QWidget>

#include <functional>
#include <optional>

class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;

namespace Pc::Qvchat {
class ProtectedChatSession;
}

namespace Pc::Ui {

class ChatThread;

class ProtectedViewerPage : public QWidget, public HomePage {
    Q_OBJECT
public:
    explicit ProtectedViewerPage(std::function<void()> back, QWidget* parent = nullptr);
    ~ProtectedViewerPage() override;

    Screens::PageKind kind() const override { return Screens::PageKind::ProtectedViewer; }
    void refresh(HomeChanges what) override;

    // The open dialog; none means cancelled. chat: the chat file, else the report.
    // Replaceable for tests.
    std::function<std::optional<QString>(QWidget* owner, bool chat)> chooseFile;

    Qvchat::ProtectedChatSession& session() { return *m_session; }
    ChatThread* thread() const { return m_thread; }

private:
    struct FileRow {
        QLabel* title;
        QLabel* name;
        QPushButton* load;
    };
    QWidget* buildChooser();
    FileRow fileRow(const QString& icon, QWidget* parent, QLayout* into);
    void pick(bool chat);
    void retranslate();
    void redraw();
    void showChat();

    std::function<void()> m_back;
    Qvchat::ProtectedChatSession* m_session = nullptr;

    QToolButton* m_backButton = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_summary = nullptr;
    QStackedWidget* m_views = nullptr;
    QScrollArea* m_chooser = nullptr;
    QLabel* m_intro = nullptr;
    FileRow m_chatRow{};
    FileRow m_reportRow{};
    QFrame* m_mismatchCard = nullptr;
    QLabel* m_mismatchTitle = nullptr;
    QLabel* m_mismatchText = nullptr;
    QLabel* m_mismatchPrints = nullptr;
    QPushButton* m_verify = nullptr;
    QProgressBar* m_busyBar = nullptr;
    QFrame* m_verifiedCard = nullptr;
    QLabel* m_verifiedTitle = nullptr;
    QLabel* m_verifiedPrint = nullptr;
    QWidget* m_passwordBox = nullptr;
    QLabel* m_passwordPrompt = nullptr;
    QLabel* m_passwordLabel = nullptr;
    QLineEdit* m_password = nullptr;
    QPushButton* m_open = nullptr;
    QProgressBar* m_openBusy = nullptr;
    QLabel* m_error = nullptr;
    QWidget* m_chatArea = nullptr;
    ChatThread* m_thread = nullptr;
};

} // namespace Pc::Ui
