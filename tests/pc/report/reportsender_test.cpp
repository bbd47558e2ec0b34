/*
 * Runs sendReport from start to finish against a fake mail launcher. Each call is to write a
 * report file to the launcher's desktop folder, copy the message to the clipboard and start a mail
 * program, and the tests check the outcome of each step together with the returned problem, where
 * nullopt means success. The fake records its commands, and its starts flag decides whether a
 * launch succeeds. The language and the log are shared with the rest of the program, so the
 * fixture prepares both before each test.
 */
#include "pc/report/reportsender.h"

#include "core/log.h"
#include "core/translations.h"
#include "tests/pc/report/fakemaillauncher.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Pc::Report::sendReport;

namespace {

const QString SUPPORT = u"aiuto@esempio.it"_s;

class ReportSender : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The expected texts are in Italian, so the language has to be set before any of them is
        // built.
        Core::setLanguage(u"it"_s);
        TestSupport::logLength(); // the log is open
    }
    // The one report file written to the Desktop.
    QString writtenReport() const
    {
        // Gives an empty string when there is no report or more than one, so a stray second file
        // fails the test as well.
        const QStringList names = QDir(desktop()).entryList({u"Vellmora-segnalazione-*.txt"_s}, QDir::Files);
        return names.size() == 1 ? QDir(desktop()).filePath(names.first()) : QString();
    }
    // A folder named as the user's Desktop, where the texts say the file is.
    QString desktop() const
    {
        // mkpath also succeeds when the folder exists, so this can be called repeatedly. The
        // folder's name matters: for "Desktop" the message says "sul Desktop", while the last test
        // uses another name and expects the full path.
        QDir(m_desktop.path()).mkpath(u"Desktop"_s);
        return m_desktop.filePath(u"Desktop"_s);
    }

    QTemporaryDir m_desktop;
};

TEST_F(ReportSender, WritesTheReportCopiesTheMessageAndOpensTheMailProgram)
{
    FakeMailLauncher launcher(FakeMailLauncher::System::Linux, desktop());
    // xdg-email would be tried first on Linux. As only Thunderbird is installed here, it is the
    // one chosen.
    launcher.installed[u"thunderbird"_s] = u"/usr/bin/thunderbird"_s;

    EXPECT_EQ(sendReport(u"Il backup si ferma."_s, SUPPORT, launcher), std::nullopt);

    const QString report = writtenReport();
    ASSERT_FALSE(report.isEmpty());
    const QString text = QString::fromUtf8(TestSupport::readFile(report));
    EXPECT_TRUE(text.startsWith(u"Segnalazione Vellmora+ 1.0.8\n"_s));
    EXPECT_TRUE(text.contains(u"\nCosa è successo:\nIl backup si ferma.\n\n--- Registro (ultime righe) ---\n"_s));
    const QString name = QFileInfo(report).fileName();
    // The copied text starts with the address, so that a user who has to write by hand has
    // everything in one paste.
    EXPECT_EQ(launcher.clipboard, SUPPORT + u"\n\nIl backup si ferma.\n\nAllego il file "_s + name
                                      + u" con il registro di Vellmora+ (è sul Desktop)."_s);
    ASSERT_EQ(launcher.commands.size(), 1);
    EXPECT_EQ(launcher.commands[0].program, u"/usr/bin/thunderbird"_s);
    // Argument 1 is the text that follows "-compose". value() gives an empty string if it is
    // absent, so the check fails without an out-of-range access.
    EXPECT_TRUE(launcher.commands[0].arguments.value(1).contains(u"subject='Vellmora+ 1.0.8 - segnalazione dal PC'"_s));
    EXPECT_TRUE(
        TestSupport::logContains(u"Segnalazione preparata con Thunderbird: "_s + QDir::toNativeSeparators(report)));
}

TEST_F(ReportSender, ATokenInTheLogIsMaskedInTheReport)
{
    const QString token = u"9f8e7d6c5b4a39281706f5e4d3c2b1a09f8e7d6c5b4a3928"_s;
    // The token has to pass through the real log, because the report takes its last lines from
    // there.
    Core::Log::i(u"Richiesta con token="_s + token);
    FakeMailLauncher launcher(FakeMailLauncher::System::Linux, desktop());

    EXPECT_EQ(sendReport(u"x"_s, SUPPORT, launcher), std::nullopt);

    const QString text = QString::fromUtf8(TestSupport::readFile(writtenReport()));
    // Without this check the next one would also pass if the log line had not reached the report
    // at all.
    EXPECT_TRUE(text.contains(u"Richiesta con token="_s)) << "the log line was flushed before reading";
    EXPECT_FALSE(text.contains(token));
    ASSERT_EQ(launcher.commands.size(), 1);
    // No program is installed in this fake, so the single command is the mail link.
    EXPECT_EQ(launcher.commands[0].url.scheme(), u"mailto"_s);
}

TEST_F(ReportSender, AnyFailureGivesTheOneMessage)
{
    const QString message = u"Non riesco a preparare l'email. Scrivi a aiuto@esempio.it descrivendo il problema."_s;
    {
        SCOPED_TRACE("the Desktop cannot be written");
        // Neither "manca" nor "ancora" exists, so the report file cannot be created there.
        FakeMailLauncher launcher(FakeMailLauncher::System::Linux, m_desktop.filePath(u"manca/ancora"_s));
        EXPECT_EQ(sendReport(u"x"_s, SUPPORT, launcher), (Pc::Report::ReportProblem{message, {}}));
        // The mail program must not be opened when there is no file to attach.
        EXPECT_TRUE(launcher.commands.isEmpty());
    }
    EXPECT_TRUE(TestSupport::logContains(u"Segnalazione non preparata"_s));
}

// With the file written and the text copied, only the mail program missing: the form says
// the file is ready, where, and what to do with it; the copied text names the real folder.
TEST_F(ReportSender, WithoutAMailProgramTheReadyFileIsNamedWithItsFolder)
{
    const QString home = m_desktop.filePath(u"casa"_s);
    QDir().mkpath(home);
    // The two systems fail by different routes: a mail link on Linux, explorer.exe and
    // rundll32.exe on Windows. Both must end in the same text.
    for (const auto system : {FakeMailLauncher::System::Linux, FakeMailLauncher::System::Windows}) {
        FakeMailLauncher launcher(system, home);
        // The fake still records each command but answers that it did not start.
        launcher.starts = false;
        const auto problem = sendReport(u"Si ferma."_s, SUPPORT, launcher);
        ASSERT_TRUE(problem.has_value());
        const QStringList names = QDir(home).entryList({u"Vellmora-segnalazione-*.txt"_s}, QDir::Files);
        ASSERT_FALSE(names.isEmpty());
        const QString name = names.first();
        const QString folder = QDir::toNativeSeparators(home);
        // readyFile carries the path with the system's own separators, as the folder in the text
        // does.
        EXPECT_EQ(problem->readyFile, QDir::toNativeSeparators(QDir(home).filePath(name)));
        EXPECT_EQ(
            problem->text,
            u"Il file "_s + name + u" è pronto nella cartella "_s + folder
                + u", ma non si è aperto nessun programma di posta. Scrivi a aiuto@esempio.it dalla tua posta (anche Gmail o la webmail): il testo è già copiato, incollalo con Ctrl+V e allega il file."_s);
        EXPECT_EQ(launcher.clipboard, SUPPORT + u"\n\nSi ferma.\n\nAllego il file "_s + name
                                          + u" con il registro di Vellmora+ (è nella cartella "_s + folder + u")."_s);
        // Both rounds use the same folder, and the search above takes the first match. Without the
        // removal, the second round could pick up the first one's report.
        QFile::remove(QDir(home).filePath(name));
    }
    EXPECT_TRUE(TestSupport::logContains(u"Segnalazione pronta ma email non aperta: "_s));
}

} // namespace
