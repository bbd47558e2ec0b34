/*
 * Pins the text report that accompanies an exported chat: its full wording, its file name, the
 * reading back of its fingerprint, and the writing of a real report to disk. The first three tests
 * pass fixed values in memory. The last one writes a chat file, has a report made for it, and
 * reads that back with the same hashInReport that the third test checks on its own. Asynchronous
 * calls go through QvchatTestData::runTask, which turns a task into a plain value or an exception.
 */
#include "pc/qvchat/qvchatreport.h"

#include "core/errors.h"
#include "tests/pc/qvchat/qvchattestdata.h"
#include "tests/support/testsupport.h"

#include <QCoro/QCoroTask>
#include <QCryptographicHash>
#include <QSysInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace Pc::Qvchat;

namespace {
// Sixteen hex digits repeated four times give the 64 digits of a SHA-256. They are lower case
// because hashInReport is expected to return that form even for an upper-case report.
const QString HASH = u"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"_s;
}

TEST(QvchatReport, TextIsExactlyTheFixedItalianReport)
{
    const QvchatReportFacts facts{QDateTime(QDate(2024, 3, 5), QTime(9, 7, 3)),
                                  u"UFFICIO-PC"_s,
                                  std::nullopt,
                                  u"Famiglia"_s,
                                  u"Famiglia 2024-03-05 09.07.qvchat"_s,
                                  123456,
                                  250,
                                  12,
                                  HASH};
    // The text is compared whole, so a changed space, accent or line break fails the test. A phone
    // of nullopt has to come out as "-", and the size and counts as plain digits without grouping
    // (123456).
    const QString expected =
        u"VELLMORA+ (v1.0.8) - REPORT DI ESPORTAZIONE\n"
        u"\n"
        u"Data e ora dell'esportazione: 05/03/2024 09:07:03\n"
        u"Software: Vellmora+ 1.0.8 - "_s
        + makerIdentification()
        + u"\n"
          u"PC: UFFICIO-PC\n"
          u"Telefono di origine: - (collegato al PC sulla rete di casa, abbinato con QR code)\n"
          u"\n"
          u"CHAT ESPORTATA\n"
          u"Chat: Famiglia\n"
          u"File: Famiglia 2024-03-05 09.07.qvchat\n"
          u"Dimensione: 123456 byte\n"
          u"Messaggi: 250\n"
          u"Allegati inclusi (foto, vocali, video, documenti): 12\n"
          u"Protezione: AES-256-CTR con controllo di integrità HMAC-SHA256; chiave ricavata dalla password con "
          u"PBKDF2-HMAC-SHA256, 210.000 iterazioni\n"
          u"\n"
          u"IMPRONTA DEL FILE\n"
          u"SHA-256 (file .qvchat): 0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef\n"
          u"\n"
          u"AVVISO PER IL PROFESSIONISTA (avvocato, CAF, sindacato, patronato)\n"
          u"L'impronta SHA-256 permette di verificare che il file .qvchat non sia stato modificato dopo "
          u"l'esportazione: "
          u"qualunque modifica, anche di un solo carattere, cambia l'impronta. Vellmora+ la ricontrolla da solo quando "
          u"si "
          u"apre la chat insieme a questo report.\n"
          u"Questo report non è una copia forense certificata. Il professionista può firmarlo digitalmente per "
          u"conservarne "
          u"la data.\n"_s;
    EXPECT_EQ(reportText(facts), expected);
    // The expected text above calls makerIdentification() itself, so a change in that function
    // would go unnoticed without this separate check.
    EXPECT_EQ(makerIdentification(), u"Tavrenti, Milano - https://www.tavrenti.example"_s);

    // Only the phone differs in this copy. The line break at the start of the searched text ties
    // the match to the beginning of a line.
    auto withPhone = facts;
    withPhone.phone = u"Pixel 8"_s;
    EXPECT_TRUE(reportText(withPhone).contains(u"\nTelefono di origine: Pixel 8 (collegato"_s));
}

TEST(QvchatReport, ReportFileSitsBesideTheChatFile)
{
    // Only a ".qvchat" at the very end is dropped before " - report.txt" is added. With another
    // ending, or with ".qvchat" in the middle of the name, the whole name stays.
    EXPECT_EQ(reportFileFor(u"/d/Family 2024-03-05 09.07.qvchat"_s), u"/d/Family 2024-03-05 09.07 - report.txt"_s);
    EXPECT_EQ(reportFileFor(u"/d/chat.bin"_s), u"/d/chat.bin - report.txt"_s);
    EXPECT_EQ(reportFileFor(u"/d/x.qvchat.old"_s), u"/d/x.qvchat.old - report.txt"_s);
}

TEST(QvchatReport, HashInReportFindsTheFingerprintAfterItsLabel)
{
    const QString upper = HASH.toUpper();
    // The fingerprint counts only after its exact label, with spaces or a line break allowed
    // between them. The "not hexadecimal" row keeps the length at 64 (63 digits plus "g"), so a
    // length check alone would not reject it. With two labelled fingerprints the first one wins.
    const struct {
        const char* name;
        QString text;
        std::optional<QString> expected;
    } cases[] = {
        {"same line", u"x\nSHA-256 (file .qvchat): "_s + HASH + u"\n"_s, HASH},
        {"next line", u"SHA-256 (file .qvchat):\n"_s + HASH, HASH},
        {"several spaces", u"SHA-256 (file .qvchat):     "_s + HASH, HASH},
        {"upper case", u"SHA-256 (file .qvchat): "_s + upper, HASH},
        {"no label", u"SHA-256: "_s + HASH, std::nullopt},
        {"63 digits", u"SHA-256 (file .qvchat): "_s + HASH.left(63), std::nullopt},
        {"not hexadecimal", u"SHA-256 (file .qvchat): "_s + HASH.left(63) + u"g"_s, std::nullopt},
        {"first of two", u"SHA-256 (file .qvchat): "_s + HASH + u"\nSHA-256 (file .qvchat): "_s + QString(64, u'f'),
         HASH},
        {"empty", QString(), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hashInReport(c.text), c.expected);
    }
}

TEST(QvchatReport, WritesTheFingerprintOfTheFinishedFile)
{
    QTemporaryDir dir;
    const QString chat = dir.filePath(u"Zia 2024-03-05 09.07.qvchat"_s);
    // 3 * 1024 * 1024 + 5 is 3145733 bytes, the size the report must show below. The 5 extra bytes
    // keep the file from being a whole number of 1 MiB blocks.
    const QByteArray bytes(3 * 1024 * 1024 + 5, 'z');
    TestSupport::writeFile(chat, bytes);
    // The report's path is already taken, so writeQvchatReport has to cope with an existing file
    // there.
    TestSupport::writeFile(reportFileFor(chat), "an older report, replaced");
    // This hash is taken in one go over the bytes in memory, independently of how sha256OfFile
    // reads the file.
    const QString hex = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    EXPECT_EQ(QvchatTestData::runTask(sha256OfFile(chat)), hex);

    // 2 must come out as the attachments and 9 as the messages; the values differ so that a swap
    // would show.
    const QString report = QvchatTestData::runTask(writeQvchatReport(chat, u"Zia"_s, 2, 9, u"Tel"_s));
    EXPECT_EQ(report, reportFileFor(chat));
    const QString text = QString::fromUtf8(TestSupport::readFile(report));
    EXPECT_EQ(hashInReport(text), hex);
    EXPECT_TRUE(text.contains(u"\nFile: Zia 2024-03-05 09.07.qvchat\nDimensione: 3145733 byte\nMessaggi: 9\n"_s));
    EXPECT_TRUE(text.contains(u"\nAllegati inclusi (foto, vocali, video, documenti): 2\n"_s));
    EXPECT_TRUE(text.contains(u"\nPC: "_s + QSysInfo::machineHostName() + u"\n"_s));
    // The exception is raised inside the task and reaches this line because runTask rethrows it.
    EXPECT_THROW(QvchatTestData::runTask(sha256OfFile(dir.filePath(u"none"_s))), Core::FileSystemError);
}
