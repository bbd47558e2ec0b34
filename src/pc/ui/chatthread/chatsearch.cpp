/*
 * Finds a query in a chat through one shared scan, indexOfFolded, which lower-cases the text as it
 * goes and expects the query already folded. normalizedQuery prepares that query; findMatches then
 * turns row numbers into positions from the newest message, and matchSpans turns hits into
 * highlight ranges.
 */
#include "pc/ui/chatthread/chatsearch.h"

namespace Pc::Ui::ChatSearch {
namespace {

// indexOf on the folded text without building it: the search walks every message of the
// chat on each typed letter.
qsizetype indexOfFolded(QStringView text, QStringView query, qsizetype from)
{
    // Negative when the query is longer than the text, so the loop is skipped and -1 comes back.
    const qsizetype last = text.size() - query.size();
    for (qsizetype i = from; i <= last; ++i) {
        qsizetype k = 0;
        while (k < query.size() && text[i + k].toLower() == query[k])
            ++k;
        if (k == query.size())
            return i;
    }
    return -1;
}

} // namespace

QString fold(const QString& text)
{
    QString out = text;
    for (QChar& c : out)
        c = c.toLower();
    return out;
}

QString normalizedQuery(const QString& typed)
{
    return fold(typed.trimmed());
}

QList<int> findMatches(const ThreadMessages& messages, const QString& query)
{
    QList<int> positions;
    if (query.isEmpty())
        return positions;
    const int n = messages.count();
    for (int i = n - 1; i >= 0; --i) {
        const WhatsApp::WaMessage m = messages.at(i);
        if (indexOfFolded(m.text, query, 0) >= 0 || (m.sender && indexOfFolded(*m.sender, query, 0) >= 0))
            positions.append(n - 1 - i);
    }
    return positions;
}

QList<int> findMatches(const QList<WhatsApp::WaMessage>& messages, const QString& query)
{
    return findMatches(*threadMessagesOf(messages), query);
}

QList<Span> matchSpans(const QString& text, const QString& query)
{
    QList<Span> spans;
    if (query.isEmpty())
        return spans;
    // Resumes past the whole match: "aa" in "aaaa" gives 0 and 2. An empty query would never
    // advance, hence the return above.
    for (qsizetype at = indexOfFolded(text, query, 0); at >= 0; at = indexOfFolded(text, query, at + query.size()))
        spans.append({int(at), int(query.size())});
    return spans;
}

} // namespace Pc::Ui::ChatSearch
