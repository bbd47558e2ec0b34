/*
 * Builds copies of a phone's texts, calls and contacts in a temporary folder and checks how they
 * are listed, labelled and read back. The fixture lays out the folders, each test writes the JSON
 * files it needs, and the results of loadVersions and openCopy are compared with literal values.
 * The failure cases fix the reading order as well: texts, then calls, then contacts. The last test
 * needs no folder, since it checks a plain mapping from account type to display name.
 */
#include "pc/messages/messagesexport.h"

#include "tests/support/testsupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace Pc::Messages;
using TestSupport::writeFile;

namespace {

class MessagesExportTest : public ::testing::Test {
protected:
    // Creates the folder of one copy with any missing parents and returns its path. The middle
    // folder must keep this name: loadVersions gets the phone folder and finds the copies below
    // it.
    QString copy(const QString& stamp) const
    {
        const QString dir = m_dir.filePath(u"Pixel/Messaggi chiamate rubrica/"_s + stamp);
        QDir().mkpath(dir);
        return dir;
    }
    QString phone() const { return m_dir.filePath(u"Pixel"_s); }

    // GoogleTest builds a new fixture for each test, so every test starts from an empty folder,
    // which is deleted when the fixture is destroyed.
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(MessagesExportTest, ListsCopiesNewestFirstWithTheirLabels)
{
    // At this point not even the phone folder exists, and that counts as no copies.
    EXPECT_TRUE(loadVersions(phone()).isEmpty());
    copy(u"2025-03-05 14.30"_s);
    copy(u"2025-11-01 08.05"_s);
    copy(u"vecchia"_s);
    writeFile(phone() + u"/Messaggi chiamate rubrica/file.txt"_s, "not a copy");
    // The size of 3 shows that the plain file is left out. The order fits a descending sort by
    // name: "vecchia" comes first because letters sort after digits, then 2025-11 before 2025-03.
    const QStringList copies = loadVersions(phone());
    ASSERT_EQ(copies.size(), 3);
    // A folder name that is not a date stamp serves as its own label.
    EXPECT_EQ(versionLabel(copies[0]), u"vecchia"_s);
    EXPECT_EQ(versionLabel(copies[1]), u"Copia del 01/11/2025 alle 08:05"_s);
    EXPECT_EQ(versionLabel(copies[2]), u"Copia del 05/03/2025 alle 14:30"_s);
}

TEST_F(MessagesExportTest, ReadsTheThreeListsWithNullsAndUnknownFields)
{
    const QString dir = copy(u"2025-03-05 14.30"_s);
    // The unknown field "extra" must be skipped, and a null must read as an empty value, without
    // failing the file.
    writeFile(dir + u"/sms.json"_s,
              R"([{"address":"+39 333 1234567","name":null,"body":"Ciao","date":1709629620000,"dir":"out","extra":1},
        {"address":null,"name":"Ugo","body":null,"date":1709629680000,"dir":"in"}])");
    writeFile(dir + u"/chiamate.json"_s,
              R"([{"number":"3331234567","name":"Ugo","type":"missed","date":1709629620000,"duration":null},
        {"number":null,"name":null,"type":null,"date":1709629620000,"duration":125}])");
    // The first two account types both map to WhatsApp and must appear once in the contact's
    // sources.
    writeFile(dir + u"/rubrica.json"_s, R"([{"name":"Ugo","phones":["333 1234567","+39 3331234567"],"emails":null,
        "sources":[{"type":"com.whatsapp"},{"type":"com.whatsapp.w4b"},{"type":"com.google"}]},
        {"name":null,"phones":null,"emails":["a@b.it"],"sources":null}])");
    writeFile(dir + u"/rubrica.vcf"_s, "BEGIN:VCARD\nEND:VCARD\n");
    const MessagesCopy c = openCopy(dir);
    EXPECT_FALSE(c.error.has_value());
    ASSERT_EQ(c.sms.size(), 2);
    EXPECT_TRUE(c.sms[0].outgoing);
    EXPECT_FALSE(c.sms[1].outgoing);
    // Dates are stored in milliseconds since the epoch: 1709629620000 is 5 March 2024, 09:07 UTC.
    EXPECT_EQ(c.sms[0].date, QDateTime::fromMSecsSinceEpoch(1709629620000));
    // A null and an empty QString compare equal, so this accepts either.
    EXPECT_EQ(c.sms[1].address, QString());
    EXPECT_EQ(c.sms[1].body, QString());
    ASSERT_EQ(c.calls.size(), 2);
    EXPECT_EQ(c.calls[0].type, u"missed"_s);
    EXPECT_EQ(c.calls[0].duration, 0);
    EXPECT_EQ(c.calls[1].duration, 125);
    ASSERT_EQ(c.contacts.size(), 2);
    // The extra parentheses keep the macro from splitting the braced list at its comma.
    EXPECT_EQ(c.contacts[0].sources, (QStringList{u"WhatsApp"_s, u"google"_s}));
    EXPECT_EQ(c.contacts[0].phones.size(), 2);
    EXPECT_TRUE(c.contacts[1].phones.isEmpty());
    EXPECT_EQ(c.vcf, dir + u"/rubrica.vcf"_s);
}

TEST_F(MessagesExportTest, MissingFilesAreEmptyListsAndBadOnesKeepWhatWasRead)
{
    const QString only = copy(u"2025-01-01 10.00"_s);
    // A copy may hold just one of the files, and a contact may hold just a name.
    writeFile(only + u"/rubrica.json"_s, R"([{"name":"Ugo"}])");
    const MessagesCopy a = openCopy(only);
    EXPECT_FALSE(a.error.has_value());
    EXPECT_TRUE(a.sms.isEmpty());
    EXPECT_TRUE(a.calls.isEmpty());
    EXPECT_EQ(a.contacts.size(), 1);
    EXPECT_FALSE(a.vcf.has_value());

    // Each case spoils the calls file alone. Some are well-formed JSON and must still be refused:
    // 1e300 does not fit a 64-bit millisecond count, and the 40 nested lists sit in a field that
    // would otherwise be skipped as unknown.
    const struct {
        const char* name;
        QByteArray calls;
    } bad[] = {
        {"not JSON", "[{"},
        {"not a list", R"({"number":"1"})"},
        {"date missing", R"([{"number":"1"}])"},
        {"date as text", R"([{"number":"1","date":"ieri"}])"},
        {"date beyond any calendar", R"([{"number":"1","date":1e300}])"},
        {"item not an object", R"([3])"},
        {"item a list", R"([{"number":"1","date":1},[]])"},
        {"nested too deep", "[" + QByteArray(5000, '[') + QByteArray(5000, ']') + "]"},
        {"number of the wrong kind", R"([{"number":5,"date":1}])"},
        // A phone never writes a call of megabytes: the reader stops before holding it.
        {"one enormous value", R"([{"number":")" + QByteArray(3 * 1024 * 1024, '7') + R"(","date":1}])"},
        {"nested deep inside an item",
         R"([{"number":"1","date":1,"x":)" + QByteArray(40, '[') + QByteArray(40, ']') + "}]"},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.name);
        // The case name doubles as the folder name, so names must be unique and valid in a path,
        // or cases would share files.
        const QString dir = copy(QString::fromLatin1(b.name));
        writeFile(dir + u"/sms.json"_s, R"([{"address":"1","date":1}])");
        writeFile(dir + u"/chiamate.json"_s, b.calls);
        writeFile(dir + u"/rubrica.json"_s, R"([{"name":"Ugo"}])");
        const MessagesCopy c = openCopy(dir);
        EXPECT_EQ(c.error, u"Non riesco a leggere questa copia. Prova con un'altra data."_s);
        // The texts were read before the failure and are kept. The calls are dropped whole, even
        // in the "item a list" case, whose first item is good. The contacts stay empty although
        // their file is valid, because reading stops at the first bad file.
        EXPECT_EQ(c.sms.size(), 1);
        EXPECT_TRUE(c.calls.isEmpty());
        EXPECT_TRUE(c.contacts.isEmpty());
    }
}

// Items are bounded one by one, not the file: many of them on one line are read.
TEST_F(MessagesExportTest, ALongListOnOneLineIsReadItemByItem)
{
    const QString dir = copy(u"2025-02-02 10.00"_s);
    QByteArray list = "[";
    // Each item takes about 935 bytes with its comma, so the line reaches some 2.8 MB while every
    // single item stays small. The comma goes before each item except the first, as JSON allows
    // none at the end.
    for (int i = 0; i < 3000; ++i)
        list += QByteArray(i ? "," : "") + R"({"address":"1","date":1,"body":")" + QByteArray(900, 'a') + R"("})";
    writeFile(dir + u"/sms.json"_s, list + "]");
    const MessagesCopy c = openCopy(dir);
    EXPECT_FALSE(c.error.has_value());
    EXPECT_EQ(c.sms.size(), 3000);
}

TEST(MessagesSourceName, KnownAccountsAndFallbacks)
{
    // Known types get a fixed name. Others fall back to the part after the last dot, as
    // "vnd.sec.contact.phone" gives "phone", and a type without dots is returned unchanged.
    const std::pair<QString, QString> cases[] = {
        {u"com.google.android.apps.tachyon"_s, u"Google Meet"_s},
        {u"org.telegram.messenger"_s, u"Telegram"_s},
        {u"com.whatsapp"_s, u"WhatsApp"_s},
        {u"com.whatsapp.w4b"_s, u"WhatsApp"_s},
        {u"com.skype.raider"_s, u"Skype"_s},
        {u"com.viber.voip"_s, u"Viber"_s},
        {u"com.facebook.orca"_s, u"Messenger"_s},
        {u"com.samsung.android.coreapps"_s, u"Samsung"_s},
        {u"com.google"_s, u"google"_s},
        {u"vnd.sec.contact.phone"_s, u"phone"_s},
        {u"Local"_s, u"Local"_s},
        {QString(), QString()},
    };
    for (const auto& [type, name] : cases) {
        SCOPED_TRACE(type.toStdString());
        EXPECT_EQ(sourceName(type), name);
    }
}
