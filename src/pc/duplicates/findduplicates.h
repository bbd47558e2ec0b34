#pragma once
// The duplicate search over one phone folder of the backup store. The walk and the
// hashing run on workers; `onProgress` is called on the caller's thread with fractions
// from 0.0 to 1.0 (0.0 first, one rise per size group, 1.0 last). On a rotating disk the
// size groups are hashed one after another by one thread; elsewhere by several at once.
#include "pc/duplicates/dupfile.h"
#include "pc/duplicates/openfilebudget.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace Pc::Duplicates {

// The number of hashing threads for a folder on a rotating disk or not.
int hashingThreadsFor(bool rotatingDisk);

// `budget`: the open-file budget the hashing draws on; a fresh one of MAX_OPEN_FILES when
// none is given. Searches that share one never hold more than its limit open together.
QCoro::Task<QList<DupGroup>> findDuplicates(QString phoneFolder, std::function<void(double)> onProgress,
                                            std::shared_ptr<OpenFileBudget> budget = {});

} // namespace Pc::Duplicates
