#include "pc/ui/sectionpage.h"

#include "core/async.h"
#include "core/translations.h"
#include "pc/homecontroller.h"
#include "pc/screens/backupcardview.h"
#include "pc/screens/hometexts.h"
#include "pc/settings/pcsettings.h"
#include "pc/ui/actioncard.h"
#include "pc/ui/backupcard.h"
#include "pc/ui/cardgrid.h"
#include "pc/ui/connectionlightwidget.h"
#include "pc/ui/errorbanner.h"
#include "pc/ui/pairqrcard.h"
#include "pc/ui/savedappscard.h"
#include "pc/ui/theme.h"
#include "pc/ui/whatsappversionscard.h"
#include "pc/ui/widgets.h"
#include "platform/openfolder.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using Core::Schedule::BackupKind;
using Pc::Screens::PageKind;
using Pc::Screens::Section;

namespace Pc::Ui {

SectionPage::SectionPage(HomeContext& context, PageKind kind, QWidget* parent)
    : QScrollArea(parent), m_context(context), m_kind(kind)
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    auto* outer = new QWidget;
    outer->setObjectName(u"page"_s);
    auto* centre = new QHBoxLayout(outer);
    centre->setContentsMargins(24, 24, 24, 32);
    auto* column = new QWidget;
    column->setMaximumWidth(MAX_COLUMN_WIDTH);
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(16);
    // Up to the column's maximum width, centred.
    centre->addStretch(1);
    centre->addWidget(column, 1000, Qt::AlignTop);
    centre->addStretch(1);
    setWidget(outer);

    const QString title = Screens::HomeNavigation::title(context.navigation.section());
    if (kind != PageKind::PairFirst && !title.isEmpty())
        v->addWidget(label(title, "title"));
    if (const auto& error = context.controller.errorMessage()) {
        HomeController* controller = &context.controller;
        v->addWidget(new ErrorBanner(*error, [controller] { controller->clearErrorMessage(); }));
    }
    switch (kind) {
    case PageKind::Home: buildHome(v); break;
    case PageKind::Backup: buildBackup(v); break;
    case PageKind::WhatsApp: buildWhatsApp(v); break;
    default: buildPlaceholder(v); break;
    }
    v->addStretch(1);
}

QStringList SectionPage::phoneNames() const
{
    QStringList names;
    if (const auto* settings = m_context.controller.settings())
        for (const auto& phone : settings->pairedPhones)
            names.append(phone.alias);
    return names;
}

int SectionPage::stateKey() const
{
    const auto& state = m_context.controller.shownState();
    return state ? int(*state) : -1;
}

QWidget* SectionPage::backupCard()
{
    HomeController* controller = &m_context.controller;
    BackupCard::Actions actions;
    actions.openFolder = [controller] {
        if (controller->backupDir())
            Platform::openFolder(*controller->backupDir());
    };
    actions.stop = [controller] { Core::runDetached(controller->stopBackup(), u"Interruzione del backup"_s); };
    return new BackupCard(Screens::BackupCardView::of(*controller, QDateTime::currentDateTime()), actions);
}

QWidget* SectionPage::startCard(int kindIndex)
{
    const auto kind = BackupKind(kindIndex);
    HomeController* controller = &m_context.controller;
    ActionCard::Spec spec;
    spec.buttonText = Core::tr(u"Avvia ora"_s);
    spec.filled = true;
    spec.colour = Theme::primary();
    if (!controller->backupRunning())
        spec.action = [controller, kind] { Core::runDetached(controller->requestBackup(kind), u"Richiesta di backup"_s); };
    switch (kind) {
    case BackupKind::WhatsApp:
        spec.icon = u"chat"_s;
        spec.colour = Theme::whatsApp();
        spec.title = Core::tr(u"Backup WhatsApp"_s);
        spec.description = Core::tr(u"Copia sul PC il backup delle chat di WhatsApp di oggi. Ne viene tenuto uno per ogni giorno."_s);
        break;
    case BackupKind::Messages:
        spec.icon = u"contacts"_s;
        spec.colour = Theme::tertiary();
        spec.title = Core::tr(u"Chiamate, SMS e rubrica"_s);
        spec.description = Core::tr(u"Copia sul PC messaggi, registro chiamate e contatti, da leggere e cercare qui."_s);
        break;
    default:
        spec.icon = u"backup"_s;
        spec.title = Core::tr(u"Backup dei dati"_s);
        spec.description = Core::tr(u"Copia foto, video e documenti del telefono. Dopo il primo backup, vengono copiati solo i file nuovi e quelli modificati (backup progressivo)."_s);
        break;
    }
    return new ActionCard(spec);
}

void SectionPage::addPendingNote(QVBoxLayout* v)
{
    if (const auto note = Screens::pendingNote(m_context.controller))
        v->addWidget(label(*note, "primaryNote"));
}

void SectionPage::buildHome(QVBoxLayout* v)
{
    HomeController& controller = m_context.controller;
    const auto* settings = controller.settings();
    const auto pairLink = controller.pairLink();
    if (settings && settings->pairedPhones.isEmpty() && pairLink) {
        v->addWidget(new PairQrCard(pairLink->toUri()));
        v->addWidget(new ConnectionLightWidget(Screens::connectionLight(controller)));
        return;
    }
    if (controller.backupRunning())
        v->addWidget(backupCard());
    auto* navigation = &m_context.navigation;
    ActionCard::Spec send{u"send"_s, Theme::primary(), Core::tr(u"Invio rapido"_s),
                          Core::tr(u"Manda foto e file dal PC al telefono, o guarda quelli arrivati dal telefono."_s),
                          Core::tr(u"Apri"_s), false, {},
                          [navigation] { Core::runDetached(navigation->goTo(Section::QuickSend), u"Navigazione"_s); }};
    v->addWidget(new CardGrid({startCard(int(BackupKind::Data)), startCard(int(BackupKind::WhatsApp)),
                               startCard(int(BackupKind::Messages)), new ActionCard(send)}));
    addPendingNote(v);
    QVBoxLayout* lines = nullptr;
    auto* when = card(&lines);
    lines->setSpacing(6);
    auto* last = new QHBoxLayout;
    last->addWidget(iconLabel(u"history"_s, Theme::onSurfaceVariant(), 20));
    last->addWidget(label(Screens::lastBackupLine(settings)), 1);
    lines->addLayout(last);
    auto* next = new QHBoxLayout;
    next->addWidget(iconLabel(u"schedule"_s, Theme::onSurfaceVariant(), 20));
    next->addWidget(label(Screens::nextBackupLine(settings, QDateTime::currentDateTime())), 1);
    lines->addLayout(next);
    v->addWidget(when);
    v->addWidget(new ConnectionLightWidget(Screens::connectionLight(controller)));
}

void SectionPage::buildBackup(QVBoxLayout* v)
{
    HomeController* controller = &m_context.controller;
    const bool running = controller->backupRunning();
    const bool ready = controller->backupDir() && !phoneNames().isEmpty();
    v->addWidget(backupCard());
    if (!running)
        v->addWidget(startCard(int(BackupKind::Data)));
    addPendingNote(v);
    ActionCard::Spec restore{u"settings_backup_restore"_s, Theme::primary(), Core::tr(u"Rimetti sul telefono"_s),
                             Core::tr(u"Riporta sul telefono i file del backup che mancano, ognuno nella cartella in cui era. Quelli già presenti non vengono toccati."_s),
                             Core::tr(u"Ripristina"_s), false, {}, {}};
    if (!running)
        restore.action = [controller] { Core::runDetached(controller->requestRestore(), u"Richiesta di ripristino"_s); };
    v->addWidget(new ActionCard(restore));
    if (ready)
        v->addWidget(new SavedAppsCard(*controller->backupDir(), phoneNames(), stateKey()));
    auto* navigation = &m_context.navigation;
    ActionCard::Spec dupes{u"file_copy"_s, Theme::tertiary(), Core::tr(u"Trova duplicati"_s),
                           Core::tr(u"Cerca nel backup le foto e i file salvati più volte e li sposta in una cartella a parte. WhatsApp e i messaggi non vengono toccati."_s),
                           Core::tr(u"Apri"_s), false, {}, {}};
    if (!running && ready)
        dupes.action = [navigation] { navigation->openDuplicates(); };
    v->addWidget(new ActionCard(dupes));
    v->addWidget(label(Core::tr(u"Il backup dei dati copia le cartelle del telefono (foto, video, documenti…). Dopo il primo backup si copiano solo le novità, e qui non viene mai cancellato nulla."_s), "small"));
}

void SectionPage::buildWhatsApp(QVBoxLayout* v)
{
    HomeController* controller = &m_context.controller;
    auto* navigation = &m_context.navigation;
    v->addWidget(controller->backupRunning() ? backupCard() : startCard(int(BackupKind::WhatsApp)));
    ActionCard::Spec read{u"forum"_s, Theme::whatsApp(), Core::tr(u"Leggi le chat"_s),
                          Core::tr(u"Apri un backup e leggi le chat qui sul PC, con ricerca per testo e data. Serve la chiave di 64 cifre del backup crittografato end-to-end di WhatsApp."_s),
                          Core::tr(u"Apri"_s), false, {}, [navigation] { navigation->openWhatsAppViewer(); }};
    ActionCard::Spec client{u"lock_open"_s, Theme::primary(), Core::tr(u"Apri chat del cliente"_s),
                            Core::tr(u"Carica la chat e il report che ti ha mandato il cliente: Vellmora+ verifica l'impronta SHA-256 e poi la apre con la password, con foto, vocali e video."_s),
                            Core::tr(u"Apri"_s), false, {}, [navigation] { navigation->openProtectedViewer(); }};
    v->addWidget(new CardGrid({new ActionCard(read), new ActionCard(client)}));
    addPendingNote(v);
    if (controller->backupDir() && !phoneNames().isEmpty())
        v->addWidget(new WhatsAppVersionsCard(*controller->backupDir(), phoneNames(), stateKey(), m_context.showMessage));
    else
        v->addWidget(label(Core::tr(u"Abbina prima il telefono (Home)."_s), "muted"));
    if (const auto* settings = controller->settings(); settings && !settings->pairedPhones.isEmpty()) {
        ActionCard::Spec keep{u"timer"_s, Theme::primary(), Core::tr(u"Per quanto tempo li conservo"_s),
                              Screens::keepSummary(*settings), Core::tr(u"Cambia"_s), false, {},
                              [navigation] { Core::runDetached(navigation->goTo(Section::Settings), u"Navigazione"_s); }};
        v->addWidget(new ActionCard(keep));
    }
}

void SectionPage::buildPlaceholder(QVBoxLayout* v)
{
    if (m_kind == PageKind::PairFirst) {
        v->addSpacing(120);
        auto* text = label(Core::tr(u"Abbina prima il telefono (sezione Home)."_s), "heading");
        text->setAlignment(Qt::AlignCenter);
        v->addWidget(text);
        return;
    }
    QVBoxLayout* inner = nullptr;
    auto* box = card(&inner);
    inner->addWidget(iconTile(u"info"_s, Theme::primary()));
    inner->addWidget(label(Core::tr(u"Questa schermata arriva con il prossimo aggiornamento di Vellmora+."_s), "muted"));
    const bool subPage = m_kind == PageKind::WhatsAppViewer || m_kind == PageKind::ProtectedViewer
                         || m_kind == PageKind::Duplicates;
    if (subPage) {
        auto* navigation = &m_context.navigation;
        auto* close = button(Core::tr(u"Chiudi"_s), "outlined", u"close"_s);
        connect(close, &QPushButton::clicked, this, [navigation] { navigation->closeSubPage(); });
        inner->addWidget(close, 0, Qt::AlignRight);
    }
    v->addWidget(box);
}

} // namespace Pc::Ui
