/*
 * Tells for each offered file, in the order given, whether it is already stored and, if not, from
 * which byte its transfer can resume.
 */
#include "core/transfer/storedcheck.h"

#include "core/transfer/storepaths.h"
#include "core/transfer/storeplacement.h"

namespace Core::Transfer {
namespace {

StoredState checkOne(const StoredCheck& check, RealFolderMemo& folders)
{
    if (check.verified && StorePlacement::holds(check.phoneFolder, check.relative, check.size, check.modified, folders))
        return StoredState{true, 0, std::nullopt};
    // Also reached when a file stands at the target but is not verified: it is then reported as
    // absent.
    StoredState state{false,
                      StorePlacement::resumeOffset(check.phoneFolder, check.relative, check.size, check.modified,
                                                   folders),
                      std::nullopt};
    if (check.mayWrite)
        state.otherVersion = StorePaths::otherVersionOf(check.target, check.size, check.modified);
    return state;
}

} // namespace

std::vector<StoredState> checkStored(const std::vector<StoredCheck>& checks)
{
    std::vector<StoredState> states;
    states.reserve(checks.size());
    // One memo serves the whole batch and is dropped with it, so nothing remembered about folders
    // carries over to a later call.
    RealFolderMemo folders;
    for (const StoredCheck& check : checks)
        states.push_back(checkOne(check, folders));
    return states;
}

} // namespace Core::Transfer
