#include "core/transfer/storedcheck.h"

#include "core/transfer/backupstore.h"
#include "core/transfer/storepaths.h"

#include <QFileInfo>

namespace Core::Transfer {
namespace {

StoredState checkOne(const StoredCheck& check)
{
    if (StorePaths::sameFile(check.target, check.size, check.modified) ||
        (check.mayWrite && StorePaths::linkFromOtherVersion(check.target, check.size, check.modified)))
        return StoredState{true, 0};
    const QString work = check.target + PART_SUFFIX;
    if (StorePaths::isLink(work))
        return {};
    const QFileInfo part(work);
    if (part.isFile() && part.size() >= 1 && part.size() < check.size)
        return StoredState{false, part.size()};
    return {};
}

} // namespace

std::vector<StoredState> checkStored(const std::vector<StoredCheck>& checks)
{
    std::vector<StoredState> states;
    states.reserve(checks.size());
    for (const StoredCheck& check : checks)
        states.push_back(checkOne(check));
    return states;
}

} // namespace Core::Transfer
