/*
 * Checks how arbitrary names become folder names that Windows accepts too, and how local times
 * become folder stamps and are read back. Tables of names go through safeFolderName, which
 * replaces or drops characters, trims the ends, renames device names and shortens what is too
 * long. avoidReservedDeviceName is the renaming step on its own, and keepsFolderName tells whether
 * a name would come through unchanged.
 */
#include "core/transfer/backupstore.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace Core::Transfer;

TEST(BackupStore, SafeFolderNameFollowsWindowsRules)
{
    // A forbidden or control character becomes one underscore, while blanks and dots at the end
    // are cut, even when they alternate. A name of dots alone ends up empty, so a caller must be
    // ready for an empty result.
    const std::pair<QString, QString> cases[] = {
        {u"Home's: Phone?. "_s, u"Home's_ Phone_"_s},
        {u"..."_s, u""_s},
        {u"  Pixel 8  "_s, u"Pixel 8"_s},
        {u"a<b>c:d\"e/f\\g|h?i*j"_s, u"a_b_c_d_e_f_g_h_i_j"_s},
        {u"tab\there\x01"_s, u"tab_here_"_s},
        {u"Galaxy. . ."_s, u"Galaxy"_s},
        {u"è più 📱"_s, u"è più 📱"_s},
    };
    for (const auto& [in, out] : cases) {
        SCOPED_TRACE(in.toStdString());
        EXPECT_EQ(safeFolderName(in), out);
    }
}

TEST(BackupStore, StampsWriteAndReadLocalTimes)
{
    const QDateTime t(QDate(2025, 3, 4), QTime(21, 7, 45), Qt::LocalTime);
    // Seconds are dropped, so 21:07:45 reads back as 21:07:00 and a round trip is exact only to
    // the minute.
    EXPECT_EQ(stampOf(t), u"2025-03-04 21.07"_s);
    EXPECT_EQ(stampOf(QDateTime(QDate(2024, 3, 7), QTime(2, 15))), u"2024-03-07 02.15"_s);
    EXPECT_EQ(parseStamp(u"2025-03-04 21.07"_s), QDateTime(QDate(2025, 3, 4), QTime(21, 7), Qt::LocalTime));
    // A number in brackets after the stamp is accepted and does not change the time.
    EXPECT_EQ(parseStamp(u"2025-03-04 21.07 (2)"_s), QDateTime(QDate(2025, 3, 4), QTime(21, 7), Qt::LocalTime));
    // Each of these breaks one rule: no date at all, a month of one digit, month 13, hour 24, a
    // leading blank, and a colon in place of the dot.
    for (const QString& bad : {u"WhatsApp"_s, u"2025-3-04 21.07"_s, u"2025-13-04 21.07"_s, u"2025-03-04 24.00"_s,
                               u" 2025-03-04 21.07"_s, u"2025-03-04 21:07"_s}) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_FALSE(parseStamp(bad));
    }
}

TEST(BackupStore, SpecialFolders)
{
    for (const QString& name : {u"Backup WhatsApp"_s, u"Messaggi chiamate rubrica"_s, u"App"_s, u"Duplicati rimossi"_s})
        EXPECT_TRUE(isSpecialFolder(name));
    EXPECT_FALSE(isSpecialFolder(u"DCIM"_s));
    // The comparison is case-sensitive: "App" is special and "app" is not.
    EXPECT_FALSE(isSpecialFolder(u"app"_s));
}

TEST(BackupStore, SafeFolderNameMapsInvisibleAndBrokenCharacters)
{
    const struct {
        const char* name;
        QString in, out;
    } cases[] = {
        {"right-to-left override", QString::fromUtf16(u"x\u202egpj.exe"), u"x_gpj.exe"_s},
        {"embeddings and pop", QString::fromUtf16(u"\u202aa\u202bb\u202cc\u202dd"), u"_a_b_c_d"_s},
        {"isolates", QString::fromUtf16(u"a\u2066b\u2067c\u2068d\u2069"), u"a_b_c_d_"_s},
        {"DEL", QString::fromUtf16(u"a\u007fb"), u"a_b"_s},
        {"lone high surrogate", QString(u'x') + QChar(0xd800) + u'y', u"x_y"_s},
        {"lone low surrogate", QString(u'x') + QChar(0xdc00), u"x_"_s},
        {"reversed pair", QString(QChar(0xdc00)) + QChar(0xd800), u"__"_s},
        {"replacement character", QString::fromUtf16(u"x\ufffdy"), u"x_y"_s},
        {"a whole pair stays", QString::fromUtf16(u"foto \U0001F4F7.jpg"), QString::fromUtf16(u"foto \U0001F4F7.jpg")},
        // Invisible marks make two names look alike: they are left out.
        {"direction marks", QString::fromUtf16(u"a\u200eb\u200fc\u061cd"), u"abcd"_s},
        {"zero-width space and byte-order mark", QString::fromUtf16(u"\ufeffrep\u200bort.pdf"), u"report.pdf"_s},
        {"soft hyphen and separators", QString::fromUtf16(u"a\u00adb\u2028c\u2029d"), u"abcd"_s},
        {"a joiner of emoji stays", QString::fromUtf16(u"\U0001F468\u200D\U0001F469"),
         QString::fromUtf16(u"\U0001F468\u200D\U0001F469")},
        {"only marks", QString::fromUtf16(u"\u200b\u200e"), u""_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(safeFolderName(c.in), c.out);
    }
}

TEST(BackupStore, ReservedDeviceNamesGetAnotherName)
{
    // What counts is the part before the first dot, without regard to case or to blanks at its
    // end, so "Nul.tar.gz" and "LPT1 .txt" are both renamed. COM and LPT need exactly one digit
    // from 1 to 9, or a superscript such as ¹; COM0 and COM10 are ordinary names.
    const struct {
        QString in, out;
    } cases[] = {
        {u"CON"_s, u"_CON"_s},
        {u"con.txt"_s, u"_con.txt"_s},
        {u"Nul.tar.gz"_s, u"_Nul.tar.gz"_s},
        {u"PRN"_s, u"_PRN"_s},
        {u"aux.c"_s, u"_aux.c"_s},
        {u"COM1"_s, u"_COM1"_s},
        {u"com9.log"_s, u"_com9.log"_s},
        {u"LPT1 .txt"_s, u"_LPT1 .txt"_s},
        {u"lpt5"_s, u"_lpt5"_s},
        {u"CONSOLE"_s, u"CONSOLE"_s},
        {u"COM0"_s, u"COM0"_s},
        {u"COM10"_s, u"COM10"_s},
        {u"LPT"_s, u"LPT"_s},
        {u"xCON"_s, u"xCON"_s},
        {u"AUX_1"_s, u"AUX_1"_s},
        {u"CON_.txt"_s, u"CON_.txt"_s},
        {u"my CON"_s, u"my CON"_s},
        {u"CONIN$"_s, u"_CONIN$"_s},
        {u"conout$.txt"_s, u"_conout$.txt"_s},
        {u"COM¹"_s, u"_COM¹"_s},
        {u"LPT9"_s, u"_LPT9"_s},
        {u"CONIN"_s, u"CONIN"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        EXPECT_EQ(avoidReservedDeviceName(c.in), c.out);
    }
    // The mapping follows the trimming of blanks and dots, on every system: a backup disk
    // may be read on Windows.
    const std::pair<QString, QString> trimmed[] = {{u"COM1"_s, u"_COM1"_s},
                                                   {u"COM1 "_s, u"_COM1"_s},
                                                   {u"COM1. ."_s, u"_COM1"_s},
                                                   {u"nul"_s, u"_nul"_s}};
    for (const auto& [in, out] : trimmed)
        EXPECT_EQ(safeFolderName(in), out) << in.toStdString();
    EXPECT_FALSE(keepsFolderName(u"nul"_s));
    // A reserved name at the start of a longer word does not matter.
    EXPECT_TRUE(keepsFolderName(u"nulla"_s));
}

// A name over what a folder entry holds (255 bytes) is shortened, the same way every time,
// keeping its start and extension; different long names stay different.
TEST(BackupStore, NamesOverAFolderEntryAreShortened)
{
    const QString longAscii = QString(300, u'a') + u".jpg"_s;
    const QString longItalian = QString(130, u'è') + u".txt"_s; // 134 characters, 264 bytes
    // Shares its first 299 characters with longAscii, so cutting both to length would make them
    // equal.
    const QString otherLong = QString(299, u'a') + u"b.jpg"_s;
    for (const QString& name : {longAscii, longItalian, otherLong}) {
        SCOPED_TRACE(name.left(20).toStdString());
        const QString safe = safeFolderName(name);
        // The limit is in UTF-8 bytes, not characters: longItalian has only 134 characters but is
        // still too long, as each è takes two bytes.
        EXPECT_LE(safe.toUtf8().size(), 255);
        EXPECT_TRUE(safe.startsWith(name.left(20)));
        EXPECT_TRUE(safe.endsWith(name.mid(name.lastIndexOf(u'.'))));
        EXPECT_EQ(safeFolderName(name), safe);
        EXPECT_FALSE(keepsFolderName(name));
    }
    EXPECT_NE(safeFolderName(longAscii), safeFolderName(otherLong));
    // 251 letters and the 4 characters of the extension make exactly 255 bytes, the longest name
    // that stays as it is.
    const QString fits = QString(251, u'a') + u".jpg"_s;
    EXPECT_EQ(safeFolderName(fits), fits);
    EXPECT_TRUE(keepsFolderName(fits));
}
