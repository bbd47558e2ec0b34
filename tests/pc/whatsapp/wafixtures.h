#pragma once
// Fixtures for the WhatsApp reader tests, made by the tests themselves: small message and
// contacts databases (through the sqlite3 program) and crypt15 files encrypted with
// OpenSSL's standard AES-256-GCM, independent of the code under test.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace WaFixtures {

// The root key used by the fixtures (32 bytes) and its text with blanks and dashes.
QByteArray rootKey();
QString rootKeyText();

// Local time of 2025-03-05 at h:m:s.ms, in milliseconds since the epoch.
qint64 localMs(int day, int h, int m = 0, int s = 0, int ms = 0);

// Runs SQL through the sqlite3 program into a new database file; false on any error.
bool runSql(const QString& dbPath, const QString& sql);

// msgstore.db: groups with subjects, people known through wa.db, the phone book or neither,
// an anonymous (lid) row merged through jid_map, the status broadcast, timestamps of 0,
// media paths, every kind of message and a text written over several lines (MULTILINE_CHAT).
void makeMsgstore(const QString& path);
// The chat whose only message is written over four lines (LF, CR LF, CR), with a tab and
// a run of spaces, and those lines as the thread must lay them out.
inline constexpr qint64 MULTILINE_CHAT = 13;
inline const QStringList MULTILINE_LINES{QStringLiteral("hello"), QStringLiteral("seconda riga"),
                                         QStringLiteral("terza riga"), QStringLiteral("quarta\tcon  due spazi")};
// wa.db with wa_contacts.
void makeWaDb(const QString& path);
// rubrica.json of the phone's address book export.
QByteArray phonebookJson();

struct Crypt15Options {
    int trailer = 32;     // 32: tag + 16 more bytes; 16: only the tag
    bool flagByte = true; // the 0x01 byte after the header length
    bool decoy = true;    // a 16-byte field at the top level of the header
    QByteArray iv;        // 16 bytes; empty: a fixed one
};

QByteArray zlibCompress(const QByteArray& data);
// A crypt15 file of payload (already compressed) under key.
QByteArray makeCrypt15(const QByteArray& payload, const QByteArray& key, const Crypt15Options& options = {});
// An IV whose GCM pre-counter block ends in 0xFFFFFFFD, so that the 32-bit counter wraps
// at the payload's third block.
QByteArray wrappingIv(const QByteArray& key);
// The first counter block OpenSSL's GCM uses with this IV (recovered from its keystream).
QByteArray firstCounterBlock(const QByteArray& key, const QByteArray& iv);

} // namespace WaFixtures
