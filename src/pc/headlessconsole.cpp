/*
 * Turns the controller's signals into terminal lines and log lines. The constructor ties groups of
 * HomeChange flags to the show methods, and each of these reads the current state from the
 * controller instead of taking it from the signal. Signals come far more often than there is news,
 * so the methods remember what they last showed (link, error, folder problem, backup state and
 * time) and stay silent on a repeat. Progress goes through progressLine(), which serves both the
 * log and the user's language.
 */
#include "pc/headlessconsole.h"

#include "core/format.h"
#include "core/log.h"
#include "core/transfer/receiver.h"
#include "pc/homecontroller.h"
#include "pc/storecheck/storecheckscheduler.h"
#include "pc/terminalqr.h"
#include "core/translations.h"

using namespace Qt::StringLiterals;
using Core::Transfer::BackupActivity;
using Core::Transfer::BackupState;

namespace Pc {

namespace {

// The line in the log's Italian (forUser false) or in the user's language.
QString progressLine(const BackupActivity& a, bool forUser)
{
    // Only the template is looked up in the translations; the values are filled in afterwards, so
    // the lookup key stays the plain Italian text with its placeholders.
    const auto text = [forUser](const QString& italian, const QStringList& values) {
        return Core::trFill(forUser ? Core::trLookup(italian) : italian, values);
    };
    const QStringList counts{a.alias, QString::number(a.filesSaved), Core::formatBytes(double(a.bytesSaved)),
                             QString::number(a.skipped)};
    if (a.state == BackupState::Done)
        return text(TR_NOOP(u"Backup da {a} completato: {b} file salvati ({c}), {d} già presenti"_s), counts);
    if (a.state == BackupState::Interrupted)
        return text(TR_NOOP(u"Backup da {a} interrotto: {b} file salvati ({c}), {d} già presenti"_s), counts);
    QString line = text(TR_NOOP(u"Backup da {a}: {b}/{c} file, {d} di {e}"_s),
                        {a.alias, QString::number(a.filesSaved), QString::number(a.totalFiles),
                         Core::formatBytes(double(a.bytesReceived)), Core::formatBytes(double(a.totalBytes))});
    // The optional parts follow only when they are known. A fraction of 0.256 gives " (26%)", and
    // a backup without a fraction simply has no percentage.
    if (const auto fraction = a.fraction())
        line += u" ("_s + QString::number(qRound(*fraction * 100)) + u"%)"_s;
    if (a.speed > 0)
        line += u", "_s + Core::formatBytes(a.speed) + u"/s"_s;
    if (const auto eta = a.eta())
        line += text(TR_NOOP(u", mancano {a}"_s), {Core::formatDuration(*eta)});
    if (a.currentFile)
        line += u" · "_s + *a.currentFile;
    return line;
}

} // namespace

QString backupProgressLine(const BackupActivity& a)
{
    return progressLine(a, false);
}

QString backupProgressText(const BackupActivity& a)
{
    return progressLine(a, true);
}

HeadlessConsole::HeadlessConsole(HomeController& controller, Writer write, QObject* parent)
    : QObject(parent), m_controller(controller), m_write(std::move(write))
{
    // start() emits changed() just before started(), with isStarted() already true, so the handler
    // below has usually shown all this; the remembered values then keep it from being printed
    // twice.
    connect(&controller, &HomeController::started, this, [this] {
        showError();
        showFolderProblem();
        showPairLink();
    });
    connect(&controller, &HomeController::changed, this, [this](HomeChanges what) {
        if (what & (HomeChange::Pairing | HomeChange::Error | HomeChange::PairedPhones))
            showPairLink();
        // Errors and folder problems raised while the services are still starting wait for
        // isStarted(); the changed() at the end of start() brings them out.
        if ((what & HomeChange::Error) && m_controller.isStarted())
            showError();
        if (what & (HomeChange::Activity | HomeChange::BackupState | HomeChange::Clock))
            showProgress();
        if ((what & HomeChange::Folders) && m_controller.isStarted())
            showFolderProblem();
    });
    connect(&controller, &HomeController::backupsOverdue, this, [this](const QList<OverdueBackup>& phones) {
        for (const OverdueBackup& phone : phones)
            m_write(overdueText(phone) + u'\n');
    });
    connect(controller.storeCheck(), &StoreCheck::StoreCheckScheduler::damageFound, this,
            [this](const Core::Transfer::StoreVerifyReport& report) {
                for (const QString& text : StoreCheck::damageTexts(report))
                    m_write(text + u'\n');
            });
    connect(&controller, &HomeController::shortMessage, this, [this](const QString& text) { m_write(text + u'\n'); });
    connect(&controller, &HomeController::showWindowRequested, this,
            [] { Core::Log::i(u"Richiesta di mostrare la finestra: nessuna finestra in modalità senza finestra"_s); });
}

void HeadlessConsole::showPairLink()
{
    // Every new code is printed, also after a re-pairing (whose notice is the controller's
    // message): without its link no further phone could pair until a restart.
    const auto link = m_controller.pairLink();
    const auto* receiver = m_controller.receiver();
    // Nothing is remembered on this way out, so the next pairing, error or phone change tries
    // again.
    if (!link || !receiver || receiver->port() == 0)
        return;
    const QString uri = link->toUri();
    if (uri == m_shownLink)
        return;
    m_shownLink = uri;
    // The link carries the one-time pairing code: the terminal shows it, the log does not.
    m_write(u"\n"_s + Core::tr(u"Per abbinare un telefono, inquadra questo QR code con Vellmora+ sul telefono:"_s)
            + u"\n\n"_s + drawTerminalQr(uri) + u"\n"_s + Core::tr(u"Link di abbinamento: {a}"_s, uri)
            + u"\n"_s
            // Under a service manager this reaches only the journal: say how to see it again.
            + Core::tr(u"Per rivederli in seguito: vellmora-tool pair-link"_s) + u"\n\n"_s);
}

void HeadlessConsole::showError()
{
    const std::optional<QString>& error = m_controller.errorMessage();
    if (error && error != m_shownError)
        m_write(*error + u'\n');
    // Stored also when there is no error: once an error has been cleared, the same text counts as
    // new and is printed again.
    m_shownError = error;
}

void HeadlessConsole::showFolderProblem()
{
    const std::optional<QString> problem = m_controller.backupFolderProblem();
    if (problem != m_shownFolderProblem && problem)
        m_write(*problem + u'\n');
    // Becomes empty when the folder resolves again, so a disk that is disconnected a second time
    // is reported a second time.
    m_shownFolderProblem = problem;
}

void HeadlessConsole::showProgress()
{
    const auto& activity = m_controller.phoneActivity().activity();
    if (!activity)
        return;
    const QDateTime now = QDateTime::currentDateTime();
    const bool stateChanged = activity->state != m_lastState;
    // The interval applies to running backups only. With a line at 12:00:00, changes up to
    // 12:00:04 are dropped and the first one from 12:00:05 prints; a finished or interrupted
    // backup gets its line through stateChanged.
    const bool due = activity->state == BackupState::Running
                     && (!m_lastLine.isValid() || m_lastLine.secsTo(now) >= PROGRESS_EVERY_SECONDS);
    if (!stateChanged && !due)
        return;
    m_lastState = activity->state;
    // Set for state changes too, so the five seconds count from the last line of either kind.
    m_lastLine = now;
    Core::Log::i(backupProgressLine(*activity));
    // A terminal that does not show the log gets the line in the user's language.
    if (!Core::Log::mirroredToConsole())
        m_write(backupProgressText(*activity) + u'\n');
}

} // namespace Pc
