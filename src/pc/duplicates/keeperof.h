#pragma once
// Which copy of a duplicate group stays in place: the rule's primary key, then the copy
// in the better-known phone folder (camera before downloads), then age.
#include "pc/duplicates/dupfile.h"

namespace Pc::Duplicates {

// Position of the first preferred folder the path begins with; 8 when none.
int folderRank(const QString& path);

// The copy that stays: the first after a stable sort by the rule's order, so that on a
// full tie the copy met first in the walk is kept. The group must not be empty.
const DupFile& keeperOf(const DupGroup& group, KeepRule rule);

} // namespace Pc::Duplicates
