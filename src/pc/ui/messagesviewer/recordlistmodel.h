#pragma once
// A read-only list model over plain records. The delegates paint a record from at(); the
// display role gives its text as one line, for tests and accessibility.
#include <QAbstractListModel>
#include <QList>

#include <functional>

namespace Pc::Ui {

template <typename Record>
class RecordListModel : public QAbstractListModel {
public:
    using Describe = std::function<QString(const Record&)>;
    explicit RecordListModel(Describe describe, QObject* parent = nullptr)
        : QAbstractListModel(parent), m_describe(std::move(describe))
    {}

    void setRecords(QList<Record> records)
    {
        beginResetModel();
        m_records = std::move(records);
        endResetModel();
    }
    const QList<Record>& records() const { return m_records; }
    const Record& at(int row) const { return m_records.at(row); }

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_records.size()); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_records.size())
            return {};
        return m_describe(m_records.at(index.row()));
    }

    // The record behind an index of a view showing this model.
    static const Record& of(const QModelIndex& index)
    {
        return static_cast<const RecordListModel*>(index.model())->at(index.row());
    }

private:
    Describe m_describe;
    QList<Record> m_records;
};

} // namespace Pc::Ui
