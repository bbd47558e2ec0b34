#include "pc/ui/qvchatscreens/exportdialogwidget.h"

#include "core/translations.h"
#include "pc/qvchat/chatexportjob.h"
#include "pc/qvchat/passwordstrength.h"
#include "pc/qvchat/qvchatwhatsapp.h"
#include "pc/ui/icons.h"
#include "pc/ui/opennote.h"
#include "pc/ui/qvchatscreens/passwordmarks.h"
#include "pc/ui/theme.h"
#include "pc/ui/widgets.h"
#include "pc/whatsapp/waarchive.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace Pc::Ui {

namespace {

constexpr int FORM_WIDTH = 480;
constexpr int DIALOG_MARGIN = 24;
constexpr int LIST_HEIGHT = 240;
// Item data slot that holds the chat id, so a tick can be tied to its chat without using the row.
constexpr int ID_ROLE = Qt::UserRole;

// One line for the name: a line break in a phone-supplied name would swallow the count.
QString oneLine(QString text)
{
    return text.replace(u'\n', u' ').replace(u'\r', u' ');
}

// Starts hidden; updateForm decides when the line is shown.
QLabel* errorLine(const char* name)
{
    auto* l = label({});
    l->setObjectName(QString::fromLatin1(name));
    l->setStyleSheet(u"color: %1;"_s.arg(Theme::error().name()));
    l->hide();
    return l;
}

// The viewer's selected chat first, then every other chat in archive order.
QList<WhatsApp::WaChat> offeredOrder(const QList<WhatsApp::WaChat>& chats, std::optional<qint64> selected)
{
    QList<WhatsApp::WaChat> out;
    out.reserve(chats.size());
    if (selected)
        for (const auto& c : chats)
            if (c.id == *selected)
                out.append(c);
    // With ids 7, 3, 9 and 9 selected the result is 9, 7, 3. A selected id that is not in the list
    // leaves the order unchanged.
    for (const auto& c : chats)
        if (!selected || c.id != *selected)
            out.append(c);
    return out;
}

} // namespace

ExportDialog::ExportDialog(ExportDialogInputs inputs, QWidget* parent)
    : QDialog(parent), m_inputs(std::move(inputs)), m_chats(offeredOrder(m_inputs.chats, m_inputs.selectedChat))
{
    chooseFolder = [](QWidget* owner) {
        return QFileDialog::getExistingDirectory(owner, Core::tr(u"Scegli dove salvare le chat esportate"_s));
    };
    openFolder = [this](const QString& folder) { openOrSay(m_openFolder, folder); };
    if (m_inputs.selectedChat && !m_chats.isEmpty() && m_chats.first().id == *m_inputs.selectedChat)
        m_selected.insert(*m_inputs.selectedChat);

    setModal(true);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(DIALOG_MARGIN, 22, DIALOG_MARGIN, 20);
    // The dialog takes the height of the view it shows, and follows the lines that come and go.
    v->setSizeConstraint(QLayout::SetFixedSize);
    for (QWidget* page : {buildForm(), buildExporting(), buildDone()}) {
        page->setFixedWidth(FORM_WIDTH - 2 * DIALOG_MARGIN);
        v->addWidget(page);
        m_pages.append(page);
    }
    showView(View::Form);
    connect(&Core::Language::instance(), &Core::Language::changed, this, &ExportDialog::retranslate);
    fillChatList();
    retranslate();
}

// Defaulted here, where the full type of ChatExportJob is included, since deleting the job through
// m_job needs it.
ExportDialog::~ExportDialog() = default;

// Creates the widgets without their visible texts; retranslate fills those in, so a language
// change needs no rebuild.
QWidget* ExportDialog::buildForm()
{
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    m_title = label({}, "heading");
    m_intro = label({}, "muted");
    v->addWidget(m_title);
    v->addWidget(m_intro);

    m_search = new QLineEdit;
    m_search->setObjectName(u"chatSearch"_s);
    m_search->addAction(Icons::icon(u"search"_s, Theme::onSurfaceVariant()), QLineEdit::LeadingPosition);
    m_search->setClearButtonEnabled(true);
    connect(m_search, &QLineEdit::textChanged, this, &ExportDialog::applySearch);
    v->addWidget(m_search);

    m_list = new QListWidget;
    m_list->setObjectName(u"chatList"_s);
    m_list->setFixedHeight(LIST_HEIGHT);
    // Holds because each row has exactly two lines: the name, flattened by oneLine, and the
    // message count.
    m_list->setUniformItemSizes(true);
    m_list->setTextElideMode(Qt::ElideRight);
    m_list->setSpacing(2);
    // This also fires when retranslate changes a row's text. It copies the tick's present state
    // into the set, so repeated calls change nothing.
    connect(m_list, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        const qint64 id = item->data(ID_ROLE).toLongLong();
        if (item->checkState() == Qt::Checked)
            m_selected.insert(id);
        else
            m_selected.remove(id);
        updateForm();
    });
    v->addWidget(m_list);

    m_passwordLabel = label({});
    v->addWidget(m_passwordLabel);
    auto* passwordRow = new QHBoxLayout;
    m_password = new QLineEdit;
    m_password->setObjectName(u"password"_s);
    m_password->setEchoMode(QLineEdit::Password);
    m_showPassword = new QToolButton;
    m_showPassword->setObjectName(u"showPassword"_s);
    m_showPassword->setProperty("kind", u"icon"_s);
    m_showPassword->setCheckable(true);
    m_showPassword->setIcon(Icons::icon(u"visibility"_s, Theme::onSurfaceVariant()));
    // Both fields switch together, so the user can compare what was typed. retranslate is called
    // for the tooltip, which depends on the button's state.
    connect(m_showPassword, &QToolButton::toggled, this, [this](bool showing) {
        const auto mode = showing ? QLineEdit::Normal : QLineEdit::Password;
        m_password->setEchoMode(mode);
        m_repeat->setEchoMode(mode);
        m_showPassword->setIcon(Icons::icon(showing ? u"visibility_off"_s : u"visibility"_s, Theme::onSurfaceVariant()));
        retranslate();
    });
    passwordRow->addWidget(m_password, 1);
    passwordRow->addWidget(m_showPassword);
    v->addLayout(passwordRow);
    m_marks = new PasswordMarks;
    v->addWidget(m_marks);

    m_repeatLabel = label({});
    v->addWidget(m_repeatLabel);
    m_repeat = new QLineEdit;
    m_repeat->setObjectName(u"passwordRepeat"_s);
    m_repeat->setEchoMode(QLineEdit::Password);
    v->addWidget(m_repeat);
    m_repeatError = errorLine("repeatError");
    v->addWidget(m_repeatError);
    connect(m_password, &QLineEdit::textChanged, this, &ExportDialog::updateForm);
    connect(m_repeat, &QLineEdit::textChanged, this, &ExportDialog::updateForm);

    m_errorLabel = errorLine("error");
    v->addWidget(m_errorLabel);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = button({}, "text");
    m_export = button({}, "filled", u"lock"_s);
    m_export->setObjectName(u"exportButton"_s);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_export);
    v->addLayout(buttons);
    // reject is virtual, so this click reaches ExportDialog::reject and its check for a running
    // job.
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_export, &QPushButton::clicked, this, &ExportDialog::startExport);
    return page;
}

QWidget* ExportDialog::buildExporting()
{
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(14);
    m_status = label({});
    m_status->setObjectName(u"status"_s);
    v->addWidget(m_status);
    m_progress = new QProgressBar;
    m_progress->setObjectName(u"progress"_s);
    m_progress->setTextVisible(false);
    v->addWidget(m_progress);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    m_stop = button({}, "text");
    m_stop->setObjectName(u"stopExport"_s);
    // Only asks the job to stop. The page stays until the job reports its end, and the disabled
    // button prevents a second request.
    connect(m_stop, &QPushButton::clicked, this, [this] {
        if (m_job)
            m_job->cancel();
        m_stop->setEnabled(false);
    });
    row->addWidget(m_stop);
    v->addLayout(row);
    return page;
}

QWidget* ExportDialog::buildDone()
{
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    v->addWidget(iconLabel(u"check_circle"_s, Theme::green(), 40), 0, Qt::AlignHCenter);
    m_doneTitle = label({}, "heading");
    m_doneTitle->setAlignment(Qt::AlignHCenter);
    m_doneText = label({});
    v->addWidget(m_doneTitle);
    v->addWidget(m_doneText);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    m_openFolder = button({}, "outlined", u"folder_open"_s);
    m_close = button({}, "filled");
    row->addWidget(m_openFolder);
    row->addWidget(m_close);
    v->addLayout(row);
    // m_folder is read at the click, since it is empty until an export finishes.
    connect(m_openFolder, &QPushButton::clicked, this, [this] { openFolder(m_folder); });
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    return page;
}

void ExportDialog::retranslate()
{
    setWindowTitle(Core::tr(u"Esporta chat protette"_s));
    m_title->setText(Core::tr(u"Esporta chat protette"_s));
    m_intro->setText(
        Core::tr(
            u"Per ogni chat scelta viene creato un unico file .qvchat con testo, foto, vocali e video, protetto da password."_s)
        + u' ' + Core::tr(u"Si apre solo con Vellmora+"_s) + Core::tr(u" (studi legali, CAF, patronati)."_s));
    m_search->setPlaceholderText(Core::tr(u"Cerca una chat"_s));
    m_passwordLabel->setText(Core::tr(u"Password"_s));
    m_repeatLabel->setText(Core::tr(u"Ripeti la password"_s));
    m_showPassword->setToolTip(m_showPassword->isChecked() ? Core::tr(u"Nascondi la password"_s)
                                                           : Core::tr(u"Mostra la password"_s));
    m_cancel->setText(Core::tr(u"Annulla"_s));
    m_stop->setText(Core::tr(u"Annulla"_s));
    m_doneTitle->setText(Core::tr(u"Chat esportate"_s));
    m_doneText->setText(Core::tr(
        u"Ogni chat è in un file .qvchat protetto dalla password che hai scelto, con accanto il suo report (\" - report.txt\") con l'impronta SHA-256. Manda al professionista entrambi i file e, separatamente, la password."_s));
    m_openFolder->setText(Core::tr(u"Apri la cartella"_s));
    m_close->setText(Core::tr(u"Chiudi"_s));
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem* item = m_list->item(i);
        const auto& chat = m_chats.at(i);
        item->setText(oneLine(chat.name) + u'\n' + Core::tr(u"{a} messaggi"_s, chat.count));
    }
    updateForm();
}

void ExportDialog::fillChatList()
{
    // Without the blocker, setting the id would fire itemChanged while the row is still unticked.
    // The handler would then remove the chat from m_selected and the initial tick would be lost.
    const QSignalBlocker quiet(m_list);
    m_list->clear();
    for (const auto& chat : m_chats) {
        auto* item = new QListWidgetItem(m_list);
        // Leaving out ItemIsSelectable means rows can be ticked but not highlighted.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setData(ID_ROLE, chat.id);
        item->setCheckState(m_selected.contains(chat.id) ? Qt::Checked : Qt::Unchecked);
    }
}

// Matches any part of the name, ignoring case: "ros" finds "Mario Rossi". An empty search matches
// every name and shows all rows. Hidden rows keep their ticks and are still exported.
void ExportDialog::applySearch()
{
    const QString needle = m_search->text().toLower();
    for (int i = 0; i < m_list->count(); ++i)
        m_list->item(i)->setHidden(!m_chats.at(i).name.toLower().contains(needle));
}

void ExportDialog::updateForm()
{
    const QString password = m_password->text();
    const QString repeat = m_repeat->text();
    m_marks->showFor(password);
    // An empty second field is not reported as a mismatch, so the error does not appear before the
    // user has started repeating the password.
    const bool differs = !repeat.isEmpty() && repeat != password;
    m_repeatError->setText(Core::tr(u"Le due password non sono uguali."_s));
    m_repeatError->setVisible(differs);
    m_errorLabel->setText(m_error);
    m_errorLabel->setVisible(!m_error.isEmpty());
    const int count = int(m_selected.size());
    m_export->setText(count > 1 ? Core::tr(u"Esporta {a} chat"_s, count) : Core::tr(u"Esporta"_s));
    // Level 2 is the only one accepted here, as in startExport. The number of ticked chats is not
    // checked, so a click with none ticked reaches startExport and gets its message.
    m_export->setEnabled(Qvchat::checkPassword(password).level == 2 && password == repeat);
}

void ExportDialog::showView(View view)
{
    // Hidden pages take no room, so the dialog is as tall as the page it shows.
    m_view = view;
    for (int i = 0; i < m_pages.size(); ++i)
        m_pages[i]->setVisible(i == int(view));
}

ExportDialog::View ExportDialog::view() const
{
    return m_view;
}

void ExportDialog::startExport()
{
    if (m_job)
        return;
    if (m_selected.isEmpty()) {
        m_error = Core::tr(u"Scegli almeno una chat."_s);
        updateForm();
        return;
    }
    const QString password = m_password->text();
    if (Qvchat::checkPassword(password).level != 2)
        return;
    if (m_repeat->text() != password) {
        m_error = Core::tr(u"Le due password non sono uguali."_s);
        updateForm();
        return;
    }
    const QString folder = chooseFolder ? chooseFolder(this) : QString();
    if (folder.isEmpty())
        return;
    m_error.clear();
    updateForm();

    Qvchat::ChatExportInputs in;
    for (const auto& chat : m_chats)
        if (m_selected.contains(chat.id))
            in.chats.append(Qvchat::qvchatChatOf(chat));
    // Both run on the export's worker while this modal dialog keeps the viewer as it is.
    WhatsApp::WaArchive* archive = m_inputs.archive;
    in.messagesOf = [archive](qint64 id) -> Qvchat::MessageSource {
        return [archive, id](const Qvchat::MessageVisitor& visit) {
            if (archive)
                archive->forEachMessage(id,
                                        [&visit](const WhatsApp::WaMessage& m) { visit(Qvchat::qvchatMessageOf(m)); });
        };
    };
    if (m_inputs.mediaFor)
        in.mediaFor = [lookup = m_inputs.mediaFor](const Qvchat::QvchatMessage& m) {
            return lookup(Qvchat::waMessageOf(m));
        };
    in.password = password;
    if (!m_inputs.phoneName.isEmpty())
        in.phone = m_inputs.phoneName;
    in.folder = folder;

    m_job = std::make_unique<Qvchat::ChatExportJob>(std::move(in));
    connect(m_job.get(), &Qvchat::ChatExportJob::chatStarted, this, [this](int number, int count, const QString& name) {
        m_status->setText(Core::tr(u"Esporto \"{a}\" ({b} di {c})…"_s, oneLine(name), number, count));
        m_progress->setRange(0, 0); // no fraction yet
    });
    connect(m_job.get(), &Qvchat::ChatExportJob::progress, this, [this](double fraction) {
        m_progress->setRange(0, 1000);
        m_progress->setValue(qRound(fraction * 1000));
    });
    connect(m_job.get(), &Qvchat::ChatExportJob::finished, this, [this, folder] {
        m_folder = folder;
        m_job.release()->deleteLater();
        showView(View::Done);
        if (m_closeWhenStopped)
            QDialog::reject();
    });
    connect(m_job.get(), &Qvchat::ChatExportJob::failed, this, [this] {
        exportStopped(
            Core::tr(u"Esportazione non riuscita. Controlla che nella cartella scelta ci sia spazio e riprova."_s));
    });
    connect(m_job.get(), &Qvchat::ChatExportJob::cancelled, this, [this] {
        exportStopped(Core::tr(u"Esportazione annullata: nella cartella non è rimasto nessun file a metà."_s));
    });
    m_stop->setEnabled(true);
    m_status->clear();
    showView(View::Exporting);
    m_job->start();
}

// Common end for a failed and a cancelled export. It returns to the form with the message and
// leaves ticks and passwords alone, so the user can try again.
void ExportDialog::exportStopped(const QString& error)
{
    m_job.release()->deleteLater();
    m_status->clear();
    m_error = error;
    showView(View::Form);
    updateForm();
    if (m_closeWhenStopped)
        QDialog::reject();
}

// Cancel, Esc and the window's close button arrive here. During an export the dialog stays open,
// because the job's signals still need it; the request is remembered in m_closeWhenStopped and
// carried out by the handler that sees the job end.
void ExportDialog::reject()
{
    if (m_job && m_job->running()) {
        m_closeWhenStopped = true;
        m_job->cancel();
        m_stop->setEnabled(false);
        return;
    }
    QDialog::reject();
}

} // namespace Pc::Ui
