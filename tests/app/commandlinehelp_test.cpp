// The three programs explain themselves anywhere: --help and --version with no display, no
// data folder and the system's language taken from LANG; mistakes in the arguments name the
// option, point to --help and end with status 2.
#include "core/translations.h"
#include "core/version.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// What one run left behind. The status stays -1 after a timeout or a crash, so it can match
// neither the 0 nor the 2 that the tests expect.
struct ProgramRun {
    int status = -1;
    QString out;
    QString err;
};

// A user's environment with no display, no data folder override and the given locale.
QProcessEnvironment bareEnvironment(const QString& home, const QString& locale)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // LC_ variables take precedence over LANG, and XDG_ ones can move the data folder out of HOME,
    // so either could let the tester's own settings decide the result. keys() returns a separate
    // list, so removing entries does not disturb the loop.
    for (const QString& name : env.keys()) {
        if (name.startsWith(u"LC_"_s) || name.startsWith(u"VELLMORA_"_s) || name.startsWith(u"XDG_"_s))
            env.remove(name);
    }
    // LANGUAGE can override LANG, and QT_QPA_PLATFORM can select a plugin that needs no display,
    // which would defeat the test that starts without one.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LANGUAGE"})
        env.remove(QString::fromLatin1(name));
    env.insert(u"HOME"_s, home);
    // "it_IT" becomes "it_IT.UTF-8"; the encoding matters because runProgram decodes both outputs
    // as UTF-8.
    env.insert(u"LANG"_s, locale + u".UTF-8"_s);
    return env;
}

// Runs one of the built programs to its end and collects its status and both outputs, kept apart
// so that a test can tell results from error messages.
ProgramRun runProgram(const QString& program, const QStringList& args, const QProcessEnvironment& env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(TestSupport::binDir() + u'/' + program, args);
    ProgramRun run;
    // A program that hangs, for instance because it started its services instead of printing help,
    // is killed after 60 seconds. The run is then returned with status -1 and empty texts.
    if (!TestSupport::waitUntil([&] { return process.state() == QProcess::NotRunning; }, 60s)) {
        process.kill();
        process.waitForFinished(5000);
        return run;
    }
    // The exit code means nothing after a crash, so a crash is reported as -1.
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// A text in one language, as the programs' tr() gives it, without touching the process's language.
QString textIn(const QString& language, const QString& italian, const QStringList& values = {})
{
    // The Italian text is itself the key of the tables, so Italian needs no lookup. A language or
    // a key that is not found gives the Italian text back.
    const QString text = language == u"it"_s ? italian
                                             : Core::translationTables().rows.value(language).value(italian, italian);
    return Core::trFill(text, values);
}

// Gives each test a home folder of its own and runs the programs in the bare environment built
// around it.
class CommandLineHelp : public ::testing::Test {
protected:
    ProgramRun run(const QString& program, const QStringList& args, const QString& locale = u"it_IT"_s)
    {
        return runProgram(program, args, bareEnvironment(m_home.path(), locale));
    }
    // Shared by all runs of one test, so a folder that any of them creates there is still visible
    // to a check at the end.
    QTemporaryDir m_home;
};

// One test parameter: the locale goes to the program through LANG, while the code selects the row
// of the translation tables that gives the expected texts.
struct SystemLanguage {
    const char* locale; // LANG without its encoding
    const char* code;
};

class CommandLineHelpIn : public CommandLineHelp, public ::testing::WithParamInterface<SystemLanguage> {};

// Runs every help case and then every --version in one language. The checks do not stop the test,
// so one wrong text does not hide the cases after it.
TEST_P(CommandLineHelpIn, HelpAndVersionWorkAnywhere)
{
    const SystemLanguage language = GetParam();
    // The texts are samples rather than the whole help page. They cover the general page, the page
    // of a single command and the two ways to ask for it, "pair --help" and "help run".
    const struct {
        QString program;
        QStringList args;
        QStringList texts; // Italian keys the output must hold, in the run's language
    } cases[] = {
        {u"vellmora"_s,
         {u"--help"_s},
         {u"mostra questo aiuto ed esce"_s,
          u"solo i servizi del PC, senza finestra, per un server; si ferma con Ctrl+C o SIGTERM"_s}},
        {u"vellmora-phone"_s,
         {u"--help"_s},
         {u"il backup programmato verso ogni PC abbinato (per un timer)"_s, u"mostra questo aiuto ed esce"_s}},
        {u"vellmora-phone"_s,
         {u"pair"_s, u"--help"_s},
         {u"si abbina a un PC con il link di abbinamento che il PC mostra"_s}},
        {u"vellmora-phone"_s,
         {u"help"_s, u"run"_s},
         {u"Stato di uscita: 0 fatto, 1 errore (anche: nessun PC abbinato), 2 argomenti sbagliati, 3 fermato al limite di tempo (da rifare presto), 4 fermato dall'utente o dal PC, 5 incompleto (un file non salvato o un PC abbinato non raggiungibile)."_s}},
        {u"vellmora-phone"_s,
         {u"--help"_s},
         {u"una cartella in più da salvare, dentro la memoria condivisa (ripetibile)"_s,
          u"mostra anche le righe del registro sul terminale (il file di registro le ha sempre)"_s}},
        {u"vellmora"_s,
         {u"--help"_s},
         {u"mostra anche le righe del registro sul terminale (il file di registro le ha sempre)"_s}},
        {u"vellmora-phone"_s,
         {u"backup"_s, u"--help"_s},
         {u"un backup adesso verso ogni PC abbinato, con l'avanzamento"_s}},
        {u"vellmora-phone"_s, {u"stop"_s, u"--help"_s}, {u"chiede al backup in corso di fermarsi"_s}},
        {u"vellmora-phone"_s,
         {u"serve"_s, u"--help"_s},
         {u"risponde al PC come un telefono (invio rapido, note, comandi) fino a Ctrl+C"_s}},
        {u"vellmora-tool"_s, {u"--help"_s}, {u"Comandi:"_s, u"Manda una nota di testo a un telefono abbinato."_s}},
        {u"vellmora-tool"_s, {u"note"_s, u"--help"_s}, {u"Il testo della nota."_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.program + u' ' + c.args.join(u' ')).toStdString());
        // The language reaches the program by its locale only. With "en_GB" the key "Comandi:"
        // must come out as the "en" row of the tables has it.
        const ProgramRun r = run(c.program, c.args, QString::fromLatin1(language.locale));
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        const QString code = QString::fromLatin1(language.code);
        // Searched in standard output, where help belongs. The text must appear unbroken: a line
        // break inserted in the middle of a sentence would fail the check.
        for (const QString& key : c.texts)
            EXPECT_TRUE(r.out.contains(textIn(code, key))) << "expected: " << textIn(code, key).toStdString() << "\n"
                                                           << r.out.toStdString();
    }
    for (const QString& program : {u"vellmora"_s, u"vellmora-phone"_s, u"vellmora-tool"_s}) {
        SCOPED_TRACE(program.toStdString());
        const ProgramRun r = run(program, {u"--version"_s}, QString::fromLatin1(language.locale));
        EXPECT_EQ(r.status, 0);
        // Compares the whole output, so a log line or any other extra text on standard output
        // fails here too.
        EXPECT_EQ(r.out, program + u' ' + Core::appVersion() + u'\n');
    }
    // Nothing was chosen or created: the phone's default support folder is still absent.
    EXPECT_FALSE(QDir(m_home.filePath(u".local/share/vellmora-phone"_s)).exists());
}

// The last argument names each instance by its language code, so a failure in German shows as
// ".../de" instead of an index. GoogleTest needs these names to be unique.
INSTANTIATE_TEST_SUITE_P(SixLanguages, CommandLineHelpIn,
                         ::testing::Values(SystemLanguage{"it_IT", "it"}, SystemLanguage{"en_GB", "en"},
                                           SystemLanguage{"es_ES", "es"}, SystemLanguage{"fr_FR", "fr"},
                                           SystemLanguage{"de_DE", "de"}, SystemLanguage{"pt_PT", "pt"}),
                         [](const auto& info) { return std::string(info.param.code); });

// Each case makes one mistake and checks four things: status 2, an empty standard output, the
// message with the wrong word filled in and, except for vellmora-tool, the pointer to --help.
TEST_F(CommandLineHelp, MistakesNameTheOptionPointToHelpAndEndWithStatusTwo)
{
    // The name appears only in the failure trace. The value is what the program must put in place
    // of {a}: the option itself when its value is missing or bad, but the rejected word for an
    // unknown command or kind.
    const struct {
        const char* name;
        QString program;
        QStringList args;
        QString mistake; // Italian key
        QString value;   // its {a}, when it has one
    } cases[] = {
        {"unknown option", u"vellmora"_s, {u"--bogus"_s}, u"Opzione sconosciuta: {a}"_s, u"--bogus"_s},
        {"port without value", u"vellmora"_s, {u"--headless"_s, u"--port"_s}, u"Manca il valore di {a}."_s, u"--port"_s},
        {"port out of range",
         u"vellmora"_s,
         {u"--headless"_s, u"--port=99999"_s},
         u"Porta non valida per {a}: {b}"_s,
         u"--port"_s},
        {"phone: unknown option",
         u"vellmora-phone"_s,
         {u"--bogus"_s, u"run"_s},
         u"Opzione sconosciuta: {a}"_s,
         u"--bogus"_s},
        {"phone: no command", u"vellmora-phone"_s, {}, u"Manca il comando (pair, run, backup, stop, serve)."_s, {}},
        {"phone: unknown command",
         u"vellmora-phone"_s,
         {u"frobnicate"_s},
         u"Comando sconosciuto: {a}"_s,
         u"frobnicate"_s},
        {"phone: unknown kind",
         u"vellmora-phone"_s,
         {u"backup"_s, u"--kind"_s, u"everything"_s},
         u"Tipo di backup sconosciuto per --kind: {a} (data, whatsapp, messages, apps, all)"_s,
         u"everything"_s},
        {"phone: bad port",
         u"vellmora-phone"_s,
         {u"--port"_s, u"x"_s, u"serve"_s},
         u"Porta non valida per {a}: {b}"_s,
         u"--port"_s},
        {"tool: unknown command", u"vellmora-tool"_s, {u"frobnicate"_s}, u"Comando sconosciuto: {a}"_s, u"frobnicate"_s},
    };
    // One run in the language of the keys and one in a translated language, so that both ways
    // through textIn are covered.
    for (const char* locale : {"it_IT", "en_GB"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(locale) + " " + c.name);
            const ProgramRun r = run(c.program, c.args, QString::fromLatin1(locale));
            EXPECT_EQ(r.status, 2);
            // A script that reads the results must not receive the error message as if it were
            // one.
            EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
            // The first two letters of the locale are the language code: "en_GB" gives "en".
            const QString code = QString::fromLatin1(locale).left(2);
            // The part up to a second placeholder, whose value the case does not give.
            const QString expected = textIn(code, c.mistake, {c.value}).section(u"{b}"_s, 0, 0);
            // For --port=99999 the Italian text searched for is "Porta non valida per --port: ",
            // cut before {b}. How the program shows the rejected number is therefore not checked.
            EXPECT_TRUE(r.err.contains(expected)) << "expected: " << expected.toStdString() << "\n"
                                                  << r.err.toStdString();
            if (c.program != u"vellmora-tool"_s) { // the tool answers an unknown command with its list
                EXPECT_TRUE(r.err.contains(textIn(code, u"Per l'aiuto: {a} --help"_s, {c.program})))
                    << r.err.toStdString();
            }
        }
    }
}

// Starts the desktop program with neither DISPLAY nor WAYLAND_DISPLAY set, as over a plain remote
// shell. It must end by itself with status 2; staying alive would run into the time limit and give
// -1.
TEST_F(CommandLineHelp, DesktopStartWithoutADisplaySaysHowToRunHeadless)
{
    for (const char* locale : {"it_IT", "de_DE"}) {
        SCOPED_TRACE(locale);
        const ProgramRun r = run(u"vellmora"_s, {u"--hidden"_s}, QString::fromLatin1(locale));
        EXPECT_EQ(r.status, 2);
        const QString code = QString::fromLatin1(locale).left(2);
        // The first message gives the cause, the next one the way out, with the full command
        // "vellmora --headless" in place of {a}.
        EXPECT_TRUE(
            r.err.contains(textIn(code, u"Nessuno schermo disponibile (DISPLAY e WAYLAND_DISPLAY sono vuoti)."_s)))
            << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(
            textIn(code, u"Per avviare i servizi del PC senza finestra: {a}"_s, {u"vellmora --headless"_s})))
            << r.err.toStdString();
        // This is the wording of Qt's own platform plugin when it finds no display. It must not
        // appear beside the program's explanation.
        EXPECT_FALSE(r.err.contains(u"could not connect to display"_s));
    }
}

} // namespace
