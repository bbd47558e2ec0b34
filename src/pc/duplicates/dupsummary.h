#pragma once
// The texts that sum up a search and a removal, shared by the duplicates page and the
// command line, so that both say the same.
#include "pc/duplicates/dupfile.h"
#include "pc/duplicates/removeduplicates.h"

namespace Pc::Duplicates {

struct DupTotals {
    qsizetype copies = 0; // beyond the first of each group
    qint64 bytes = 0;     // freed by moving those copies
};

DupTotals totalsOf(const QList<DupGroup>& groups);
// "Nessun duplicato trovato." or "Trovati {a} doppioni in {b} gruppi: si liberano {c}.", translated.
QString searchSummary(const QList<DupGroup>& groups);
// "Spostati {a} doppioni ({b}) nella cartella ...", translated.
QString removalSummary(const RemovalResult& result);

} // namespace Pc::Duplicates
