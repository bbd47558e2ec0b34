/*
 * Opens .qvchat files made in memory and checks either the exact failure message or the content
 * read. Sound files come from the real writer through realFile, and bytes are then changed or cut
 * off; contents the writer would not produce are built with entry and sealed, which give them a
 * valid MAC. Several tests go through failureFor, which reuses one input file and one "out"
 * folder, so a test that checks for leftovers must first remove what a successful open put there.
 */
#include "pc/qvchat/qvchatreader.h"

#include "core/translations.h"
#include "tests/pc/qvchat/qvchattestdata.h"
#include "core/errors.h"
#include "tests/support/testsupport.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace Pc::Qvchat;
using QvchatTestData::entry;
using QvchatTestData::sealed;
using TestSupport::readFile;
using TestSupport::writeFile;

namespace {

const QString PASSWORD = u"Gatto#Blu-2024"_s;
const QString NOT_A_CHAT = u"Questo file non è una chat esportata da Vellmora+."_s;
const QString NEWER =
    u"Questa chat è stata esportata con una versione più recente di Vellmora+: aggiorna il programma."_s;
const QString DAMAGED = u"Il file è incompleto o danneggiato."_s;
// One message covers both causes because a MAC that does not match cannot tell a wrong key from
// changed bytes.
const QString WRONG_PASSWORD = u"La password non è giusta (oppure il file è danneggiato)."_s;

const QByteArray CHAT_JSON =
    R"({"name":"A","group":true,"messages":[{"id":7,"fromMe":true,)"
    R"("date":"2024-03-05T09:07:00.123","text":null,"type":1,"sender":null,"media":"m/00000.jpg"}]})";

class QvchatReaderTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // The reader's failure message for these bytes, or "" when it opens them.
    QString failureFor(const QByteArray& bytes, const KeyDerivation& derive = deriveKeys)
    {
        writeFile(path(u"f.qvchat"_s), bytes);
        // Only a QvchatException counts as a refusal; an exception of another kind leaves the
        // helper and fails the test.
        try {
            readQvchat(path(u"f.qvchat"_s), PASSWORD, path(u"out"_s), derive);
            return {};
        } catch (const QvchatException& e) {
            return e.message();
        }
    }

    QByteArray realFile()
    {
        writeFile(path(u"p.jpg"_s), QByteArray(300, 'p'));
        auto msgs = QvchatTestData::messages(3);
        // The test secrets use 1000 iterations, which keeps the many openings below quick. The
        // salt and nonce are fixed too, so the header edits can search for known text.
        writeQvchat(QvchatTestData::chat(), msgs, {{2, path(u"p.jpg"_s), u"m/00000.jpg"_s}}, {}, PASSWORD, u"Tel"_s,
                    path(u"real.qvchat"_s), QvchatTestData::fastSecrets());
        return readFile(path(u"real.qvchat"_s));
    }

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(QvchatReaderTest, AnyChangedByteAfterThePreambleGivesThePasswordMessage)
{
    const QByteArray good = realFile();
    // The unchanged file has to open first, or the refusals below would prove nothing.
    ASSERT_EQ(failureFor(good), QString());
    // Removed so that the checks at the end show that no refused file created the folder.
    QDir(path(u"out"_s)).removeRecursively();
    // The header length is stored at offset 7 and the header itself begins at 11, so a length of
    // 100 would start the loop at byte 111. Header bytes are skipped because a flipped bit there
    // can break the JSON, which is reported as damage instead. From here to the end the loop
    // covers the encrypted entries and the MAC.
    const qsizetype headerEnd = 11 + readU32(good.constData() + 7);
    for (qsizetype at = headerEnd; at < good.size(); ++at) {
        QByteArray bad = good;
        bad[at] = static_cast<char>(bad[at] ^ 0x01);
        ASSERT_EQ(failureFor(bad), WRONG_PASSWORD) << "byte " << at;
    }
    // Header edits that keep it valid JSON: another salt, nonce, iteration count or kdf name.
    const std::pair<QByteArray, QByteArray> edits[] = {{"\"salt\":\"AAEC", "\"salt\":\"AAED"},
                                                       {"\"nonce\":\"8PHy", "\"nonce\":\"8PHz"},
                                                       {"\"iterations\":1000", "\"iterations\":1001"},
                                                       {"pbkdf2-sha256", "pbkdf2-sha257"}};
    for (const auto& [from, to] : edits) {
        SCOPED_TRACE(from.toStdString());
        QByteArray bad = good;
        // replace() does nothing when the text is not found, and the file would then open
        // normally; this tells a stale edit from a real failure.
        ASSERT_TRUE(bad.contains(from));
        bad.replace(from, to);
        // The changed kdf name gets this message as well: it is refused through the MAC, not as an
        // unknown name.
        EXPECT_EQ(failureFor(bad), WRONG_PASSWORD);
    }
    EXPECT_FALSE(QFileInfo::exists(path(u"out"_s)));

    // The wrong password itself.
    writeFile(path(u"w.qvchat"_s), good);
    EXPECT_THROW(readQvchat(path(u"w.qvchat"_s), u"Gatto#Blu-2025"_s, path(u"out"_s)), QvchatException);
    EXPECT_FALSE(QFileInfo::exists(path(u"out"_s)));
}

TEST_F(QvchatReaderTest, PreambleFaultsAreRefusedBeforeAnyKeyDerivation)
{
    const QByteArray good = realFile();
    int derivations = 0;
    // Wraps the real derivation, so a fault that got past the preamble checks would behave as
    // usual but show in the count.
    const KeyDerivation counting = [&](const QByteArray& p, const QByteArray& s, int i) {
        ++derivations;
        return deriveKeys(p, s, i);
    };
    QByteArray v2 = good;
    // Byte 6 is the version. Both 2 and 0 get the "newer" message, so the reader tests for the one
    // version it knows and not for a higher number.
    v2[6] = 2;
    QByteArray v0 = good;
    v0[6] = 0;
    QByteArray magic = good;
    magic[0] = 'q';
    // The fixed part is 11 bytes long: with 10 the file is not recognised as a chat, while with
    // exactly 11 it is recognised but its header is missing. The length 0xffffffff would become -1
    // in a signed 32-bit number, so it also tests the arithmetic. The last row ends one byte short
    // of the 32-byte MAC.
    const struct {
        const char* name;
        QByteArray bytes;
        QString message;
    } cases[] = {
        {"empty", {}, NOT_A_CHAT},
        {"10 bytes", good.left(10), NOT_A_CHAT},
        {"wrong magic", magic, NOT_A_CHAT},
        {"version 2", v2, NEWER},
        {"version 0", v0, NEWER},
        {"header length past the end", good.left(7) + u32(0xffffffffu) + good.mid(11), DAMAGED},
        {"11 bytes", good.left(11), DAMAGED},
        {"header but no MAC", good.left(11 + readU32(good.constData() + 7) + 31), DAMAGED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failureFor(c.bytes, counting), c.message);
    }
    EXPECT_EQ(derivations, 0);
}

TEST_F(QvchatReaderTest, TruncatedFilesAreRefused)
{
    const QByteArray good = realFile();
    // The last 32 bytes that remain are taken for the MAC and do not match, so a cut file is
    // reported like a wrong password. Dropping 32 bytes removes exactly the MAC, and 33 takes one
    // encrypted byte as well.
    for (qsizetype keep : {good.size() - 1, good.size() - 32, good.size() - 33, good.size() / 2}) {
        SCOPED_TRACE(keep);
        EXPECT_EQ(failureFor(good.left(keep)), WRONG_PASSWORD);
    }
}

// Files whose MAC is right but whose entries are not: only a faulty writer or someone
// holding the password makes them, and the reader must still refuse them cleanly.
TEST_F(QvchatReaderTest, MalformedEntriesBehindAValidMacAreDamaged)
{
    const QByteArray chat = entry("chat.json", CHAT_JSON);
    const QByteArray media = entry("m/00000.jpg", "jpeg");
    // The entry announces 5 bytes but has only 3, so reading on would run into the MAC behind it.
    const QByteArray sizePastMac = u32(11) + "m/00000.jpg" + u64(5) + "jpe";
    // This size and the name length below go far beyond the bytes that follow, so they have to be
    // checked against what is left in the file.
    const QByteArray hugeSize = u32(9) + "chat.json" + u64(0xffffffffffffull) + "{}";
    const QByteArray hugeName = u32(0x7fffffffu) + "chat.json";
    // The byte 0xff never occurs in valid UTF-8.
    const QByteArray badUtf8 = entry("m/0000\xff.jpg", "x");
    // The header column is filled only where the header carries the fault; those rows use the good
    // chat entry. The iteration count is bounded at both ends, as zero and a billion are both
    // refused. The 70 nested brackets are well-formed JSON and fail for their depth alone.
    const struct {
        const char* name;
        QByteArray stream;
        QByteArray header;
    } cases[] = {
        {"empty stream", {}, {}},
        {"only media, no chat.json", media, {}},
        {"name outside the pattern", chat + entry("m/1.jpg", "x"), {}},
        {"path escape", chat + entry("../evil", "x"), {}},
        {"extension of 9 characters", chat + entry("m/00000.abcdefghi", "x"), {}},
        {"size past the MAC", chat + sizePastMac, {}},
        {"size of a petabyte", hugeSize, {}},
        {"name length of 2 GiB", hugeName, {}},
        {"entry header cut short", chat + u32(9) + "chat", {}},
        {"name not UTF-8", chat + badUtf8, {}},
        {"chat.json not JSON", entry("chat.json", "{\"name\":"), {}},
        {"chat.json a list", entry("chat.json", "[]"), {}},
        {"chat.json a number", entry("chat.json", "5"), {}},
        {"a message not an object", entry("chat.json", R"({"messages":[1]})"), {}},
        {"a message nested too deep",
         entry("chat.json", R"({"messages":[{"x":)" + QByteArray(70, '[') + QByteArray(70, ']') + "}]}"),
         {}},
        {"text after chat.json", entry("chat.json", R"({"messages":[]} {})"), {}},
        {"messages not a list", entry("chat.json", R"({"messages":5})"), {}},
        {"date unreadable", entry("chat.json", R"({"messages":[{"id":1,"date":"ieri"}]})"), {}},
        {"text of the wrong kind",
         entry("chat.json", R"({"messages":[{"id":1,"date":"2024-01-01T00:00:00.000","text":3}]})"),
         {}},
        {"nonce of 8 bytes", chat, R"({"iterations":1000,"salt":"AAECAwQFBgcICQoLDA0ODw==","nonce":"8PHy8/T19vc="})"},
        {"salt not Base64", chat, R"({"iterations":1000,"salt":"*","nonce":"8PHy8/T19vf4+fr7/P3+/w=="})"},
        {"no iterations", chat, R"({"salt":"AAECAwQFBgcICQoLDA0ODw==","nonce":"8PHy8/T19vf4+fr7/P3+/w=="})"},
        {"zero iterations", chat, R"({"iterations":0,"salt":"AA==","nonce":"8PHy8/T19vf4+fr7/P3+/w=="})"},
        {"a billion iterations", chat, R"({"iterations":1000000000,"salt":"AA==","nonce":"8PHy8/T19vf4+fr7/P3+/w=="})"},
        {"header not JSON", chat, "not json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failureFor(sealed(c.stream, PASSWORD, 1, c.header)), DAMAGED);
    }
    // "../evil" taken from the "out" folder would land here, next to it.
    EXPECT_FALSE(QFileInfo::exists(path(u"evil"_s)));
}

// A file made of more media entries than a chat may carry (even empty ones) is refused with
// its own message as soon as the count is passed, not after writing a file per entry. The
// limit is lowered here so that the test does not write thousands of files.
TEST_F(QvchatReaderTest, TooManyMediaEntriesAreRefusedWithoutExtractingThemAll)
{
    constexpr int LIMIT = 40;
    QByteArray stream = entry("chat.json", CHAT_JSON);
    // Gives the names m/00000 to m/00039, without an extension and with no content.
    for (int i = 0; i < LIMIT; ++i)
        stream += entry(QStringLiteral("m/%1").arg(i, 5, 10, QChar(u'0')).toLatin1(), {});
    // Works like failureFor but passes the lowered limit and empties "out" before each open, so
    // the file count at the end belongs to the second open alone.
    const auto open = [&](const QByteArray& bytes) -> QString {
        writeFile(path(u"f.qvchat"_s), bytes);
        QDir(path(u"out"_s)).removeRecursively();
        try {
            readQvchat(path(u"f.qvchat"_s), PASSWORD, path(u"out"_s), deriveKeys, LIMIT);
            return {};
        } catch (const QvchatException& e) {
            return e.message();
        }
    };
    EXPECT_EQ(open(sealed(stream, PASSWORD)), QString()) << "exactly the limit opens";
    // One more is one too many, even a name already there (it would be written once more).
    stream += entry("m/00000", {}) + entry("m/99999", {});
    EXPECT_EQ(open(sealed(stream, PASSWORD)),
              u"La chat ha più di 40 file multimediali: sono troppi per un solo file .qvchat."_s);
    // The files extracted before the refusal stay. The 41st entry only repeats a name, so a count
    // of 41 would mean that m/99999 was written too.
    EXPECT_EQ(QDir(path(u"out/m"_s)).entryList(QDir::Files).size(), LIMIT);
    EXPECT_EQ(tooManyMediaMessage(),
              u"La chat ha più di 20000 file multimediali: sono troppi per un solo file .qvchat."_s);
}

TEST_F(QvchatReaderTest, ReadsLenientFieldsAndLaterChatJsonWins)
{
    // The first chat.json is an empty object, so the name and the message can only come from the
    // one after the media entry.
    const QByteArray stream = entry("chat.json", "{}") + entry("m/00000.jpg", "jpeg") + entry("chat.json", CHAT_JSON);
    writeFile(path(u"f.qvchat"_s), sealed(stream, PASSWORD));
    const QvchatContent c = readQvchat(path(u"f.qvchat"_s), PASSWORD, path(u"out"_s));
    EXPECT_EQ(c.name, u"A"_s);
    EXPECT_TRUE(c.group);
    EXPECT_FALSE(c.phone.has_value());
    EXPECT_LT(c.exportedAt.secsTo(QDateTime::currentDateTime()), 120); // missing: the reading time
    ASSERT_EQ(c.messages.size(), 1);
    // A JSON null for the text is read as an empty string, not refused like the number in the
    // malformed cases.
    EXPECT_EQ(c.messages[0].text, QString());
    EXPECT_EQ(c.messages[0].type, 1);
    EXPECT_EQ(c.messages[0].date, QDateTime(QDate(2024, 3, 5), QTime(9, 7, 0, 123)));
    // The media map is keyed by message id, here 7, and its value is the path of the extracted
    // file.
    EXPECT_EQ(readFile(c.media.value(7)), "jpeg");
    EXPECT_EQ(QFileInfo(c.media.value(7)).absolutePath(), QDir(path(u"out/m"_s)).absolutePath());
}

// The entry is read as it is decrypted; it must still mean what the whole document says.
TEST_F(QvchatReaderTest, ChatJsonReadPieceByPieceMeansWhatTheDocumentSays)
{
    // The "messages" under "x" belongs to an inner object and must not be taken for the chat's own
    // list. The text is given twice, and the later value counts.
    const QByteArray message = R"({"id":1,"date":"2024-03-05T09:07:00.000","x":{"messages":[{"id":9}]},"y":[[1],{}],)"
                               R"("text":"primo","text":"ultimo","media":"m/00000.jpg"})";
    // The first top-level "messages" has an unreadable date, which on its own would make the file
    // damaged. The second list replaces it, so the error must not surface.
    const QByteArray json = R"({"other":{"messages":[{"bad":true}]},"messages":[{"id":5,"date":"bad"}],"name":"B",)"
                            R"("messages":[)"
                            + message + "," + message + R"(],"group":true} )" + "\n";
    const QByteArray stream = entry("chat.json", json) + entry("m/00000.jpg", "jpeg");
    writeFile(path(u"f.qvchat"_s), sealed(stream, PASSWORD));
    const QvchatContent c = readQvchat(path(u"f.qvchat"_s), PASSWORD, path(u"out"_s));
    EXPECT_EQ(c.name, u"B"_s);
    EXPECT_TRUE(c.group);
    // Exactly two: neither the nested lists nor the replaced one may add a message.
    ASSERT_EQ(c.messages.size(), 2);
    EXPECT_EQ(c.messages[1].id, 1);
    EXPECT_EQ(c.messages[1].text, u"ultimo"_s);
    EXPECT_EQ(readFile(c.media.value(1)), "jpeg"); // the cipher stayed in step past the entry
    EXPECT_TRUE(c.chatJson.isEmpty());
    // The raw document is kept only when the last argument asks for it, and then byte for byte,
    // including the space and newline at its end.
    EXPECT_EQ(readQvchat(path(u"f.qvchat"_s), PASSWORD, path(u"out2"_s), deriveKeys, QVCHAT_MAX_MEDIA, true).chatJson,
              json);
}

TEST_F(QvchatReaderTest, AsyncOpenPassesTheFailureMessageOn)
{
    writeFile(path(u"a.qvchat"_s), realFile());
    try {
        QvchatTestData::runTask(openQvchat(path(u"a.qvchat"_s), u"sbagliata"_s, path(u"o"_s)));
        // Needed because an open that wrongly succeeded would throw nothing and the test would
        // pass.
        ADD_FAILURE() << "opened with a wrong password";
    } catch (const QvchatException& e) {
        EXPECT_EQ(e.message(), WRONG_PASSWORD);
    }
    // Uses the same target folder again, so the failed attempt must not get in the way of a good
    // one.
    const QvchatContent c = QvchatTestData::runTask(openQvchat(path(u"a.qvchat"_s), PASSWORD, path(u"o"_s)));
    EXPECT_EQ(c.messages.size(), 3);
    EXPECT_EQ(c.media.size(), 1);
    // A file that is not there is reported as a file system error, not as a fault in the chat.
    EXPECT_THROW(QvchatTestData::runTask(openQvchat(path(u"none.qvchat"_s), PASSWORD, path(u"o"_s))),
                 Core::FileSystemError);
}
