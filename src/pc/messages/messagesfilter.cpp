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
    if (seconds < 60)
        return QString::number(seconds) + u" s"_s;
    return QString::number(seconds / 60) + u" min "_s + QString::number(seconds % 60) + u" s"_s;
}

QStringList uniquePhones(const QStringList& numbers)
{
    QStringList out;
    QSet<QString> seen;
    for (const QString& n : numbers) {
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
    const QString q = search.trimmed().toLower();
    if (q.isEmpty() || text.toLower().contains(q))
        return true;
    const QString qDigits = digitsOf(q);
    return qDigits.size() >= DIGIT_SEARCH_MIN && digitsOf(text).contains(qDigits);
}

bool inRange(const QDateTime& date, const std::optional<DateRange>& range)
{
    if (!range)
        return true;
    return date >= range->start.startOfDay() && date < range->end.addDays(1).startOfDay();
}

QString conversationKey(const QString& address)
{
    const QString d = digitsOf(address);
    if (d.size() < KEY_MIN_DIGITS)
        return address.toLower();
    return d.size() <= KEY_MAX_DIGITS ? d : d.right(KEY_MAX_DIGITS);
}

QList<Conversation> smsConversations(const QList<Sms>& sms, const QString& search, const std::optional<DateRange>& range)
{
    QList<Conversation> out;
    QHash<QString, qsizetype> byKey;
    for (const Sms& s : sms) {
        if (!inRange(s.date, range) || !matches(s.name + u' ' + s.address + u' ' + s.body, search))
            continue;
        const QString key = conversationKey(s.address);
        auto it = byKey.constFind(key);
        if (it == byKey.cend()) {
            it = byKey.insert(key, out.size());
            out.append({key, {}, s});
        }
        out[*it].sms.append(s);
    }
    for (Conversation& c : out)
        std::stable_sort(c.sms.begin(), c.sms.end(), [](const Sms& a, const Sms& b) { return a.date < b.date; });
    std::stable_sort(out.begin(), out.end(),
                     [](const Conversation& a, const Conversation& b) { return a.first.date > b.first.date; });
    return out;
}

QList<Call> filterCalls(const QList<Call>& calls, const QString& search, const std::optional<DateRange>& range)
{
    QList<Call> out;
    for (const Call& c : calls)
        if (inRange(c.date, range) && matches(c.name + u' ' + c.number, search))
            out.append(c);
    return out;
}

QList<Contact> filterContacts(const QList<Contact>& contacts, const QString& search, const std::optional<QString>& source)
{
    QList<Contact> out;
    for (const Contact& c : contacts) {
        if (source && !c.sources.contains(*source))
            continue;
        if (matches(c.name + u' ' + c.phones.join(u' ') + u' ' + c.emails.join(u' '), search))
            out.append(c);
    }
    return out;
}

QStringList contactSources(const QList<Contact>& contacts)
{
    QStringList names;
    for (const Contact& c : contacts)
        for (const QString& s : c.sources)
            if (!names.contains(s))
                names.append(s);
    names.sort();
    return names;
}

} // namespace Pc::Messages
