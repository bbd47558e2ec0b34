/*
 * Builds the page and keeps it in step with the controller through change flags. refresh() is the
 * way in: a new language rebuilds the whole page, a changed sendStructure() rebuilds the send
 * panel, and otherwise the update functions registered in m_live and m_sendLive run. These hold
 * plain pointers to widgets, so each list must be cleared before its widgets go. Files from the
 * drop zone and from the file dialog both end in the quick send service's send(), along with a
 * prompt that can ask for a PIN.
 */
#include "pc/ui/quicksend/quicksendpage.h"

#include "core/async.h"
#include "core/translations.h"
#include "pc/homecontroller.h"
#include "pc/screens/quicksendtexts.h"
#include "pc/settings/pcsettings.h"
#include "pc/ui/errorbanner.h"
#include "pc/ui/opennote.h"
#include "pc/ui/percentbar.h"
#include "pc/ui/quicksend/dropzone.h"
#include "pc/ui/quicksend/notespanel.h"
#include "pc/ui/quicksend/phonechoicecard.h"
#include "pc/ui/quicksend/pindialog.h"
#include "pc/ui/quicksend/receivedcard.h"
#include "pc/ui/sectionpage.h"
#include "pc/ui/theme.h"
#include "pc/ui/widgets.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using Pc::Screens::PageKind;

namespace Pc::Ui {
namespace {

// The changes for which refresh() compares the structure key. If sendStructure() comes to read
// something new, its flag belongs here too, or the panel keeps showing old cards.
constexpr HomeChanges SEND_STRUCTURAL = HomeChange::Settings | HomeChange::PairedPhones | HomeChange::OnlinePhones
                                        | HomeChange::QuickSend;

bool hasPairedPhone(const HomeController& controller)
{
    // The settings can be null, which counts as no paired phone.
    const auto* settings = controller.settings();
    return settings && !settings->pairedPhones.isEmpty();
}

// A card with an icon (or a small spinner) and one or two lines.
QFrame* noticeCard(QWidget* lead, const QString& text, const QString& below = {})
{
    QVBoxLayout* v = nullptr;
    auto* box = card(&v);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(lead, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->addWidget(label(text));
    if (!below.isEmpty())
        texts->addWidget(label(below, "muted"));
    row->addLayout(texts, 1);
    v->addLayout(row);
    return box;
}

} // namespace

QuickSendPage::QuickSendPage(HomeContext& context, QWidget* parent) : QScrollArea(parent), m_context(context)
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    build();
}

void QuickSendPage::refresh(HomeChanges what)
{
    // build() ends by refreshing all parts, so the other flags in `what` need no handling of their
    // own.
    if (what & HomeChange::Language) {
        build();
        return;
    }
    // Progress is not part of the key, so during a send the bar and its line are updated in place
    // and the cards and buttons stay. buildSendPanel() refreshes the parts it makes, hence the
    // else.
    if ((what & SEND_STRUCTURAL) && sendStructure() != m_sendStructure)
        buildSendPanel();
    else
        m_sendLive.refresh(what);
    m_live.refresh(what);
}

void QuickSendPage::build()
{
    // The typed note belongs to the user; a rebuild (the language changed) keeps it.
    const QString typed = m_notes ? m_notes->field()->toPlainText() : QString();
    const int scroll = verticalScrollBar()->value();
    // The old update functions point at widgets about to be replaced, so they go before new ones
    // are added. m_sendLive is cleared in buildSendPanel().
    m_live.clear();
    HomeController* controller = &m_context.controller;
    QVBoxLayout* v = nullptr;
    QWidget* outer = centredColumn(SectionPage::MAX_COLUMN_WIDTH, &v);

    v->addWidget(label(Screens::HomeNavigation::title(Screens::Section::QuickSend), "title"));
    auto* banner = new ErrorBanner(QString(), [controller] { controller->clearErrorMessage(); });
    m_live.add(HomeChange::Error, [banner, controller] {
        const auto& error = controller->errorMessage();
        banner->setMessage(error.value_or(QString()));
        banner->setVisible(error.has_value());
    });
    v->addWidget(banner);

    v->addWidget(label(Core::tr(u"Invia al telefono"_s), "heading"));
    m_sendBox = new QVBoxLayout;
    m_sendBox->setSpacing(12);
    v->addLayout(m_sendBox);

    v->addWidget(label(Core::tr(u"Note"_s), "heading"));
    v->addWidget(label(Core::tr(u"Copia un testo qui e incollalo sul telefono, o viceversa."_s), "muted"));
    m_notes = new NotesPanel(Core::tr(u"Manda al telefono"_s), m_context.showMessage);
    m_notes->field()->setPlainText(typed);
    NotesPanel* notes = m_notes;
    // With no phone online the action is taken away, which disables the send button; it returns
    // with the first phone. The inner lambda only passes on the service's task, so replacing the
    // action during a send does not pull captured values from under a running coroutine.
    m_live.add(HomeChange::QuickSend | HomeChange::OnlinePhones, [notes, controller] {
        notes->setNotes(controller->quickSend().notes());
        if (controller->phoneActivity().onlinePhones().isEmpty())
            notes->setSendAction({});
        else
            notes->setSendAction(
                [controller](QString text) { return controller->quickSend().sendNote(std::move(text)); });
    });
    v->addWidget(m_notes);

    addReceived(v);
    v->addStretch(1);

    // setWidget() would delete the old page at once. Taken out first, it is deleted only when
    // control is back in the event loop, so a handler of one of its widgets that is still running
    // keeps its object. On the first build there is none.
    QWidget* old = takeWidget();
    setWidget(outer);
    if (old) {
        old->hide();
        old->deleteLater();
    }
    buildSendPanel();
    m_live.refresh(HomeChange::Everything);
    // setValue() clamps to the scroll bar's range, which depends on the height of the page, so the
    // new page gets its size before the old position is set.
    if (scroll > 0) {
        outer->adjustSize();
        verticalScrollBar()->setValue(scroll);
    }
}

void QuickSendPage::addReceived(QVBoxLayout* v)
{
    HomeController* controller = &m_context.controller;
    auto* head = new QHBoxLayout;
    head->addWidget(label(Core::tr(u"Ricevuti dal telefono"_s), "heading"), 1);
    auto* openFolder = button(Core::tr(u"Apri la cartella"_s), "text", u"folder_open"_s);
    // The folder is asked for at the click, not captured, so the current one is opened; without
    // one the click does nothing.
    connect(openFolder, &QPushButton::clicked, this, [controller, openFolder] {
        if (controller->receiveDir())
            openOrSay(openFolder, *controller->receiveDir());
    });
    head->addWidget(openFolder);
    v->addLayout(head);

    auto* receiving = new QWidget;
    auto* receivingBox = new QVBoxLayout(receiving);
    receivingBox->setContentsMargins(0, 0, 0, 0);
    auto* bar = smallSpinner();
    // Lifting the width limits lets the spinner stretch across the column like a bar.
    bar->setMinimumWidth(0);
    bar->setMaximumWidth(QWIDGETSIZE_MAX);
    receivingBox->addWidget(bar);
    auto* status = label(QString()); // plain text: file and phone names come from the phone
    receivingBox->addWidget(status);
    v->addWidget(receiving);

    auto* nothing = label(Core::tr(u"Ancora niente. Dal telefono tocca \"Invia foto e video\" o \"Invia file\"."_s),
                          "muted");
    v->addWidget(nothing);
    m_received = new ReceivedCard;
    connect(m_received, &ReceivedCard::opened, this, [this](const QString& path) { openOrSay(m_received, path); });
    v->addWidget(m_received);
    ReceivedCard* received = m_received;
    m_live.add(HomeChange::QuickSend | HomeChange::Folders,
               [controller, openFolder, receiving, status, nothing, received] {
                   openFolder->setVisible(controller->receiveDir().has_value());
                   const auto& receiveStatus = controller->quickSend().receiveStatus();
                   receiving->setVisible(receiveStatus.has_value());
                   status->setText(receiveStatus.value_or(QString()));
                   const auto& files = controller->quickSend().receivedFiles();
                   // The hint shows only with no files and nothing arriving. The status row and
                   // the card do not exclude each other: with earlier files listed, a new transfer
                   // shows both.
                   nothing->setVisible(files.isEmpty() && !receiveStatus);
                   received->setVisible(!files.isEmpty());
                   if (!files.isEmpty())
                       received->setFiles(files);
               });
}

QString QuickSendPage::sendStructure() const
{
    const HomeController& controller = m_context.controller;
    // Without a paired phone the panel is a single notice, so the key is a constant and changes
    // among the phones online cause no rebuild.
    if (!hasPairedPhone(controller))
        return u"unpaired"_s;
    // Joins what the cards depend on: not sending, target f1 and one phone f1 at address a1 called
    // Tel give "0|f1|f1@a1=Tel". The order counts, so the same phones listed in another order also
    // rebuild the panel.
    QString key = QString::number(controller.quickSend().state().sending) + u'|'
                  + (controller.quickSend().sendTarget() ? controller.quickSend().sendTarget()->fingerprint : QString());
    for (const auto& phone : controller.phoneActivity().onlinePhones())
        key += u'|' + phone.fingerprint + u'@' + phone.address.value_or(QString()) + u'=' + phone.alias;
    return key;
}

void QuickSendPage::buildSendPanel()
{
    ++m_sendBuilds;
    // The update functions point into the widgets that clearLayout() removes, so they are dropped
    // first.
    m_sendLive.clear();
    clearLayout(m_sendBox);
    // Stored before the early returns below, so that the two notice states are remembered too and
    // not built again at each refresh.
    m_sendStructure = sendStructure();
    HomeController* controller = &m_context.controller;
    if (!hasPairedPhone(*controller)) {
        m_sendBox->addWidget(noticeCard(iconLabel(u"mobile"_s, Theme::primary(), 28),
                                        Core::tr(u"Abbina prima il telefono con il QR code (sezione Home)."_s)));
        return;
    }
    if (controller->phoneActivity().onlinePhones().isEmpty()) {
        auto* spinner = smallSpinner(28);
        m_sendBox->addWidget(noticeCard(spinner, Core::tr(u"Cerco il telefono…"_s),
                                        Core::tr(u"Apri Vellmora+ sul telefono, collegato allo stesso Wi-Fi."_s)));
        return;
    }
    const bool sending = controller->quickSend().state().sending;
    const QString target = controller->quickSend().sendTarget() ? controller->quickSend().sendTarget()->fingerprint
                                                                : QString();
    for (const auto& phone : controller->phoneActivity().onlinePhones()) {
        auto* choice = new PhoneChoiceCard(phone, phone.fingerprint == target);
        // Target and files are locked during a send: the cards, the drop zone and the add button
        // stay off until `sending` changes, which alters the key and rebuilds the panel.
        choice->setEnabled(!sending);
        // The slot keeps its own copy, as the loop's reference does not last until the click.
        const auto chosen = phone;
        connect(choice, &PhoneChoiceCard::chosen, this,
                [controller, chosen] { controller->quickSend().setSendTarget(chosen); });
        m_sendBox->addWidget(choice);
    }
    auto* zone = new DropZone;
    zone->setEnabled(!sending);
    connect(zone, &DropZone::dropped, this, [this, controller](const QStringList& paths) {
        Core::runDetached(controller->quickSend().send(paths, pinPrompt()), u"Invio rapido"_s);
    });
    m_sendBox->addWidget(zone);
    auto* add = button(Core::tr(u"Aggiungi file"_s), "filled", u"add"_s);
    add->setMinimumHeight(48);
    add->setEnabled(!sending);
    connect(add, &QPushButton::clicked, this, &QuickSendPage::pickFiles);
    m_sendBox->addWidget(add);

    // These parts exist only during a send. The rebuild at its start adds them, the one at its end
    // leaves them out.
    if (sending) {
        auto* bar = new PercentBar(controller->quickSend().state().progress);
        auto* row = new QHBoxLayout;
        auto* line = label(QString());
        row->addWidget(line, 1);
        auto* cancel = button(Core::tr(u"Annulla"_s), "text", u"close"_s);
        connect(cancel, &QPushButton::clicked, this, [controller] { controller->quickSend().cancelSend(); });
        row->addWidget(cancel);
        m_sendBox->addWidget(bar);
        m_sendBox->addLayout(row);
        // A progress without a value leaves the bar at 0. While waitingFor is set, the line tells
        // of that wait in place of the progress.
        m_sendLive.add(HomeChange::QuickSend, [controller, bar, line] {
            const auto& state = controller->quickSend().state();
            bar->setFraction(state.progress.value_or(0.0));
            line->setText(state.waitingFor ? Screens::acceptWaitLine(*state.waitingFor)
                                           : Screens::sendProgressLine(state.label, state.progress));
        });
    }
    // Made whenever a phone is online and shown only while the state holds a result, so a result
    // that appears or goes needs no rebuild.
    QVBoxLayout* resultBox = nullptr;
    auto* result = card(&resultBox, "green");
    auto* resultRow = new QHBoxLayout;
    resultRow->addWidget(iconLabel(u"check_circle"_s, Theme::green(), 28), 0, Qt::AlignTop);
    auto* resultTexts = new QVBoxLayout;
    resultTexts->addWidget(label(Core::tr(u"Trasferimento riuscito"_s), "cardTitle"));
    auto* resultLine = label(QString()); // plain text: it names the phone
    resultTexts->addWidget(resultLine);
    resultRow->addLayout(resultTexts, 1);
    resultBox->addLayout(resultRow);
    m_sendBox->addWidget(result);
    m_sendLive.add(HomeChange::QuickSend, [controller, result, resultLine] {
        const auto& line = controller->quickSend().state().result;
        result->setVisible(line.has_value());
        resultLine->setText(line.value_or(QString()));
    });
    // The lines made above are still blank and the result card is not hidden yet, so the present
    // state is applied at once.
    m_sendLive.refresh(HomeChange::Everything);
}

QuickSendService::PinPrompt QuickSendPage::pinPrompt()
{
    // The window can close while a send goes on. The pointer is then null and askForPin() returns
    // nothing, the same as a cancelled dialog.
    QPointer<QWidget> parent(window());
    return [parent](QString alias, bool wrongBefore) { return askForPin(parent, std::move(alias), wrongBefore); };
}

void QuickSendPage::pickFiles()
{
    // The add button is off during a send, but this method is public and can be called without it.
    if (m_context.controller.quickSend().state().sending)
        return;
    // Waits here until the dialog closes. A cancel gives an empty list, and localPaths() drops
    // choices that are not local files; if no path is left, no send starts.
    const QList<QUrl> urls = QFileDialog::getOpenFileUrls(this, Core::tr(u"Scegli i file da inviare al telefono"_s));
    const QStringList paths = DropZone::localPaths(urls);
    if (!paths.isEmpty())
        Core::runDetached(m_context.controller.quickSend().send(paths, pinPrompt()), u"Invio rapido"_s);
}

} // namespace Pc::Ui
