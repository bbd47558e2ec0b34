/*
 * Builds the duplicates page and keeps its widgets in step with a DuplicatesController. Clicks and
 * choices go to the controller, which answers through its changed signal; showState then updates
 * the widgets that depend on the reported aspects. Changes of the home screen enter through
 * refresh, which passes new sources to the controller or relabels the page. The widgets must exist
 * before retranslate or showState runs, and retranslate ends with a full showState because some
 * texts depend on the state.
 */
#include "pc/ui/duplicatespage/duplicatespage.h"

#include "core/async.h"
#include "core/format.h"
#include "core/transfer/backupstore.h"
#include "core/translations.h"
#include "pc/duplicates/dupsummary.h"
#include "pc/homecontroller.h"
#include "pc/settings/pcsettings.h"
#include "pc/ui/duplicatespage/dupgrouplist.h"
#include "pc/ui/duplicatespage/dupgroupmodel.h"
#include "pc/ui/icons.h"
#include "pc/ui/opennote.h"
#include "pc/ui/percentbar.h"
#include "pc/ui/sectionpage.h"
#include "pc/ui/theme.h"
#include "pc/ui/widgets.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;
using Pc::Duplicates::DupsChange;
using Pc::Duplicates::DupsChanges;
using Pc::Duplicates::KeepRule;

namespace Pc::Ui {

namespace {

constexpr int MIN_CHOICE_WIDTH = 220;
// The position here is also the index in the rule drop-down: retranslate adds the entries in this
// order, a choice reads RULES[i], and showState searches for the current rule. Adding a rule means
// adding its text in ruleText too.
constexpr KeepRule RULES[] = {KeepRule::Oldest, KeepRule::Newest, KeepRule::Smallest, KeepRule::Largest};

QString ruleText(KeepRule rule)
{
    switch (rule) {
    case KeepRule::Oldest: return Core::tr(u"File originale (più datato)"_s);
    case KeepRule::Newest: return Core::tr(u"File più recente (modificato di recente)"_s);
    case KeepRule::Smallest: return Core::tr(u"Meno ingombrante (file più piccolo)"_s);
    case KeepRule::Largest: return Core::tr(u"Migliore qualità (file più grande)"_s);
    }
    return {};
}

// A caption above its control.
QWidget* labelled(QLabel* caption, QWidget* control)
{
    // One widget around both lets showState hide the caption together with its control, as it does
    // with m_phoneRow.
    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);
    v->addWidget(caption);
    v->addWidget(control);
    return box;
}

} // namespace

// m_context must stay declared before m_dups in the class: members are initialised in declaration
// order, and both backupRoot() and the other controller arguments read it.
DuplicatesPage::DuplicatesPage(HomeContext& context, QWidget* parent)
    : QScrollArea(parent), m_context(context),
      m_dups(new Duplicates::DuplicatesController(backupRoot(), m_context.controller.phones().names(),
                                                  m_context.controller.backupIndexStore(), this)),
      m_model(new DupGroupModel(this))
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    // Comes before the connection and the first showState, since those write to widgets that are
    // still null until the content is built.
    setWidget(buildContent());
    connect(m_dups, &Duplicates::DuplicatesController::changed, this, &DuplicatesPage::showState);
    retranslate();
    showState(DupsChange::Everything);
    // Until removedSize has a value, the button for the removed files' folder shows its text
    // without a size.
    Core::runDetached(m_dups->measureRemoved(), u"Misura dei duplicati rimossi"_s);
}

QString DuplicatesPage::backupRoot() const
{
    // No backup folder becomes an empty string, which refresh takes as a reason to leave the
    // controller's sources alone.
    return m_context.controller.backupDir().value_or(QString());
}

QWidget* DuplicatesPage::buildContent()
{
    QVBoxLayout* v = nullptr;
    QWidget* outer = centredColumn(SectionPage::MAX_COLUMN_WIDTH, &v);

    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    m_back = new QToolButton;
    m_back->setProperty("kind", u"icon"_s);
    m_back->setIcon(Icons::icon(u"arrow_back"_s, Theme::onSurface(), 28));
    m_back->setIconSize(QSize(28, 28));
    m_back->setCursor(Qt::PointingHandCursor);
    // The handler captures the navigation and not the page, so it reads no page member when
    // closeSubPage takes the page off the screen.
    auto* navigation = &m_context.navigation;
    connect(m_back, &QToolButton::clicked, this, [navigation] { navigation->closeSubPage(); });
    m_title = label(QString(), "title");
    head->addWidget(m_back, 0, Qt::AlignVCenter);
    head->addWidget(m_title, 1);
    v->addLayout(head);
    m_intro = label(QString(), "muted");
    v->addWidget(m_intro);

    auto* choices = new QHBoxLayout;
    choices->setSpacing(16);
    m_phoneLabel = label(QString());
    m_phoneCombo = new QComboBox;
    m_phoneRow = labelled(m_phoneLabel, m_phoneCombo);
    choices->addWidget(m_phoneRow);
    m_ruleLabel = label(QString());
    m_ruleCombo = new QComboBox;
    choices->addWidget(labelled(m_ruleLabel, m_ruleCombo));
    choices->addStretch(1);
    for (QComboBox* combo : {m_phoneCombo, m_ruleCombo}) {
        combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        combo->setMinimumWidth(MIN_CHOICE_WIDTH);
    }
    v->addLayout(choices);
    fillPhones();
    auto* dups = m_dups;
    // The activated signal reports only choices made by the user. Refilling the drop-downs in
    // fillPhones and retranslate changes their index as well, and with currentIndexChanged those
    // refills would reach the controller as if the user had chosen.
    connect(m_phoneCombo, &QComboBox::activated, this,
            [this, dups](int i) { dups->choosePhone(m_phoneCombo->itemText(i)); });
    connect(m_ruleCombo, &QComboBox::activated, this, [dups](int i) { dups->chooseRule(RULES[i]); });

    auto* actions = new QHBoxLayout;
    actions->setSpacing(12);
    m_searchButton = button(QString(), "filled", u"search"_s);
    connect(m_searchButton, &QPushButton::clicked, this,
            [dups] { Core::runDetached(dups->search(), u"Ricerca dei duplicati"_s); });
    m_openRemovedButton = button(QString(), "outlined", u"folder_open"_s);
    connect(m_openRemovedButton, &QPushButton::clicked, this,
            [this, dups] { openOrSay(m_openRemovedButton, dups->folderToOpen()); });
    actions->addWidget(m_searchButton);
    actions->addWidget(m_openRemovedButton);
    actions->addStretch(1);
    v->addLayout(actions);

    m_progress = new PercentBar(0.0);
    v->addWidget(m_progress);

    QVBoxLayout* messageBox = nullptr;
    m_messageCard = card(&messageBox, "green");
    m_messageText = label(QString());
    messageBox->addWidget(m_messageText);
    m_openFolderButton = button(QString(), "outlined", u"folder_open"_s);
    connect(m_openFolderButton, &QPushButton::clicked, this,
            [this, dups] { openOrSay(m_openFolderButton, dups->folderToOpen()); });
    messageBox->addWidget(m_openFolderButton, 0, Qt::AlignRight);
    v->addWidget(m_messageCard);

    m_summary = label(QString(), "heading");
    v->addWidget(m_summary);
    m_moveButton = button(QString(), "filled", u"file_copy"_s);
    connect(m_moveButton, &QPushButton::clicked, this,
            [dups] { Core::runDetached(dups->remove(), u"Spostamento dei duplicati"_s); });
    v->addWidget(m_moveButton, 0, Qt::AlignLeft);
    m_list = new DupGroupList;
    m_list->setModel(m_model);
    v->addWidget(m_list);
    m_more = label(QString(), "muted");
    v->addWidget(m_more);
    v->addStretch(1);
    return outer;
}

void DuplicatesPage::fillPhones()
{
    m_phoneCombo->clear();
    m_phoneCombo->addItems(m_dups->phones());
    // Clearing the list lost the selection, so it is set again from the controller. A phone
    // missing from the list gives -1, which leaves the drop-down with nothing selected.
    m_phoneCombo->setCurrentIndex(int(m_dups->phones().indexOf(m_dups->phone())));
}

void DuplicatesPage::retranslate()
{
    m_back->setToolTip(Core::tr(u"Indietro"_s));
    m_title->setText(Core::tr(u"Trova duplicati"_s));
    m_intro->setText(Core::tr(
        u"Cerca nel backup i file identici (stessa foto, video o documento salvato più volte). Le cartelle di WhatsApp e i messaggi non vengono toccati. I doppioni non vengono cancellati: vanno nella cartella \"{a}\"."_s,
        Core::Transfer::REMOVED_DUPLICATES_FOLDER));
    m_phoneLabel->setText(Core::tr(u"Telefono"_s));
    m_ruleLabel->setText(Core::tr(u"Quale copia tenere"_s));
    // Emptying and refilling leaves the first rule selected, whatever the controller holds; the
    // showState call at the end puts the real one back.
    m_ruleCombo->clear();
    for (KeepRule rule : RULES)
        m_ruleCombo->addItem(ruleText(rule));
    m_searchButton->setText(Core::tr(u"Cerca i duplicati"_s));
    m_openFolderButton->setText(Core::tr(u"Apri cartella"_s));
    m_moveButton->setText(Core::tr(u"Sposta i doppioni in \"{a}\""_s, Core::Transfer::REMOVED_DUPLICATES_FOLDER));
    // The summary, the count of further groups and the removed files' button get their texts only
    // in showState, so they change language through this call.
    showState(DupsChange::Everything);
}

// Each block names every aspect its widgets depend on, so a widget that also depends on busy is
// updated when either changes. A new dependency has to be added to the block's condition, or the
// widget keeps its old state.
void DuplicatesPage::showState(DupsChanges what)
{
    const bool busy = m_dups->busy();
    if (what & (DupsChange::Phones | DupsChange::Busy)) {
        if (what & DupsChange::Phones)
            fillPhones();
        m_phoneRow->setVisible(m_dups->phones().size() >= 2);
        m_phoneCombo->setEnabled(!busy);
    }
    if (what & (DupsChange::Rule | DupsChange::Busy)) {
        // The distance from the start of RULES is the drop-down index: Smallest is found at
        // position 2 and selects the third entry.
        m_ruleCombo->setCurrentIndex(int(std::find(std::begin(RULES), std::end(RULES), m_dups->rule()) - RULES));
        m_ruleCombo->setEnabled(!busy);
        m_model->setRule(m_dups->rule());
    }
    if (what & DupsChange::Busy) {
        // Going back is locked along with the other actions, so this button cannot close the page
        // while work is running.
        m_back->setEnabled(!busy);
        m_searchButton->setEnabled(!busy);
        m_moveButton->setEnabled(!busy);
    }
    if (what & (DupsChange::Busy | DupsChange::Progress | DupsChange::Groups)) {
        const auto progress = m_dups->progress();
        // All three conditions count: once groups are on show the bar stays hidden, even if the
        // controller is busy and reports progress.
        const bool showBar = busy && progress && !m_dups->groups();
        // An example for the fraction set below: 0.426 is 42.6 percent, rounds to 43 and is passed
        // as 0.435, which the bar cuts to 43; passed unchanged it would read 42.
        m_progress->setVisible(showBar);
        // This page rounds the percentage where the bar cuts it: half a percent above the
        // rounded value cuts to that value.
        if (showBar)
            m_progress->setFraction((std::round(*progress * 100) + 0.5) / 100);
    }
    if (what & DupsChange::RemovedSize) {
        QString text = Core::tr(u"Apri la cartella dei duplicati rimossi"_s);
        // Asks whether a size is known, not whether it is above zero, so a measured size of zero
        // is still shown.
        if (const auto size = m_dups->removedSize())
            text += u" ("_s + Core::formatBytes(double(*size)) + u")"_s;
        m_openRemovedButton->setText(text);
    }
    if (what & DupsChange::Message) {
        const auto& message = m_dups->message();
        m_messageCard->setVisible(message.has_value());
        m_messageText->setText(message.value_or(QString()));
    }
    if (what & DupsChange::Groups) {
        // Three cases: no value means there is no result, so the summary, the button and the list
        // are hidden; an empty list shows the summary alone; a filled one shows all three.
        const auto& groups = m_dups->groups();
        m_model->setGroups(groups.value_or(QList<Duplicates::DupGroup>()), m_dups->rule());
        m_summary->setVisible(groups.has_value());
        m_summary->setText(groups ? Duplicates::searchSummary(*groups) : QString());
        m_moveButton->setVisible(groups && !groups->isEmpty());
        m_list->setVisible(groups && !groups->isEmpty());
        // Read after setGroups, so the count belongs to the new result. With 130 groups and a
        // limit of 100, the line speaks of 30 more.
        m_more->setVisible(m_model->hiddenGroups() > 0);
        m_more->setText(Core::tr(u"…e altri {a} gruppi."_s, m_model->hiddenGroups()));
    }
}

void DuplicatesPage::refresh(HomeChanges what)
{
    // When the folder or the phones are missing, the controller keeps its previous sources instead
    // of receiving empty ones.
    if (what & (HomeChange::PairedPhones | HomeChange::Folders | HomeChange::Settings)) {
        // The home screen shows this page only with a backup folder and a paired phone.
        if (!backupRoot().isEmpty() && !m_context.controller.phones().names().isEmpty())
            m_dups->setSources(backupRoot(), m_context.controller.phones().names());
    }
    // Placed after setSources, so the full showState inside retranslate already reads the new
    // sources.
    if (what & HomeChange::Language)
        retranslate();
}

} // namespace Pc::Ui
