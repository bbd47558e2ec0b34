#pragma once
// The second step of the duplicate search: split each size group by the files' content.
// Blocking; runs on a worker and uses `threads` threads, size groups shared among them
// and reported in order. Small sets are read side by side and compared byte for byte
// (see lockstepgrouper.h); larger ones have each file's SHA-256 taken in stages (a short
// prefix, a longer one, then the rest), a file whose prefix digest no other file of its
// size shares being dropped early. Either way the groups are those of hashing every file
// whole, and no byte is read twice. All threads together hold at most the budget's
// number of files open.
#include "pc/duplicates/candidatewalk.h"
#include "pc/duplicates/openfilebudget.h"

#include <functional>

namespace Pc::Duplicates {

// Called once per size group, in the groups' order, from any of the hashing threads.
using GroupDone = std::function<void(qsizetype groupIndex)>;

// The duplicate groups of every size group, in order; a file that cannot be read is left
// out of every group.
QList<DupGroup> hashSizeGroups(const QString& phoneFolder, const QList<SizeGroup>& groups, const GroupDone& groupDone,
                               int threads, OpenFileBudget& budget);
// The same within a budget of MAX_OPEN_FILES.
QList<DupGroup> hashSizeGroups(const QString& phoneFolder, const QList<SizeGroup>& groups, const GroupDone& groupDone,
                               int threads);

} // namespace Pc::Duplicates
