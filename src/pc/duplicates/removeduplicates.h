#pragma once
// Moves every copy but the kept one of each duplicate group into the phone folder's
// "Duplicati rimossi", at the same relative path, and records each moved copy in the
// phone's backup index so that the phone is not asked for it again. The moves run on the
// long-job pool while the caller's event loop keeps running; a copy that cannot be moved
// is logged and skipped.
#include "pc/duplicates/dupfile.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace Core::Transfer {
class BackupIndexStore;
}

namespace Pc::Duplicates {

struct RemovalResult {
    int moved = 0;
    qint64 bytes = 0;
};

// The moved copies are recorded through indexStore, the program's one.
QCoro::Task<RemovalResult> removeDuplicates(std::shared_ptr<Core::Transfer::BackupIndexStore> indexStore,
                                            QString phoneFolder, QList<DupGroup> groups, KeepRule rule);

} // namespace Pc::Duplicates
