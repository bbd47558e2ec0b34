#pragma once
// The messages viewer's state: the phone chosen, its dated copies of SMS, calls and contacts
// (newest first), the open copy with its search index, the search, date range, contact source
// and chosen conversation, and the lists they filter to. Reading a copy, preparing its search
// index, filtering and saving the vCard run on workers; each read and each filter has a
// generation: only the latest is shown, and a filter already stale when its turn comes does
// no work. Lives on the event-loop thread; owned by the messages view, which draws it.
#include "pc/messages/messagesfilter.h"

#include <QObject>
#include <QStringList>
#include <QCoro/QCoroTask>

#include <atomic>
#include <memory>
#include <optional>

class QThreadPool;

namespace Pc::Screens {

// The open copy's lists as one filter left them.
struct MessagesLists {
    int generation = 0;
    QList<Messages::Conversation> conversations;
    QList<Messages::Call> calls;
    QList<Messages::Contact> contacts;
};

class MessagesViewerState : public QObject {
    Q_OBJECT
public:
    MessagesViewerState(QString backupRoot, QStringList phones, QObject* parent = nullptr);
    ~MessagesViewerState() override;

    const QStringList& phones() const { return m_phones; }
    int phoneIndex() const { return m_phoneIndex; }
    QString currentPhone() const;
    // Keeps the chosen phone where it is still in the list, else the first; lists the copies
    // again when the choice moved.
    void setPhones(const QStringList& phones);
    void choosePhone(int index);
    void setBackupRoot(const QString& root);
    // Lists the copies again (a backup may have added one). The open copy stays open unless
    // it is gone or it was the newest and a newer one arrived.
    void reloadCopies();
    void chooseCopy(int index);

    const QStringList& copies() const { return m_copies; }
    const QString& openCopy() const { return m_openCopy; }
    bool loading() const { return m_loading; }
    const Messages::MessagesCopy& copy() const { return m_copy; }

    const QString& search() const { return m_search; }
    void setSearch(const QString& text);
    const std::optional<Messages::DateRange>& range() const { return m_range; }
    // Filters again when the range is another one.
    void setRange(const std::optional<Messages::DateRange>& range);
    void setSource(const std::optional<QString>& source);
    const std::optional<QString>& chosenConversation() const { return m_chosenKey; }
    void chooseConversation(const QString& key) { m_chosenKey = key; }
    void applyFilters();

    // The open copy's texts are prepared for fast searches (shortly after its first lists).
    bool searchReady() const;
    // A copy is being read or the lists are being filtered.
    bool busy() const;
    // Copies the open copy's vCard to `target`: nothing on success, else the reason.
    std::optional<QString> saveVcf(const QString& target) const;

signals:
    void copiesListed();
    void readStarted();
    // The copy, its counts and its contact sources are new (its lists follow in listsReady).
    void copyOpened();
    // The newest filter's lists; older ones are dropped.
    void listsReady(const Pc::Screens::MessagesLists& lists);

private:
    void openCopyAt(const QString& copyFolder);
    QCoro::Task<> read(QString copyFolder, int generation);
    QCoro::Task<> prepareSearch(int generation);
    QCoro::Task<> filter(int generation);

    QString m_backupRoot;
    QStringList m_phones;
    int m_phoneIndex = 0;
    QStringList m_copies;
    QString m_openCopy;
    bool m_followNewest = true;
    bool m_loading = false;
    Messages::MessagesCopy m_copy;
    Messages::SearchIndex m_index; // the copy's searched texts, once prepared
    QString m_search;
    std::optional<Messages::DateRange> m_range;
    std::optional<QString> m_chosenKey;
    std::optional<QString> m_source;

    std::unique_ptr<QThreadPool> m_filterPool;
    std::shared_ptr<std::atomic<int>> m_latestFilter;
    int m_shownFilter = 0;
    int m_loadGeneration = 0;
};

} // namespace Pc::Screens
