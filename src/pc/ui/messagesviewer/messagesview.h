#pragma once
// A phone's SMS, call log and address book from its dated copies in the backup store: the
// view of MessagesViewerState (pc/screens), which holds the copies, the open copy and its
// filters. Draws the copies newest first, the open copy's three lists (SMS grouped into
// conversations, calls, contacts) with one search and one date range, and offers the
// address book's vCard to save where the user chooses. The lists are models painted by
// delegates, so a copy of a hundred thousand SMS stays responsive.
#include "pc/messages/messagesfilter.h"
#include "pc/screens/messagesviewerstate.h"

#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QVBoxLayout;

namespace Pc::Ui {

template <typename Record>
class RecordListModel;
class ChatThread;

class MessagesView : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        QString backupRoot;
        QStringList phones; // paired phones' names, in list order
        bool backupRunning = false;
        std::function<void()> startBackup;
        std::function<void()> stopBackup;
        std::function<void(const QString&)> showMessage; // a passing message at the bottom
    };
    // The system's save dialog: the chosen path, empty when cancelled.
    using AskSavePath = std::function<QString(QWidget* parent, const QString& title, const QString& proposed)>;
    // pickDateRange's contract: nothing = cancelled, allDates = clear, else the range.
    using AskRange =
        std::function<std::optional<Messages::DateRange>(QWidget*, const std::optional<Messages::DateRange>&)>;

    enum Tab { SmsTab = 0, CallsTab = 1, ContactsTab = 2 };

    explicit MessagesView(Inputs inputs, QWidget* parent = nullptr);
    ~MessagesView() override;

    // Inputs that follow the home screen; each keeps the user's choices where it can.
    void setPhones(const QStringList& phones);
    void setBackupRoot(const QString& root);
    void setBackupRunning(bool running);
    void setNotice(const std::optional<QString>& notice);
    void setTab(int tab);
    int tab() const;
    // Lists the copies again (a backup may have added one). The open copy stays open unless
    // it is gone or it was the newest and a newer one arrived.
    void reloadCopies();
    void retranslate();

    void setAskSavePath(AskSavePath ask) { m_askSavePath = std::move(ask); }
    void setAskRange(AskRange ask) { m_askRange = std::move(ask); }

    // A copy is being read or the lists are being filtered.
    bool busy() const;
    // The open copy's texts are prepared for fast searches (shortly after its first lists).
    bool searchReady() const;

signals:
    void tabChosen(int tab);
    // Nothing is being read or filtered any more; the lists show the latest state.
    void settled();

private:
    enum BodyPage { Loading = 0, Error = 1, NoCopies = 2, Lists = 3 };

    void buildHeader(QVBoxLayout* v);
    void buildControls(QVBoxLayout* v);
    QWidget* buildSmsPane();
    QWidget* buildCallsPane();
    QWidget* buildContactsPane();
    void showCopies();
    void showCopy();
    void showFiltered(const Screens::MessagesLists& filtered);
    void showThread();
    void chooseConversation(int row);
    void chooseRange();
    void setRange(const std::optional<Messages::DateRange>& range);
    void saveVcf();
    void showBody();
    void updateTabLabels();
    void updateSourceChoice();
    void updateBackupButton();
    Inputs m_inputs;
    AskSavePath m_askSavePath;
    AskRange m_askRange;

    Screens::MessagesViewerState m_state;
    QString m_threadKey;
    bool m_followingChoice = false; // the list's current row is being set to the shown conversation

    QLabel* m_title = nullptr;
    QPushButton* m_backupButton = nullptr;
    QLabel* m_notice = nullptr;
    QComboBox* m_phoneChoice = nullptr;
    QComboBox* m_copyChoice = nullptr;
    QLineEdit* m_search = nullptr;
    QPushButton* m_dateButton = nullptr;
    QPushButton* m_clearRange = nullptr;
    QTabBar* m_tabs = nullptr;
    QStackedWidget* m_body = nullptr;
    QProgressBar* m_spinner = nullptr;
    QLabel* m_error = nullptr;
    QLabel* m_noCopies = nullptr;
    QStackedWidget* m_panes = nullptr;

    QStackedWidget* m_smsStack = nullptr;
    QListView* m_conversationList = nullptr;
    RecordListModel<Messages::Conversation>* m_conversations = nullptr;
    QVBoxLayout* m_threadBox = nullptr;
    ChatThread* m_thread = nullptr;
    QLabel* m_noSms = nullptr;

    QStackedWidget* m_callStack = nullptr;
    RecordListModel<Messages::Call>* m_calls = nullptr;
    QLabel* m_noCalls = nullptr;

    QLabel* m_showLabel = nullptr;
    QComboBox* m_sourceChoice = nullptr;
    QLabel* m_contactCount = nullptr;
    QPushButton* m_saveVcf = nullptr;
    QStackedWidget* m_contactStack = nullptr;
    RecordListModel<Messages::Contact>* m_contacts = nullptr;
    QLabel* m_noContacts = nullptr;
};

} // namespace Pc::Ui
