// vellmora-tool verify-store: reads the stored files of one or all phone folders and
// compares each with the digest of its index line; exit status 1 when a file is missing or
// changed.
#include "app/tool/progressbar.h"
#include "app/tool/toolcommand.h"
#include "app/tool/toolio.h"
#include "core/log.h"
#include "core/transfer/storeverify.h"
#include "core/translations.h"
#include "pc/settings/pcsettings.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;
using Core::Transfer::StoreVerifyReport;

namespace App::Tool {

namespace {

// One line of the text report: a missing "DCIM/a.jpg" of the phone "Anna" gives "Mancante:
// Anna/DCIM/a.jpg", before translation. The switch has no default; the last return covers a value
// outside the listed kinds.
QString findingLine(const StoreVerifyReport::Finding& finding)
{
    const QString where = finding.phone + u'/' + finding.path;
    switch (finding.kind) {
    case StoreVerifyReport::Kind::Missing: return Core::tr(u"Mancante: {a}"_s, where);
    case StoreVerifyReport::Kind::Changed: return Core::tr(u"Cambiato: {a}"_s, where);
    case StoreVerifyReport::Kind::Unverified: return Core::tr(u"Mai verificato: {a}"_s, where);
    }
    return where;
}

// A folder given with --root is used without loading the settings at all. Otherwise the configured
// folder counts, and the default one when none is configured.
QCoro::Task<QString> backupRoot(const QString& given)
{
    if (!given.isEmpty())
        co_return given;
    const Pc::Settings::PcSettings settings = co_await Pc::Settings::PcSettings::load();
    co_return settings.backupFolder.value_or(Pc::Settings::PcSettings::defaultBackupFolder());
}

} // namespace

QString verifyStoreSummary()
{
    return Core::tr(u"Rilegge i file del backup e li confronta con l'impronta salvata all'arrivo."_s);
}

QCoro::Task<int> verifyStore(QStringList args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(verifyStoreSummary());
    const QCommandLineOption phoneOption(u"phone"_s, Core::tr(u"Solo la cartella di questo telefono."_s), u"NAME"_s);
    const QCommandLineOption sampleOption(
        u"sample"_s, Core::tr(u"Rilegge solo questa percentuale dei file, scelti a caso (predefinita 100)."_s),
        u"PERCENT"_s, u"100"_s);
    const QCommandLineOption jsonOption(u"json"_s, Core::tr(u"Risultato in JSON."_s));
    const QCommandLineOption rootOption(u"root"_s,
                                        Core::tr(u"La cartella dei backup (predefinita: quella delle impostazioni)."_s),
                                        u"FOLDER"_s);
    parser.addOptions({phoneOption, sampleOption, jsonOption, rootOption});
    if (const auto done = parseArguments(parser, u"verify-store"_s, args, 0))
        co_return *done;
    bool sampleOk = false;
    const int sample = parser.value(sampleOption).toInt(&sampleOk);
    if (!sampleOk || sample < 1 || sample > 100)
        throw ToolError(Core::tr(u"Percentuale non valida: {a} (da 1 a 100)."_s, parser.value(sampleOption)));
    const QString root = co_await backupRoot(parser.value(rootOption));
    if (!QFileInfo(root).isDir())
        throw ToolError(Core::tr(u"La cartella {a} non esiste."_s, root));

    Core::Transfer::StoreVerifyOptions options;
    if (parser.isSet(phoneOption))
        options.phone = parser.value(phoneOption);
    options.samplePercent = sample;
    ProgressBar bar;
    options.progress = [&bar](double f) { bar.update(f); };
    StoreVerifyReport report;
    try {
        report = Core::Transfer::verifyStore(root, options);
    } catch (const Core::VellmoraError&) {
        throw ToolError(Core::tr(u"Nessuna cartella del telefono {a} nel backup."_s, options.phone.value_or(QString())));
    }
    bar.finish();
    if (!options.phone && sample == 100) {
        try {
            Core::Transfer::saveLastStoreCheck(root, report);
        } catch (const Core::VellmoraError& e) {
            Core::Log::e(u"Esito del controllo dei backup non salvato"_s, e.message());
        }
    }
    if (parser.isSet(jsonOption)) {
        printJson(report.toJson());
    } else {
        QString text;
        for (const StoreVerifyReport::Finding& finding : std::as_const(report.findings))
            text += findingLine(finding) + u'\n';
        text += Core::Transfer::storeCheckSummary(report);
        printResult(text + u'\n');
    }
    co_return report.damaged() ? 1 : 0;
}

} // namespace App::Tool
