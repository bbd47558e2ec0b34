// The folders section of the settings page.
#include "pc/ui/pcsettingspage.h"

#include "core/async.h"
#include "core/translations.h"
#include "pc/homecontroller.h"
#include "pc/settings/pcsettings.h"
#include "pc/ui/foldercard.h"
#include "pc/ui/storecheck/storecheckpanel.h"
#include "pc/ui/widgets.h"
#include "platform/os/removabledisk.h"

#include <QFileDialog>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using Pc::Screens::FolderKind;

namespace Pc::Ui {
namespace {

// The arguments are taken by value because the coroutine outlives the handler that starts it. With
// its own copy of showMessage it can still report a problem after the page is gone.
QCoro::Task<> chooseAndStore(QPointer<Screens::SettingsModel> model, FolderKind kind, QString path,
                             std::function<void(const QString&)> showMessage)
{
    if (!model)
        co_return;
    // The result is empty when the folder was accepted, otherwise it holds the text to show.
    const auto problem = co_await model->chooseFolder(kind, path);
    if (problem && showMessage)
        showMessage(*problem);
}

} // namespace

void PcSettingsPage::buildFolders(QVBoxLayout* v)
{
    const auto* settings = m_context.controller.settings();
    v->addWidget(label(Core::tr(u"Cartella dei backup"_s), "heading"));
    v->addWidget(label(
        Core::tr(
            u"Qui arrivano i backup automatici e manuali del telefono, ognuno nella sua cartella (per esempio \"S22+ di Belvuro\"), con le stesse cartelle del telefono."_s),
        "muted"));
    // The folder in effect: the user's choice, or the default when none is stored. The card below
    // also gets `!settings->backupFolder`, which tells it that the default applies.
    const QString backup = settings->backupFolder.value_or(Settings::PcSettings::defaultBackupFolder());
    QPointer<Screens::SettingsModel> model(&m_model);
    v->addWidget(new FolderCard(
        backup, !settings->backupFolder, [this] { choose(FolderKind::Backup); },
        [model] {
            if (model)
                Core::runDetached(model->resetFolder(FolderKind::Backup), u"Cartella"_s);
        }));
    if (const auto problem = m_context.controller.backupFolderProblem()) {
        auto* note = label(*problem, "primaryNote");
        // The text comes from outside this page; as plain text, characters such as "<" are shown
        // as they are and not read as markup.
        note->setTextFormat(Qt::PlainText);
        note->setWordWrap(true);
        v->addWidget(note);
    }
    // Tests the folder in effect, so a default folder on a removable disk gets the hint too.
    if (Platform::isRemovable(backup))
        v->addWidget(label(
            Core::tr(
                u"Se è un disco esterno, tienilo collegato all'ora del backup. Se non lo è, il telefono te lo dirà e riproverà appena possibile."_s),
            "primaryNote"));
    v->addWidget(label(
        Core::tr(
            u"Se cambi cartella, i backup già fatti restano dove sono: puoi spostarli tu nella nuova cartella, così il prossimo backup non li ricopia."_s),
        "small"));
    // The panel works on the controller's own store check, which must exist here because the
    // pointer is dereferenced. A changed plan goes back through the model like the other edits.
    v->addWidget(new StoreCheckPanel(*m_context.controller.storeCheck(), settings->storeCheck,
                                     [model](const StoreCheck::StoreCheckPlan& plan) {
                                         if (model)
                                             Core::runDetached(model->setStoreCheckPlan(plan),
                                                               u"Controllo dei backup"_s);
                                     }));
    v->addSpacing(10);
    v->addWidget(label(Core::tr(u"Cartella dei file ricevuti"_s), "heading"));
    v->addWidget(
        label(Core::tr(u"Qui arrivano le foto e i file che mandi dal telefono con \"Invio rapido\"."_s), "muted"));
    // Three cases in order: the chosen folder, the default once loadDefaultReceiveFolder() has
    // stored it, and until then "…". The rebuild at the end of that load replaces the dots.
    const QString receive = settings->receiveFolder.value_or(m_defaultReceiveFolder.isEmpty() ? u"…"_s
                                                                                              : m_defaultReceiveFolder);
    v->addWidget(new FolderCard(
        receive, !settings->receiveFolder, [this] { choose(FolderKind::Receive); },
        [model] {
            if (model)
                Core::runDetached(model->resetFolder(FolderKind::Receive), u"Cartella"_s);
        }));
}

// Serves both folder cards. It returns as soon as the dialog is open; the choice arrives later
// through fileSelected, and cancelling emits no such signal, so the stored folder stays.
void PcSettingsPage::choose(FolderKind kind)
{
    const QString title = kind == FolderKind::Backup ? Core::tr(u"Scegli dove salvare i backup del telefono"_s)
                                                     : Core::tr(u"Scegli dove salvare i file ricevuti"_s);
    auto* dialog = new QFileDialog(window(), title);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    // The dialog is opened without blocking and nobody keeps a pointer to it, so it has to delete
    // itself.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<Screens::SettingsModel> model(&m_model);
    // Copied out of the context so that the handler doesn't reach through the page, which may be
    // gone when a folder is picked.
    auto showMessage = m_context.showMessage;
    connect(dialog, &QFileDialog::fileSelected, dialog, [model, kind, showMessage](const QString& path) {
        if (model && !path.isEmpty())
            Core::runDetached(chooseAndStore(model, kind, path, showMessage), u"Scelta della cartella"_s);
    });
    dialog->open();
}

} // namespace Pc::Ui
