/*
 * Turns the groups of a search and the result of a removal into one-line translated texts. The
 * search text takes its figures from totalsOf, which leaves one copy per group uncounted.
 */
#include "pc/duplicates/dupsummary.h"

#include "core/format.h"
#include "core/transfer/backupstore.h"
#include "core/translations.h"

using namespace Qt::StringLiterals;

namespace Pc::Duplicates {

DupTotals totalsOf(const QList<DupGroup>& groups)
{
    DupTotals totals;
    for (const DupGroup& group : groups) {
        if (group.files.isEmpty())
            continue;
        totals.copies += group.files.size() - 1;
        // The first file's size stands for every copy, as identical files have equal sizes: three
        // files of 5 MB add 2 copies and 10 MB.
        totals.bytes += group.files.first().size * (group.files.size() - 1);
    }
    return totals;
}

QString searchSummary(const QList<DupGroup>& groups)
{
    if (groups.isEmpty())
        return Core::tr(u"Nessun duplicato trovato."_s);
    const DupTotals totals = totalsOf(groups);
    return Core::tr(u"Trovati {a} doppioni in {b} gruppi: si liberano {c}."_s, totals.copies, groups.size(),
                    Core::formatBytes(double(totals.bytes)));
}

QString removalSummary(const RemovalResult& result)
{
    return Core::tr(u"Spostati {a} doppioni ({b}) nella cartella \"{c}\". Se ti servono, li trovi lì."_s, result.moved,
                    Core::formatBytes(double(result.bytes)), Core::Transfer::REMOVED_DUPLICATES_FOLDER);
}

} // namespace Pc::Duplicates
