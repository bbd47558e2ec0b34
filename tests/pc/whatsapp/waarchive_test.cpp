#include "pc/whatsapp/waarchive.h"

#include "core/translations.h"
#include "pc/sqlite/sqliteerror.h"
#include "pc/whatsapp/phonenames.h"
#include "pc/whatsapp/waformatexception.h"
#include "tests/core/schedule/scopedtimezone.h"
#include "tests/pc/whatsapp/wafixtures.h"
#include "tests/support/testsupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace Pc::WhatsApp;
using WaFixtures::localMs;

namespace {

// GoogleTest builds a new object for each test, so the temporary folder and its databases are not
// shared and a test may add rows freely.
class WaArchiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_msgstore = m_dir.filePath(u"msgstore.db"_s);
        m_waDb = m_dir.filePath(u"wa.db"_s);
        WaFixtures::makeMsgstore(m_msgstore);
        WaFixtures::makeWaDb(m_waDb);
        m_names = phoneNames(*Core::parseJson(WaFixtures::phonebookJson()));
    }
    WaArchive openFull() const { return WaArchive::open(m_msgstore, m_names, m_waDb); }

    QTemporaryDir m_dir;
    QString m_msgstore;
    QString m_waDb;
    WaArchive::Names m_names;
};

QList<qint64> idsOf(const QList<WaMessage>& messages)
{
    QList<qint64> ids;
    for (const WaMessage& m : messages)
        ids << m.id;
    return ids;
}

} // namespace

TEST_F(WaArchiveTest, ListsChatsMergedNamedAndNewestFirst)
{
    // Read before opening and compared after close(), to show that reading leaves the database
    // file unchanged byte for byte.
    const QByteArray before = TestSupport::readFile(m_msgstore);
    auto archive = openFull();
    const QList<WaChat> chats = archive.chats();
    struct Expected {
        qint64 id;
        QString jid;
        QString name;
        std::optional<qint64> last;
        qint64 count;
        bool group;
    };
    // Newest first, with the undated group at the end. Chat rows 14 and 15 are one person, since
    // jid_map ties the @lid address to the number, so they appear once under id 15 with 1 + 1
    // messages. Anna's count of 5 includes message 104, whose timestamp is 0, though messages()
    // leaves it out. The status@broadcast chat and the one with a NULL address are absent.
    const Expected expected[] = {
        {15, u"393351112222@s.whatsapp.net"_s, u"Bruno"_s, localMs(8, 8), 2, false},
        {11, u"120363000000000001@g.us"_s, u"Famiglia"_s, localMs(7, 9, 13), 14, true},
        {10, u"393331234567@s.whatsapp.net"_s, u"Anna Rossi "_s, localMs(6, 0), 5, false},
        {12, u"393409876543@s.whatsapp.net"_s, u"Zio Piero"_s, localMs(3, 8), 1, false},
        {13, u"447700900123@s.whatsapp.net"_s, u"+447700900123"_s, localMs(2, 8), 1, false},
        {18, u"12345@s.whatsapp.net"_s, u"+12345"_s, localMs(1, 7), 1, false},
        {17, u"120363000000000002@g.us"_s, u"120363000000000002"_s, std::nullopt, 1, true},
    };
    ASSERT_EQ(chats.size(), std::size(expected));
    for (qsizetype i = 0; i < chats.size(); ++i) {
        SCOPED_TRACE(i);
        const WaChat& c = chats[i];
        const Expected& e = expected[i];
        EXPECT_EQ(c.id, e.id);
        EXPECT_EQ(c.jid, e.jid);
        EXPECT_EQ(c.name, e.name);
        EXPECT_EQ(c.last ? std::optional(c.last->toMSecsSinceEpoch()) : std::nullopt, e.last);
        EXPECT_EQ(c.count, e.count);
        EXPECT_EQ(c.group, e.group);
    }
    archive.close();
    EXPECT_EQ(TestSupport::readFile(m_msgstore), before);
}

TEST_F(WaArchiveTest, ReadsMessagesOfMergedRowsWithinTheDateBounds)
{
    auto archive = openFull();
    archive.chats();
    const auto at = [](qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms); };
    struct Case {
        const char* name;
        qint64 chat;
        std::optional<QDateTime> from, to;
        QList<qint64> ids;
    };
    // Message 101 lies exactly at midnight on the 5th: as the lower bound it is included, as the
    // upper bound it is left out. Id 15 gives the messages of both merged rows, while 14 reads
    // just its own.
    const Case cases[] = {
        {"all, timestamp 0 left out", 10, {}, {}, {100, 101, 102, 103}},
        {"from inclusive, to exclusive", 10, at(localMs(5, 0)), at(localMs(6, 0)), {101, 102}},
        {"only from", 10, at(localMs(5, 12)), {}, {102, 103}},
        {"only to", 10, {}, at(localMs(5, 0)), {100}},
        {"rows merged through jid_map", 15, {}, {}, {150, 151}},
        {"a raw chat row id", 14, {}, {}, {150}},
        {"only undated messages", 17, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(idsOf(archive.messages(c.chat, c.from, c.to)), c.ids);
    }
}

TEST_F(WaArchiveTest, MessagesCarrySenderMediaAndKind)
{
    auto archive = openFull();
    archive.chats();
    const QList<WaMessage> messages = archive.messages(11);
    ASSERT_EQ(messages.size(), 14);
    struct Expected {
        qint64 id;
        bool fromMe;
        std::optional<QString> sender;
        std::optional<QString> media;
        QString label;
    };
    // Row 112 comes from the @lid address and still resolves to Bruno. The message sent by the
    // owner, 113, has no sender. Types 42 and 43 share a label, as do 15 and 64, and type 99 gives
    // an empty label instead of an error.
    const Expected expected[] = {
        {110, false, u"Anna Rossi "_s, u"Media/WhatsApp Images/IMG-1.jpg"_s, u"📷 Foto"_s},
        {111, false, u"Zio Piero"_s, u"Media/WhatsApp Voice Notes/PTT-1.opus"_s, u"🎤 Messaggio vocale"_s},
        {112, false, u"Bruno"_s, std::nullopt, u"🎬 Video"_s},
        {113, true, std::nullopt, std::nullopt, u"👤 Contatto"_s},
        {114, false, u"+447700900123"_s, std::nullopt, u"📍 Posizione"_s},
        {115, false, u"Anna Rossi "_s, u"Media/WhatsApp Documents/doc.pdf"_s, u"📄 Documento"_s},
        {116, false, u"Anna Rossi "_s, std::nullopt, u"🎞️ GIF"_s},
        {117, false, u"Anna Rossi "_s, std::nullopt, u"🗑️ Messaggio eliminato"_s},
        {118, false, u"Anna Rossi "_s, std::nullopt, u"📍 Posizione in tempo reale"_s},
        {119, false, u"Anna Rossi "_s, std::nullopt, u"🙂 Sticker"_s},
        {120, false, u"Anna Rossi "_s, std::nullopt, u"📷 Foto (visualizza una volta)"_s},
        {121, false, u"Anna Rossi "_s, std::nullopt, u"📷 Foto (visualizza una volta)"_s},
        {122, false, u"Anna Rossi "_s, std::nullopt, u"🗑️ Messaggio eliminato"_s},
        {123, false, u"Anna Rossi "_s, std::nullopt, QString()},
    };
    for (qsizetype i = 0; i < messages.size(); ++i) {
        SCOPED_TRACE(messages[i].id);
        const WaMessage& m = messages[i];
        EXPECT_EQ(m.id, expected[i].id);
        EXPECT_EQ(m.fromMe, expected[i].fromMe);
        EXPECT_EQ(m.sender, expected[i].sender);
        EXPECT_EQ(m.media, expected[i].media);
        EXPECT_EQ(m.kindLabel(), expected[i].label);
    }
    EXPECT_EQ(messages[0].text, QString());
    EXPECT_EQ(messages[5].text, u"doc.pdf"_s);
    EXPECT_EQ(messages[0].date.toMSecsSinceEpoch(), localMs(7, 9));

    // The language is shared state and the labels above are expected in Italian, so it is set back
    // at the end. EXPECT macros do not return early, so that last line runs even when a check
    // fails.
    Core::setLanguage(u"en"_s);
    EXPECT_EQ(WaMessage::kindLabelFor(13), u"🎞️ GIF"_s);
    EXPECT_NE(WaMessage::kindLabelFor(1), u"📷 Foto"_s);
    Core::setLanguage(u"it"_s);
}

TEST_F(WaArchiveTest, MessageDatesKeepTheLocalWallTimeAcrossOffsetChanges)
{
    const auto utc = [](int month, int day, int h, int m, int s = 0, int ms = 0) {
        return QDateTime(QDate(2025, month, day), QTime(h, m, s, ms), Qt::UTC).toMSecsSinceEpoch();
    };
    // Rome changes on whole UTC hours, Lord Howe (half an hour) on Apr 5 at 15:00 and inside an
    // hour on Oct 4 at 15:30 UTC.
    const qint64 instants[] = {
        utc(3, 30, 0, 59, 59, 999), utc(3, 30, 1, 0),   utc(3, 30, 1, 30),           utc(4, 5, 14, 59, 59, 999),
        utc(4, 5, 15, 0),           utc(4, 5, 15, 59),  utc(10, 4, 15, 0),           utc(10, 4, 15, 29, 59, 999),
        utc(10, 4, 15, 30),         utc(10, 4, 15, 59), utc(10, 26, 0, 59, 59, 999), utc(10, 26, 1, 0),
    };
    // Senders cycle through none, a known address and a row missing from jid.
    const char* const senderRows[] = {"NULL", "1", "999"};
    QString sql;
    qint64 id = 900;
    for (const qint64 ms : instants) {
        sql += u"INSERT INTO message (_id, chat_row_id, from_me, sender_jid_row_id, timestamp, message_type) "
               "VALUES (%1, 90, 0, %2, %3, 0);\n"_s.arg(id)
                   .arg(QString::fromLatin1(senderRows[id % 3]))
                   .arg(ms);
        ++id;
    }
    ASSERT_TRUE(WaFixtures::runSql(m_msgstore, sql));
    for (const char* zone : {"Europe/Rome", "Australia/Lord_Howe"}) {
        SCOPED_TRACE(zone);
        const ScopedTimeZone tz(zone);
        auto archive = openFull();
        const QList<WaMessage> messages = archive.messages(90);
        ASSERT_EQ(messages.size(), std::ssize(instants));
        for (qsizetype i = 0; i < messages.size(); ++i) {
            const QDateTime expected = QDateTime::fromMSecsSinceEpoch(instants[i]);
            SCOPED_TRACE(qPrintable(expected.toString(Qt::ISODateWithMs)));
            const QDateTime& date = messages[i].date;
            EXPECT_EQ(date, expected);
            EXPECT_EQ(date.date(), expected.date());
            EXPECT_EQ(date.time(), expected.time());
            EXPECT_EQ(date.offsetFromUtc(), expected.offsetFromUtc());
            EXPECT_EQ(messages[i].sender, messages[i].id % 3 == 1
                                              ? std::optional(archive.nameFor(u"393331234567@s.whatsapp.net"_s))
                                              : std::nullopt);
        }
    }
}

TEST_F(WaArchiveTest, NameForPrefersSubjectThenContactsThenPhoneBook)
{
    auto archive = openFull();
    struct Case {
        std::optional<QString> address;
        std::optional<QString> subject;
        QString name;
    };
    const Case cases[] = {
        {u"120363000000000001@g.us"_s, u"Famiglia"_s, u"Famiglia"_s},
        {u"120363000000000001@g.us"_s, u"  "_s, u"Nome contatto del gruppo"_s},
        {u"393331234567@s.whatsapp.net"_s, {}, u"Anna Rossi "_s},      // wa.db wins over the phone book
        {u"98765432109876@lid"_s, {}, u"Bruno"_s},                     // through jid_map
        {u"11122233344455@lid"_s, {}, u"ID anonimo 11122233344455"_s}, // no number known
        {u"41333123456@s.whatsapp.net"_s, {}, u"+41333123456"_s},
        {u"9331234567@s.whatsapp.net"_s, {}, u"Anna dalla rubrica"_s}, // last 9 digits
        {u"12345@s.whatsapp.net"_s, {}, u"+12345"_s},
        {u"777@broadcast"_s, {}, u"777"_s},
        {std::nullopt, {}, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address.value_or(u"none"_s).toStdString());
        EXPECT_EQ(archive.nameFor(c.address, c.subject), c.name);
    }
    EXPECT_EQ(WaArchive::_key(u"123456789"_s), u"123456789"_s);
    EXPECT_EQ(WaArchive::_key(u"00393331234567"_s), u"331234567"_s);
}

TEST_F(WaArchiveTest, OptionalPartsFailSoftly)
{
    // An unreadable contacts database: the archive opens with the phone book's names only.
    const QString garbage = m_dir.filePath(u"garbage.db"_s);
    TestSupport::writeFile(garbage, QByteArray(4096, 'z'));
    auto withoutContacts = WaArchive::open(m_msgstore, m_names, garbage);
    EXPECT_EQ(withoutContacts.nameFor(u"393331234567@s.whatsapp.net"_s), u"Anna dalla rubrica"_s);
    auto missingContacts = WaArchive::open(m_msgstore, {}, m_dir.filePath(u"none.db"_s));
    EXPECT_EQ(missingContacts.nameFor(u"393331234567@s.whatsapp.net"_s), u"+393331234567"_s);

    // Without jid_map the anonymous row stays a chat of its own.
    const QString noMap = m_dir.filePath(u"nomap.db"_s);
    WaFixtures::makeMsgstore(noMap);
    ASSERT_TRUE(WaFixtures::runSql(noMap, u"DROP TABLE jid_map;"_s));
    auto archive = WaArchive::open(noMap, m_names, std::nullopt, true);
    const QList<WaChat> chats = archive.chats();
    ASSERT_EQ(chats.size(), 8);
    EXPECT_EQ(chats[0].jid, u"98765432109876@lid"_s);
    EXPECT_EQ(chats[0].name, u"ID anonimo 98765432109876"_s);
}

TEST_F(WaArchiveTest, RefusesDatabasesItCannotRead)
{
    const QString noChat = m_dir.filePath(u"nochat.db"_s);
    ASSERT_TRUE(WaFixtures::runSql(noChat, u"CREATE TABLE message (_id INTEGER); CREATE TABLE jid (_id INTEGER);"_s));
    // EXPECT_THROW would not let the message be checked. The file is valid SQLite without a chat
    // table, so the format exception is expected here, while the unreadable and missing files
    // below give SqliteError.
    try {
        WaArchive::open(noChat, {});
        ADD_FAILURE() << "no exception";
    } catch (const WaFormatException& e) {
        EXPECT_EQ(e.message(), u"Questo backup di WhatsApp ha un formato che Vellmora+ non sa ancora leggere."_s);
    }
    const QString notADatabase = m_dir.filePath(u"random.db"_s);
    TestSupport::writeFile(notADatabase, QByteArray(8192, '\x42'));
    EXPECT_THROW(WaArchive::open(notADatabase, {}), Pc::Sqlite::SqliteError);
    EXPECT_THROW(WaArchive::open(m_dir.filePath(u"missing.db"_s), {}), Pc::Sqlite::SqliteError);
}

TEST_F(WaArchiveTest, AMessageTextOverTheLimitFailsItsChatWithAClearError)
{
    const qint64 limit = WaArchive::MAX_MESSAGE_TEXT_BYTES;
    // Texts of exactly the limit and one byte over, in two chats (12 and 13) of one archive.
    const auto textOf = [](qint64 bytes) {
        return u"substr(replace(hex(zeroblob(%1)), '0', 'x'), 1, %2)"_s.arg((bytes + 1) / 2).arg(bytes);
    };
    ASSERT_TRUE(
        WaFixtures::runSql(m_msgstore, u"UPDATE message SET text_data = %1 WHERE _id = 130;\n"
                                       "UPDATE message SET text_data = %2 WHERE _id = 140;"_s.arg(textOf(limit),
                                                                                                  textOf(limit + 1))));
    auto archive = openFull();
    archive.chats();
    const QList<WaMessage> atLimit = archive.messages(12);
    ASSERT_EQ(atLimit.size(), 1);
    EXPECT_EQ(atLimit[0].text.size(), limit);
    try {
        archive.messages(13);
        ADD_FAILURE() << "no exception";
    } catch (const WaFormatException& e) {
        EXPECT_TRUE(e.message().startsWith(u"Un messaggio di questa chat è troppo lungo per essere letto ("_s))
            << e.message().toStdString();
        EXPECT_TRUE(e.message().endsWith(u"): il backup non sembra di WhatsApp."_s)) << e.message().toStdString();
    }
    EXPECT_EQ(idsOf(archive.messages(10)), (QList<qint64>{100, 101, 102, 103})) << "the other chats still read";
}
