/*
 * Shows the outcome of the last store check and lets the user start a new one. A click locks the
 * button and starts a detached coroutine, which waits for the worker and then emits the panel's
 * checkFinished. The handler unlocks the button and reads the saved outcome back from the backup
 * root, so opening the panel and finishing a check fill the label by the same path.
 */
#include "pc/ui/storecheck/storecheckpanel.h"

#include "core/async.h"
#include "core/errors.h"
#include "core/log.h"
#include "core/onworker.h"
#include "core/transfer/storeverify.h"
#include "core/translations.h"
#include "pc/screens/hometexts.h"
#include "pc/ui/widgets.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using Core::Transfer::StoreVerifyReport;

namespace Pc::Ui {
namespace {

// Runs on a worker: reads every stored file, keeps the outcome in the backup root.
std::optional<StoreVerifyReport> checkNow(const QString& root)
{
    try {
        const StoreVerifyReport report = Core::Transfer::verifyStore(root, {});
        // Saving comes before the return because showLast reads the saved file outcome, not this
        // report; the returned value serves the log line alone.
        Core::Transfer::saveLastStoreCheck(root, report);
        return report;
    } catch (const Core::VellmoraError& e) {
        Core::Log::e(u"Controllo dei backup non riuscito"_s, e.message());
        return std::nullopt;
    }
}

QCoro::Task<> runCheck(QPointer<StoreCheckPanel> panel, QString root)
{
    // A named task: GCC 12 destroys a lambda temporary inside a co_await expression twice.
    auto checking = Core::onLongJobWorker([root] { return checkNow(root); });
    const auto report = co_await checking;
    // The panel may have been destroyed during the wait; the QPointer is then null and nothing may
    // be emitted on it.
    if (!panel)
        co_return;
    if (report)
        Core::Log::i(u"Controllo dei backup: "_s + QString::number(report->checked) + u" file controllati, "_s +
                     QString::number(report->changed) + u" cambiati, "_s + QString::number(report->missing) +
                     u" mancanti"_s);
    // Emitted after a failed check too, otherwise the button would stay disabled. The label then
    // shows whatever outcome was saved last.
    emit panel->checkFinished();
}

} // namespace

StoreCheckPanel::StoreCheckPanel(QString backupRoot, QWidget* parent) : QWidget(parent), m_root(std::move(backupRoot))
{
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    m_result = label(QString(), "muted");
    m_result->setTextFormat(Qt::PlainText);
    m_result->setWordWrap(true);
    v->addWidget(m_result);
    m_button = button(Core::tr(u"Controlla i backup"_s), "outlined", u"check_circle"_s);
    auto* row = new QHBoxLayout;
    row->addWidget(m_button);
    row->addStretch(1);
    v->addLayout(row);
    connect(m_button, &QPushButton::clicked, this, &StoreCheckPanel::startCheck);
    connect(this, &StoreCheckPanel::checkFinished, this, [this] {
        m_button->setEnabled(true);
        showLast();
    });
    showLast();
}

void StoreCheckPanel::startCheck()
{
    // The disabled button doubles as the "check running" flag, so a direct call during a check
    // does nothing.
    if (!m_button->isEnabled())
        return;
    m_button->setEnabled(false);
    m_result->setText(Core::tr(u"Controllo dei backup in corso…"_s));
    Core::runDetached(runCheck(QPointer<StoreCheckPanel>(this), m_root), u"Controllo dei backup"_s);
}

void StoreCheckPanel::showLast()
{
    const auto last = Core::Transfer::lastStoreCheck(m_root);
    if (!last) {
        m_result->setText(Core::tr(u"I backup non sono ancora stati controllati."_s));
        return;
    }
    m_result->setText(Core::tr(u"Ultimo controllo il {a}"_s, Screens::dateLine(last->when)) + u": "_s +
                      Core::Transfer::storeCheckSummary(*last));
}

} // namespace Pc::Ui
