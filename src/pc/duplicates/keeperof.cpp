/*
 * Orders the copies of a group and picks the first as the one that stays. The rule's own key is
 * compared first, then the rank of the folder, and for the size rules the modification time; what
 * still ties is left to walk order. The rule names used on the command line are converted here
 * too.
 */
#include "pc/duplicates/keeperof.h"

#include <QStringList>

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace Pc::Duplicates {

namespace {

// Best first: where a phone keeps the originals, down to where copies pile up.
const std::array PREFERRED_FOLDERS = {
    u"DCIM/Camera/"_s, u"DCIM/"_s,  u"Pictures/"_s,   u"Movies/"_s,
    u"Documents/"_s,   u"Music/"_s, u"Recordings/"_s, u"Download/"_s,
};

// Negative when a sorts before b under the rule.
int compareUnder(KeepRule rule, const DupFile& a, const DupFile& b)
{
    // Needs only operator<, and gives -1, 0 or 1. Newest and Largest swap the arguments to reverse
    // the order.
    auto cmp = [](const auto& x, const auto& y) { return x < y ? -1 : (y < x ? 1 : 0); };
    const int byRank = cmp(folderRank(a.path), folderRank(b.path));
    switch (rule) {
    case KeepRule::Oldest:
        if (int c = cmp(a.modified, b.modified))
            return c;
        return byRank;
    case KeepRule::Newest:
        if (int c = cmp(b.modified, a.modified))
            return c;
        return byRank;
    case KeepRule::Smallest:
        if (int c = cmp(a.size, b.size))
            return c;
        // Copies of one group have equal sizes, so the folder usually decides: DCIM/Camera/a.jpg
        // (rank 0) stays before Download/a.jpg (rank 7). In the same folder rank the older copy
        // stays.
        return byRank ? byRank : cmp(a.modified, b.modified);
    case KeepRule::Largest:
        if (int c = cmp(b.size, a.size))
            return c;
        return byRank ? byRank : cmp(a.modified, b.modified);
    }
    return 0;
}

} // namespace

QString keepRuleName(KeepRule rule)
{
    switch (rule) {
    case KeepRule::Oldest: return u"oldest"_s;
    case KeepRule::Newest: return u"newest"_s;
    case KeepRule::Smallest: return u"smallest"_s;
    case KeepRule::Largest: return u"largest"_s;
    }
    return {};
}

std::optional<KeepRule> keepRuleFromName(const QString& name)
{
    for (KeepRule r : {KeepRule::Oldest, KeepRule::Newest, KeepRule::Smallest, KeepRule::Largest})
        if (keepRuleName(r) == name)
            return r;
    return std::nullopt;
}

// The first match wins, so the narrower "DCIM/Camera/" must stand before "DCIM/", or camera files
// would get the rank of the whole folder. The match is case-sensitive and expects no leading
// slash.
int folderRank(const QString& path)
{
    for (size_t i = 0; i < PREFERRED_FOLDERS.size(); ++i)
        if (path.startsWith(PREFERRED_FOLDERS[i]))
            return static_cast<int>(i);
    return static_cast<int>(PREFERRED_FOLDERS.size());
}

// The reference points into `group`, which must outlive it; the removal relies on this to
// recognise the kept copy by its address.
const DupFile& keeperOf(const DupGroup& group, KeepRule rule)
{
    // The first of a stable sort is the minimum that comes first among equals.
    return *std::min_element(group.files.begin(), group.files.end(),
                             [rule](const DupFile& a, const DupFile& b) { return compareUnder(rule, a, b) < 0; });
}

} // namespace Pc::Duplicates
