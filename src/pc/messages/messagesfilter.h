#pragma once
// The messages view's rules without the screen: search, date range, SMS conversations,
// and the filtered call and contact lists.
#include "pc/messages/messagesexport.h"

#include <QDate>

namespace Pc::Messages {

struct DateRange {
    QDate start;
    QDate end; // included
};

// "42 s", or "2 min 5 s" from one minute on (not translated).
QString dur(qint64 seconds);
// The numbers in order, without those whose digits equal an earlier one's.
QStringList uniquePhones(const QStringList& numbers);

// Case-insensitive containment; a query of at least 3 digits also matches the text's digits.
bool matches(const QString& text, const QString& search);

// A text prepared once for many searches.
struct SearchText {
    QString lower;
    QString digits;
    static SearchText of(const QString& text);
};

// A query prepared once for many texts; matches() as above.
class Search {
public:
    explicit Search(const QString& query);
    bool matchesAll() const { return m_lower.isEmpty(); }
    bool matches(const SearchText& text) const;
    bool matches(const QString& text) const;

private:
    QString m_lower;
    QString m_digits; // empty when the query has too few digits to look for them
};

// The searched texts of a copy's records, in list order, made once when the copy is read
// so that every keystroke's search is a plain pass.
struct SearchIndex {
    QList<SearchText> sms;
    QList<SearchText> calls;
    QList<SearchText> contacts;
    static SearchIndex of(const MessagesCopy& copy);
};
// The range start is included, and so is the whole of its end day.
bool inRange(const QDateTime& date, const std::optional<DateRange>& range);

// Numbers written with or without the country prefix or spaces share a key; short codes
// and names are keyed by their lower-cased text.
QString conversationKey(const QString& address);

struct Conversation {
    QString key;
    QList<Sms> sms; // oldest first
    Sms first;      // the conversation's first SMS in file order
};

// Conversations of the SMS in range that match, newest first by their first SMS in file order.
QList<Conversation> smsConversations(const QList<Sms>& sms, const QString& search,
                                     const std::optional<DateRange>& range);
QList<Call> filterCalls(const QList<Call>& calls, const QString& search, const std::optional<DateRange>& range);
// source: a source name to keep only its contacts, none for all.
QList<Contact> filterContacts(const QList<Contact>& contacts, const QString& search,
                              const std::optional<QString>& source);

// The same over texts prepared by SearchIndex (texts[i] belongs to the record i).
QList<Conversation> smsConversations(const QList<Sms>& sms, const QList<SearchText>& texts, const Search& search,
                                     const std::optional<DateRange>& range);
QList<Call> filterCalls(const QList<Call>& calls, const QList<SearchText>& texts, const Search& search,
                        const std::optional<DateRange>& range);
QList<Contact> filterContacts(const QList<Contact>& contacts, const QList<SearchText>& texts, const Search& search,
                              const std::optional<QString>& source);
// Every source name in the contacts, sorted, for the "Mostra:" choice.
QStringList contactSources(const QList<Contact>& contacts);

} // namespace Pc::Messages
