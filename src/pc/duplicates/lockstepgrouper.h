#pragma once
// Groups a few files of one size by identical content, reading them side by side: a chunk
// of each, then the set splits where the chunks differ. The files of a group are equal
// byte for byte, so no digest is needed; a file that matches no other is dropped at its
// first differing chunk, and no byte is read twice. Blocking; any thread.
#include "pc/duplicates/openfilebudget.h"

#include <QList>
#include <QStringList>

#include <vector>

namespace Pc::Duplicates {

// Up to this many files are read side by side (one open handle and one buffer each), and
// never more than the open-file budget allows at once.
constexpr qsizetype MAX_LOCKSTEP_FILES = 64;
qsizetype lockstepLimit(const OpenFileBudget& budget);

// `paths`: absolute paths, in walk order. Returns the sets of indexes into `paths` whose
// files have identical content (two or more each), each set and the list ordered by
// first index. A file that cannot be read is left out. At most lockstepLimit(budget)
// paths; their handles are taken from the budget at once and given back as files close.
// `scratch` holds the chunks; a thread that groups many sets passes the same one, so
// that its pages are not allocated and faulted in again for every set.
QList<QList<qsizetype>> groupByContent(const QStringList& paths, OpenFileBudget& budget, std::vector<char>& scratch);
QList<QList<qsizetype>> groupByContent(const QStringList& paths, OpenFileBudget& budget);

} // namespace Pc::Duplicates
