#pragma once
// Groups a few files of one size by identical content, reading them side by side: a chunk
// of each, then the set splits where the chunks differ. Each distinct content is fed to
// SHA-256 once, its copies compared byte for byte against it, so the groups are those of
// hashing every file whole at a fraction of the hashing; a file that matches no other is
// dropped at its first differing chunk, and no byte is read twice. Blocking; any thread.
#include "pc/duplicates/openfilebudget.h"

#include <QList>
#include <QStringList>

namespace Pc::Duplicates {

// Up to this many files are read side by side (one open handle and one buffer each), and
// never more than the open-file budget allows at once.
constexpr qsizetype MAX_LOCKSTEP_FILES = 64;
qsizetype lockstepLimit(const OpenFileBudget& budget);

// `paths`: absolute paths, in walk order. Returns the sets of indexes into `paths` whose
// files have the same SHA-256 digest (two or more each), each set and the list ordered
// by first index. A file that cannot be read is left out. At most lockstepLimit(budget)
// paths; their handles are taken from the budget at once and given back as files close.
QList<QList<qsizetype>> groupByContent(const QStringList& paths, OpenFileBudget& budget);

} // namespace Pc::Duplicates
