/*
 * Turns the controller's state at one moment into the texts and flags of the backup card. Without
 * a phone activity the card falls back to the last backup kept in the settings. Otherwise the
 * activity gives one of three cards, running, completed or interrupted, and the body lines are
 * appended in the order shown.
 */
#include "pc/screens/backupcardview.h"

#include "core/format.h"
#include "core/schedule/schedulelabels.h"
#include "core/translations.h"
#include "pc/homecontroller.h"
#include "pc/screens/hometexts.h"

#include <cmath>

using namespace Qt::StringLiterals;
using Core::tr;
using Core::Transfer::BackupState;

namespace Pc::Screens {

QString percentText(double fraction)
{
    // Clamped first, then rounded down: 0.999 gives 99%, so 100% appears once the fraction reaches
    // 1, and 1.2 still gives 100%.
    return QString::number(int(std::floor(std::clamp(fraction, 0.0, 1.0) * 100))) + u"%"_s;
}

BackupCardView BackupCardView::of(const HomeController& controller, const QDateTime& now)
{
    BackupCardView v;
    v.canOpenFolder = controller.backupDir().has_value();
    const auto& activity = controller.phoneActivity().activity();
    // Judged against `now` rather than read from the activity's state, and tested before it below.
    v.running = controller.phoneActivity().backupRunningAt(now);
    if (!activity) {
        v.title = tr(u"Backup del telefono"_s);
        v.lines.append(lastBackupSummary(controller.settings(), now.date()));
        return v;
    }
    const QString at = activity->updated.toString(u"HH:mm"_s);
    if (v.running) {
        v.title = tr(u"Backup in corso da {a}"_s, activity->alias);
        v.icon = Icon::Sync;
    } else if (activity->state == BackupState::Done) {
        v.title = tr(u"Backup da {a} completato (ore {b})"_s, activity->alias, at);
        v.icon = Icon::Done;
    } else {
        // Reached by any activity that is neither running at `now` nor done, whatever state it
        // last recorded. The icon stays the default one.
        v.title = tr(u"Backup da {a} interrotto (ore {b})"_s, activity->alias, at);
    }
    if (v.running) {
        v.showBar = true;
        v.fraction = activity->fraction();
        v.lines.append(tr(u"File {a} di {b} · {c} di {d}"_s, activity->filesSaved, activity->totalFiles,
                          Core::formatBytes(double(activity->bytesReceived)),
                          Core::formatBytes(double(activity->totalBytes))));
        // A speed of zero or less shows "…" instead of a figure; the estimated time joins the same
        // line when there is one.
        QString speed = tr(u"Velocità: {a}"_s,
                           activity->speed > 0 ? Core::formatBytes(activity->speed) + u"/s"_s : u"…"_s);
        if (const auto eta = activity->eta())
            speed += u" · "_s + tr(u"Tempo stimato: {a}"_s, Core::formatDuration(*eta));
        v.lines.append(speed);
    } else {
        v.lines.append(
            tr(u"{a} file salvati ({b})."_s, activity->filesSaved, Core::formatBytes(double(activity->bytesSaved))));
    }
    if (activity->skipped > 0)
        v.lines.append(tr(u"{a} file erano già presenti e sono stati saltati."_s, activity->skipped));
    // Shown for the interrupted case alone, after the counts.
    if (!v.running && activity->state != BackupState::Done)
        v.lines.append(tr(u"Al prossimo backup riprenderà da dove si è fermato."_s));
    if (v.running && activity->currentFile && !activity->currentFile->isEmpty())
        v.currentFile = activity->currentFile;
    return v;
}

} // namespace Pc::Screens
