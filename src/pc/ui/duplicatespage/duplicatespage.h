#pragma once
// The duplicates page, opened from the Backup section in place of its content: choose the
// phone and which copy to keep, search one phone's backup for identical files, see the
// groups with the kept copy marked, and move the other copies into "Duplicati rimossi".
// The state and the work live in a DuplicatesController; this page shows them and
// forwards the clicks. Leaving the page drops its state; running work ends unseen.
#include "pc/duplicates/duplicatescontroller.h"
#include "pc/ui/homecontext.h"
#include "pc/ui/homepage.h"

#include <QScrollArea>

class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QToolButton;

namespace Pc::Ui {

class DupGroupList;
class DupGroupModel;
class PercentBar;

class DuplicatesPage : public QScrollArea, public HomePage {
    Q_OBJECT
public:
    explicit DuplicatesPage(HomeContext& context, QWidget* parent = nullptr);
    Screens::PageKind kind() const override { return Screens::PageKind::Duplicates; }
    void refresh(HomeChanges what) override;

    Duplicates::DuplicatesController& controller() { return *m_dups; }
    const DupGroupModel& groupModel() const { return *m_model; }
    DupGroupList* groupList() const { return m_list; }

private:
    QWidget* buildContent();
    void retranslate();
    void showState(Duplicates::DupsChanges what);
    void fillPhones();
    QString backupRoot() const;

    HomeContext& m_context;
    Duplicates::DuplicatesController* m_dups;
    DupGroupModel* m_model;

    QToolButton* m_back = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_intro = nullptr;
    QWidget* m_phoneRow = nullptr;
    QLabel* m_phoneLabel = nullptr;
    QComboBox* m_phoneCombo = nullptr;
    QLabel* m_ruleLabel = nullptr;
    QComboBox* m_ruleCombo = nullptr;
    QPushButton* m_searchButton = nullptr;
    QPushButton* m_openRemovedButton = nullptr;
    PercentBar* m_progress = nullptr;
    QFrame* m_messageCard = nullptr;
    QLabel* m_messageText = nullptr;
    QPushButton* m_openFolderButton = nullptr;
    QLabel* m_summary = nullptr;
    QPushButton* m_moveButton = nullptr;
    DupGroupList* m_list = nullptr;
    QLabel* m_more = nullptr;
};

} // namespace Pc::Ui
