/*
 * Shows the state of the store check and passes the user's wishes on. Clicking the button asks the
 * scheduler for a check, and the scheduler's stateChanged signal then drives the label, the button
 * and checkFinished. Changes in the two combo boxes update the panel's own copy of the plan, which
 * is handed to the SetPlan callback. The scheduler is held through a QPointer, which turns null if
 * it is destroyed first, so later uses test it.
 */
#include "pc/ui/storecheck/storecheckpanel.h"

#include "core/transfer/storeverify.h"
#include "core/translations.h"
#include "pc/screens/hometexts.h"
#include "pc/storecheck/storecheckscheduler.h"
#include "pc/ui/widgets.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using Core::Transfer::StoreVerifyReport;

namespace Pc::Ui {

StoreCheckPanel::StoreCheckPanel(StoreCheck::StoreCheckScheduler& scheduler, StoreCheck::StoreCheckPlan plan,
                                 SetPlan setPlan, QWidget* parent)
    : QWidget(parent), m_scheduler(&scheduler), m_plan(plan), m_setPlan(std::move(setPlan))
{
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    m_result = label(QString(), "muted");
    // Keeps Qt from guessing the format and reading markup into the summary text.
    m_result->setTextFormat(Qt::PlainText);
    m_result->setWordWrap(true);
    v->addWidget(m_result);
    m_button = button(Core::tr(u"Controlla i backup"_s), "outlined", u"check_circle"_s);
    auto* row = new QHBoxLayout;
    row->addWidget(m_button);
    row->addStretch(1);
    v->addLayout(row);
    // Without the callback both combo pointers stay null. That is harmless because choicesChanged
    // is connected only to combos created in this block.
    if (m_setPlan) {
        const QString never = Core::tr(u"Mai"_s);
        m_sample = daysChoice({{1, Core::tr(u"Ogni giorno"_s)},
                               {7, Core::tr(u"Ogni settimana"_s)},
                               {14, Core::tr(u"Ogni 2 settimane"_s)},
                               {0, never}},
                              m_plan.sampleDays);
        m_full = daysChoice({{7, Core::tr(u"Ogni settimana"_s)},
                             {30, Core::tr(u"Ogni mese"_s)},
                             {90, Core::tr(u"Ogni 3 mesi"_s)},
                             {0, never}},
                            m_plan.fullDays);
        v->addSpacing(4);
        v->addWidget(label(Core::tr(u"Controllo automatico"_s)));
        auto* choices = new QHBoxLayout;
        choices->setSpacing(8);
        for (const auto& [text, combo] :
             {std::pair{Core::tr(u"Una parte dei file"_s), m_sample}, std::pair{Core::tr(u"Tutti i file"_s), m_full}}) {
            auto* name = label(text, "muted");
            name->setWordWrap(false);
            choices->addWidget(name);
            choices->addWidget(combo);
            choices->addSpacing(12);
        }
        choices->addStretch(1);
        v->addLayout(choices);
        auto* note = label(
            Core::tr(u"Il controllo automatico lavora quando il PC è libero e si ferma mentre arriva un backup."_s),
            "small");
        note->setWordWrap(true);
        v->addWidget(note);
    }
    connect(m_button, &QPushButton::clicked, this, &StoreCheckPanel::startCheck);
    // The end of a check is the step from running to not running, found by comparing with
    // m_wasRunning. The label is refreshed before the signal goes out, so receivers find the panel
    // already showing the outcome.
    connect(&scheduler, &StoreCheck::StoreCheckScheduler::stateChanged, this, [this] {
        const bool running = m_scheduler && m_scheduler->isRunning();
        showState();
        if (m_wasRunning && !running)
            emit checkFinished();
        m_wasRunning = running;
    });
    // Starting from the real state lets a panel opened in the middle of a check still report its
    // end.
    m_wasRunning = scheduler.isRunning();
    showState();
}

QComboBox* StoreCheckPanel::daysChoice(const QList<QPair<int, QString>>& choices, int current)
{
    auto* combo = new QComboBox;
    for (const auto& [days, text] : choices)
        combo->addItem(text, days);
    // A plan may hold an interval that is not on offer. With current = 3, "Ogni 3 giorni" is
    // inserted at the top and selected, so the box shows the real setting instead of a wrong one.
    if (combo->findData(current) < 0)
        combo->insertItem(0, Core::tr(u"Ogni {a} giorni"_s, current), current);
    combo->setCurrentIndex(combo->findData(current));
    // QComboBox::activated fires on a user's choice and not on setCurrentIndex, so filling the
    // boxes never calls setPlan, and both combos exist by the time the slot runs.
    connect(combo, &QComboBox::activated, this, &StoreCheckPanel::choicesChanged);
    return combo;
}

void StoreCheckPanel::choicesChanged()
{
    // Both intervals are read back from the item data whichever box changed; 0 is the value behind
    // "Mai".
    m_plan.sampleDays = m_sample->currentData().toInt();
    m_plan.fullDays = m_full->currentData().toInt();
    if (m_setPlan)
        m_setPlan(m_plan);
}

void StoreCheckPanel::startCheck()
{
    if (!m_scheduler || m_scheduler->isRunning())
        return;
    m_scheduler->checkNow();
    // Refreshes at once, so the panel does not depend on a signal to show a check that has already
    // started.
    showState();
}

void StoreCheckPanel::showState()
{
    const bool running = m_scheduler && m_scheduler->isRunning();
    m_button->setEnabled(m_scheduler && !running);
    if (running) {
        m_result->setText(Core::tr(u"Controllo dei backup in corso…"_s));
        return;
    }
    // The conditional yields a temporary optional, which the const reference keeps alive until the
    // function returns. A destroyed scheduler thus reads like one with no check yet.
    const auto& last = m_scheduler ? m_scheduler->last() : std::optional<StoreVerifyReport>{};
    if (!last) {
        m_result->setText(Core::tr(u"I backup non sono ancora stati controllati."_s));
        return;
    }
    const QString when = Screens::dateLine(last->when);
    // A report with samplePercent 100 gets the plain heading; one with 25 adds "a campione (25%
    // dei file)", so a partial check is not mistaken for a full one.
    const QString heading = last->samplePercent >= 100
                                ? Core::tr(u"Ultimo controllo il {a}"_s, when)
                                : Core::tr(u"Ultimo controllo il {a}, a campione ({b}% dei file)"_s, when,
                                           last->samplePercent);
    m_result->setText(heading + u": "_s + Core::Transfer::storeCheckSummary(*last));
}

} // namespace Pc::Ui
