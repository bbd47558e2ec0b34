#include "pc/headlessconsole.h"

#include "core/format.h"
#include "core/log.h"
#include "pc/homecontroller.h"
#include "pc/terminalqr.h"
#include "core/translations.h"

using namespace Qt::StringLiterals;
using Core::Transfer::BackupActivity;
using Core::Transfer::BackupState;

namespace Pc {

QString backupProgressLine(const BackupActivity& a)
{
    const QString files = QString::number(a.filesSaved) + u" file salvati ("_s + Core::formatBytes(double(a.bytesSaved))
                          + u"), "_s + QString::number(a.skipped) + u" già presenti"_s;
    if (a.state == BackupState::Done)
        return u"Backup da "_s + a.alias + u" completato: "_s + files;
    if (a.state == BackupState::Interrupted)
        return u"Backup da "_s + a.alias + u" interrotto: "_s + files;
    QString line = u"Backup da "_s + a.alias + u": "_s + QString::number(a.filesSaved) + u'/'
                   + QString::number(a.totalFiles) + u" file, "_s + Core::formatBytes(double(a.bytesReceived)) + u" di "_s
                   + Core::formatBytes(double(a.totalBytes));
    if (const auto fraction = a.fraction())
        line += u" ("_s + QString::number(qRound(*fraction * 100)) + u"%)"_s;
    if (a.speed > 0)
        line += u", "_s + Core::formatBytes(a.speed) + u"/s"_s;
    if (const auto eta = a.eta())
        line += u", mancano "_s + Core::formatDuration(*eta);
    if (a.currentFile)
        line += u" · "_s + *a.currentFile;
    return line;
}

HeadlessConsole::HeadlessConsole(HomeController& controller, Writer write, QObject* parent)
    : QObject(parent), m_controller(controller), m_write(std::move(write))
{
    connect(&controller, &HomeController::started, this, [this] {
        if (const auto& error = m_controller.errorMessage())
            m_write(*error + u'\n');
        showPairLink();
    });
    connect(&controller, &HomeController::changed, this, [this](HomeChanges what) {
        if (what & (HomeChange::Pairing | HomeChange::Error | HomeChange::PairedPhones))
            showPairLink();
        if (what & (HomeChange::Activity | HomeChange::BackupState | HomeChange::Clock))
            showProgress();
    });
    connect(&controller, &HomeController::backupsOverdue, this, [this](const QList<OverdueBackup>& phones) {
        for (const OverdueBackup& phone : phones)
            m_write(overdueText(phone) + u'\n');
    });
    connect(&controller, &HomeController::shortMessage, this, [this](const QString& text) { m_write(text + u'\n'); });
    connect(&controller, &HomeController::showWindowRequested, this,
            [] { Core::Log::i(u"Richiesta di mostrare la finestra: nessuna finestra in modalità senza finestra"_s); });
}

void HeadlessConsole::showPairLink()
{
    const auto link = m_controller.pairLink();
    if (!link || m_controller.errorMessage())
        return;
    const QString uri = link->toUri();
    if (uri == m_shownLink)
        return;
    m_shownLink = uri;
    // The link carries the one-time pairing code: the terminal shows it, the log does not.
    m_write(u"\n"_s + Core::tr(u"Per abbinare un telefono, inquadra questo QR code con Vellmora+ sul telefono:"_s)
            + u"\n\n"_s + drawTerminalQr(uri) + u"\n"_s + Core::tr(u"Link di abbinamento: {a}"_s, uri) + u"\n"_s
            // Under a service manager this reaches only the journal: say how to see it again.
            + Core::tr(u"Per rivederli in seguito: vellmora-tool pair-link"_s) + u"\n\n"_s);
}

void HeadlessConsole::showProgress()
{
    const auto& activity = m_controller.activity();
    if (!activity)
        return;
    const QDateTime now = QDateTime::currentDateTime();
    const bool stateChanged = activity->state != m_lastState;
    const bool due = activity->state == BackupState::Running
                     && (!m_lastLine.isValid() || m_lastLine.secsTo(now) >= PROGRESS_EVERY_SECONDS);
    if (!stateChanged && !due)
        return;
    m_lastState = activity->state;
    m_lastLine = now;
    Core::Log::i(backupProgressLine(*activity));
}

} // namespace Pc
