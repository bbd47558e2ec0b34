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

// Where the file is, for the texts that go with it: the product's own words for the Desktop, the
// folder itself when the report had to go elsewhere (no Desktop folder).
QString attachedFileLine(const QString& path)
{
    const QFileInfo file(path);
    if (file.dir().dirName() == u"Desktop"_s)
        return Core::tr(u"Allego il file {a} con il registro di Vellmora+ (è sul Desktop)."_s, file.fileName());
    return Core::tr(u"Allego il file {a} con il registro di Vellmora+ (è nella cartella {b})."_s, file.fileName(),
                    QDir::toNativeSeparators(file.absolutePath()));
}

MailMessage mailMessage(const QString& description, const QString& supportAddress, const QString& path)
{
    return MailMessage{
        supportAddress,
        u"Vellmora+ "_s + Core::appVersion() + u" - "_s + Core::tr(u"segnalazione dal PC"_s),
        description + u"\n\n"_s + Core::tr(u"(Il registro di Vellmora+ è nel file allegato.)"_s),
        description + u"\n\n"_s + attachedFileLine(path),
        path,
    };
}

} // namespace

std::optional<ReportProblem> sendReport(const QString& description, const QString& supportAddress,
                                        Platform::MailLauncher& launcher)
{
    QString path;
    try {
        Core::Log::flush();
        const ReportFacts facts{u"PC "_s + QSysInfo::machineHostName(), Core::osName() + u' ' + Core::osVersion(),
                                Core::currentLanguage(), QDateTime::currentDateTime(), Core::Log::filePath()};
        path = writeReport(launcher.desktopFolder(), buildReport(facts, description));
        launcher.setClipboardText(supportAddress + u"\n\n"_s + mailMessage(description, supportAddress, path).linkBody);
    } catch (const std::exception& error) {
        Core::Log::e(u"Segnalazione non preparata"_s, error);
        return ReportProblem{Core::tr(u"Non riesco a preparare l'email. Scrivi a {a} descrivendo il problema."_s,
                                      supportAddress),
                             {}};
    }
    try {
        const MailPlan plan = planMail(launcher.system(), mailMessage(description, supportAddress, path),
                                       [&launcher](const QString& exe) { return launcher.findProgram(exe); });
        for (const MailLaunch& step : plan.launches)
            launch(launcher, step);
        Core::Log::i(u"Segnalazione preparata con "_s + plan.handlerName + u": "_s + path);
        return std::nullopt;
    } catch (const std::exception& error) {
        // The file and the copied text are ready: only the mail program is missing.
        Core::Log::e(u"Segnalazione pronta ma email non aperta: "_s + path, error);
        const QFileInfo file(path);
        return ReportProblem{
            Core::tr(
                u"Il file {a} è pronto nella cartella {b}, ma non si è aperto nessun programma di posta. Scrivi a {c} dalla tua posta (anche Gmail o la webmail): il testo è già copiato, incollalo con Ctrl+V e allega il file."_s,
                file.fileName(), QDir::toNativeSeparators(file.absolutePath()), supportAddress),
            path};
    }
}

} // namespace Pc::Report
