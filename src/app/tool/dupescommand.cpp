// vellmora-tool dupes: the groups of identical files in a phone folder of the backup, the
// copy that stays marked with "*"; with --move the other copies go to "Duplicati rimossi".
#include "app/tool/progressbar.h"
#include "app/tool/toolcommand.h"
#include "app/tool/toolio.h"
#include "core/format.h"
#include "core/transfer/backupindexstore.h"
#include "core/transfer/backupstore.h"
#include "core/translations.h"
#include "pc/duplicates/dupsummary.h"
#include "pc/duplicates/findduplicates.h"
#include "pc/duplicates/keeperof.h"
#include "pc/duplicates/removeduplicates.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;
using namespace Pc::Duplicates;

namespace App::Tool {

namespace {

// One block per group: a header, then the files in walk order, the kept one first-marked.
QString listing(const QList<DupGroup>& groups, KeepRule rule)
{
    QString text;
    for (const DupGroup& group : groups) {
        const DupFile& kept = keeperOf(group, rule);
        text += Core::tr(u"{a} copie da {b}"_s, group.files.size(), Core::formatBytes(double(group.files.first().size)))
                + u'\n';
        for (const DupFile& file : group.files)
            text += (&file == &kept ? u"* "_s : u"  "_s) + file.path + u'\n';
        text += u'\n';
    }
    return text;
}

} // namespace

QString dupesSummary()
{
    return Core::tr(u"Trova i file identici nella cartella di un telefono; con --move sposta i doppioni in \"{a}\"."_s,
                    Core::Transfer::REMOVED_DUPLICATES_FOLDER);
}

QCoro::Task<int> dupes(QStringList args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(dupesSummary());
    const QCommandLineOption ruleOption(u"rule"_s,
                                        Core::tr(
                                            u"Quale copia tenere: oldest (predefinita), newest, smallest o largest."_s),
                                        u"RULE"_s, keepRuleName(KeepRule::Oldest));
    const QCommandLineOption moveOption(u"move"_s,
                                        Core::tr(u"Sposta i doppioni (senza questa opzione li elenca soltanto)."_s));
    parser.addOptions({ruleOption, moveOption});
    parser.addPositionalArgument(u"PHONE_FOLDER"_s, Core::tr(u"La cartella del telefono nel backup."_s));
    if (const auto done = parseArguments(parser, u"dupes"_s, args, 1))
        co_return *done;
    const std::optional<KeepRule> rule = keepRuleFromName(parser.value(ruleOption));
    if (!rule)
        throw ToolError(
            Core::tr(u"Regola sconosciuta: {a} (oldest, newest, smallest, largest)."_s, parser.value(ruleOption)));
    const QString folder = parser.positionalArguments().at(0);
    // The engine treats a missing folder as one without duplicates; here it is a typing slip.
    if (!QFileInfo(folder).isDir())
        throw ToolError(Core::tr(u"La cartella {a} non esiste."_s, folder));

    ProgressBar bar;
    const QList<DupGroup> groups = co_await findDuplicates(folder, [&bar](double f) { bar.update(f); });
    bar.finish();
    printResult(listing(groups, *rule) + searchSummary(groups) + u'\n');

    if (parser.isSet(moveOption) && !groups.isEmpty()) {
        const auto indexStore = std::make_shared<Core::Transfer::BackupIndexStore>();
        const RemovalResult moved = co_await removeDuplicates(indexStore, folder, groups, *rule);
        printResult(removalSummary(moved) + u'\n');
    }
    co_return 0;
}

} // namespace App::Tool
