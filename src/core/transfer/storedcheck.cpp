/*
 * Turns each offered file into one state, in input order, with one folder memo shared by the whole
 * batch.
 */
#include "core/transfer/storedcheck.h"

#include "core/transfer/storepaths.h"
#include "core/transfer/storeplacement.h"

namespace Core::Transfer {
namespace {

StoredState checkOne(const StoredCheck& check, RealFolderMemo& folders)
{
    // Linking replaces the target, so it is tried only when the store does not hold the file
    // already.
    if (StorePlacement::holds(check.phoneFolder, check.relative, check.size, check.modified, folders) ||
        (check.mayWrite && StorePaths::linkFromOtherVersion(check.target, check.size, check.modified)))
        return StoredState{true, 0};
    // For 100 bytes offered, a recorded work file of 40 gives 40; one of 100 gives 0.
    return StoredState{false, StorePlacement::resumeOffset(check.phoneFolder, check.relative, check.size, check.modified, folders)};
}

} // namespace

std::vector<StoredState> checkStored(const std::vector<StoredCheck>& checks)
{
    std::vector<StoredState> states;
    states.reserve(checks.size());
    RealFolderMemo folders;
    for (const StoredCheck& check : checks)
        states.push_back(checkOne(check, folders));
    return states;
}

} // namespace Core::Transfer
