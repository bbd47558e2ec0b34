/*
 * Checks the chat file writer, from the exact bytes it produces up to the asynchronous export. The
 * first test rebuilds a file with the openssl command, which must be on the PATH, and compares the
 * two byte for byte. The others write a file and read it back with readQvchat, or make the write
 * fail and check that the earlier output survives. Output is built under a name ending in ".part"
 * and renamed at the end, which several tests observe from the progress callback or afterwards.
 */
#include "pc/qvchat/qvchatwriter.h"

#include "pc/qvchat/qvchatreader.h"
#include "tests/pc/qvchat/qvchattestdata.h"
#include "tests/support/testsupport.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace Pc::Qvchat;
using TestSupport::readFile;
using TestSupport::writeFile;

namespace {

const QString PASSWORD = u"Gatto#Blu-2024"_s;

// GoogleTest builds a new fixture for each test, so each has its own folder and two tests can both
// use "same.qvchat". QTemporaryDir deletes the folder when the fixture goes.
class QvchatWriterTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return m_dir.filePath(name); }

    QString makeFile(const QString& name, const QByteArray& bytes) const
    {
        writeFile(path(name), bytes);
        return path(name);
    }

    QTemporaryDir m_dir;
};

// A fixed seed gives the same bytes on every run, and the tests pass different seeds so that their
// files differ in content. bounded(256) yields 0 to 255, so every byte value can occur.
QByteArray randomBytes(qsizetype n, quint32 seed)
{
    QRandomGenerator gen(seed);
    QByteArray b(n, '\0');
    for (char& c : b)
        c = static_cast<char>(gen.bounded(256));
    return b;
}

// A failed run is recorded with ADD_FAILURE, which does not stop the test, and whatever was
// printed is still returned. That is why the caller asserts the size of the key and of the MAC
// before relying on them.
QByteArray openssl(const QStringList& args)
{
    QProcess p;
    p.start(u"openssl"_s, args);
    if (!p.waitForFinished(60'000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        ADD_FAILURE() << "openssl " << args.join(u' ').toStdString() << ": " << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
}

} // namespace

// The bytes of a file are pinned against OpenSSL's own tools: PBKDF2 from "openssl kdf",
// the entry stream through "openssl enc -aes-256-ctr" (one 128-bit counter, here crossing
// a 64-bit boundary) and the MAC from "openssl dgst -hmac".
TEST_F(QvchatWriterTest, MatchesAFileBuiltWithOpenSslTools)
{
    const QByteArray salt = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    // The low 64 bits start at fffffffffffffffe, so the first 16-byte block uses ...fe, the second
    // ...ff, and the third carries into the high half. An implementation that counts in 64 bits
    // only would differ from byte 32 of the stream on.
    const QByteArray nonce = QByteArray::fromHex("0123456789abcdeffffffffffffffffe");
    // The real iteration count is used here, unlike in the other direct writes. It must agree with
    // the 210000 written in the expected header and passed to openssl below.
    const QvchatSecrets secrets{salt, nonce, QVCHAT_ITERATIONS, QDateTime(QDate(2024, 3, 5), QTime(9, 7, 0, 123))};
    auto msgs = QvchatTestData::messages(2);
    // Message 2 gets a sender and a media file while message 1 keeps neither, so the expected JSON
    // shows both the filled and the null form of these fields.
    msgs[1].sender = u"Ugo"_s;
    const QByteArray photo = randomBytes(100, 1);
    const QList<QvchatMedia> media = {{2, makeFile(u"IMG-1.jpg"_s, photo), u"m/00000.jpg"_s}};
    writeQvchat(QvchatTestData::chat(), msgs, media, {}, PASSWORD, u"Pixel 8"_s, path(u"out.qvchat"_s), secrets);

    // Key order, the absence of spaces and the milliseconds all matter, since these bytes are
    // encrypted and compared as they stand. The media field holds the entry name inside the file,
    // not the path on disk.
    const QByteArray chatJson =
        R"({"name":"Zia Rosa","jid":"390612345678@s.whatsapp.net","group":false,"phone":"Pixel 8",)"
        R"("exportedAt":"2024-03-05T09:07:00.123","messages":[)"
        R"({"id":1,"fromMe":false,"date":"2024-03-05T09:08:00.123","text":"msg 1","type":0,"sender":null,"media":null},)"
        R"({"id":2,"fromMe":true,"date":"2024-03-05T09:09:00.123","text":"msg 2","type":0,"sender":"Ugo","media":"m/00000.jpg"}]})";
    // Salt and nonce appear in base64 of their raw 16 bytes, not in the hex form used above.
    const QByteArray header =
        R"({"kdf":"pbkdf2-sha256","iterations":210000,"salt":"ABEiM0RVZneImaq7zN3u/w==","nonce":"ASNFZ4mrze///////////g=="})";
    writeFile(path(u"plain.bin"_s),
              QvchatTestData::entry("chat.json", chatJson) + QvchatTestData::entry("m/00000.jpg", photo));

    // The 64 derived bytes become 128 hex digits once the colons are removed. The first 64 digits
    // are the encryption key and the remaining 64 the MAC key, so taking the halves in the other
    // order would break both steps below.
    const QByteArray keyHex = openssl({u"kdf"_s, u"-keylen"_s, u"64"_s, u"-kdfopt"_s, u"digest:SHA256"_s, u"-kdfopt"_s,
                                       u"pass:"_s + PASSWORD, u"-kdfopt"_s,
                                       u"hexsalt:"_s + QString::fromLatin1(salt.toHex()), u"-kdfopt"_s,
                                       u"iter:210000"_s, u"PBKDF2"_s})
                                  .trimmed()
                                  .replace(':', "")
                                  .toLower();
    ASSERT_EQ(keyHex.size(), 128);
    openssl({u"enc"_s, u"-aes-256-ctr"_s, u"-nosalt"_s, u"-K"_s, QString::fromLatin1(keyHex.left(64)), u"-iv"_s,
             QString::fromLatin1(nonce.toHex()), u"-in"_s, path(u"plain.bin"_s), u"-out"_s, path(u"cipher.bin"_s)});
    // The length 7 counts the six letters and the version byte 1. The header's length follows,
    // then the header itself in clear, then the ciphertext.
    const QByteArray body = QByteArray("QVCHAT\x01", 7) + u32(static_cast<quint32>(header.size())) + header
                            + readFile(path(u"cipher.bin"_s));
    writeFile(path(u"body.bin"_s), body);
    // The MAC is taken over the whole body, header included, and -binary makes openssl print 32
    // raw bytes instead of hex text.
    const QByteArray mac = openssl({u"dgst"_s, u"-sha256"_s, u"-mac"_s, u"HMAC"_s, u"-macopt"_s,
                                    u"hexkey:"_s + QString::fromLatin1(keyHex.mid(64)), u"-binary"_s,
                                    path(u"body.bin"_s)});
    ASSERT_EQ(mac.size(), 32);

    const QByteArray written = readFile(path(u"out.qvchat"_s));
    EXPECT_EQ(written.size(), body.size() + 32);
    // Comparing to a bool first keeps GoogleTest from printing both binary files when they differ.
    EXPECT_TRUE(written == body + mac) << "the file differs from the OpenSSL-built one";
}

TEST_F(QvchatWriterTest, RoundTripsMediaOfSeveralKindsThroughTheReader)
{
    auto msgs = QvchatTestData::messages(8);
    const QByteArray big = randomBytes(3 * QVCHAT_CHUNK + 17, 2); // crosses chunk boundaries
    // The keys are message ids. The files cover the naming cases for entries: an upper-case
    // extension, none at all, a long one, one with a hyphen, a missing file, an empty file and a
    // file used twice.
    const QHash<qint64, QString> files = {
        {1, makeFile(u"photo.JPG"_s, randomBytes(5000, 3))},
        {2, makeFile(u"voice.opus"_s, big)},
        {3, makeFile(u"README"_s, "no extension")},
        {4, makeFile(u"clip.mpeg4video"_s, "nine-letter extension")},
        {5, makeFile(u"odd.tar-gz"_s, "sign in extension")},
        {6, path(u"missing.jpg"_s)}, // not on the PC: left out
        {7, makeFile(u"empty.txt"_s, {})},
        {8, path(u"photo.JPG"_s)}, // the same file as message 1
    };
    for (auto& m : msgs)
        m.media = u"WhatsApp/Media/"_s + QString::number(m.id);
    const auto taken = takeMedia(msgs, [&](const QvchatMessage& m) { return std::optional(files.value(m.id)); });
    // The number counts the files taken, not the messages: message 6 has no file, so message 7
    // gets 00005 and message 8 gets 00006. Upper case in an extension is kept, while "mpeg4video"
    // and "tar-gz" are dropped and leave a bare number.
    const QStringList names = {u"m/00000.JPG"_s, u"m/00001.opus"_s, u"m/00002"_s,    u"m/00003"_s,
                               u"m/00004"_s,     u"m/00005.txt"_s,  u"m/00006.JPG"_s};
    ASSERT_EQ(taken.size(), names.size());
    for (qsizetype i = 0; i < taken.size(); ++i)
        EXPECT_EQ(taken[i].entryName, names[i]);

    QList<double> fractions;
    writeQvchat(
        QvchatTestData::chat(), msgs, taken, [&](double f) { fractions.append(f); }, PASSWORD, std::nullopt,
        path(u"chat.qvchat"_s), QvchatTestData::fastSecrets());
    ASSERT_FALSE(fractions.isEmpty());
    // Equal neighbours pass is_sorted, so progress may repeat a value but may not go back.
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    EXPECT_DOUBLE_EQ(fractions.last(), 1.0);
    EXPECT_FALSE(QFileInfo::exists(path(u"chat.qvchat.part"_s)));

    const QvchatContent c = readQvchat(path(u"chat.qvchat"_s), PASSWORD, path(u"out"_s));
    EXPECT_EQ(c.name, u"Zia Rosa"_s);
    EXPECT_FALSE(c.phone.has_value());
    EXPECT_EQ(c.exportedAt, QvchatTestData::fastSecrets().exportedAt);
    ASSERT_EQ(c.messages.size(), msgs.size());
    for (qsizetype i = 0; i < msgs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(c.messages[i].id, msgs[i].id);
        EXPECT_EQ(c.messages[i].date, msgs[i].date);
        EXPECT_EQ(c.messages[i].text, msgs[i].text);
        EXPECT_EQ(c.messages[i].fromMe, msgs[i].fromMe);
    }
    // Eight messages minus the missing file leave seven media. The empty file of message 7 still
    // counts as one.
    EXPECT_FALSE(c.media.contains(6));
    EXPECT_EQ(c.media.size(), 7);
    for (qint64 id : {1, 2, 3, 4, 5, 7, 8}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(readFile(c.media.value(id)), readFile(files.value(id)));
    }
    // The photo shared by messages 1 and 8 is stored as two entries and unpacked to two paths, so
    // neither message depends on the other's copy.
    EXPECT_NE(c.media.value(1), c.media.value(8));
}

TEST_F(QvchatWriterTest, ChatWithoutMediaHoldsOnlyChatJsonAndReportsNoProgress)
{
    // Without media the callback is not called at all, so a caller cannot wait for a final 1.0 to
    // learn that the export has ended.
    bool progressed = false;
    writeQvchat(
        QvchatTestData::chat(), QvchatTestData::messages(3), {}, [&](double) { progressed = true; }, PASSWORD,
        u"Pixel"_s, path(u"c.qvchat"_s), QvchatTestData::fastSecrets());
    EXPECT_FALSE(progressed);
    const QvchatContent c = readQvchat(path(u"c.qvchat"_s), PASSWORD, path(u"out"_s));
    EXPECT_EQ(c.messages.size(), 3);
    EXPECT_TRUE(c.media.isEmpty());
    EXPECT_EQ(c.phone, u"Pixel"_s);
    EXPECT_TRUE(QDir(path(u"out"_s)).isEmpty());
}

TEST_F(QvchatWriterTest, ExistingOutputIsReplacedOnlyAtTheFinalRename)
{
    const QString out = path(u"same.qvchat"_s);
    writeFile(out, "old export");
    auto msgs = QvchatTestData::messages(1);
    const QList<QvchatMedia> media = {{1, makeFile(u"a.bin"_s, randomBytes(2 * 1024 * 1024, 4)), u"m/00000.bin"_s}};
    int checks = 0;
    // The progress callback is the test's view into the middle of a write. At each call the old
    // file must still be whole and the new one must exist as ".part", which places the rename
    // after the last call.
    writeQvchat(
        QvchatTestData::chat(), msgs, media,
        [&](double) {
            ++checks;
            EXPECT_EQ(readFile(out), "old export");
            EXPECT_TRUE(QFileInfo::exists(out + u".part"_s));
        },
        PASSWORD, std::nullopt, out, QvchatTestData::fastSecrets());
    // Without this the checks inside the callback could pass by not running; the 2 MiB file is
    // there to cause at least one call.
    EXPECT_GT(checks, 0);
    // The old text is no chat file, so a successful read with the password shows that the new
    // export has taken its place.
    EXPECT_NO_THROW(readQvchat(out, PASSWORD, path(u"x"_s)));
    EXPECT_FALSE(QFileInfo::exists(out + u".part"_s));
}

TEST_F(QvchatWriterTest, FailureLeavesTheEarlierFileAndNoPart)
{
    const QString out = path(u"same.qvchat"_s);
    writeFile(out, "old export");
    auto msgs = QvchatTestData::messages(2);
    // This list is built by hand because takeMedia would leave out a file that does not exist. The
    // failure therefore happens inside writeQvchat, when it needs the file's bytes.
    const QList<QvchatMedia> gone = {{1, path(u"vanished.jpg"_s), u"m/00000.jpg"_s}};
    EXPECT_ANY_THROW(writeQvchat(QvchatTestData::chat(), msgs, gone, {}, PASSWORD, std::nullopt, out,
                                 QvchatTestData::fastSecrets()));
    EXPECT_EQ(readFile(out), "old export");
    EXPECT_FALSE(QFileInfo::exists(out + u".part"_s));

    // An output folder that does not exist fails the same way, leaving nothing.
    EXPECT_ANY_THROW(writeQvchat(QvchatTestData::chat(), msgs, {}, {}, PASSWORD, std::nullopt,
                                 path(u"no/such/dir/x.qvchat"_s), QvchatTestData::fastSecrets()));
}

// A chat with more media files than a reader opens is refused before anything is written,
// with a message that says why; the earlier export of the same name stays.
TEST_F(QvchatWriterTest, TooManyMediaIsRefusedBeforeWriting)
{
    const QString out = path(u"big.qvchat"_s);
    writeFile(out, "old export");
    QList<QvchatMedia> media;
    // The <= makes QVCHAT_MAX_MEDIA + 1 entries, one over the limit. None of them exists on disk,
    // so getting the message about too many media also shows that the count is checked before the
    // files are needed.
    for (int i = 0; i <= QVCHAT_MAX_MEDIA; ++i)
        media.append({i, path(u"p.jpg"_s), mediaEntryName(i, u"p.jpg"_s)});
    // A try block is used because the message has to be compared as well as the type. An exception
    // of another type would leave the test and fail it.
    try {
        writeQvchat(QvchatTestData::chat(), QvchatTestData::messages(1), media, {}, PASSWORD, std::nullopt, out,
                    QvchatTestData::fastSecrets());
        ADD_FAILURE() << "written";
    } catch (const QvchatException& e) {
        EXPECT_EQ(e.message(), tooManyMediaMessage());
    }
    EXPECT_EQ(readFile(out), "old export");
    EXPECT_FALSE(QFileInfo::exists(out + u".part"_s));
}

TEST_F(QvchatWriterTest, AsyncExportUsesFreshSecretsAndReportsProgressOnTheCallersThread)
{
    auto msgs = QvchatTestData::messages(2);
    const QString file = makeFile(u"v.mp4"_s, randomBytes(3 * 1024 * 1024, 5));
    QList<double> fractions;
    bool onCaller = true;
    const QThread* caller = QThread::currentThread();
    // runTask keeps the event loop of this thread turning while the export runs, which lets
    // progress be delivered here. Only message 2 is given a file.
    QvchatTestData::runTask(exportQvchat(
        QvchatTestData::chat(), [&](const QvchatMessage& m) { return m.id == 2 ? std::optional(file) : std::nullopt; },
        msgs,
        [&](double f) {
            // Once a call arrives on another thread the flag stays false, whatever the later calls
            // do.
            onCaller = onCaller && QThread::currentThread() == caller;
            fractions.append(f);
        },
        PASSWORD, std::nullopt, path(u"a.qvchat"_s)));
    EXPECT_TRUE(onCaller);
    ASSERT_FALSE(fractions.isEmpty());
    EXPECT_DOUBLE_EQ(fractions.last(), 1.0);
    const QvchatContent c = readQvchat(path(u"a.qvchat"_s), PASSWORD, path(u"o"_s));
    EXPECT_EQ(readFile(c.media.value(2)), readFile(file));
    // No date is passed in, so the export must take it from the clock. Two minutes leave room for
    // a slow machine.
    EXPECT_LT(c.exportedAt.secsTo(QDateTime::currentDateTime()), 120);

    // Two exports of the same chat never share salt or nonce.
    QvchatTestData::runTask(
        exportQvchat(QvchatTestData::chat(), {}, msgs, {}, PASSWORD, std::nullopt, path(u"b.qvchat"_s)));
    // The first 120 bytes lie within the preamble, where only the salt and nonce can vary. The
    // difference therefore cannot come from the video that only a.qvchat holds.
    EXPECT_NE(readFile(path(u"a.qvchat"_s)).left(120), readFile(path(u"b.qvchat"_s)).left(120));
}
