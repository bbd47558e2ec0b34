#pragma once
// The duplicate groups as the page lists them: the first MAX_SHOWN of a search, each with
// its size, its files' paths and which of them the current rule keeps. A change of rule
// moves the kept marks in place (dataChanged), without a new search or a reset.
// Interface thread.
#include "pc/duplicates/dupfile.h"

#include <QAbstractListModel>

namespace Pc::Ui {

class DupGroupModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr qsizetype MAX_SHOWN = 100;
    enum Role { SizeTextRole = Qt::DisplayRole, PathsRole = Qt::UserRole + 1, KeptRole };

    using QAbstractListModel::QAbstractListModel;
    void setGroups(const QList<Duplicates::DupGroup>& groups, Duplicates::KeepRule rule);
    void setRule(Duplicates::KeepRule rule);
    // Groups beyond the shown ones.
    qsizetype hiddenGroups() const { return m_hidden; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<Duplicates::DupGroup> m_groups;
    QList<int> m_kept;
    Duplicates::KeepRule m_rule = Duplicates::KeepRule::Oldest;
    qsizetype m_hidden = 0;

    void markKept();
};

} // namespace Pc::Ui
