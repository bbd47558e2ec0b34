/*
 * Builds the report's text and file name from the given facts; the log is read through logTail.
 * buildReport inserts the description as it comes, so replacing a blank one with
 * describedOrUnwritten is up to the caller.
 */
#include "pc/report/problemreport.h"

#include "core/version.h"
#include "pc/report/logtail.h"

using namespace Qt::StringLiterals;

namespace Pc::Report {

QString describedOrUnwritten(const QString& typed)
{
    const QString trimmed = typed.trimmed();
    return trimmed.isEmpty() ? u"(non scritto)"_s : trimmed;
}

QString reportFileName(const QDateTime& now)
{
    // The time has no colon, which Windows forbids in file names. Two reports within one minute
    // get the same name.
    return u"Vellmora-segnalazione-"_s + now.toString(u"yyyy-MM-dd-HHmm"_s) + u".txt"_s;
}

QString buildReport(const ReportFacts& facts, const QString& description)
{
    // Without a log path the heading stays, with nothing under it.
    const QString tail = facts.logPath.isEmpty() ? QString() : logTail(facts.logPath);
    const QStringList lines{
        u"Segnalazione Vellmora+ "_s + Core::appVersion(),
        u"Data: "_s + facts.now.toString(u"yyyy-MM-dd HH:mm"_s),
        u"Dispositivo: "_s + facts.device,
        u"Sistema: "_s + facts.system,
        u"Lingua: "_s + facts.language,
        QString(),
        u"Cosa è successo:"_s,
        description,
        QString(),
        u"--- Registro (ultime righe) ---"_s,
        tail,
    };
    return lines.join(u'\n');
}

} // namespace Pc::Report
