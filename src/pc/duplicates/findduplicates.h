#pragma once
// The duplicate search over one phone folder of the backup store. The walk and the
// hashing run on workers; `onProgress` is called on the caller's thread with fractions
// from 0.0 to 1.0 (0.0 first, one rise per size group, 1.0 last).
#include "pc/duplicates/dupfile.h"

#include <QCoro/QCoroTask>

#include <functional>

namespace Pc::Duplicates {

QCoro::Task<QList<DupGroup>> findDuplicates(QString phoneFolder, std::function<void(double)> onProgress);

} // namespace Pc::Duplicates
