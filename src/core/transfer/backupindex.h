#pragma once
// The per-phone index of the backup store: for each stored file (path relative to the
// phone folder, "/"-separated) its IndexEntry. Kept in ".vellmora-indice.jsonl", one JSON
// object per line, appended to; a later line for a path replaces an earlier one.
//
// A plain value: BackupIndexStore holds the one shared copy of each phone folder on the
// event-loop thread and writes its file; workers and readers of the file get copies.
#include "core/transfer/indexentry.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace Core::Transfer {

class BackupIndexStore;

class BackupIndex {
public:
    using Entry = std::pair<QString, IndexEntry>; // relative path, entry
    using Updates = std::vector<Entry>;

    // Reads index text; unreadable lines are skipped.
    static BackupIndex parse(const QByteArray& text);

    const IndexEntry* find(const QString& path) const;
    qsizetype size() const { return static_cast<qsizetype>(m_entries.size()); }
    const std::vector<Entry>& entries() const { return m_entries; } // first-seen order
    // Lines the file holds as far as this process knows.
    qint64 lineCount() const { return m_lineCount; }

    // Known to end with a whole line (or to be empty or missing) because this process read
    // or wrote it last; otherwise an append looks at the file's last byte first.
    void setEndsWithLineFeed(bool known) { m_endsWithLineFeed = known; }

    static constexpr qint64 COMPACT_SLACK_LINES = 1000;

private:
    friend class BackupIndexStore;

    // Returns true when the stored entry changed.
    bool put(const QString& path, IndexEntry entry);
    void restore(const QString& path, const std::optional<IndexEntry>& previous);

    std::vector<Entry> m_entries;
    QHash<QString, std::size_t> m_positions;
    qint64 m_lineCount = 0;
    bool m_endsWithLineFeed = false;
};

} // namespace Core::Transfer
