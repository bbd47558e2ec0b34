#pragma once
// The per-phone index of the backup store: for each stored file (path relative to the
// phone folder, "/"-separated) where it came from on the phone, its size and time, and
// whether the duplicate finder removed it. Kept in ".vellmora-indice.jsonl", one JSON
// object per line, appended to; a later line for a path replaces an earlier one.
//
// One shared in-memory object per phone folder for the life of the process, used on the
// event-loop thread only; workers get copies. Loads and merges of one folder run one
// after another, so the file always matches the memory's order of changes.
#include "core/jsonutil.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace Core::Transfer {

class BackupIndex {
public:
    using Entry = std::pair<QString, Json>;  // relative path, entry without "f"
    using Updates = std::vector<Entry>;

    // The shared index of the folder; the first call reads the file (on a worker).
    static QCoro::Task<std::shared_ptr<BackupIndex>> load(QString phoneFolder);
    // Puts the updates into the shared index and records the changed ones in the file.
    // File-system failures are logged, never thrown; the memory then drops the changes
    // again, so that it never holds what the file does not.
    static QCoro::Task<void> merge(QString phoneFolder, Updates updates);
    // Why the file could not be written: the words for the log (with the path) and the
    // operating system's error code, 0 when the failure was not the system's.
    struct WriteFailure {
        QString reason;
        int osError = 0;
    };
    // The same, and the lines are on the disk (synced) before it answers true; false when
    // they could not be written (logged, and told in `failure` when given).
    static QCoro::Task<bool> mergeDurably(QString phoneFolder, Updates updates, WriteFailure* failure = nullptr);

    static QString indexFilePath(const QString& phoneFolder);
    // Reads index text; unreadable lines are skipped.
    static BackupIndex parse(const QByteArray& text);

    const Json* find(const QString& path) const;
    qsizetype size() const { return static_cast<qsizetype>(m_entries.size()); }
    const std::vector<Entry>& entries() const { return m_entries; }  // first-seen order
    // Lines the file holds as far as this process knows.
    qint64 lineCount() const { return m_lineCount; }

    // Known to end with a whole line (or to be empty or missing) because this process read
    // or wrote it last; otherwise an append looks at the file's last byte first.
    void setEndsWithLineFeed(bool known) { m_endsWithLineFeed = known; }

    // Forgets every cached index (tests only).
    static void clearCacheForTests();

    static constexpr qint64 COMPACT_SLACK_LINES = 1000;

private:
    // Returns true when the stored entry changed.
    bool put(const QString& path, Json entry);
    static QByteArray lineOf(const QString& path, const Json& entry);
    static QCoro::Task<std::shared_ptr<BackupIndex>> loadLocked(QString key);
    static QCoro::Task<bool> mergeInto(QString phoneFolder, Updates updates, bool durable, WriteFailure* failure);
    void restore(const QString& path, const std::optional<Json>& previous);

    std::vector<Entry> m_entries;
    QHash<QString, std::size_t> m_positions;
    qint64 m_lineCount = 0;
    bool m_endsWithLineFeed = false;
};

} // namespace Core::Transfer
