/*
 * Tests the decryption of crypt15 backups from the bottom up: the 64-digit key, the header that
 * yields the IV and the start of the payload, the GCM multiplication and counter, and finally
 * whole files. WaFixtures builds encrypted files of a chosen layout, and decrypting them must give
 * back the database or end in a WaCryptException with the expected message. The file tests go
 * through the local decrypt, which runs the coroutine to its end and gathers result, error text
 * and progress in an Outcome. Helpers starting with an underscore are called directly.
 */
#include "pc/whatsapp/crypt15.h"
#include "pc/whatsapp/crypt15internal.h"

#include "core/translations.h"
#include "tests/pc/whatsapp/wafixtures.h"
#include "tests/support/filemodes.h"
#include "tests/support/testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

using namespace Qt::StringLiterals;
using namespace Pc::WhatsApp;

namespace {

// One text serves both causes, because a failed GCM tag does not tell a wrong key from altered
// data.
const QString WRONG_KEY =
    u"La chiave non è giusta per questo backup, oppure il backup è danneggiato. Controlla le 64 cifre e riprova."_s;

struct Outcome {
    bool ok = false;
    QString error;
    QList<double> progress;
    // Starts as true and is combined with each call's result, so a single call from another thread
    // leaves it false.
    bool progressOnCallerThread = true;
};

// QCoro::waitFor does not pass exceptions on: they are caught in a coroutine of our own.
QCoro::Task<void> capture(QCoro::Task<void> task, Outcome* outcome)
{
    // Only a WaCryptException is turned into an error text. The outcome must outlive this
    // coroutine, which decrypt ensures by waiting for it.
    try {
        co_await std::move(task);
        outcome->ok = true;
    } catch (const WaCryptException& e) {
        outcome->error = e.message();
    }
}

Outcome decrypt(const QString& input, const QString& output, const QByteArray& key)
{
    Outcome outcome;
    // Captures a local by reference, which holds because waitFor below returns only after the task
    // has ended.
    auto onProgress = [&outcome](double f) {
        outcome.progress << f;
        outcome.progressOnCallerThread &= QThread::currentThread() == QCoreApplication::instance()->thread();
    };
    QCoro::waitFor(capture(decryptCrypt15File(input, output, key, onProgress), &outcome));
    return outcome;
}

// A database-sized payload that compresses, so the stream spans several 1 MiB chunks.
QByteArray sampleDatabase(qsizetype size)
{
    QByteArray data(size, '\0');
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    QRandomGenerator rng(42);
    // About one byte in four is random and the others run through 'a' to 'g', so the data shrinks
    // under zlib but stays large.
    for (qsizetype i = 0; i < size; ++i)
        data[i] = static_cast<char>(rng.bounded(0, 4) == 0 ? rng.bounded(256) : 'a' + i % 7);
    return data;
}

// With an empty iv, makeCrypt15 uses one of its own, the value that the header test expects to
// read back.
WaFixtures::Crypt15Options options(int trailer, bool flagByte, bool decoy, const QByteArray& iv = {})
{
    WaFixtures::Crypt15Options o;
    o.trailer = trailer;
    o.flagByte = flagByte;
    o.decoy = decoy;
    o.iv = iv;
    return o;
}

class Crypt15 : public ::testing::Test {
protected:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QString write(const QString& name, const QByteArray& bytes) const
    {
        TestSupport::writeFile(path(name), bytes);
        return path(name);
    }
    QTemporaryDir m_dir;
};

} // namespace

// The digits in groups of four with `separator` between them.
static QString grouped(const QString& digits, const QString& separator)
{
    QStringList groups;
    // mid returns a shorter last group when the length is no multiple of four; 64 digits give 16
    // groups with 15 separators between them.
    for (qsizetype i = 0; i < digits.size(); i += 4)
        groups << digits.mid(i, 4);
    return groups.join(separator);
}

// Separators that come along when a key is pasted are skipped: tabs, line breaks, narrow,
// zero-width and no-break spaces, a byte order mark, and dashes. Other characters make the key
// invalid, as do 63 or 65 digits, so a typing mistake is not silently dropped.
TEST(Crypt15Key, AcceptsOnly64HexDigitsIgnoringBlanksDashesAndCase)
{
    const QString digits = u"00112233445566778899aabbccddeeff0f1e2d3c4b5a69788796a5b4c3d2e1f0"_s;
    struct Case {
        QString text;
        bool valid;
    };
    const Case cases[] = {
        {digits, true},
        {WaFixtures::rootKeyText(), true},
        {u"\t"_s + digits.toUpper() + u"\n"_s, true},
        {digits.left(63), false},
        {digits + u"0"_s, false},
        {digits.left(63) + u"g"_s, false},
        {digits.left(32) + u"_"_s + digits.mid(32), false},
        // Pasted from documents, messengers and password managers.
        {grouped(digits, u"\u00A0"_s), true},
        {grouped(digits, u"\u202F"_s), true},
        {grouped(digits, u"\u2009"_s), true},
        {grouped(digits, u"\u200B"_s), true},
        {grouped(digits, u"\t"_s), true},
        {grouped(digits, u"\r\n"_s), true},
        {grouped(digits, u"\u2013"_s), true},
        {u"\uFEFF"_s + digits, true},
        {grouped(digits, u"\u00B7"_s), false},
        {digits.left(63) + u"\uFF10"_s, false}, // a full-width zero is not a digit here
        {QString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const auto key = parseUserKey(c.text);
        // Must be an ASSERT, since the key is dereferenced below for each valid case.
        ASSERT_EQ(key.has_value(), c.valid);
        if (c.valid) {
            EXPECT_EQ(*key, WaFixtures::rootKey());
        }
    }
}

// Each varint byte carries seven bits, lowest first, and a set high bit means that another byte
// follows. 0x96 0x01 gives 22 + 1 * 128 = 150. Zero consumed bytes mark a failure, which a value
// of 0 alone could not.
TEST(Crypt15Header, VarintStopsAtTheEndAndAfterTenBytes)
{
    struct Case {
        QByteArray bytes;
        std::uint64_t value;
        qsizetype consumed;
    };
    const Case cases[] = {
        {QByteArray("\x96\x01", 2), 150, 2},
        {QByteArray("\x7f", 1), 127, 1},
        {QByteArray("\x80\x80", 2), 0, 0},                       // ends before a final byte
        {QByteArray(10, '\xff'), 0, 0},                          // ten bytes, none final
        {QByteArray(9, '\xff') + '\x01', ~std::uint64_t(0), 10}, // bits beyond 63 dropped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.toHex().toStdString());
        const auto r = _varint(c.bytes, 0);
        EXPECT_EQ(r.value, c.value);
        EXPECT_EQ(r.consumed, c.consumed);
    }
}

TEST(Crypt15Header, FindsTheFirstNestedSixteenByteField)
{
    const QByteArray iv = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
    const QByteArray other = QByteArray::fromHex("ffeeddccbbaa99887766554433221100");
    // Builds a length-delimited protobuf field: the number shifted by three, plus wire type 2, so
    // field 2 starts with 0x12. The single length byte holds sizes up to 127, enough for the
    // nesting used here.
    auto field = [](int number, const QByteArray& bytes) {
        return QByteArray(1, static_cast<char>(number << 3 | 2)) + QByteArray(1, static_cast<char>(bytes.size()))
               + bytes;
    };
    struct Case {
        const char* name;
        QByteArray message;
        std::optional<QByteArray> expected;
    };
    // A 16-byte field counts only inside another field, at depth 1 to 3. The first in byte order
    // wins, even when a later one lies less deep. 0x0d and 0x11 announce values of four and eight
    // bytes, which are stepped over. A length of 32 with one byte left, or the group type in 0x0b,
    // ends the search without a result, even if a good field follows.
    const Case cases[] = {
        {"nested", field(2, field(1, iv)), iv},
        {"top level only", field(1, iv), std::nullopt},
        {"depth 3", field(1, field(1, field(1, field(1, iv)))), iv},
        {"depth 4 is too deep", field(1, field(1, field(1, field(1, field(1, iv))))), std::nullopt},
        {"depth-first order", field(1, field(1, field(1, iv)) + field(2, other)) + field(2, field(1, other)), iv},
        {"skips fixed-size fields",
         QByteArray("\x0d\x01\x02\x03\x04\x11", 6) + QByteArray(8, 'x') + field(3, field(1, iv)), iv},
        {"length beyond the end", QByteArray("\x0a\x20\x01", 3), std::nullopt},
        {"unknown wire type", QByteArray("\x0b", 1) + field(2, field(1, iv)), std::nullopt},
        {"empty", QByteArray(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(_findIv(c.message, 0), c.expected);
    }
}

TEST(Crypt15Header, ParsesFlagByteAndRejectsBadHeaders)
{
    const QByteArray payload(64, 'p');
    const QByteArray withFlag = WaFixtures::makeCrypt15(payload, WaFixtures::rootKey(), options(32, true, true));
    const QByteArray noFlag = WaFixtures::makeCrypt15(payload, WaFixtures::rootKey(), options(32, false, true));
    const QByteArray iv = QByteArray::fromHex("a1b2c3d4e5f60718293a4b5c6d7e8f90");
    const Crypt15Header h1 = parseHeader(withFlag.left(512));
    // The first byte is the header's length, so the payload starts after that byte, the flag byte
    // and the header. Without the cast a length above 127 would turn negative where char is
    // signed.
    EXPECT_EQ(h1.dataOffset, 2 + static_cast<std::uint8_t>(withFlag[0]));
    EXPECT_EQ(h1.iv, iv);
    const Crypt15Header h2 = parseHeader(noFlag.left(512));
    // Without a flag byte the payload starts one byte earlier; parseHeader has to notice this by
    // itself.
    EXPECT_EQ(h2.dataOffset, 1 + static_cast<std::uint8_t>(noFlag[0]));
    EXPECT_EQ(h2.iv, iv);

    struct Case {
        const char* name;
        QByteArray bytes;
        QString message;
    };
    // Length 18, a flag byte, then field 1 with the 16 bytes of the IV directly at the top level.
    // The eight zeros bring the total to 28 bytes, past the minimum of 20, so that the test
    // reaches the search for the IV.
    QByteArray topLevel = QByteArray(1, 18) + QByteArray(1, 0x01) + QByteArray("\x0a\x10", 2) + iv
                          + QByteArray(8, '\0');
    const Case cases[] = {
        {"19 bytes", withFlag.left(19), u"Il file del backup è troppo corto o danneggiato."_s},
        {"length beyond the bytes read", QByteArray(1, '\xff') + QByteArray(40, '\x01'),
         u"L'intestazione del backup non è leggibile."_s},
        {"top-level 16-byte field only", topLevel, u"Questo backup non è nel formato con la chiave di 64 cifre."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            parseHeader(c.bytes);
            // Reached only when parseHeader returns, which would otherwise pass unnoticed.
            ADD_FAILURE() << "no exception";
        } catch (const WaCryptException& e) {
            EXPECT_EQ(e.message(), c.message);
        }
    }
}

TEST(Crypt15Header, OnlyTheUnreadableHeaderMessageStaysItalian)
{
    // The language is a setting of the whole process, so it also affects tests that run later.
    Core::setLanguage(u"en"_s);
    auto messageOf = [](const QByteArray& bytes) {
        try {
            parseHeader(bytes);
        } catch (const WaCryptException& e) {
            return e.message();
        }
        return QString();
    };
    EXPECT_EQ(messageOf(QByteArray(1, '\xff') + QByteArray(40, '\x01')),
              u"L'intestazione del backup non è leggibile."_s);
    EXPECT_NE(messageOf(QByteArray(5, '\0')), u"Il file del backup è troppo corto o danneggiato."_s);
    // Other tests compare Italian messages, so the language has to be set back. The checks above
    // are EXPECTs because an ASSERT would return before this line.
    Core::setLanguage(u"it"_s);
}

TEST(Crypt15Gcm, GfMulMatchesTheGcmTestVector)
{
    // NIST GCM test case 2: GHASH(H, {}, C) = ((C·H) ⊕ lengths)·H.
    auto big = [](const char* hex) {
        // Expects exactly 32 hex digits: fewer would leave zeros at the end, and more would write
        // past the 16-byte block.
        _Block b{};
        const QByteArray bytes = QByteArray::fromHex(hex);
        std::copy(bytes.begin(), bytes.end(), b.begin());
        return _toBig(b);
    };
    const _U128 h = big("66e94bd4ef8a2c3b884cfa59ca342b2e");
    const _U128 c = big("0388dace60b6a392f328c2b971b2fe78");
    const _U128 x = _gfMul(c, h);
    // The last GHASH block holds the lengths in bits: no additional data in the high half and one
    // block of 128 bits in the low half, hence the XOR with 128.
    const _U128 ghash = _gfMul({x.hi, x.lo ^ 128}, h);
    EXPECT_EQ(ghash, big("f38cbb1ad69223dcc3457ae5b6b0f885"));
    EXPECT_EQ(_toBig(_fromBig(ghash)), ghash);
}

TEST(Crypt15Gcm, Inc32WrapsWithoutTouchingTheFirstTwelveBytes)
{
    _Block c{};
    c.fill(0xAB);
    // Sets the counter part to its highest value. GCM counts modulo 2^32 in the last four bytes,
    // so the carry must be dropped and not reach byte 11.
    c[12] = c[13] = c[14] = c[15] = 0xFF;
    _inc32(c);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(c[i], 0xAB);
    EXPECT_EQ(c[12] | c[13] | c[14] | c[15], 0);
    _inc32(c);
    // A step from zero shows up in the last byte, as the counter is big-endian.
    EXPECT_EQ(c[15], 1);
}

// Compares the batched keystream with a plain loop that encrypts one counter block at a time, so
// an error in batching or in the wrap shows at the first wrong byte.
TEST(Crypt15Gcm, BulkKeystreamEqualsOneBlockAtATimeAcrossTheWrap)
{
    Core::Crypto::AesEcb aes(deriveBackupKey(WaFixtures::rootKey()));
    _Block start{};
    start.fill(0x11);
    // The counter starts at fffffff0, so it wraps after 16 blocks, inside the first call.
    start[12] = 0xFF, start[13] = 0xFF, start[14] = 0xFF, start[15] = 0xF0;
    // apply combines the keystream with the buffer by XOR, so zeros leave the keystream itself to
    // compare. The seven extra bytes make the last block incomplete.
    QByteArray bulk(16 * 5000 + 7, '\0');
    _Keystream keystream(aes, start);
    keystream.apply(bulk.data(), 16 * 4099); // a partial batch, then the rest
    // Must go on with block 4099 where the first call stopped; starting over would repeat the
    // keystream.
    keystream.apply(bulk.data() + 16 * 4099, static_cast<std::size_t>(bulk.size() - 16 * 4099));
    _Block c = start;
    for (qsizetype at = 0; at < bulk.size(); at += 16) {
        _Block k{};
        aes.encryptBlocks(c.data(), k.data(), 1);
        _inc32(c);
        // The limit matters for the last round, where only seven bytes of the block are used.
        for (qsizetype i = at; i < std::min(at + 16, bulk.size()); ++i)
            ASSERT_EQ(static_cast<std::uint8_t>(bulk[i]), k[static_cast<std::size_t>(i - at)]) << "byte " << i;
    }
}

TEST_F(Crypt15, DecryptsStandardGcmFilesOfEveryShape)
{
    // The extra 123 bytes keep the size from being a whole number of MiB, so the last chunk
    // written is a partial one.
    const QByteArray database = sampleDatabase(3 * 1024 * 1024 + 123);
    const QByteArray payload = WaFixtures::zlibCompress(database);
    const QByteArray key = WaFixtures::rootKey();
    const QByteArray wrapIv = WaFixtures::wrappingIv(key);
    // OpenSSL's own GCM starts this IV's payload one step before the 32-bit wrap.
    EXPECT_EQ(WaFixtures::firstCounterBlock(key, wrapIv).right(4).toHex(), QByteArray("fffffffe"));
    struct Case {
        const char* name;
        WaFixtures::Crypt15Options options;
    };
    // The trailer is 32 bytes or just the 16-byte tag, and decrypt is not told which. With the
    // wrapping IV the counters run fffffffe, ffffffff, 00000000, so the third block is the first
    // after the wrap.
    const Case cases[] = {
        {"32-byte trailer, flag byte", options(32, true, true)},
        {"tag only, no flag byte", options(16, false, true)},
        {"no decoy field", options(32, false, false)},
        {"counter wraps at the third block", options(32, true, true, wrapIv)},
        {"counter wraps, tag only", options(16, true, true, wrapIv)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString input = write(u"in.crypt15"_s, WaFixtures::makeCrypt15(payload, key, c.options));
        const QString output = path(u"out.db"_s);
        // The old file is longer than the 3 MiB result, so bytes left over from it would show in
        // the comparison.
        TestSupport::writeFile(output, QByteArray(10 * 1024 * 1024, 'x')); // truncated, not appended to
        const Outcome outcome = decrypt(input, output, key);
        ASSERT_TRUE(outcome.ok) << outcome.error.toStdString();
        // Compared inside EXPECT_TRUE, which keeps a mismatch from printing megabytes of data.
        EXPECT_TRUE(TestSupport::readFile(output) == database);
        ASSERT_FALSE(outcome.progress.isEmpty());
        EXPECT_EQ(outcome.progress.last(), 1.0);
        EXPECT_TRUE(outcome.progressOnCallerThread);
    }
}

TEST_F(Crypt15, ReportsEveryFailureWithItsMessage)
{
    const QByteArray key = WaFixtures::rootKey();
    const QByteArray database = sampleDatabase(200 * 1024);
    const QByteArray good = WaFixtures::makeCrypt15(WaFixtures::zlibCompress(database), key);
    QByteArray wrongKey = key;
    // A single changed bit is enough for the tag not to match.
    wrongKey[0] = static_cast<char>(wrongKey[0] ^ 1);
    QByteArray flipped = good;
    // The middle lies well inside the payload, since the length byte limits the header to 255
    // bytes.
    flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x40);
    // Keeps the length byte, the flag byte, the header and 20 bytes more. The case below cuts
    // another five, and the 15 that remain are too few even for a 16-byte tag.
    const QByteArray headerOnly = good.left(2 + static_cast<std::uint8_t>(good[0]) + 20);
    const QString openFailure = u"Non riesco ad aprire questo backup ("_s;

    struct Case {
        const char* name;
        QByteArray file;
        QByteArray key;
        QString message; // a prefix for the open failure
    };
    // The length is checked before the header, and the header before the payload. 19 bytes are too
    // short, 30 pass that check but end inside the header, and half a file has a readable header
    // but fails on its payload.
    const Case cases[] = {
        {"wrong key", good, wrongKey, WRONG_KEY},
        {"truncated payload", good.left(good.size() / 2), key, WRONG_KEY},
        {"damaged payload", flipped, key, WRONG_KEY},
        {"payload under 1 byte for both trailers", headerOnly.left(headerOnly.size() - 5), key, WRONG_KEY},
        {"shorter than 20 bytes", good.left(19), key, u"Il file del backup è troppo corto o danneggiato."_s},
        {"header beyond a short file", good.left(30), key, u"L'intestazione del backup non è leggibile."_s},
        {"empty file", QByteArray(), key, u"Il file del backup è troppo corto o danneggiato."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString input = write(u"bad.crypt15"_s, c.file);
        const Outcome outcome = decrypt(input, path(u"bad.db"_s), c.key);
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.error, c.message);
    }

    const Outcome missing = decrypt(path(u"missing.crypt15"_s), path(u"x.db"_s), key);
    // Only the beginning is compared, as the text in the brackets varies with the cause.
    EXPECT_TRUE(missing.error.startsWith(openFailure)) << missing.error.toStdString();
    const QString input = write(u"good.crypt15"_s, good);
    const Outcome unwritable = decrypt(input, path(u"no-such-folder/x.db"_s), key);
    EXPECT_TRUE(unwritable.error.startsWith(openFailure)) << unwritable.error.toStdString();
}

TEST(Crypt15Folder, DecryptFoldersAreNewAndOwnerOnly)
{
    // The folder is for decrypted databases, which anyone able to open it could read, hence the
    // check on access by others below.
    const QString folder = Pc::WhatsApp::newDecryptFolder();
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_TRUE(QFileInfo(folder).fileName().startsWith(QLatin1String(Pc::WhatsApp::DECRYPT_FOLDER_PREFIX)));
    EXPECT_FALSE(TestSupport::othersCanAccess(folder));
    // The function returns only a path and nothing here deletes the folder on its own, so the test
    // removes it.
    QDir(folder).removeRecursively();
}
