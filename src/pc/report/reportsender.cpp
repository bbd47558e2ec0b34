/*
 * Gathers the facts, writes the report file, fills the clipboard and runs the launch steps that
 * planMail chose. The order matters: the log is flushed before it is read, and the file exists
 * before a command names its path. Exceptions derived from std::exception end in one logged error
 * and one text for the user; the report file and the clipboard text may already be in place by
 * then.
 */
#include "pc/report/reportsender.h"

#include "core/atomicfile.h"
#include "core/log.h"
#include "core/osinfo.h"
#include "core/translations.h"
#include "core/version.h"
#include "pc/report/mailplan.h"
#include "pc/report/problemreport.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSysInfo>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace Pc::Report {
namespace {

// Returns the path with native separators, because it goes into the mail programs' command lines.
QString writeReport(const QString& folder, const QString& text)
{
    const QString path = QDir(folder).filePath(reportFileName(QDateTime::currentDateTime()));
    Core::writeFileAtomically(path, text.toUtf8());
    return QDir::toNativeSeparators(path);
}

void launch(Platform::MailLauncher& launcher, const MailLaunch& step)
{
    const bool started = step.program.isEmpty() ? launcher.openUrl(step.url)
                                                : launcher.startDetached(step.program, step.arguments);
    if (!started) {
        // For a link only the scheme is named, as in "mailto:", which keeps the user's text out of
        // the error message.
        const QString what = step.program.isEmpty() ? step.url.scheme() + u':' : step.program;
        throw std::runtime_error((u"non avviato: "_s + what).toStdString());
    }
}

} // namespace

std::optional<QString> sendReport(const QString& description, const QString& supportAddress,
                                  Platform::MailLauncher& launcher)
{
    try {
        Core::Log::flush();
        const ReportFacts facts{u"PC "_s + QSysInfo::machineHostName(), Core::osName() + u' ' + Core::osVersion(),
                                Core::currentLanguage(), QDateTime::currentDateTime(), Core::Log::filePath()};
        const QString path = writeReport(launcher.desktopFolder(), buildReport(facts, description));
        const QString fileName = QFileInfo(path).fileName();
        // The two bodies differ by who attaches: the first says the log is in the attached file,
        // the second names the file that the user has to add by hand.
        MailMessage message{
            supportAddress,
            u"Vellmora+ "_s + Core::appVersion() + u" - "_s + Core::tr(u"segnalazione dal PC"_s),
            description + u"\n\n"_s + Core::tr(u"(Il registro di Vellmora+ è nel file allegato.)"_s),
            description + u"\n\n"_s
                + Core::tr(u"Allego il file {a} con il registro di Vellmora+ (è sul Desktop)."_s, fileName),
            path,
        };
        // Copied before the launches, so the text can be pasted even if no mail program starts.
        launcher.setClipboardText(supportAddress + u"\n\n"_s + message.linkBody);
        const MailPlan plan = planMail(launcher.system(), message,
                                       [&launcher](const QString& exe) { return launcher.findProgram(exe); });
        // A step that fails throws, so the ones after it are not tried.
        for (const MailLaunch& step : plan.launches)
            launch(launcher, step);
        Core::Log::i(u"Segnalazione preparata con "_s + plan.handlerName + u": "_s + path);
        return std::nullopt;
    } catch (const std::exception& error) {
        Core::Log::e(u"Segnalazione non preparata"_s, error);
        return Core::tr(u"Non riesco a preparare l'email. Scrivi a {a} descrivendo il problema."_s, supportAddress);
    }
}

} // namespace Pc::Report
