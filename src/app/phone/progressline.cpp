/*
 * Turns the reports of a running backup into one line of status text and hands it to a writer
 * function. Each update() first feeds the newly copied bytes to the speed meter, then decides by
 * the time since the last output whether to write, and format() composes the text. Writing in
 * place leaves the cursor on the line, so finish() has to come before other output.
 */
#include "app/phone/progressline.h"

#include "core/format.h"
#include "core/translations.h"

#include <chrono>
#include <cmath>

using namespace Qt::StringLiterals;
using Phone::BackupPhase;

namespace PhoneApp {
namespace {

constexpr qint64 REDRAW_EVERY_MS = 250;
constexpr qint64 LINE_EVERY_MS = 2000;

QString phaseLabel(BackupPhase phase, const QString& alias)
{
    switch (phase) {
    case BackupPhase::Scanning: return Core::tr(u"Cerco i file sul telefono…"_s);
    case BackupPhase::Comparing: return Core::tr(u"Controllo cosa c'è già su {a}…"_s, alias);
    case BackupPhase::Copying: return Core::tr(u"Copio su {a}"_s, alias);
    case BackupPhase::Done: return Core::tr(u"Finito"_s);
    }
    return {};
}

} // namespace

QString ProgressLine::format(const Phone::BackupProgress& p, const QString& pcAlias, double bytesPerSecond)
{
    QString line = phaseLabel(p.phase, pcAlias);
    if (p.phase == BackupPhase::Scanning)
        return line;
    line += Core::tr(u" · file {a} di {b} ({c} già presenti)"_s, p.filesCopied, p.filesToCopy, p.filesSkipped);
    line += u" · "_s + Core::formatBytes(double(p.bytesCopied)) + u" / "_s + Core::formatBytes(double(p.bytesToCopy));
    if (p.phase == BackupPhase::Copying && bytesPerSecond > 0) {
        line += u" · "_s + Core::formatBytes(bytesPerSecond) + u"/s"_s;
        // 3,000,000 bytes left at 2,000,000 bytes a second give 1.5 s, passed on as 1500 ms. The
        // floor of 0 covers more bytes copied than planned.
        const double left = double(std::max<qint64>(p.bytesToCopy - p.bytesCopied, 0)) / bytesPerSecond;
        line += u" · "_s
                + Core::tr(u"mancano {a}"_s,
                           Core::formatDuration(std::chrono::milliseconds(qint64(std::lround(left * 1000)))));
    }
    if (p.errors > 0)
        line += Core::tr(u" · {a} errori"_s, p.errors);
    return line;
}

void ProgressLine::update(const Phone::BackupProgress& progress, const QString& pcAlias)
{
    if (progress.bytesCopied > m_lastBytes) {
        m_speed = m_meter.add(progress.bytesCopied - m_lastBytes);
        m_lastBytes = progress.bytesCopied;
    } else if (progress.bytesCopied < m_lastBytes) {
        // A lower count only moves the baseline: the last speed stays, and the next growth is
        // measured from here.
        m_lastBytes = progress.bytesCopied;
    }
    const bool last = progress.phase == BackupPhase::Done;
    const qint64 every = m_mode == Lines ? LINE_EVERY_MS : REDRAW_EVERY_MS;
    // Done is written whatever the interval, or the output could end on an older state.
    if (!last && m_shown.isValid() && m_shown.elapsed() < every)
        return;
    m_shown.start();
    const QString text = format(progress, pcAlias, m_speed);
    if (m_mode == Lines) {
        m_write(text + u'\n');
        return;
    }
    // After 60 characters a text of 52 gets 8 spaces, which wipe the tail of the longer one.
    const int padding = std::max(0, m_width - int(text.size()));
    m_width = int(text.size());
    m_write(u'\r' + text + QString(padding, u' '));
    m_open = true;
}

void ProgressLine::finish()
{
    if (!m_open)
        return;
    m_write(u"\n"_s);
    m_open = false;
    m_width = 0;
}

} // namespace PhoneApp
