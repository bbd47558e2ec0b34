/*
 * Connects the messages viewer to the home controller. The constructor gathers folder, phones,
 * backup state and callbacks into one Inputs value, and refresh() later passes on just the parts
 * named by the change flags. The tab travels both ways: a click goes to the navigation, and a
 * navigation change sets the tab in the view.
 */
#include "pc/ui/messagesviewer/messagesviewerpage.h"

#include "core/async.h"
#include "pc/homecontroller.h"
#include "pc/screens/hometexts.h"
#include "pc/settings/pcsettings.h"
#include "pc/ui/messagesviewer/messagesview.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using Core::Schedule::BackupKind;

namespace Pc::Ui {

MessagesViewerPage::MessagesViewerPage(HomeContext& context, QWidget* parent) : QWidget(parent), m_context(context)
{
    HomeController* controller = &context.controller;
    MessagesView::Inputs inputs;
    inputs.backupRoot = controller->backupDir().value_or(QString());
    inputs.phones = m_context.controller.phones().names();
    inputs.backupRunning = controller->phoneActivity().backupRunning();
    // The running state is asked again at the click, since the copy in the inputs may be older.
    // The callbacks hold the bare controller pointer, so the controller must outlive the view.
    inputs.startBackup = [controller] {
        if (!controller->phoneActivity().backupRunning())
            Core::runDetached(controller->requestBackup(BackupKind::Messages), u"Richiesta di backup"_s);
    };
    inputs.stopBackup = [controller] { Core::runDetached(controller->stopBackup(), u"Interruzione del backup"_s); };
    inputs.showMessage = context.showMessage;
    m_view = new MessagesView(std::move(inputs));
    m_view->setTab(context.navigation.phoneTab());
    m_view->setNotice(Screens::pendingNote(*controller));
    auto* navigation = &context.navigation;
    connect(m_view, &MessagesView::tabChosen, this, [navigation](int tab) { navigation->setPhoneTab(tab); });
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(m_view);
}

// Several flags can arrive together, so each is tested on its own.
void MessagesViewerPage::refresh(HomeChanges what)
{
    const HomeController& controller = m_context.controller;
    if (what & HomeChange::Language)
        m_view->retranslate();
    if (what & (HomeChange::Settings | HomeChange::PairedPhones))
        m_view->setPhones(m_context.controller.phones().names());
    // Comes before reloadCopies(), so that when folder and backup change together the copies are
    // listed from the new folder.
    if (what & HomeChange::Folders)
        m_view->setBackupRoot(controller.backupDir().value_or(QString()));
    if (what & (HomeChange::Activity | HomeChange::BackupState | HomeChange::Clock))
        m_view->setBackupRunning(controller.phoneActivity().backupRunning());
    // A finished backup may have brought a new copy.
    if (what & HomeChange::BackupState)
        m_view->reloadCopies();
    if (what & (HomeChange::Pending | HomeChange::Language))
        m_view->setNotice(Screens::pendingNote(controller));
    if (what & HomeChange::Navigation)
        m_view->setTab(m_context.navigation.phoneTab());
}

} // namespace Pc::Ui
