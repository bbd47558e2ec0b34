/*
 * Narrows a copy's SMS, calls and contacts by search text, date range or contact source, and
 * groups the SMS into conversations. A Search prepares the query once; the text it is held against
 * is either ready in a SearchIndex or built from the record on the spot. The two sets of overloads
 * differ in which of these they hand to matcher(), then share the same passes, so they agree as
 * long as the index was built from the same list in the same order. No state is kept between
 * calls.
 */
#include "pc/messages/messagesfilter.h"

#include <QHash>
#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace Pc::Messages {

namespace {

constexpr int DIGIT_SEARCH_MIN = 3;
constexpr int KEY_MIN_DIGITS = 5;
constexpr int KEY_MAX_DIGITS = 9;

// Keeps ASCII digits and drops the rest, plus sign included: "+39 333" gives "39333".
QString digitsOf(const QString& s)
{
    QString d;
    for (QChar c : s)
        if (c >= u'0' && c <= u'9')
            d.append(c);
    return d;
}

} // namespace

QString dur(qint64 seconds)
{
    // 59 gives "59 s" and 60 gives "1 min 0 s". Hours are not split off: 3725 gives "62 min 5 s".
    if (seconds < 60)
        return QString::number(seconds) + u" s"_s;
    return QString::number(seconds / 60) + u" min "_s + QString::number(seconds % 60) + u" s"_s;
}

QStringList uniquePhones(const QStringList& numbers)
{
    QStringList out;
    QSet<QString> seen;
    for (const QString& n : numbers) {
        // "333 12" and "333-12" count as one number, but "+39 333 12" is another, since the prefix
        // adds digits. Entries without a digit share the empty string, so the first of them stands
        // for the rest.
        const QString d = digitsOf(n);
        if (seen.contains(d))
            continue;
        seen.insert(d);
        out.append(n);
    }
    return out;
}

bool matches(const QString& text, const QString& search)
{
    return Search(search).matches(text);
}

SearchText SearchText::of(const QString& text)
{
    return {text.toLower(), digitsOf(text)};
}

Search::Search(const QString& query) : m_lower(query.trimmed().toLower())
{
    // Digits are gathered from the whole query, so "333-12" becomes "33312" and finds a number
    // written "33 312". A query like "ab12" has two digits and is looked for as text alone.
    const QString digits = digitsOf(m_lower);
    if (digits.size() >= DIGIT_SEARCH_MIN)
        m_digits = digits;
}

bool Search::matches(const SearchText& text) const
{
    // The isEmpty() test matters: a string contains the empty string, so without it a query with
    // few digits would match every text.
    return matchesAll() || text.lower.contains(m_lower) || (!m_digits.isEmpty() && text.digits.contains(m_digits));
}

bool Search::matches(const QString& text) const
{
    // The empty query is answered first, which spares lower-casing a text nobody compares.
    return matchesAll() || matches(SearchText::of(text));
}

namespace {

QString smsText(const Sms& s)
{
    return s.name + u' ' + s.address + u' ' + s.body;
}

QString callText(const Call& c)
{
    return c.name + u' ' + c.number;
}

QString contactText(const Contact& c)
{
    return c.name + u' ' + c.phones.join(u' ') + u' ' + c.emails.join(u' ');
}

template <typename Record>
QList<SearchText> textsOf(const QList<Record>& records, QString (*text)(const Record&))
{
    QList<SearchText> out;
    out.reserve(records.size());
    // One text per record, in the same order: matcher() pairs them by position, so skipping a
    // record here would shift the ones after it.
    for (const Record& r : records)
        out.append(SearchText::of(text(r)));
    return out;
}

// Whether record i matches: from prepared texts when there are, else from the record.
template <typename Record>
auto matcher(const QList<Record>& records, const QList<SearchText>* texts, const Search& search,
             QString (*text)(const Record&))
{
    // The returned predicate refers to the list and the search rather than copying them, so both
    // must outlive it. When texts are given, there must be at least as many as records.
    return [&records, texts, &search, text](qsizetype i) {
        if (search.matchesAll())
            return true;
        return texts ? search.matches(texts->at(i)) : search.matches(text(records.at(i)));
    };
}

} // namespace

SearchIndex SearchIndex::of(const MessagesCopy& copy)
{
    return {textsOf(copy.sms, smsText), textsOf(copy.calls, callText), textsOf(copy.contacts, contactText)};
}

bool inRange(const QDateTime& date, const std::optional<DateRange>& range)
{
    if (!range)
        return true;
    // The end is compared with the start of the next day, so with an end of 5 March an SMS at
    // 23:59:59 that day is in and one at midnight of the 6th is out. A range whose start is after
    // its end holds nothing.
    return date >= range->start.startOfDay() && date < range->end.addDays(1).startOfDay();
}

QString conversationKey(const QString& address)
{
    const QString d = digitsOf(address);
    if (d.size() < KEY_MIN_DIGITS)
        return address.toLower();
    // The last nine digits drop a prefix: "+39 333 1234567" and "333 1234567" both give
    // "331234567". Two numbers that differ before those nine digits therefore share a key.
    return d.size() <= KEY_MAX_DIGITS ? d : d.right(KEY_MAX_DIGITS);
}

namespace {

template <typename Matches>
QList<Conversation> conversationsOf(const QList<Sms>& sms, Matches matches, const std::optional<DateRange>& range)
{
    QList<Conversation> out;
    QHash<QString, qsizetype> byKey;
    for (qsizetype i = 0; i < sms.size(); ++i) {
        const Sms& s = sms.at(i);
        // SMS are filtered before grouping, so a conversation holds the messages that match, not
        // the whole exchange, and one without a match does not appear.
        if (!inRange(s.date, range) || !matches(i))
            continue;
        const QString key = conversationKey(s.address);
        auto it = byKey.constFind(key);
        if (it == byKey.cend()) {
            // The hash holds positions, not pointers, because out may move its elements as it
            // grows. The size is read before the append, so it is the new conversation's index.
            it = byKey.insert(key, out.size());
            out.append({key, {}, s});
        }
        out[*it].sms.append(s);
    }
    // Stable, so SMS with the same date keep their file order. The separate copy in first is not
    // affected by this sort.
    for (Conversation& c : out)
        std::stable_sort(c.sms.begin(), c.sms.end(), [](const Sms& a, const Sms& b) { return a.date < b.date; });
    std::stable_sort(out.begin(), out.end(),
                     [](const Conversation& a, const Conversation& b) { return a.first.date > b.first.date; });
    return out;
}

template <typename Matches>
QList<Call> callsOf(const QList<Call>& calls, Matches matches, const std::optional<DateRange>& range)
{
    QList<Call> out;
    for (qsizetype i = 0; i < calls.size(); ++i)
        if (inRange(calls.at(i).date, range) && matches(i))
            out.append(calls.at(i));
    return out;
}

template <typename Matches>
QList<Contact> contactsOf(const QList<Contact>& contacts, Matches matches, const std::optional<QString>& source)
{
    QList<Contact> out;
    for (qsizetype i = 0; i < contacts.size(); ++i) {
        // The source name must be equal, case included. A contact without sources passes when no
        // source is asked for.
        if (source && !contacts.at(i).sources.contains(*source))
            continue;
        if (matches(i))
            out.append(contacts.at(i));
    }
    return out;
}

} // namespace

QList<Conversation> smsConversations(const QList<Sms>& sms, const QString& search, const std::optional<DateRange>& range)
{
    // The predicate refers to q, so it has to be used up before this function returns.
    const Search q(search);
    return conversationsOf(sms, matcher(sms, nullptr, q, smsText), range);
}

QList<Call> filterCalls(const QList<Call>& calls, const QString& search, const std::optional<DateRange>& range)
{
    const Search q(search);
    return callsOf(calls, matcher(calls, nullptr, q, callText), range);
}

QList<Contact> filterContacts(const QList<Contact>& contacts, const QString& search,
                              const std::optional<QString>& source)
{
    const Search q(search);
    return contactsOf(contacts, matcher(contacts, nullptr, q, contactText), source);
}

QList<Conversation> smsConversations(const QList<Sms>& sms, const QList<SearchText>& texts, const Search& search,
                                     const std::optional<DateRange>& range)
{
    return conversationsOf(sms, matcher(sms, &texts, search, smsText), range);
}

QList<Call> filterCalls(const QList<Call>& calls, const QList<SearchText>& texts, const Search& search,
                        const std::optional<DateRange>& range)
{
    return callsOf(calls, matcher(calls, &texts, search, callText), range);
}

QList<Contact> filterContacts(const QList<Contact>& contacts, const QList<SearchText>& texts, const Search& search,
                              const std::optional<QString>& source)
{
    return contactsOf(contacts, matcher(contacts, &texts, search, contactText), source);
}

QStringList contactSources(const QList<Contact>& contacts)
{
    QStringList names;
    for (const Contact& c : contacts)
        for (const QString& s : c.sources)
            if (!names.contains(s))
                names.append(s);
    // Sorted by character code, so upper-case ASCII names come before lower-case ones.
    names.sort();
    return names;
}

} // namespace Pc::Messages
