#pragma once
// The WhatsApp viewer: the versions of every paired phone, the key form, the opening with
// its progress, and the chat list beside the selected chat, with the filters by name or
// number, by people or groups and by date. It takes the place of the home content while it
// is open; its state (open archive, selected chat, search) lives as long as the page.
#include "pc/screens/whatsappviewerstate.h"
#include "pc/ui/homepage.h"

#include <QWidget>

#include <functional>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTimer;
class QToolButton;
class QVBoxLayout;

namespace Pc::Ui {

class ChatListModel;
class ChatThread;
class WaKeyForm;
struct HomeContext;

class WhatsAppViewerPage : public QWidget, public HomePage {
    Q_OBJECT
public:
    static constexpr int QUERY_DELAY_MS = 350;
    static constexpr int LIST_WIDTH = 300;

    WhatsAppViewerPage(Screens::WhatsAppViewerInputs inputs, std::function<void()> back, QWidget* parent = nullptr);
    // The page of the home screen: the controller's store, paired phones and settings.
    static WhatsAppViewerPage* fromContext(HomeContext& context);
    ~WhatsAppViewerPage() override;

    Screens::PageKind kind() const override { return Screens::PageKind::WhatsAppViewer; }
    void refresh(HomeChanges what) override;

    Screens::WhatsAppViewerState& state() { return *m_state; }
    QLineEdit* searchField() const { return m_search; }
    QListView* chatList() const { return m_list; }
    ChatThread* thread() const { return m_thread; }
    WaKeyForm* keyForm() const { return m_keyForm; }
    // The line that tells what became of a typed key.
    QLabel* keyNote() const { return m_keyNote; }

private:
    // (Re)builds the widgets around the state, keeping the search text.
    void build();
    QWidget* buildTopRow();
    QWidget* buildVersionRow();
    QWidget* buildControls();
    QWidget* buildBody();
    QWidget* buildKinds();
    QWidget* centred(QWidget* inner);
    void redraw();
    void redrawControls();
    void redrawList();
    void showThread();
    void pickRange();
    void openExport();

    Screens::WhatsAppViewerState* m_state;
    std::function<void()> m_back;
    QWidget* m_content = nullptr;
    QPushButton* m_forget = nullptr;
    QLabel* m_keyNote = nullptr;
    QWidget* m_controls = nullptr;
    QComboBox* m_versions = nullptr;
    QLineEdit* m_search = nullptr;
    QTimer* m_queryTimer = nullptr;
    QPushButton* m_export = nullptr;
    QPushButton* m_dates = nullptr;
    QToolButton* m_clearDates = nullptr;
    QButtonGroup* m_kinds = nullptr;
    QStackedWidget* m_body = nullptr;
    QWidget* m_loading = nullptr;
    QWidget* m_empty = nullptr;
    QWidget* m_keyPage = nullptr;
    WaKeyForm* m_keyForm = nullptr;
    QWidget* m_opening = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_status = nullptr;
    QWidget* m_errorPage = nullptr;
    QLabel* m_error = nullptr;
    QWidget* m_open = nullptr;
    QStackedWidget* m_listStack = nullptr;
    QListView* m_list = nullptr;
    ChatListModel* m_model = nullptr;
    QVBoxLayout* m_threadBox = nullptr;
    QLabel* m_noChat = nullptr;
    ChatThread* m_thread = nullptr;
    std::optional<qint64> m_threadChat;
    const void* m_listArchive = nullptr;
    QList<qint64> m_listIds;
};

} // namespace Pc::Ui
