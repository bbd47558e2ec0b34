#pragma once
// The thread's search rules without the screen: which messages match a query, and where
// in a text the matches lie for highlighting.
#include "pc/ui/chatthread/threadmessages.h"

#include <QList>
#include <QString>

namespace Pc::Ui::ChatSearch {

// Lower-cases one UTF-16 unit at a time, so that positions found in the result are valid
// positions in the original text (full case mapping may change the length).
QString fold(const QString& text);

// The query as the search uses it: trimmed and folded. Empty means no search.
QString normalizedQuery(const QString& typed);

// Positions counted from the newest message (0 = newest), newest match first. A message
// matches when the query occurs in its text or in its sender's name.
QList<int> findMatches(const ThreadMessages& messages, const QString& query);
QList<int> findMatches(const QList<WhatsApp::WaMessage>& messages, const QString& query);

struct Span {
    int start = 0;
    int length = 0;
};
// The matches of the query (already normalized) in the text: non-overlapping, from the start.
QList<Span> matchSpans(const QString& text, const QString& query);

} // namespace Pc::Ui::ChatSearch
