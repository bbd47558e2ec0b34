// vellmora-tool's qvchat-verify and qvchat-open, run as real processes.
#include "core/jsonutil.h"
#include "pc/qvchat/qvchatreport.h"
#include "pc/qvchat/qvchatwriter.h"
#include "tests/pc/qvchat/qvchattestdata.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace Pc::Qvchat;
using TestSupport::readFile;
using TestSupport::writeFile;

namespace {

// Builds a small password-protected chat file and its report in a temporary folder, then runs
// vellmora-tool on them and checks exit codes, messages and extracted files. The fixture's setup
// writes the chat first and the report from it, because the report describes that finished file.
// Each test then starts the tool through one helper that controls the environment, so the password
// reaches the tool only by the route the test chose. Across the tests, exit code 0 means success,
// 1 a mismatch or a refused password, and 2 unusable files or a wrong command line.
const QString PASSWORD = u"Gatto#Blu-2024"_s;

struct ToolRun {
    int code = -1;
    QByteArray out;
    QByteArray err;
};

class QvchatToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must exist before the chat is written, since the writer is given this path as the source
        // of the media entry.
        writeFile(path(u"photo.jpg"_s), "jpeg bytes");
        // The newline at the end is deliberate: opening with this file must succeed, so the tool
        // may not count the newline as part of the password.
        writeFile(path(u"pw.txt"_s), PASSWORD.toUtf8() + "\n");
        writeFile(path(u"data/language.txt"_s), "it"); // the messages are checked in Italian
        writeQvchat(QvchatTestData::chat(), QvchatTestData::messages(2), {{2, path(u"photo.jpg"_s), u"m/00000.jpg"_s}},
                    {}, PASSWORD, u"Pixel"_s, chatFile(), QvchatTestData::fastSecrets());
        QvchatTestData::runTask(writeQvchatReport(chatFile(), u"Zia Rosa"_s, 1, 2, u"Pixel"_s));
    }

    QString path(const QString& name) const { return m_dir.filePath(name); }
    QString chatFile() const { return path(u"Zia.qvchat"_s); }

    ToolRun tool(const QStringList& args, const QByteArray& envPassword = {}) const
    {
        QProcess p;
        auto env = QProcessEnvironment::systemEnvironment();
        // A password set in the shell that runs the tests would otherwise reach the tool and make
        // the missing-password case open the chat.
        env.remove(u"VELLMORA_PASSWORD"_s);
        // An empty argument leaves the variable unset rather than set to an empty text.
        if (!envPassword.isEmpty())
            env.insert(u"VELLMORA_PASSWORD"_s, QString::fromUtf8(envPassword));
        env.insert(u"VELLMORA_DATA_DIR"_s, path(u"data"_s));
        p.setProcessEnvironment(env);
        p.start(TestSupport::binDir() + u"/vellmora-tool"_s, args);
        // The assertions that return early work only in functions returning void, so a timeout is
        // recorded here and the method still goes on to return a result.
        if (!p.waitForFinished(60'000))
            ADD_FAILURE() << "vellmora-tool did not finish";
        return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
    }

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(QvchatToolTest, VerifyChecksTheFingerprintAgainstTheReport)
{
    const QString report = reportFileFor(chatFile());
    const ToolRun ok = tool({u"qvchat-verify"_s, chatFile(), report});
    EXPECT_EQ(ok.code, 0) << ok.err.toStdString();
    EXPECT_TRUE(ok.out.contains("Impronta verificata: la chat corrisponde al report"));
    EXPECT_TRUE(ok.out.contains(sha256HexOfFile(chatFile()).toLatin1()));

    QByteArray changed = readFile(chatFile());
    // XOR with 1 flips the lowest bit, so the byte differs whatever its value was, while the file
    // keeps its length.
    changed[20] = static_cast<char>(changed[20] ^ 1);
    writeFile(path(u"changed.qvchat"_s), changed);
    // The report is passed by path, so the copy is compared with the original chat's report
    // although its name differs.
    const ToolRun mismatch = tool({u"qvchat-verify"_s, path(u"changed.qvchat"_s), report});
    EXPECT_EQ(mismatch.code, 1);
    EXPECT_TRUE(mismatch.out.contains("Impronta diversa: la chat non corrisponde al report"));

    writeFile(path(u"note.txt"_s), "just a note");
    const ToolRun notReport = tool({u"qvchat-verify"_s, chatFile(), path(u"note.txt"_s)});
    // Code 2 keeps "could not compare" apart from code 1, "compared and different"; the unreadable
    // chat below gives 2 as well.
    EXPECT_EQ(notReport.code, 2);
    EXPECT_TRUE(notReport.err.contains("non è un report di Vellmora+"));

    const ToolRun missing = tool({u"qvchat-verify"_s, path(u"none.qvchat"_s), report});
    EXPECT_EQ(missing.code, 2);
    EXPECT_TRUE(missing.err.contains("Non riesco a leggere i file scelti."));
}

TEST_F(QvchatToolTest, OpenExtractsMediaAndPrintsTheChat)
{
    const ToolRun run = tool(
        {u"qvchat-open"_s, chatFile(), u"--out"_s, path(u"out"_s), u"--password-file"_s, path(u"pw.txt"_s)});
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    const auto json = Core::parseJson(run.out);
    ASSERT_TRUE(json.has_value()) << run.out.toStdString();
    EXPECT_EQ((*json)["name"], "Zia Rosa");
    EXPECT_EQ((*json)["phone"], "Pixel");
    // The media entry given as 2 in the setup comes back on the second message, index 1.
    EXPECT_EQ((*json)["messages"][1]["media"], "m/00000.jpg");
    // The test never creates the out folder, so the tool has to make it and the m folder inside.
    EXPECT_EQ(readFile(path(u"out/m/00000.jpg"_s)), "jpeg bytes");

    // A second output folder keeps this run apart from the files extracted above; here the
    // environment is the only source of the password.
    const ToolRun fromEnv = tool({u"qvchat-open"_s, chatFile(), u"--out"_s, path(u"out2"_s)}, PASSWORD.toUtf8());
    EXPECT_EQ(fromEnv.code, 0) << fromEnv.err.toStdString();
}

TEST_F(QvchatToolTest, OpenRefusesAWrongOrMissingPassword)
{
    const ToolRun wrong = tool({u"qvchat-open"_s, chatFile(), u"--out"_s, path(u"out"_s)}, "Sbagliata#2024");
    EXPECT_EQ(wrong.code, 1);
    EXPECT_TRUE(wrong.err.contains("La password non è giusta (oppure il file è danneggiato)."));
    // A wrong password must be found before anything is written: not even the empty folder may
    // appear. The runs below reuse the same path.
    EXPECT_FALSE(QDir(path(u"out"_s)).exists());

    const ToolRun none = tool({u"qvchat-open"_s, chatFile(), u"--out"_s, path(u"out"_s)});
    EXPECT_EQ(none.code, 1);
    EXPECT_TRUE(none.err.contains("Manca la password")) << none.err.toStdString();
    const ToolRun plain = tool({u"qvchat-open"_s, chatFile(), u"--out"_s, path(u"out"_s), u"--password"_s, PASSWORD});
    EXPECT_EQ(plain.code, 2); // no option takes the password itself
    EXPECT_TRUE(plain.err.contains("password")) << plain.err.toStdString();
}
