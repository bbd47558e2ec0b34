#include "pc/whatsapp/waarchive.h"

#include "core/format.h"
#include "core/log.h"
#include "core/translations.h"
#include "pc/whatsapp/waformatexception.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace Pc::WhatsApp {
namespace {

const QString TABLES_SQL = u"SELECT name FROM sqlite_master WHERE type='table'"_s;
const QString CONTACTS_SQL = u"SELECT jid, display_name, wa_name FROM wa_contacts"_s;
const QString LID_SQL = u"SELECT l.raw_string AS lid, p.raw_string AS phone\n"
                        "FROM jid_map m JOIN jid l ON l._id = m.lid_row_id JOIN jid p ON p._id = m.jid_row_id"_s;
// The inner join on message leaves out chats that hold no message. The newest-first order is
// relied on in chats(), where the first row of a merged group gives the chat its id.
const QString CHATS_SQL = u"SELECT c._id AS id, j.raw_string AS jid, c.subject AS subject,\n"
                          "MAX(m.timestamp) AS last, COUNT(m._id) AS n\n"
                          "FROM chat c\n"
                          "JOIN jid j ON c.jid_row_id = j._id\n"
                          "JOIN message m ON m.chat_row_id = c._id\n"
                          "GROUP BY c._id\n"
                          "ORDER BY last DESC"_s;
// The LEFT JOIN keeps messages without a media row, such as plain text; their media column is
// null. The text ends at WHERE because messages() adds the conditions.
const QString MESSAGES_SQL_HEAD = u"SELECT m._id AS id, m.from_me AS from_me, m.timestamp AS ts, m.text_data AS text,\n"
                                  "m.message_type AS type, m.sender_jid_row_id AS sender_row, mm.file_path AS media\n"
                                  "FROM message m\n"
                                  "LEFT JOIN message_media mm ON mm.message_row_id = m._id\n"
                                  "WHERE "_s;
const QString MESSAGES_SQL_TAIL = u"\nORDER BY m.timestamp"_s;
const QString SENDER_SQL = u"SELECT raw_string AS sender FROM jid WHERE _id = ?"_s;

// Comparing at most the last nine digits lets a number stored with a country code meet the same
// number stored without one.
constexpr qsizetype KEY_DIGITS = 9;
constexpr qsizetype MIN_MATCH_DIGITS = 6;
// Milliseconds of 0000-01-01T00:00Z: where chats without a date sort.
constexpr qint64 YEAR_ZERO_MS = -62167219200000LL;

bool isBlank(const std::optional<QString>& s)
{
    return !s || s->trimmed().isEmpty();
}

// Keeps ASCII 0 to 9 only. QChar::isDigit() would also accept digits of other scripts, which would
// not match keys made of ASCII digits.
QString digitsOf(const QString& s)
{
    QString digits;
    for (const QChar c : s) {
        if (c >= u'0' && c <= u'9')
            digits += c;
    }
    return digits;
}

// Local wall times of instants read in time order. Asking the time zone for every message was
// a large part of reading a big chat, so the UTC offset is looked up once per hour and reused
// when both ends of the hour agree; an hour holding a change is converted message by message.
class LocalTimes {
public:
    QDateTime at(qint64 ms)
    {
        // Hours are counted in UTC from the epoch: 7,300,000 ms falls in hour 2, so the offsets
        // compared are those at 7,200,000 and 10,799,999 ms. The division truncates toward zero,
        // which suits the positive timestamps that messages() passes.
        const qint64 hour = ms / HOUR_MS;
        if (hour != m_hour) {
            m_hour = hour;
            const int start = offsetAt(hour * HOUR_MS);
            m_offset = offsetAt(hour * HOUR_MS + HOUR_MS - 1) == start ? std::optional<int>(start) : std::nullopt;
        }
        // An empty m_offset means the two ends of the hour differ, so the local zone is asked for
        // this instant itself.
        return m_offset ? QDateTime::fromMSecsSinceEpoch(ms, Qt::OffsetFromUTC, *m_offset)
                        : QDateTime::fromMSecsSinceEpoch(ms);
    }

private:
    static constexpr qint64 HOUR_MS = 3'600'000;
    static int offsetAt(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms).offsetFromUtc(); }

    // No positive timestamp yields hour -1, so the first call is sure to look up an offset.
    qint64 m_hour = -1;
    std::optional<int> m_offset;
};

struct ChatRow {
    qint64 id = 0;
    std::optional<QString> subject;
    qint64 last = 0;
    qint64 n = 0;
};

} // namespace

WaArchive WaArchive::open(const QString& messageDb, const Names& names, const std::optional<QString>& contactsDb,
                          bool privateCopies)
{
    WaArchive archive;
    archive.m_db = Sqlite::SqliteDatabase::openReadOnly(messageDb, privateCopies);
    // The inner scope below destroys the statement before the archive can be closed by the format
    // check.
    QSet<QString> tables;
    {
        auto stmt = archive.m_db.prepare(TABLES_SQL);
        const int name = stmt.column(u"name"_s);
        while (stmt.next())
            tables.insert(stmt.text(name).value_or(QString()));
    }
    if (!tables.contains(u"message"_s) || !tables.contains(u"chat"_s) || !tables.contains(u"jid"_s)) {
        archive.close();
        throw WaFormatException(
            Core::tr(u"Questo backup di WhatsApp ha un formato che Vellmora+ non sa ancora leggere."_s));
    }
    // Must precede loadContacts(), which adds to m_names; assigned afterwards, it would discard
    // the names read from the contacts database.
    archive.m_names = names;
    if (contactsDb && QFileInfo::exists(*contactsDb))
        archive.loadContacts(*contactsDb, privateCopies);
    if (tables.contains(u"jid_map"_s))
        archive.loadLidMap();
    return archive;
}

// Adds names under full addresses. nameFor() tries the full address before the digit key, so a
// name found here wins over an address book entry keyed by digits. A failure is logged and the
// archive still opens, with whatever names were inserted before it.
void WaArchive::loadContacts(const QString& contactsDb, bool privateCopy)
{
    try {
        const auto db = Sqlite::SqliteDatabase::openReadOnly(contactsDb, privateCopy);
        auto stmt = db.prepare(CONTACTS_SQL);
        const int jidCol = stmt.column(u"jid"_s);
        const int displayCol = stmt.column(u"display_name"_s);
        const int waNameCol = stmt.column(u"wa_name"_s);
        while (stmt.next()) {
            const auto jid = stmt.text(jidCol);
            const auto display = stmt.text(displayCol);
            // The display name is preferred; a null or whitespace-only one gives way to wa_name.
            // If both are blank the contact adds nothing, and nameFor() can go on to its other
            // choices.
            const auto name = isBlank(display) ? stmt.text(waNameCol) : display;
            if (jid && !isBlank(name))
                m_names.insert(*jid, *name);
        }
    } catch (const std::exception& e) {
        Core::Log::e(u"Contatti di WhatsApp non leggibili"_s, e);
    }
}

// Maps anonymous addresses to phone addresses. Without an entry an address stands for itself, so a
// failure here only means that the affected chats stay unmerged and show their own address.
void WaArchive::loadLidMap()
{
    try {
        auto stmt = m_db.prepare(LID_SQL);
        const int lidCol = stmt.column(u"lid"_s);
        const int phoneCol = stmt.column(u"phone"_s);
        while (stmt.next()) {
            const auto lid = stmt.text(lidCol);
            const auto phone = stmt.text(phoneCol);
            if (lid && phone)
                m_lidToPhone.insert(*lid, *phone);
        }
    } catch (const std::exception& e) {
        Core::Log::e(u"Codici anonimi di WhatsApp non leggibili"_s, e);
    }
}

QList<WaChat> WaArchive::chats()
{
    // QHash has no useful order, so keys remembers the order in which addresses first appear, and
    // with it the query's newest-first order.
    QList<QString> keys;
    QHash<QString, QList<ChatRow>> groups;
    {
        auto stmt = m_db.prepare(CHATS_SQL);
        const int idCol = stmt.column(u"id"_s);
        const int jidCol = stmt.column(u"jid"_s);
        const int subjectCol = stmt.column(u"subject"_s);
        const int lastCol = stmt.column(u"last"_s);
        const int nCol = stmt.column(u"n"_s);
        while (stmt.next()) {
            const auto jid = stmt.text(jidCol);
            if (!jid || jid->startsWith(u"status@"_s))
                continue;
            // A person may have one row under an anonymous address and another under the phone
            // address; both give the same key here and land in one group.
            const QString key = m_lidToPhone.value(*jid, *jid);
            if (!groups.contains(key))
                keys.append(key);
            groups[key].append({stmt.integer(idCol).value_or(0), stmt.text(subjectCol),
                                stmt.integer(lastCol).value_or(0), stmt.integer(nCol).value_or(0)});
        }
    }

    // The record is rebuilt on each call, so ids merged by an earlier call do not linger.
    m_chatRowIds.clear();
    QList<WaChat> result;
    result.reserve(keys.size());
    for (const QString& key : keys) {
        const QList<ChatRow>& rows = groups[key];
        WaChat chat;
        chat.id = rows.first().id;
        QList<qint64> ids;
        qint64 newest = 0;
        std::optional<QString> subject;
        for (const ChatRow& row : rows) {
            ids.append(row.id);
            newest = std::max(newest, row.last);
            chat.count += row.n;
            // Rows run from newest to oldest, so the most recent subject that is not blank is
            // kept.
            if (!subject && !isBlank(row.subject))
                subject = row.subject;
        }
        m_chatRowIds.insert(chat.id, ids);
        chat.jid = key;
        chat.name = nameFor(key, subject);
        // Zero stands for a missing timestamp; leaving last empty avoids showing the chat as dated
        // 1970.
        if (newest != 0)
            chat.last = QDateTime::fromMSecsSinceEpoch(newest);
        chat.group = key.endsWith(u'@' + GROUP_SERVER);
        result.append(chat);
    }
    // Chats without a date go to the end. The stable sort keeps the query's order among chats with
    // equal times.
    std::stable_sort(result.begin(), result.end(), [](const WaChat& a, const WaChat& b) {
        const qint64 ta = a.last ? a.last->toMSecsSinceEpoch() : YEAR_ZERO_MS;
        const qint64 tb = b.last ? b.last->toMSecsSinceEpoch() : YEAR_ZERO_MS;
        return ta > tb;
    });
    return result;
}

QList<WaMessage> WaArchive::messages(qint64 chatId, const std::optional<QDateTime>& from,
                                     const std::optional<QDateTime>& to) const
{
    QList<WaMessage> result;
    forEachMessage(
        chatId, [&result](const WaMessage& m) { result.append(m); }, from, to);
    return result;
}

void WaArchive::forEachMessage(qint64 chatId, const std::function<void(const WaMessage&)>& visit,
                               const std::optional<QDateTime>& from, const std::optional<QDateTime>& to) const
{
    const QList<qint64> ids = m_chatRowIds.value(chatId, {chatId});
    // Only the number of placeholders depends on the data; every value is bound.
    QStringList conditions{u"m.chat_row_id IN ("_s + QStringList(ids.size(), u"?"_s).join(u","_s) + u")"_s};
    if (from)
        conditions << u"m.timestamp >= ?"_s;
    if (to)
        conditions << u"m.timestamp < ?"_s;
    auto stmt = m_db.prepare(MESSAGES_SQL_HEAD + conditions.join(u" AND "_s) + MESSAGES_SQL_TAIL);
    int param = 1;
    for (const qint64 id : ids)
        stmt.bind(param++, id);
    if (from)
        stmt.bind(param++, from->toMSecsSinceEpoch());
    if (to)
        stmt.bind(param++, to->toMSecsSinceEpoch());

    const int idCol = stmt.column(u"id"_s);
    const int fromMeCol = stmt.column(u"from_me"_s);
    const int tsCol = stmt.column(u"ts"_s);
    const int textCol = stmt.column(u"text"_s);
    const int typeCol = stmt.column(u"type"_s);
    const int senderRowCol = stmt.column(u"sender_row"_s);
    const int mediaCol = stmt.column(u"media"_s);
    LocalTimes localTimes;
    // A chat's senders are few and repeat: each is looked up and named once, rather than
    // joined to every message.
    QHash<qint64, std::optional<QString>> senderNames;
    while (stmt.next()) {
        const auto ts = stmt.integer(tsCol);
        if (!ts || *ts < 1)
            continue;
        WaMessage m;
        m.id = stmt.integer(idCol).value_or(0);
        m.fromMe = stmt.integer(fromMeCol) == 1;
        m.date = localTimes.at(*ts);
        if (stmt.textBytes(textCol) > MAX_MESSAGE_TEXT_BYTES)
            throw WaFormatException(Core::tr(
                u"Un messaggio di questa chat è troppo lungo per essere letto ({a}): il backup non sembra di WhatsApp."_s,
                Core::formatBytes(double(stmt.textBytes(textCol)))));
        m.text = stmt.text(textCol).value_or(QString());
        m.type = static_cast<int>(stmt.integer(typeCol).value_or(0));
        if (const auto senderRow = stmt.integer(senderRowCol)) {
            auto it = senderNames.constFind(*senderRow);
            if (it == senderNames.constEnd()) {
                auto senderStmt = m_db.prepare(SENDER_SQL);
                senderStmt.bind(1, *senderRow);
                const auto sender = senderStmt.next() ? senderStmt.text(0) : std::nullopt;
                it = senderNames.insert(*senderRow, sender ? std::optional<QString>(nameFor(*sender)) : std::nullopt);
            }
            m.sender = *it;
        }
        m.media = stmt.text(mediaCol);
        visit(m);
    }
}

QString WaArchive::nameFor(const std::optional<QString>& address, const std::optional<QString>& subject) const
{
    if (!isBlank(subject))
        return *subject;
    if (!address)
        return {};
    const QString a = m_lidToPhone.value(*address, *address);
    if (const auto it = m_names.constFind(a); it != m_names.constEnd())
        return *it;
    const QString local = a.section(u'@', 0, 0);
    const QString digits = digitsOf(local);
    if (digits.size() >= MIN_MATCH_DIGITS) {
        if (const auto it = m_names.constFind(_key(digits)); it != m_names.constEnd())
            return *it;
    }
    if (a.endsWith(u"@lid"_s))
        // An anonymous id (a group member who hides the number) is no phone number.
        return Core::tr(u"ID anonimo {a}"_s, local);
    return a.endsWith(u'@' + USER_SERVER) ? u'+' + local : local;
}

QString WaArchive::_key(const QString& digits)
{
    return digits.size() <= KEY_DIGITS ? digits : digits.right(KEY_DIGITS);
}

} // namespace Pc::WhatsApp
