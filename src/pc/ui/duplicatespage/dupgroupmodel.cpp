/*
 * Serves a capped copy of the duplicate groups to a view through three roles. m_kept runs parallel
 * to m_groups, so markKept() must follow any change of the groups or the rule, and before views
 * are told about it.
 */
#include "pc/ui/duplicatespage/dupgroupmodel.h"

#include "core/format.h"
#include "pc/duplicates/keeperof.h"

namespace Pc::Ui {

using Duplicates::DupGroup;
using Duplicates::KeepRule;

void DupGroupModel::setGroups(const QList<DupGroup>& groups, KeepRule rule)
{
    beginResetModel();
    m_groups = groups.mid(0, MAX_SHOWN);
    // 130 groups give 100 shown and 30 hidden.
    m_hidden = groups.size() - m_groups.size();
    m_rule = rule;
    markKept();
    endResetModel();
}

void DupGroupModel::setRule(KeepRule rule)
{
    if (rule == m_rule)
        return;
    m_rule = rule;
    markKept();
    // index(0) to the last row would be no valid range in an empty model.
    if (!m_groups.isEmpty())
        emit dataChanged(index(0), index(int(m_groups.size()) - 1), {KeptRole});
}

void DupGroupModel::markKept()
{
    m_kept.clear();
    // The subtraction turns the keeper into its position in the list, so keeperOf() must return a
    // reference to an element of g.files, not a copy.
    for (const DupGroup& g : m_groups)
        m_kept.append(g.files.isEmpty() ? -1 : int(&Duplicates::keeperOf(g, m_rule) - g.files.constData()));
}

int DupGroupModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_groups.size());
}

QVariant DupGroupModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_groups.size())
        return {};
    const DupGroup& group = m_groups[index.row()];
    switch (role) {
    // The files of a group are identical, so the first one's size stands for all.
    case SizeTextRole: return Core::formatBytes(double(group.files.isEmpty() ? 0 : group.files.first().size));
    case PathsRole: {
        QStringList paths;
        for (const auto& f : group.files)
            paths.append(f.path);
        return paths;
    }
    case KeptRole: return m_kept.value(index.row(), -1);
    default: return {};
    }
}

} // namespace Pc::Ui
