/*
 * Builds the column of cards for the Home, Backup and WhatsApp sections and for the notice shown
 * before pairing, and keeps it current. A builder creates widgets and registers updaters in
 * m_live, each with the aspects it depends on; the updaters read the controller again whenever
 * they run. refresh() compares structure() with the string saved by the last build: if the set of
 * cards may differ, build() replaces the whole column, otherwise only the matching updaters run. A
 * card whose presence depends on some state needs that state in structure().
 */
#include "pc/ui/sectionpage.h"

#include "core/async.h"
#include "core/translations.h"
#include "pc/homecontroller.h"
#include "pc/screens/backupcardview.h"
#include "pc/screens/hometexts.h"
#include "pc/settings/pcsettings.h"
#include "pc/storecheck/storecheckscheduler.h"
#include "pc/ui/actioncard.h"
#include "pc/ui/backupcard.h"
#include "pc/ui/cardgrid.h"
#include "pc/ui/connectionlightwidget.h"
#include "pc/ui/errorbanner.h"
#include "pc/ui/opennote.h"
#include "pc/ui/pairqrcard.h"
#include "pc/ui/savedappscard.h"
#include "pc/ui/theme.h"
#include "pc/ui/whatsappversionscard.h"
#include "pc/ui/widgets.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using Core::Schedule::BackupKind;
using Pc::Screens::PageKind;
using Pc::Screens::Section;

namespace Pc::Ui {
namespace {

// Aspects after which the set of cards may differ.
constexpr HomeChanges STRUCTURAL = HomeChange::Settings | HomeChange::PairedPhones | HomeChange::Folders
                                   | HomeChange::Pairing | HomeChange::Navigation;
// Aspects that can alter what is shown about a backup in progress. The clock is among them because
// the backup card's view is computed from the current time.
constexpr HomeChanges RUNNING = HomeChange::Activity | HomeChange::BackupState | HomeChange::Clock;

bool pairingShown(const HomeController& controller)
{
    // False while the settings are not loaded yet, so the pairing code does not appear before it
    // is known that no phone is paired.
    const auto* settings = controller.settings();
    return settings && settings->pairedPhones.isEmpty() && controller.pairLink();
}

} // namespace

SectionPage::SectionPage(HomeContext& context, PageKind kind, QWidget* parent)
    : QScrollArea(parent), m_context(context), m_kind(kind)
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    build();
}

QString SectionPage::structure() const
{
    const HomeController& controller = m_context.controller;
    // Joins what decides which cards exist into one string that can be compared. For section 0
    // with settings loaded, no pairing, folder /b, one phone A and no folder problem it is
    // "0|1|0|/b|A|". A builder that branches on something new needs it added here, and its aspect
    // added to STRUCTURAL, or the page keeps the old cards.
    return QString::number(int(m_context.navigation.section())) + u'|'
           + QString::number(controller.settings() != nullptr) + u'|' + QString::number(pairingShown(controller)) + u'|'
           + controller.backupDir().value_or(QString()) + u'|' + m_context.controller.phones().names().join(u'\n')
           + u'|' + controller.backupFolderProblem().value_or(QString());
}

void SectionPage::refresh(HomeChanges what)
{
    // Texts are translated when the widgets are created, so a language change needs a rebuild even
    // if the structure is the same. The string is compared so that, for example, a settings change
    // that affects no card's presence does not replace the column.
    if ((what & HomeChange::Language) || ((what & STRUCTURAL) && structure() != m_structure)) {
        build();
        return;
    }
    m_live.refresh(what);
}

void SectionPage::build()
{
    ++m_builds;
    // The updaters hold plain pointers to widgets of the old column. They must be dropped before
    // that column goes, or a later refresh would write to deleted widgets.
    m_live.clear();
    m_structure = structure();
    // Read before the swap, since the scroll bar's range and value follow the widget being shown.
    const int scroll = verticalScrollBar()->value();
    QVBoxLayout* v = nullptr;
    QWidget* outer = centredColumn(MAX_COLUMN_WIDTH, &v);

    const QString title = Screens::HomeNavigation::title(m_context.navigation.section());
    // The notice before pairing has no title, and a section with an empty title gets no blank
    // label.
    if (m_kind != PageKind::PairFirst && !title.isEmpty())
        v->addWidget(label(title, "title"));
    HomeController* controller = &m_context.controller;
    auto* banner = new ErrorBanner(QString(), [controller] { controller->clearErrorMessage(); });
    m_live.add(HomeChange::Error, [banner, controller] {
        const auto& error = controller->errorMessage();
        banner->setMessage(error.value_or(QString()));
        banner->setVisible(error.has_value());
    });
    v->addWidget(banner);
    switch (m_kind) {
    case PageKind::Home: buildHome(v); break;
    case PageKind::Backup: buildBackup(v); break;
    case PageKind::WhatsApp: buildWhatsApp(v); break;
    case PageKind::PairFirst: buildPairFirst(v); break;
    default: break; // the other kinds are pages of their own
    }
    v->addStretch(1);
    // Runs the new updaters once before the column is shown. Labels created empty get their text
    // here, cards that do not apply are hidden, and the cards that read archives start their first
    // reload.
    m_live.refresh(HomeChange::Everything);

    // setWidget would delete the previous column at once. Taking it out first lets its deletion
    // wait for the event loop, in case one of its widgets is still handling the event that led to
    // this build.
    QWidget* old = takeWidget();
    setWidget(outer);
    if (old) {
        old->hide();
        old->deleteLater();
    }
    if (scroll > 0) {
        // The new column has not been laid out yet, so the bar may still have a range too short
        // for the saved value. Without this step a position of 400 could be cut down to 0.
        outer->adjustSize();
        verticalScrollBar()->setValue(scroll);
    }
}

BackupCard* SectionPage::backupCard(bool onlyWhileRunning)
{
    HomeController* controller = &m_context.controller;
    BackupCard::Actions actions;
    // The folder is asked for at the click, not when the card is built. With no folder set, the
    // click does nothing.
    actions.openFolder = [controller](QWidget* clicked) {
        if (controller->backupDir())
            openOrSay(clicked, *controller->backupDir());
    };
    actions.stop = [controller] { Core::runDetached(controller->stopBackup(), u"Interruzione del backup"_s); };
    auto* card = new BackupCard(actions);
    m_live.add(RUNNING | HomeChange::Folders | HomeChange::Settings, [card, controller, onlyWhileRunning] {
        const auto view = Screens::BackupCardView::of(*controller, QDateTime::currentDateTime());
        card->setView(view);
        // With onlyWhileRunning the card appears just for the duration of a backup, as on Home and
        // WhatsApp. The Backup page passes false and leaves it in view.
        if (onlyWhileRunning)
            card->setVisible(view.running);
    });
    return card;
}

ActionCard* SectionPage::startCard(BackupKind kind, bool hiddenWhileRunning)
{
    HomeController* controller = &m_context.controller;
    ActionCard::Spec spec;
    spec.buttonText = Core::tr(u"Avvia ora"_s);
    spec.filled = true;
    spec.colour = Theme::primary();
    // Tests again at the click, because the button is disabled by an updater and a backup may have
    // started before that updater ran.
    spec.action = [controller, kind] {
        if (!controller->phoneActivity().backupRunning())
            Core::runDetached(controller->requestBackup(kind), u"Richiesta di backup"_s);
    };
    switch (kind) {
    case BackupKind::WhatsApp:
        spec.icon = u"chat"_s;
        spec.colour = Theme::whatsApp();
        spec.title = Core::tr(u"Backup WhatsApp"_s);
        spec.description = Core::tr(
            u"Copia sul PC il backup delle chat di WhatsApp di oggi. Ne viene tenuto uno per ogni giorno."_s);
        break;
    case BackupKind::Messages:
        spec.icon = u"contacts"_s;
        spec.colour = Theme::tertiary();
        spec.title = Core::tr(u"Chiamate, SMS e rubrica"_s);
        spec.description = Core::tr(u"Copia sul PC messaggi, registro chiamate e contatti, da leggere e cercare qui."_s);
        break;
    // Any kind other than the two above gets the data backup's texts and keeps the primary colour
    // set before the switch.
    default:
        spec.icon = u"backup"_s;
        spec.title = Core::tr(u"Backup dei dati"_s);
        spec.description = Core::tr(
            u"Copia foto, video e documenti del telefono. Dopo il primo backup, vengono copiati solo i file nuovi e quelli modificati (backup progressivo)."_s);
        break;
    }
    auto* card = new ActionCard(spec);
    m_live.add(RUNNING, [card, controller, hiddenWhileRunning] {
        const bool running = controller->phoneActivity().backupRunning();
        card->button()->setEnabled(!running);
        // Home keeps the card in its grid and just disables the button, so the grid doesn't shift.
        // The Backup and WhatsApp pages hide it while the backup card is showing progress.
        if (hiddenWhileRunning)
            card->setVisible(!running);
    });
    return card;
}

void SectionPage::addPendingNote(QVBoxLayout* v)
{
    auto* note = label(QString(), "primaryNote");
    const HomeController* controller = &m_context.controller;
    // The label is created without text and is hidden whenever there is no pending request to
    // mention, so it leaves no gap between the cards.
    m_live.add(HomeChange::Pending, [note, controller] {
        const auto text = Screens::pendingNote(*controller);
        note->setText(text.value_or(QString()));
        note->setVisible(text.has_value());
    });
    v->addWidget(note);
}

void SectionPage::buildHome(QVBoxLayout* v)
{
    HomeController* controller = &m_context.controller;
    // Created before the branch because both layouts use it: right below the pairing code, or at
    // the end of the normal page. The connection light is the one card the two have in common.
    auto* light = new ConnectionLightWidget;
    m_live.add(HomeChange::OnlinePhones | HomeChange::PairedPhones | HomeChange::Settings,
               [light, controller] { light->setLight(Screens::connectionLight(*controller)); });
    if (pairingShown(*controller)) {
        // The link can be read without a test because pairingShown has just checked that it
        // exists.
        auto* qr = new PairQrCard(controller->pairLink()->toUri());
        // A renewed link leaves structure() the same, so the code is replaced in place. When the
        // link goes away or a phone gets paired, structure() changes and a rebuild removes the
        // code.
        m_live.add(HomeChange::Pairing, [qr, controller] {
            if (const auto link = controller->pairLink())
                qr->setPairLink(link->toUri());
        });
        v->addWidget(qr);
        v->addWidget(light);
        return;
    }
    // The backup card and the three warnings after it are added every time and decide by their
    // updaters whether they are visible. A problem that comes or goes therefore needs no rebuild
    // of its own.
    v->addWidget(backupCard(true));
    v->addWidget(folderProblemNote());
    v->addWidget(overdueCard());
    v->addWidget(storeDamageCard());
    auto* navigation = &m_context.navigation;
    ActionCard::Spec send{u"send"_s,
                          Theme::primary(),
                          Core::tr(u"Invio rapido"_s),
                          Core::tr(u"Manda foto e file dal PC al telefono, o guarda quelli arrivati dal telefono."_s),
                          Core::tr(u"Apri"_s),
                          false,
                          {},
                          [navigation] { Core::runDetached(navigation->goTo(Section::QuickSend), u"Navigazione"_s); }};
    v->addWidget(new CardGrid({startCard(BackupKind::Data, false), startCard(BackupKind::WhatsApp, false),
                               startCard(BackupKind::Messages, false), new ActionCard(send)}));
    addPendingNote(v);
    QVBoxLayout* lines = nullptr;
    auto* when = card(&lines);
    lines->setSpacing(6);
    auto* last = new QHBoxLayout;
    last->addWidget(iconLabel(u"history"_s, Theme::onSurfaceVariant(), 20));
    auto* lastLine = label(QString());
    last->addWidget(lastLine, 1);
    lines->addLayout(last);
    auto* next = new QHBoxLayout;
    next->addWidget(iconLabel(u"schedule"_s, Theme::onSurfaceVariant(), 20));
    auto* nextLine = label(QString());
    next->addWidget(nextLine, 1);
    lines->addLayout(next);
    // The clock is included because the line about the next backup is worked out from the current
    // time and can go out of date without any other change.
    m_live.add(HomeChange::Settings | HomeChange::BackupState | HomeChange::Clock, [lastLine, nextLine, controller] {
        const auto* settings = controller->settings();
        lastLine->setText(Screens::lastBackupLine(settings));
        nextLine->setText(Screens::nextBackupLine(settings, QDateTime::currentDateTime()));
    });
    v->addWidget(when);
    v->addWidget(light);
}

// Why the backup folder cannot be used now (its disk is not connected); hidden otherwise.
QWidget* SectionPage::folderProblemNote()
{
    HomeController* controller = &m_context.controller;
    QVBoxLayout* lines = nullptr;
    auto* warning = card(&lines, "error");
    warning->setObjectName(u"folderProblemCard"_s);
    auto* text = label(QString());
    text->setTextFormat(Qt::PlainText); // the folder's path may hold any character
    text->setWordWrap(true);
    lines->addWidget(text);
    m_live.add(HomeChange::Folders | HomeChange::Settings, [warning, text, controller] {
        const auto problem = controller->backupFolderProblem();
        text->setText(problem.value_or(QString()));
        warning->setVisible(problem.has_value());
    });
    return warning;
}

// A red card with a heading and a line of plain text (phone names and paths come from the
// phones), given back in `text`; `below` gets the card's column for more lines.
QWidget* SectionPage::warningCard(const QString& name, const QString& title, QLabel** text, QVBoxLayout** below)
{
    // `text` must point to a variable, as it is written without a test, while `below` may be null.
    // The card registers no updater: the caller has to fill the text and show or hide the card.
    QVBoxLayout* lines = nullptr;
    auto* warning = card(&lines, "error");
    warning->setObjectName(name);
    lines->addLayout(cardHeading(u"error"_s, Theme::error(), title));
    *text = label(QString());
    (*text)->setTextFormat(Qt::PlainText);
    (*text)->setWordWrap(true);
    lines->addWidget(*text);
    if (below)
        *below = lines;
    return warning;
}

// A warning per paired phone whose automatic backups stopped; hidden while there is none.
QWidget* SectionPage::overdueCard()
{
    HomeController* controller = &m_context.controller;
    QLabel* text = nullptr;
    auto* warning = warningCard(u"overdueCard"_s, Core::tr(u"Backup in ritardo"_s), &text);
    // The clock matters here because a backup becomes overdue just by time passing. Each phone
    // gives one line: with two late phones the text has two lines, and with none the card is
    // hidden.
    m_live.add(HomeChange::Settings | HomeChange::PairedPhones | HomeChange::BackupState | HomeChange::Clock,
               [warning, text, controller] {
                   QStringList texts;
                   for (const OverdueBackup& phone : controller->phoneActivity().overdueBackups())
                       texts.append(overdueText(phone));
                   text->setText(texts.join(u'\n'));
                   warning->setVisible(!texts.isEmpty());
               });
    return warning;
}

// The damaged files that the last store check found, per phone; hidden while there is none.
QWidget* SectionPage::storeDamageCard()
{
    HomeController* controller = &m_context.controller;
    QLabel* text = nullptr;
    QVBoxLayout* lines = nullptr;
    auto* warning = warningCard(u"storeDamageCard"_s, Core::tr(u"Backup danneggiati"_s), &text, &lines);
    auto* hint = label(
        Core::tr(
            u"Il controllo dei backup rilegge i file salvati e li confronta con l'impronta presa all'arrivo. Controlla il disco dei backup; dopo, rifai il controllo da Impostazioni → Cartelle."_s),
        "small");
    hint->setWordWrap(true);
    lines->addWidget(hint);
    m_live.add(HomeChange::StoreCheck | HomeChange::Folders, [warning, text, controller] {
        // Before a first check there is no result; that gives an empty list and hides the card,
        // the same as a check that found no damage.
        const auto& last = controller->storeCheck()->last();
        const QStringList texts = last ? StoreCheck::damageTexts(*last) : QStringList{};
        text->setText(texts.join(u'\n'));
        warning->setVisible(!texts.isEmpty());
    });
    return warning;
}

void SectionPage::buildBackup(QVBoxLayout* v)
{
    HomeController* controller = &m_context.controller;
    // Computed once and captured by the updater below. It can't go stale there, since the folder
    // and the phone names are part of structure() and a change in either rebuilds the page.
    const bool ready = controller->backupDir() && !controller->phones().names().isEmpty();
    v->addWidget(backupCard(false));
    v->addWidget(startCard(BackupKind::Data, true));
    addPendingNote(v);
    ActionCard::Spec restore{
        u"settings_backup_restore"_s,
        Theme::primary(),
        Core::tr(u"Rimetti sul telefono"_s),
        Core::tr(
            u"Riporta sul telefono i file del backup che mancano, ognuno nella cartella in cui era. Quelli già presenti non vengono toccati."_s),
        Core::tr(u"Ripristina"_s),
        false,
        {},
        [controller] { Core::runDetached(controller->requestRestore(), u"Richiesta di ripristino"_s); }};
    auto* restoreCard = new ActionCard(restore);
    v->addWidget(restoreCard);
    if (ready) {
        auto* apps = new SavedAppsCard(*controller->backupDir(), controller->phones().names());
        // The card starts empty; its first read comes from the full refresh at the end of build().
        // Later backup changes read the archives again, and the card drops a result that a newer
        // reload has overtaken.
        m_live.add(HomeChange::BackupState, [apps] { apps->reload(); });
        v->addWidget(apps);
    }
    auto* navigation = &m_context.navigation;
    ActionCard::Spec dupes{
        u"file_copy"_s,
        Theme::tertiary(),
        Core::tr(u"Trova duplicati"_s),
        Core::tr(
            u"Cerca nel backup le foto e i file salvati più volte e li sposta in una cartella a parte. WhatsApp e i messaggi non vengono toccati."_s),
        Core::tr(u"Apri"_s),
        false,
        {},
        [navigation] { navigation->openDuplicates(); }};
    auto* dupesCard = new ActionCard(dupes);
    // One updater serves both cards. Neither can be used during a backup, since both work with the
    // files being written or sent; the search for duplicates also needs a folder and at least one
    // phone.
    m_live.add(RUNNING, [restoreCard, dupesCard, controller, ready] {
        const bool running = controller->phoneActivity().backupRunning();
        restoreCard->button()->setEnabled(!running);
        dupesCard->button()->setEnabled(!running && ready);
    });
    v->addWidget(dupesCard);
    v->addWidget(label(
        Core::tr(
            u"Il backup dei dati copia le cartelle del telefono (foto, video, documenti…). Dopo il primo backup si copiano solo le novità, e qui non viene mai cancellato nulla."_s),
        "small"));
}

void SectionPage::buildWhatsApp(QVBoxLayout* v)
{
    HomeController* controller = &m_context.controller;
    auto* navigation = &m_context.navigation;
    // These two cards take turns: the first is visible while a backup runs, the second while none
    // does.
    v->addWidget(backupCard(true));
    v->addWidget(startCard(BackupKind::WhatsApp, true));
    ActionCard::Spec read{
        u"forum"_s,
        Theme::whatsApp(),
        Core::tr(u"Leggi le chat"_s),
        Core::tr(
            u"Apri un backup e leggi le chat qui sul PC, con ricerca per testo e data. Serve la chiave di 64 cifre del backup crittografato end-to-end di WhatsApp."_s),
        Core::tr(u"Apri"_s),
        false,
        {},
        [navigation] { navigation->openWhatsAppViewer(); }};
    ActionCard::Spec client{
        u"lock_open"_s,
        Theme::primary(),
        Core::tr(u"Apri chat del cliente"_s),
        Core::tr(
            u"Carica la chat e il report che ti ha mandato il cliente: Vellmora+ verifica l'impronta SHA-256 e poi la apre con la password, con foto, vocali e video."_s),
        Core::tr(u"Apri"_s),
        false,
        {},
        [navigation] { navigation->openProtectedViewer(); }};
    // Neither of these cards is tied to an updater, so reading a chat stays possible while a
    // backup is running.
    v->addWidget(new CardGrid({new ActionCard(read), new ActionCard(client)}));
    addPendingNote(v);
    // The versions card is built for a given folder and list of phones, so it needs both.
    // Otherwise a line says why the backups can't be shown, with the request to pair a phone as
    // the text passed in.
    if (controller->backupDir() && !controller->phones().names().isEmpty()) {
        auto* versions = new WhatsAppVersionsCard(*controller->backupDir(), controller->phones().names(),
                                                  m_context.showMessage);
        // Unlike the saved apps, the versions are also read again when the WhatsApp store changes
        // outside a backup.
        m_live.add(HomeChange::BackupState | HomeChange::WhatsAppStore, [versions] { versions->reload(); });
        v->addWidget(versions);
    } else {
        v->addWidget(label(Screens::backupsUnavailableText(*controller, Core::tr(u"Abbina prima il telefono (Home)."_s)),
                           "muted"));
    }
    // Left out until the settings are loaded. Whether they are is part of structure(), so the card
    // appears through a rebuild.
    if (controller->settings()) {
        ActionCard::Spec keepSpec{u"timer"_s,
                                  Theme::primary(),
                                  Core::tr(u"Per quanto tempo li conservo"_s),
                                  QString(),
                                  Core::tr(u"Cambia"_s),
                                  false,
                                  {},
                                  [navigation] {
                                      Core::runDetached(navigation->goTo(Section::Settings), u"Navigazione"_s);
                                  }};
        auto* keep = new ActionCard(keepSpec);
        // The description starts empty and is filled at the end of build(). The settings are
        // fetched from the controller on every run, and no pointer to them is kept between
        // updates.
        m_live.add(HomeChange::Settings, [keep, controller] {
            if (const auto* settings = controller->settings())
                keep->setDescription(Screens::keepSummary(*settings));
        });
        v->addWidget(keep);
    }
}

void SectionPage::buildPairFirst(QVBoxLayout* v)
{
    v->addSpacing(120);
    // The text is fixed at build time and has no updater. The folder, its problem and the phone
    // names are all in structure(), so a change in one of them builds the notice again.
    auto* text = label(Screens::backupsUnavailableText(m_context.controller,
                                                       Core::tr(u"Abbina prima il telefono (sezione Home)."_s)),
                       "heading");
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    v->addWidget(text);
}

} // namespace Pc::Ui
