#pragma once
// The state of the duplicates page and its operations: the chosen phone and keep rule,
// the search with its progress, the groups found, the removal with its outcome and the
// size of the phone's "Duplicati rimossi". Interface thread; the search, the moves and
// the measuring run on workers. Work that is still running when the controller is gone
// finishes without touching it.
#include "pc/duplicates/dupfile.h"
#include "pc/duplicates/openfilebudget.h"

#include <QFlags>
#include <QObject>
#include <QStringList>
#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace Core::Transfer {
class BackupIndexStore;
}

namespace Pc::Duplicates {

enum class DupsChange : unsigned {
    Phones = 1u << 0, // the phones offered and the chosen one
    Rule = 1u << 1,
    Busy = 1u << 2,
    Progress = 1u << 3,
    Groups = 1u << 4,
    Message = 1u << 5,
    RemovedSize = 1u << 6,
    Everything = (1u << 7) - 1,
};
Q_DECLARE_FLAGS(DupsChanges, DupsChange)
Q_DECLARE_OPERATORS_FOR_FLAGS(DupsChanges)

class DuplicatesController : public QObject {
    Q_OBJECT
public:
    // `phones`: names of the paired phones, at least one; the first is chosen. A removal
    // records the moved copies in indexStore, the program's backup indexes.
    DuplicatesController(QString backupRoot, QStringList phones,
                         std::shared_ptr<Core::Transfer::BackupIndexStore> indexStore, QObject* parent = nullptr);

    const QStringList& phones() const { return m_phones; }
    const QString& phone() const { return m_phone; }
    KeepRule rule() const { return m_rule; }
    bool busy() const { return m_busy; }
    std::optional<double> progress() const { return m_progress; }
    // None until a search of the chosen phone is done.
    const std::optional<QList<DupGroup>>& groups() const { return m_groups; }
    // The outcome of the last removal.
    const std::optional<QString>& message() const { return m_message; }
    // Bytes below the phone's "Duplicati rimossi"; none until measured.
    std::optional<qint64> removedSize() const { return m_removedSize; }

    QString phoneFolder() const;
    // "Duplicati rimossi" of the phone, or the phone's folder while that does not exist.
    QString folderToOpen() const;
    // The open-file budget that this page's searches draw on; a search still running keeps
    // it after the controller is gone.
    const std::shared_ptr<OpenFileBudget>& searchBudget() const { return m_budget; }

    // A new backup folder or list of phones (the user changed them meanwhile). The results
    // stay when the chosen phone's folder is the same.
    void setSources(const QString& backupRoot, const QStringList& phones);
    // The groups found belong to the phone searched: choosing another clears them.
    void choosePhone(const QString& phone);
    // Changes only which copy each group keeps.
    void chooseRule(KeepRule rule);

    // A failure of the search is passed on; busy ends in every case.
    QCoro::Task<> search();
    // Moves the copies of the groups found; nothing without groups.
    QCoro::Task<> remove();
    QCoro::Task<> measureRemoved();

signals:
    void changed(Pc::Duplicates::DupsChanges what);

private:
    void setBusy(bool busy);

    QString m_backupRoot;
    QStringList m_phones;
    QString m_phone;
    std::shared_ptr<Core::Transfer::BackupIndexStore> m_indexStore;
    KeepRule m_rule = KeepRule::Oldest;
    bool m_busy = false;
    std::optional<double> m_progress;
    std::optional<QList<DupGroup>> m_groups;
    std::optional<QString> m_message;
    std::optional<qint64> m_removedSize;
    // Tells a late measurement of an earlier phone from the current one.
    quint64 m_measureGeneration = 0;
    std::shared_ptr<OpenFileBudget> m_budget = std::make_shared<OpenFileBudget>();
};

// The sum of the sizes of the files below `folder`, links not followed; 0 when it does not
// exist. Blocking.
qint64 sizeOfFilesBelow(const QString& folder);

} // namespace Pc::Duplicates
