#include "pc/ui/chatthread/chatsearch.h"

namespace Pc::Ui::ChatSearch {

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

QList<int> findMatches(const QList<WhatsApp::WaMessage>& messages, const QString& query)
{
    QList<int> positions;
    if (query.isEmpty())
        return positions;
    const qsizetype n = messages.size();
    for (qsizetype i = n - 1; i >= 0; --i) {
        const WhatsApp::WaMessage& m = messages[i];
        if (fold(m.text).contains(query) || (m.sender && fold(*m.sender).contains(query)))
            positions.append(int(n - 1 - i));
    }
    return positions;
}

QList<Span> matchSpans(const QString& text, const QString& query)
{
    QList<Span> spans;
    if (query.isEmpty())
        return spans;
    const QString folded = fold(text);
    for (qsizetype at = folded.indexOf(query); at >= 0; at = folded.indexOf(query, at + query.size()))
        spans.append({int(at), int(query.size())});
    return spans;
}

} // namespace Pc::Ui::ChatSearch
