/*
 * Parses index text into a vector of entries, with a hash giving each path's position in it. A
 * repeated path overwrites its entry in place, so first-seen order holds and the last line wins.
 * The store changes entries through put and, when its write fails, undoes them through restore;
 * both must keep vector and hash in step.
 */
#include "core/transfer/backupindex.h"

#include "core/fastjson.h"

#include <cctype>

namespace Core::Transfer {

BackupIndex BackupIndex::parse(const QByteArray& text)
{
    // One line per stored file: tens of thousands of lines are read at every start, so
    // with the fast reader, one line at a time so that a damaged line loses only itself.
    BackupIndex index;
    simdjson::dom::parser reader;
    for (qsizetype start = 0; start < text.size();) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size();
        qsizetype first = start;
        qsizetype last = end;
        while (first < last && std::isspace(static_cast<unsigned char>(text[first])))
            ++first;
        while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1])))
            --last;
        // A view into `text`, not a copy; it is used only within this pass.
        const QByteArray line = QByteArray::fromRawData(text.constData() + first, last - first);
        // Advanced before the checks, so that a skipped line cannot stall the loop.
        start = end + 1;
        simdjson::dom::element root;
        if (line.isEmpty() || jsonNestsDeeperThan(line)
            || reader.parse(line.data(), std::size_t(line.size())).get(root) != simdjson::SUCCESS
            || root.type() != simdjson::dom::element_type::OBJECT)
            continue;
        std::optional<QString> path;
        IndexEntry entry = IndexEntryCodec::fromObject(FastJson::objectOf(root), path);
        if (!path)
            continue;
        index.put(*path, std::move(entry));
        // Counts lines, not entries: three lines for one path add 3 here but 1 to size(), a
        // surplus the store weighs when choosing a rewrite.
        ++index.m_lineCount;
    }
    return index;
}

const IndexEntry* BackupIndex::find(const QString& path) const
{
    // The pointer leads into the vector: adding or erasing an entry can invalidate it.
    const auto it = m_positions.constFind(path);
    return it == m_positions.constEnd() ? nullptr : &m_entries[*it].second;
}

bool BackupIndex::put(const QString& path, IndexEntry entry)
{
    const auto it = m_positions.constFind(path);
    if (it == m_positions.constEnd()) {
        m_positions.insert(path, m_entries.size());
        m_entries.emplace_back(path, std::move(entry));
        return true;
    }
    IndexEntry& current = m_entries[*it].second;
    // An equal entry reports no change, which spares the store a line.
    if (current == entry)
        return false;
    current = std::move(entry);
    return true;
}

void BackupIndex::restore(const QString& path, const std::optional<IndexEntry>& previous)
{
    const auto it = m_positions.constFind(path);
    if (it == m_positions.constEnd())
        return;
    if (previous) {
        m_entries[*it].second = *previous;
        return;
    }
    // Erasing shifts what follows: without b, the c of a, b, c moves from 2 to 1, so all positions
    // are rebuilt.
    m_entries.erase(m_entries.begin() + std::ptrdiff_t(*it));
    m_positions.clear();
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        m_positions.insert(m_entries[i].first, i);
}

} // namespace Core::Transfer
