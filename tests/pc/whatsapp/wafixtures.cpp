#include "tests/pc/whatsapp/wafixtures.h"

#include "core/crypto/aesecb.h"
#include "pc/whatsapp/crypt15internal.h"
#include "tests/support/testsupport.h"

#include <QProcess>
#include <QStringList>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <zlib.h>

#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace Pc::WhatsApp;

namespace WaFixtures {
namespace {

QString q(const QString& text)
{
    return u'\'' + QString(text).replace(u'\'', u"''"_s) + u'\'';
}

QByteArray hkdfBackupKey(const QByteArray& root)
{
    EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
    EVP_KDF_CTX* ctx = EVP_KDF_CTX_new(kdf);
    char digest[] = "SHA256";
    char info[] = "backup encryption";
    QByteArray rootCopy = root;
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
                           OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, rootCopy.data(),
                                                             static_cast<size_t>(rootCopy.size())),
                           OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, info, sizeof info - 1),
                           OSSL_PARAM_construct_end()};
    QByteArray out(32, '\0');
    const int ok = EVP_KDF_derive(ctx, reinterpret_cast<unsigned char*>(out.data()), 32, params);
    EVP_KDF_CTX_free(ctx);
    EVP_KDF_free(kdf);
    if (ok != 1)
        throw std::runtime_error("HKDF failed");
    return out;
}

// Writes one length-delimited protobuf field: tag, length, bytes. Field 3 with a 16-byte IV starts
// with 0x1a 0x10. The tag takes one byte, so field numbers must stay below 16.
QByteArray fieldBytes(int field, const QByteArray& bytes)
{
    QByteArray out;
    out.append(static_cast<char>(field << 3 | 2));
    out.append(static_cast<char>(bytes.size())); // fixtures stay under 128 bytes per field
    return out + bytes;
}

_U128 xorOf(_U128 a, _U128 b)
{
    return {a.hi ^ b.hi, a.lo ^ b.lo};
}

// Every nonzero h satisfies h^(2^128 - 1) = 1, so h^(2^128 - 2) is its inverse. Each round doubles
// the exponent and all but the last add one; with 3 bits instead of 128 it would run 1, 3, 6,
// which is 2^3 - 2.
_U128 gfInverse(_U128 h)
{
    // h^(2^128 - 2): 127 one bits followed by a zero bit.
    _U128 result{0x8000000000000000ULL, 0}; // the field's 1 in GCM's bit order
    for (int bit = 127; bit >= 0; --bit) {
        result = _gfMul(result, result);
        if (bit > 0)
            result = _gfMul(result, h);
    }
    return result;
}

} // namespace

QByteArray rootKey()
{
    return QByteArray::fromHex("00112233445566778899aabbccddeeff0f1e2d3c4b5a69788796a5b4c3d2e1f0");
}

// The same key as rootKey(), in upper case with mixed spaces and a dash, as input for code that
// reads typed keys.
QString rootKeyText()
{
    return u"0011 2233-4455 6677 8899 AABB CCDD EEFF 0F1E 2D3C 4B5A 6978 8796 A5B4 C3D2 E1F0"_s;
}

// A moment in March 2025 read in the current local zone, so the result changes if the zone is
// switched between calls.
qint64 localMs(int day, int h, int m, int s, int ms)
{
    return QDateTime(QDate(2025, 3, day), QTime(h, m, s, ms)).toMSecsSinceEpoch();
}

// Runs the statements in one transaction, creating the file if needed. With -bail the first error
// ends sqlite3 before COMMIT with a nonzero exit code, so nothing is kept and the result is false.
bool runSql(const QString& dbPath, const QString& sql)
{
    QProcess p;
    p.start(u"sqlite3"_s, {u"-bail"_s, dbPath});
    if (!p.waitForStarted(10000))
        return false;
    p.write("BEGIN;\n" + sql.toUtf8() + "\nCOMMIT;\n");
    // sqlite3 reads until end of input; without this it would wait for more until the timeout
    // below.
    p.closeWriteChannel();
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

void makeMsgstore(const QString& path)
{
    QString sql = uR"(
CREATE TABLE jid (_id INTEGER PRIMARY KEY, user TEXT, server TEXT, agent INTEGER, type INTEGER, raw_string TEXT);
CREATE TABLE chat (_id INTEGER PRIMARY KEY, jid_row_id INTEGER, hidden INTEGER, subject TEXT, archived INTEGER,
                   sort_timestamp INTEGER);
CREATE TABLE message (_id INTEGER PRIMARY KEY, chat_row_id INTEGER, from_me INTEGER, key_id TEXT,
                      sender_jid_row_id INTEGER, status INTEGER, timestamp INTEGER, received_timestamp INTEGER,
                      message_type INTEGER, text_data TEXT, starred INTEGER);
CREATE TABLE message_media (message_row_id INTEGER PRIMARY KEY, chat_row_id INTEGER, file_path TEXT,
                            file_size INTEGER, mime_type TEXT);
CREATE TABLE jid_map (lid_row_id INTEGER PRIMARY KEY, jid_row_id INTEGER, sort_id INTEGER);
CREATE TABLE props (_id INTEGER PRIMARY KEY, key TEXT, value TEXT);
INSERT INTO jid (_id, user, server, raw_string) VALUES
 (1, '393331234567', 's.whatsapp.net', '393331234567@s.whatsapp.net'),
 (2, '120363000000000001', 'g.us', '120363000000000001@g.us'),
 (3, '393409876543', 's.whatsapp.net', '393409876543@s.whatsapp.net'),
 (4, '447700900123', 's.whatsapp.net', '447700900123@s.whatsapp.net'),
 (5, '98765432109876', 'lid', '98765432109876@lid'),
 (6, '393351112222', 's.whatsapp.net', '393351112222@s.whatsapp.net'),
 (7, 'status', 'broadcast', 'status@broadcast'),
 (8, '120363000000000002', 'g.us', '120363000000000002@g.us'),
 (9, '12345', 's.whatsapp.net', '12345@s.whatsapp.net'),
 (10, '0', 's.whatsapp.net', NULL);
INSERT INTO jid_map VALUES (5, 6, 1);
INSERT INTO chat (_id, jid_row_id, subject) VALUES
 (10, 1, NULL), (11, 2, 'Famiglia'), (12, 3, ''), (13, 4, NULL), (14, 6, NULL), (15, 5, NULL),
 (16, 7, NULL), (17, 8, '   '), (18, 9, NULL), (19, 4, 'senza messaggi'), (20, 10, NULL);
)"_s;
    struct Msg {
        int id, chat, fromMe, sender;
        qint64 ts;
        const char* text;
        int type;
        const char* media;
    };
    const Msg msgs[] = {
        {100, 10, 0, 0, localMs(4, 23, 59, 59, 999), "ieri sera", 0, nullptr},
        {101, 10, 1, 0, localMs(5, 0, 0), "mezzanotte", 0, nullptr},
        {102, 10, 0, 0, localMs(5, 12, 0), "mezzogiorno", 0, nullptr},
        {103, 10, 0, 0, localMs(6, 0, 0), "il giorno dopo", 0, nullptr},
        {104, 10, 0, 0, 0, "senza data", 0, nullptr},
        {110, 11, 0, 1, localMs(7, 9, 0), nullptr, 1, "Media/WhatsApp Images/IMG-1.jpg"},
        {111, 11, 0, 3, localMs(7, 9, 1), nullptr, 2, "Media/WhatsApp Voice Notes/PTT-1.opus"},
        {112, 11, 0, 5, localMs(7, 9, 2), nullptr, 3, nullptr},
        {113, 11, 1, 0, localMs(7, 9, 3), nullptr, 4, nullptr},
        {114, 11, 0, 4, localMs(7, 9, 4), nullptr, 5, nullptr},
        {115, 11, 0, 1, localMs(7, 9, 5), "doc.pdf", 9, "Media/WhatsApp Documents/doc.pdf"},
        {116, 11, 0, 1, localMs(7, 9, 6), nullptr, 13, nullptr},
        {117, 11, 0, 1, localMs(7, 9, 7), nullptr, 15, nullptr},
        {118, 11, 0, 1, localMs(7, 9, 8), nullptr, 16, nullptr},
        {119, 11, 0, 1, localMs(7, 9, 9), nullptr, 20, nullptr},
        {120, 11, 0, 1, localMs(7, 9, 10), nullptr, 42, nullptr},
        {121, 11, 0, 1, localMs(7, 9, 11), nullptr, 43, nullptr},
        {122, 11, 0, 1, localMs(7, 9, 12), nullptr, 64, nullptr},
        {123, 11, 0, 1, localMs(7, 9, 13), "nuovo tipo", 99, nullptr},
        {130, 12, 0, 0, localMs(3, 8, 0), "zio", 0, nullptr},
        {140, 13, 0, 0, localMs(2, 8, 0), "hello", 0, nullptr},
        {150, 14, 0, 0, localMs(1, 8, 0), "dal numero", 0, nullptr},
        {151, 15, 0, 0, localMs(8, 8, 0), "dal codice anonimo", 0, nullptr},
        {160, 16, 0, 0, localMs(9, 8, 0), "stato", 0, nullptr},
        {170, 17, 0, 0, 0, "gruppo senza date", 0, nullptr},
        {180, 18, 0, 0, localMs(1, 7, 0), "numero corto", 0, nullptr},
        {200, 20, 0, 0, localMs(1, 6, 0), "indirizzo mancante", 0, nullptr},
    };
    for (const Msg& m : msgs) {
        sql += u"INSERT INTO message (_id, chat_row_id, from_me, key_id, sender_jid_row_id, timestamp, "
               "message_type, text_data, starred) VALUES (%1, %2, %3, 'k%1', %4, %5, %6, %7, 0);\n"_s.arg(m.id)
                   .arg(m.chat)
                   .arg(m.fromMe)
                   .arg(m.sender ? QString::number(m.sender) : u"NULL"_s)
                   .arg(m.ts)
                   .arg(m.type)
                   .arg(m.text ? q(QString::fromUtf8(m.text)) : u"NULL"_s);
        if (m.media)
            sql += u"INSERT INTO message_media VALUES (%1, %2, %3, 1000, 'x/y');\n"_s.arg(m.id).arg(m.chat).arg(
                q(QString::fromUtf8(m.media)));
    }
    // Line breaks through char(): the sqlite3 program would drop a CR at a line's end.
    sql += u"UPDATE message SET text_data = 'hello' || char(10) || 'seconda riga' || char(13, 10) || 'terza riga' || "
           "char(13) || 'quarta' || char(9) || 'con  due spazi' WHERE _id = 140;\n"_s;
    if (!runSql(path, sql))
        throw std::runtime_error("cannot make msgstore.db");
}

void makeWaDb(const QString& path)
{
    // Anna's trailing space is kept on purpose by the expected names, and her display_name must
    // win over wa_name. The blank display_name makes the lookup go on to the next source, and the
    // row without a jid belongs to no address.
    const QString sql = uR"(
CREATE TABLE wa_contacts (_id INTEGER PRIMARY KEY, jid TEXT, is_whatsapp_user INTEGER, status TEXT,
                          number TEXT, display_name TEXT, wa_name TEXT, sort_name TEXT);
INSERT INTO wa_contacts (jid, display_name, wa_name) VALUES
 ('393331234567@s.whatsapp.net', 'Anna Rossi ', 'annetta'),
 ('120363000000000001@g.us', 'Nome contatto del gruppo', NULL),
 ('447700900123@s.whatsapp.net', '  ', NULL),
 (NULL, 'senza indirizzo', NULL);
)"_s;
    if (!runSql(path, sql))
        throw std::runtime_error("cannot make wa.db");
}

QByteArray phonebookJson()
{
    // Three contacts give usable names. The rest cover a repeated number, one that is too short, a
    // null name, absent phones, entries of the wrong type inside phones, and a list item that is
    // not an object.
    return R"([
 {"name": "Anna dalla rubrica", "phones": ["333 123 4567"]},
 {"name": "Zio Piero", "phones": ["+39 340-987-6543", null, 5]},
 {"name": "Bruno", "phones": ["0039 335 1112222"]},
 {"name": "Secondo Bruno", "phones": ["335 111 2222"]},
 {"name": "Corto", "phones": ["12345"]},
 {"name": null, "phones": ["0044 7700 900123"]},
 {"name": "Senza numeri"},
 "non un contatto"
])";
}

QByteArray zlibCompress(const QByteArray& data)
{
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    QByteArray out(static_cast<qsizetype>(size), '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.constData()),
                  static_cast<uLong>(data.size()), 6)
        != Z_OK)
        throw std::runtime_error("compress failed");
    out.resize(static_cast<qsizetype>(size));
    return out;
}

QByteArray makeCrypt15(const QByteArray& payload, const QByteArray& key, const Crypt15Options& options)
{
    const QByteArray iv = options.iv.isEmpty() ? QByteArray::fromHex("a1b2c3d4e5f60718293a4b5c6d7e8f90") : options.iv;
    const QByteArray backupKey = hkdfBackupKey(key);

    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    QByteArray cipher(payload.size(), '\0');
    QByteArray tag(16, '\0');
    int n = 0;
    int ok = EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr);
    ok &= EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, 16, nullptr);
    ok &= EVP_EncryptInit_ex(ctx, nullptr, nullptr, reinterpret_cast<const unsigned char*>(backupKey.constData()),
                             reinterpret_cast<const unsigned char*>(iv.constData()));
    ok &= EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(cipher.data()), &n,
                            reinterpret_cast<const unsigned char*>(payload.constData()),
                            static_cast<int>(payload.size()));
    int last = 0;
    ok &= EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(cipher.data()) + n, &last);
    ok &= EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, tag.data());
    EVP_CIPHER_CTX_free(ctx);
    if (!ok)
        throw std::runtime_error("GCM failed");

    // A header like WhatsApp's: a few top-level fields, the IV inside a nested message.
    QByteArray nested = QByteArray("\x08\x01", 2) + fieldBytes(3, iv);
    QByteArray header;
    header += QByteArray("\x20\x05", 2); // varint field
    if (options.decoy)
        header += fieldBytes(1, "0123456789abcdef"); // top-level 16 bytes: not the IV
    header += QByteArray("\x2d\x01\x02\x03\x04", 5); // 32-bit field
    header += fieldBytes(2, nested);
    header += QByteArray("\x31\x01\x02\x03\x04\x05\x06\x07\x08", 9); // 64-bit field

    QByteArray file;
    file.append(static_cast<char>(header.size()));
    if (options.flagByte)
        file.append('\x01');
    file += header + cipher + tag;
    if (options.trailer == 32)
        file += QByteArray(16, '\x5a');
    return file;
}

// Finds the IV that makes GCM start from a chosen counter block close to the 32-bit limit, so that
// decryption code meets the wrap within a short payload.
QByteArray wrappingIv(const QByteArray& key)
{
    Core::Crypto::AesEcb aes(hkdfBackupKey(key));
    // GCM's hash key H is the AES encryption of an all-zero block, done here in place.
    _Block zero{};
    aes.encryptBlocks(zero.data(), zero.data(), 1);
    const _U128 h = _toBig(zero);
    const _U128 hInv = gfInverse(h);
    // Data starts at J0 + 1, so the blocks use counters ending in FFFFFFFE, FFFFFFFF and then
    // 00000000. The wrap needs more than 32 bytes of payload, and the upper 96 bits must not take
    // the carry.
    const _U128 j0{0x1112131415161718ULL, 0x191a1b1cFFFFFFFDULL};
    const _U128 lengths{0, 128};
    // For a 16-byte IV, J0 = (IV·H ⊕ L)·H; solved for IV.
    const _Block iv = _fromBig(_gfMul(xorOf(_gfMul(j0, hInv), lengths), hInv));
    return QByteArray(reinterpret_cast<const char*>(iv.data()), 16);
}

// Encrypting zeros leaves the bare keystream, which is the encrypted counter block; decrypting it
// with AES-ECB gives the counter back. The result is J0 + 1, so for wrappingIv it should end in
// FFFFFFFE.
QByteArray firstCounterBlock(const QByteArray& key, const QByteArray& iv)
{
    const QByteArray zeros(16, '\0');
    const QByteArray file = makeCrypt15(zeros, key, {.trailer = 16, .flagByte = false, .decoy = false, .iv = iv});
    // The file ends with 16 bytes of ciphertext and the 16-byte tag; this offset depends on
    // trailer being 16.
    const QByteArray keystream = file.mid(file.size() - 32, 16);
    const QByteArray backupKey = hkdfBackupKey(key);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    QByteArray counter(32, '\0');
    int n = 0;
    EVP_DecryptInit_ex(ctx, EVP_aes_256_ecb(), nullptr, reinterpret_cast<const unsigned char*>(backupKey.constData()),
                       nullptr);
    // With padding on, OpenSSL would hold back the last block for the final call, and counter
    // would stay zero.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(counter.data()), &n,
                      reinterpret_cast<const unsigned char*>(keystream.constData()), 16);
    EVP_CIPHER_CTX_free(ctx);
    return counter.left(16);
}

} // namespace WaFixtures
