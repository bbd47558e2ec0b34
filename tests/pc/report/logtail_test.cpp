/*
 * Tests how the end of a log file is read and how secrets in it are masked before it is put in a
 * report. The reading tests write a temporary log and check the size limit, broken UTF-8 and a
 * missing file; the masking test works on single lines.
 */
#include "pc/report/logtail.h"

#include "tests/support/testsupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Pc::Report::LOG_TAIL_BYTES;
using Pc::Report::logTail;
using Pc::Report::scrubSecrets;

namespace {

// A log of exactly `length` bytes: lines of 99 letters z and a line feed, the first one
// starting with "PRIMA".
QByteArray logOf(qint64 length)
{
    QByteArray bytes = "PRIMA";
    // The first line is "PRIMA", 94 letters z and a line feed, so it too takes 100 bytes.
    while (bytes.size() < length)
        bytes += (bytes.size() % 100 == 99) ? '\n' : 'z';
    return bytes.left(length);
}

TEST(LogTail, ALogUpTo400KiBIsWholeAndALongerOneStartsAtItsSecondLine)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"vellmora.log"_s);
    const QByteArray whole = logOf(LOG_TAIL_BYTES);
    TestSupport::writeFile(path, whole);
    EXPECT_EQ(logTail(path), QString::fromUtf8(whole));

    // One byte over the limit cuts off the "P"; the other 99 bytes of that line are then dropped
    // too, so the tail starts at byte 100.
    const QByteArray longer = logOf(LOG_TAIL_BYTES + 1);
    TestSupport::writeFile(path, longer);
    const QString tail = logTail(path);
    // From the second byte on, minus the rest of the (cut) first line.
    const QByteArray expected = longer.mid(1).mid(longer.mid(1).indexOf('\n') + 1);
    EXPECT_EQ(tail, QString::fromUtf8(expected));
    EXPECT_FALSE(tail.contains(u"PRIMA"_s));
}

TEST(LogTail, MalformedBytesAreReplacedAndAMissingLogIsSaidUnreadable)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"vellmora.log"_s);
    // The space after \xfe ends the escape; a letter f directly behind it would be read as another
    // hexadecimal digit.
    TestSupport::writeFile(path, "ok \xff\xfe fine\n");
    EXPECT_EQ(logTail(path), u"ok \uFFFD\uFFFD fine\n"_s);
    EXPECT_TRUE(logTail(dir.filePath(u"manca.log"_s)).startsWith(u"(registro non leggibile: "_s));
}

TEST(LogTail, SecretsAreMaskedAndTheRestKept)
{
    const QString token48 = u"0123456789abcdef0123456789abcdef0123456789abcdef"_s;
    const QString key64 = token48 + u"0123456789ABCDEF"_s;
    // Each line must lose its secret and keep a harmless part, so blanking the whole line would
    // fail as well.
    const struct {
        const char* name;
        QString line;
        QString secret;
        QString kept;
    } cases[] = {
        {"query token", u"GET /upload?sessionId=abc&token=s3gr3t0&fileId=f0"_s, u"s3gr3t0"_s, u"fileId=f0"_s},
        {"json token", u"{\"token\":\"abcd-1234\",\"alias\":\"Pixel\"}"_s, u"abcd-1234"_s, u"\"alias\":\"Pixel\""_s},
        {"password", u"password: Mare2025!"_s, u"Mare2025!"_s, u"password: "_s},
        {"header", u"x-vellmora-token: zz9"_s, u"zz9"_s, u"x-vellmora-"_s},
        {"bare pairing token", u"abbinato con "_s + token48 + u" oggi"_s, token48, u" oggi"_s},
        {"whatsapp key", u"chiave "_s + key64, key64, u"chiave "_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString scrubbed = scrubSecrets(c.line);
        EXPECT_FALSE(scrubbed.contains(c.secret)) << scrubbed.toStdString();
        EXPECT_TRUE(scrubbed.contains(c.kept)) << scrubbed.toStdString();
    }
    const QString ordinary = u"2025-03-05T18:04:00 [INFO] Inviato foto.jpg (2048 byte) a Pixel 8"_s;
    EXPECT_EQ(scrubSecrets(ordinary), ordinary);
}

} // namespace
