// vellmora-tool run as a real process over fixtures made here.
#include "core/jsonutil.h"
#include "tests/pc/whatsapp/wafixtures.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Runs vellmora-tool's WhatsApp and chat export commands over fixtures built for each test, and
// checks exit status, standard output, standard error and the files left on disk. The setup writes
// an encrypted backup, a message database, a contacts database and a phonebook, and the run helper
// starts the tool with a data folder of its own and no inherited key. Results go to standard
// output and errors to standard error, so most tests check both streams. The last test chains
// commands: the file made by the export is the input of the verification and of the opening.
struct ToolRun {
    int status = -1;
    QByteArray out;
    QString err;
};

class VellmoraTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestSupport::writeFile(m_data.filePath(u"language.txt"_s), "it");
        // The long run of one letter makes the unpacked data far larger than its compressed form,
        // and the different last four bytes show that the end of the stream arrived too.
        const QByteArray payload = WaFixtures::zlibCompress(QByteArray(300000, 'q') + QByteArray("fine"));
        TestSupport::writeFile(path(u"msgstore.db.crypt15"_s), WaFixtures::makeCrypt15(payload, WaFixtures::rootKey()));
        // A separate database for the listing commands; the encrypted backup above holds the plain
        // payload, not this database.
        WaFixtures::makeMsgstore(path(u"msgstore.db"_s));
        WaFixtures::makeWaDb(path(u"wa.db"_s));
        TestSupport::writeFile(path(u"rubrica.json"_s), WaFixtures::phonebookJson());
    }

    QString path(const QString& name) const { return m_dir.filePath(name); }

    ToolRun run(const QStringList& args, const QMap<QString, QString>& env = {}) const
    {
        QProcess p;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"VELLMORA_DATA_DIR"_s, m_data.path());
        // The removal has to come before the loop: it drops a key inherited from the shell, and a
        // case that supplies its own key then puts it back.
        environment.remove(u"VELLMORA_WA_KEY"_s);
        for (auto it = env.begin(); it != env.end(); ++it)
            environment.insert(it.key(), it.value());
        p.setProcessEnvironment(environment);
        // With the null device as input, a command that tried to read would get end of file at
        // once instead of waiting out the minute.
        p.setStandardInputFile(QProcess::nullDevice());
        p.start(TestSupport::binDir() + u"/vellmora-tool"_s, args);
        ToolRun r;
        // A run that does not finish keeps status -1 and empty output, which matches no status
        // expected in these tests.
        if (!p.waitForFinished(60000))
            return r;
        r.status = p.exitCode();
        r.out = p.readAllStandardOutput();
        // Only the error text is trimmed; standard output stays as raw bytes for the JSON parser
        // and the exact comparisons.
        r.err = QString::fromUtf8(p.readAllStandardError()).trimmed();
        return r;
    }

    QTemporaryDir m_dir;
    // Kept apart from the folder of inputs and outputs, so the tool's own data never mixes with
    // the files a test checks.
    QTemporaryDir m_data;
};

} // namespace

TEST_F(VellmoraTool, DecryptsWithTheKeyGivenInEachWay)
{
    const QString keyFile = path(u"key.txt"_s);
    TestSupport::writeFile(keyFile, WaFixtures::rootKeyText().toUtf8() + "\n");
    // The 64 digits saved in groups over several lines, as a key is often kept.
    const QString groupedKeyFile = path(u"key-lines.txt"_s);
    QByteArray grouped = WaFixtures::rootKey().toHex();
    // Inserting from the end keeps the earlier offsets valid: breaks go in at 48, 32 and 16,
    // giving four lines of 16 digits. The middle break is a Windows one, so both line endings are
    // covered in one file.
    for (qsizetype at = 48; at > 0; at -= 16)
        grouped.insert(at, at == 32 ? "\r\n" : "\n");
    TestSupport::writeFile(groupedKeyFile, grouped + "\n\n");
    struct Case {
        const char* name;
        QStringList keyArgs;
        // Extra variables for the run; empty in the cases that pass the key by argument.
        QMap<QString, QString> env;
    };
    const Case cases[] = {
        {"--key", {u"--key"_s, WaFixtures::rootKeyText()}, {}},
        {"--key-file", {u"--key-file"_s, keyFile}, {}},
        {"--key-file over several lines", {u"--key-file"_s, groupedKeyFile}, {}},
        {"environment", {}, {{u"VELLMORA_WA_KEY"_s, QString::fromLatin1(WaFixtures::rootKey().toHex())}}},
    };
    const QByteArray plain = QByteArray(300000, 'q') + QByteArray("fine");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString output = path(u"out.db"_s);
        // All cases write to the same path, so the previous result is removed first; otherwise a
        // run that wrote nothing could pass on the old file.
        QFile::remove(output);
        const ToolRun r = run(QStringList{u"wa-decrypt"_s} + c.keyArgs
                                  + QStringList{path(u"msgstore.db.crypt15"_s), output},
                              c.env);
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
        // Comparing inside EXPECT_TRUE keeps the 300004 bytes out of the failure message.
        EXPECT_TRUE(TestSupport::readFile(output) == plain);
        // No work file may remain beside the output once the command has succeeded.
        EXPECT_FALSE(QFile::exists(output + u".part"_s));
    }
}

TEST_F(VellmoraTool, FailuresGoToStandardErrorAndKeepTheOldOutput)
{
    const QString output = path(u"existing.db"_s);
    TestSupport::writeFile(output, "previous database");
    QByteArray otherKey = WaFixtures::rootKey();
    // Replacing one byte keeps the key at its full length, so its text still has the right number
    // of digits and the run gets past the format check to the decryption itself.
    otherKey[5] = 'X';
    const QString input = path(u"msgstore.db.crypt15"_s);
    struct Case {
        const char* name;
        QStringList args;
        // Only the beginning of the expected message, which lets an entry stop before a part that
        // varies, as the missing input does at its open bracket.
        QString error;
        // Entries that leave this out get 1; the three that expect a command line error set 2
        // themselves.
        int status = 1; // 2: the command line itself is wrong
    };
    const Case cases[] = {
        {"wrong key",
         {u"wa-decrypt"_s, u"--key"_s, QString::fromLatin1(otherKey.toHex()), input, output},
         u"La chiave non è giusta per questo backup, oppure il backup è danneggiato. Controlla le 64 cifre e riprova."_s},
        {"key not 64 digits",
         {u"wa-decrypt"_s, u"--key"_s, u"1234"_s, input, output},
         u"La chiave deve avere 64 cifre esadecimali (0-9, a-f)."_s},
        {"no key",
         {u"wa-decrypt"_s, input, output},
         u"Manca la chiave: usa --key, --key-file o la variabile VELLMORA_WA_KEY."_s},
        {"missing input",
         {u"wa-decrypt"_s, u"--key"_s, WaFixtures::rootKeyText(), path(u"none.crypt15"_s), output},
         u"Non riesco ad aprire questo backup ("_s},
        {"unknown command", {u"wa-nothing"_s}, u"Comando sconosciuto: wa-nothing"_s, 2},
        {"missing database", {u"wa-chats"_s, path(u"none.db"_s)}, u"Non riesco a leggere questo backup di WhatsApp."_s},
        {"bad date",
         {u"wa-messages"_s, path(u"msgstore.db"_s), u"--chat"_s, u"10"_s, u"--from"_s, u"5/3/2025"_s},
         u"Data non valida: 5/3/2025 (usa AAAA-MM-GG)."_s},
        {"wrong arguments", {u"wa-chats"_s}, u"Argomenti sbagliati: "_s, 2},
        {"unknown option", {u"wa-chats"_s, u"--colour"_s, u"x.db"_s}, u"Argomenti sbagliati: "_s, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun r = run(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_TRUE(r.out.isEmpty()) << r.out.constData();
        // Checking the start, not just the presence, of the text means that no other output may
        // come before the message.
        EXPECT_TRUE(r.err.startsWith(c.error)) << r.err.toStdString();
        // A command line error must also point the user to the help; failures with status 1 are
        // not checked for it.
        if (c.status == 2) {
            EXPECT_TRUE(r.err.contains(u"--help"_s)) << r.err.toStdString();
        }
    }
    // One check after the loop covers all four wa-decrypt cases, since they name the same output
    // file: none of them may replace it, empty it or leave a work file.
    EXPECT_EQ(TestSupport::readFile(output), QByteArray("previous database"));
    EXPECT_FALSE(QFile::exists(output + u".part"_s));
}

TEST_F(VellmoraTool, PrintsChatsAndMessagesAsJson)
{
    const ToolRun chats = run({u"wa-chats"_s, path(u"msgstore.db"_s), u"--contacts"_s, path(u"wa.db"_s),
                               u"--phonebook"_s, path(u"rubrica.json"_s)});
    ASSERT_EQ(chats.status, 0) << chats.err.toStdString();
    const auto list = Core::parseJson(chats.out);
    // The size is asserted before any indexing, because the checks below read elements 0, 1 and 6.
    ASSERT_TRUE(list && list->is_array() && list->size() == 7) << chats.out.constData();
    const Core::Json& first = (*list)[0];
    // Comparing the whole object as text also catches a field added or lost, which separate checks
    // would miss. The expected time is computed through the local time zone, so the test does not
    // depend on where it runs.
    EXPECT_EQ(first.dump(), Core::Json({{"id", 15},
                                        {"jid", "393351112222@s.whatsapp.net"},
                                        {"name", "Bruno"},
                                        {"last", Core::toStd(QDateTime::fromMSecsSinceEpoch(WaFixtures::localMs(8, 8))
                                                                 .toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s))},
                                        {"count", 2},
                                        {"group", false}})
                                .dump());
    // A chat can have no last time; it is then printed as null and, here, comes at the end of the
    // list.
    EXPECT_TRUE((*list)[6]["last"].is_null());
    EXPECT_EQ((*list)[1]["name"], "Famiglia");

    // The same day as start and end must still return that day's messages, so the end date covers
    // its whole day instead of stopping at midnight.
    const ToolRun day = run({u"wa-messages"_s, path(u"msgstore.db"_s), u"--chat"_s, u"10"_s, u"--from"_s,
                             u"2025-03-05"_s, u"--to"_s, u"2025-03-05"_s});
    ASSERT_EQ(day.status, 0) << day.err.toStdString();
    const auto messages = Core::parseJson(day.out);
    ASSERT_TRUE(messages && messages->size() == 2) << day.out.constData();
    EXPECT_EQ((*messages)[0]["id"], 101);
    EXPECT_EQ((*messages)[0]["fromMe"], true);
    EXPECT_EQ((*messages)[1]["text"], "mezzogiorno");
    // A message without a sender to name gives null, not an empty text.
    EXPECT_TRUE((*messages)[1]["sender"].is_null());

    const ToolRun group = run({u"wa-messages"_s, path(u"msgstore.db"_s), u"--chat"_s, u"11"_s, u"--contacts"_s,
                               path(u"wa.db"_s), u"--phonebook"_s, path(u"rubrica.json"_s)});
    ASSERT_EQ(group.status, 0) << group.err.toStdString();
    const auto groupMessages = Core::parseJson(group.out);
    ASSERT_TRUE(groupMessages && groupMessages->size() == 14);
    const Core::Json& photo = (*groupMessages)[0];
    // The space at the end belongs to the expected value: the name must reach the JSON untrimmed.
    EXPECT_EQ(photo["sender"], "Anna Rossi ");
    EXPECT_EQ(photo["media"], "Media/WhatsApp Images/IMG-1.jpg");
    EXPECT_EQ(photo["kindLabel"], "📷 Foto");
    EXPECT_EQ(photo["type"], 1);
    EXPECT_EQ((*groupMessages)[2]["sender"], "Bruno");

    // Chat 15 was listed above with a count of 2, so the messages printed for it must be two as
    // well.
    const ToolRun merged = run({u"wa-messages"_s, path(u"msgstore.db"_s), u"--chat"_s, u"15"_s});
    const auto mergedMessages = Core::parseJson(merged.out);
    ASSERT_TRUE(mergedMessages && mergedMessages->size() == 2);
}

TEST_F(VellmoraTool, EveryCommandHasHelp)
{
    for (const QString& command : {u"wa-decrypt"_s, u"wa-chats"_s, u"wa-messages"_s}) {
        SCOPED_TRACE(command.toStdString());
        const ToolRun r = run({command, u"--help"_s});
        EXPECT_EQ(r.status, 0);
        // The usage text has to name the full command, so help for the wrong command would not
        // pass.
        EXPECT_TRUE(r.out.contains((u"vellmora-tool "_s + command).toUtf8()));
    }
    const ToolRun all = run({u"--help"_s});
    EXPECT_EQ(all.status, 0);
    EXPECT_TRUE(all.out.contains("wa-messages"));
}

// The export reads the chat through the WhatsApp reader, leaves out media whose file is
// missing, and writes a file that verifies against its report and opens with the password.
TEST_F(VellmoraTool, ExportsAChatThatVerifiesAndOpens)
{
    // Stands for the folder that the database's media paths start from: "Media/WhatsApp
    // Images/IMG-1.jpg" is looked up below it.
    const QString media = path(u"WhatsApp"_s);
    TestSupport::writeFile(media + u"/Media/WhatsApp Images/IMG-1.jpg"_s, "jpeg bytes");
    TestSupport::writeFile(media + u"/Media/WhatsApp Documents/doc.pdf"_s, "pdf bytes");
    TestSupport::writeFile(path(u"pw.txt"_s), "Girasole#Blu42\n");
    const QString out = path(u"Famiglia.qvchat"_s);

    // This refusal must run before the real export: both use the same output path, and the check
    // that no file exists means something only while none has been written.
    const ToolRun weak = run({u"qvchat-export"_s, path(u"msgstore.db"_s), u"--chat"_s, u"11"_s, u"--out"_s, out},
                             {{u"VELLMORA_PASSWORD"_s, u"corta"_s}});
    EXPECT_EQ(weak.status, 1);
    EXPECT_FALSE(QFile::exists(out));

    const ToolRun exported = run({u"qvchat-export"_s, path(u"msgstore.db"_s), u"--chat"_s, u"11"_s, u"--out"_s, out,
                                  u"--media-root"_s, media, u"--phone"_s, u"Pixel"_s, u"--password-file"_s,
                                  path(u"pw.txt"_s), u"--contacts"_s, path(u"wa.db"_s)});
    ASSERT_EQ(exported.status, 0) << exported.err.toStdString();
    // The report's name comes from the chat file's: "Famiglia.qvchat" gives "Famiglia -
    // report.txt" in the same folder. The tool prints that path so the user can find it.
    const QString report = path(u"Famiglia - report.txt"_s);
    EXPECT_TRUE(exported.out.contains(report.toUtf8()));

    const ToolRun verified = run({u"qvchat-verify"_s, out, report});
    EXPECT_EQ(verified.status, 0) << verified.err.toStdString();

    // The export read the password from a file ending in a newline, while this run gets it without
    // one; opening works only if the newline was left out of the password.
    const ToolRun opened = run({u"qvchat-open"_s, out, u"--out"_s, path(u"aperta"_s)},
                               {{u"VELLMORA_PASSWORD"_s, u"Girasole#Blu42"_s}});
    ASSERT_EQ(opened.status, 0) << opened.err.toStdString();
    const auto chat = Core::parseJson(opened.out);
    ASSERT_TRUE(chat.has_value());
    EXPECT_EQ((*chat)["phone"], "Pixel");
    int withMedia = 0;
    for (const auto& m : (*chat)["messages"])
        withMedia += m["media"].is_string() ? 1 : 0;
    EXPECT_EQ(withMedia, 2); // the voice note's file is missing: left out
    QStringList extracted;
    // Contents are collected rather than names, so the test does not depend on the names the
    // export gives to media files.
    for (const QFileInfo& f : QDir(path(u"aperta/m"_s)).entryInfoList(QDir::Files))
        extracted << QString::fromUtf8(TestSupport::readFile(f.filePath()));
    // Sorting makes the comparison independent of the order in which the folder lists the files.
    extracted.sort();
    EXPECT_EQ(extracted, (QStringList{u"jpeg bytes"_s, u"pdf bytes"_s}));
}
