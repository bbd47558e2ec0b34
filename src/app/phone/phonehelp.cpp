/*
 * Answers the command lines that need no backup engine: help, version and mistakes. One table of
 * commands feeds the command list of the program's help, the help of a single command and the
 * check for unknown names, so these three agree with each other. The table holds functions instead
 * of finished texts, and each text is translated when it is asked for. answerWithoutEngine ties it
 * together: it prints an answer and gives an exit status, or gives nothing and lets the command
 * run.
 */
#include "app/phone/phonehelp.h"

#include "app/common/helptext.h"
#include "app/phone/phoneprogram.h"
#include "app/tool/toolio.h"
#include "core/translations.h"

using namespace Qt::StringLiterals;

namespace PhoneApp {
namespace {

const QString PROGRAM = u"vellmora-phone"_s;

// Shared by the details of run and backup. The numbers are written out in the text, so a change to
// an exit status constant has to be made here as well.
QString exitStatuses()
{
    return Core::tr(
               u"Stato di uscita: 0 fatto, 1 errore (anche: nessun PC abbinato), 2 argomenti sbagliati, 3 fermato al limite di tempo (da rifare presto), 4 fermato dall'utente o dal PC, 5 incompleto (un file non salvato o un PC abbinato non raggiungibile)."_s)
           + u'\n';
}

// The texts are function pointers because the table is built once: a string stored here would keep
// the language of that moment. The lambdas in the table capture nothing, which is what lets them
// convert to plain pointers.
struct CommandText {
    QString name;
    QString usage;        // as typed after the program's name
    QString (*summary)(); // one line, translated
    QString (*details)(); // the command's help beyond the summary
};

// An empty text makes phoneCommandHelp leave out the blank line and the details after the summary.
QString noDetails()
{
    return {};
}

// Adding a command here makes it known to the help and to answerWithoutEngine, but
// PhoneProgram::run() needs a branch for it too, or it ends there with EXIT_BAD_ARGUMENTS. The
// message for a missing command lists the names by hand.
const QList<CommandText>& commandTexts()
{
    // Static, so the pointers that findCommand gives out stay valid after it returns.
    static const QList<CommandText> commands{
        {u"pair"_s, u"pair LINK"_s,
         [] { return Core::tr(u"si abbina a un PC con il link di abbinamento che il PC mostra"_s); },
         [] {
             return Core::tr(
                 u"LINK è il testo del link (il contenuto del QR code), tra apici. La connessione accetta solo il PC con il certificato indicato dal link."_s);
         }},
        {u"run"_s, u"run"_s, [] { return Core::tr(u"il backup programmato verso ogni PC abbinato (per un timer)"_s); },
         [] {
             return Core::tr(
                        u"Per ogni PC abbinato controlla se un backup è dovuto secondo la pianificazione o chiesto dal PC, e lo fa. Il timer vellmora-phone.timer lo avvia."_s)
                    + u'\n' + exitStatuses();
         }},
        {u"backup"_s, u"backup [--kind data|whatsapp|messages|apps|all]"_s,
         [] { return Core::tr(u"un backup adesso verso ogni PC abbinato, con l'avanzamento"_s); },
         [] {
             return Core::tr(
                        u"--kind sceglie cosa salvare: data le cartelle, whatsapp i backup di WhatsApp, messages SMS, chiamate e rubrica, apps le app, all tutto (predefinito)."_s)
                    + u'\n' + exitStatuses();
         }},
        {u"stop"_s, u"stop"_s, [] { return Core::tr(u"chiede al backup in corso di fermarsi"_s); }, &noDetails},
        {u"serve"_s, u"serve [--port N]"_s,
         [] { return Core::tr(u"risponde al PC come un telefono (invio rapido, note, comandi) fino a Ctrl+C"_s); },
         &noDetails},
    };
    return commands;
}

// The match is exact and case-sensitive. "help" is not in the table and gives null like an unknown
// name; the parser turns that word into the help flag instead.
const CommandText* findCommand(const QString& name)
{
    for (const CommandText& command : commandTexts())
        if (command.name == name)
            return &command;
    return nullptr;
}

} // namespace

QString phoneHelp()
{
    QList<App::HelpRow> commands;
    // A usage with optional parts is cut to the bare name, because helpRows aligns all texts after
    // the widest left part: "pair LINK" is shown whole, "backup [--kind ...]" as "backup".
    for (const CommandText& command : commandTexts())
        commands.append(App::HelpRow{command.usage.contains(u'[') ? command.name : command.usage, command.summary()});
    // This list is separate from the branches of CommandLine::parse, so a new option has to be
    // added in both places. --kind is explained in the help of backup, the command that reads it.
    const QList<App::HelpRow> options{
        {u"--support DIR"_s,
         Core::tr(
             u"la cartella privata del telefono (anche VELLMORA_PHONE_DIR; predefinita: ~/.local/share/vellmora-phone)"_s)},
        {u"--storage DIR"_s, Core::tr(u"la cartella che fa da memoria condivisa del telefono"_s)},
        {u"--folder DIR"_s, Core::tr(u"una cartella in più da salvare, dentro la memoria condivisa (ripetibile)"_s)},
        {u"--name NAME"_s, Core::tr(u"il nome del dispositivo, che il PC usa per la sua cartella"_s)},
        {u"--model MODEL"_s, Core::tr(u"il modello del dispositivo"_s)},
        {u"--messages DIR"_s, Core::tr(u"una cartella con sms.json, chiamate.json, rubrica.json, rubrica.vcf"_s)},
        {u"--apps FILE"_s, Core::tr(u"un elenco JSON delle app installate"_s)},
        {u"--foreground no"_s, Core::tr(u"senza servizio in primo piano (vale il limite di 8 minuti)"_s)},
        {u"--port N"_s, Core::tr(u"la porta HTTPS di questo dispositivo per serve (anche VELLMORA_PHONE_PORT)"_s)},
        {u"--pc-port N"_s, Core::tr(u"la porta del PC ai suoi indirizzi salvati"_s)},
        {u"--verbose"_s,
         Core::tr(u"mostra anche le righe del registro sul terminale (il file di registro le ha sempre)"_s)},
        {u"--version"_s, Core::tr(u"mostra la versione ed esce"_s)},
        {u"--help"_s, Core::tr(u"mostra questo aiuto ed esce"_s)},
    };
    return Core::tr(
               u"Il motore di backup del telefono su questo computer: salva una cartella (per esempio la tua home) su un PC con Vellmora+."_s)
           + u"\n\n"_s + Core::tr(u"Uso:"_s) + u"\n  "_s
           + Core::tr(u"vellmora-phone [--support DIR] [opzioni] COMANDO"_s) + u"\n\n"_s + Core::tr(u"Comandi:"_s)
           + u'\n' + App::helpRows(commands) + u'\n' + Core::tr(u"Opzioni:"_s) + u'\n' + App::helpRows(options) + u'\n'
           + Core::tr(
               u"--storage, --folder, --name, --model, --messages, --apps e --foreground restano in host.json una volta dati. Senza --name il nome è quello del computer."_s)
           + u'\n' + Core::tr(u"vellmora-phone COMANDO --help spiega un comando."_s) + u'\n';
}

std::optional<QString> phoneCommandHelp(const QString& name)
{
    const CommandText* command = findCommand(name);
    if (!command)
        return std::nullopt;
    QString text = Core::tr(u"Uso:"_s) + u"\n  "_s
                   + Core::tr(u"vellmora-phone [--support DIR] [opzioni] {a}"_s, command->usage) + u"\n\n"_s;
    text += command->summary() + u'\n';
    // The summary ends with one line feed, so the one added here makes a blank line before the
    // details.
    if (const QString details = command->details(); !details.isEmpty())
        text += u'\n' + details;
    return text;
}

// Help wins over the version, and both win over mistakes: "--help --nonsense" prints the help and
// returns 0.
std::optional<int> answerWithoutEngine(const CommandLine& line)
{
    if (line.help) {
        // "vellmora-phone help pair" and "vellmora-phone pair --help" explain the command.
        const QString about = line.command == u"help"_s ? line.positional.value(0) : line.command;
        // value(0) is empty when no topic follows, and an empty or unknown name has no command
        // help, so "--help", "help" and "help nonsense" all print the program's help.
        App::Tool::printResult(phoneCommandHelp(about).value_or(phoneHelp()));
        return 0;
    }
    if (line.version) {
        App::Tool::printResult(App::versionText(PROGRAM));
        return 0;
    }
    // A mistake found while parsing comes before a missing or unknown command, so only one is
    // reported.
    QString mistake = line.error;
    if (mistake.isEmpty() && line.command.isEmpty())
        mistake = Core::tr(u"Manca il comando (pair, run, backup, stop, serve)."_s);
    else if (mistake.isEmpty() && !findCommand(line.command))
        mistake = Core::tr(u"Comando sconosciuto: {a}"_s, line.command);
    // Reached without a mistake only when the command is in the table; no value tells the caller
    // to run it.
    if (mistake.isEmpty())
        return std::nullopt;
    // argumentMistake ends with a line feed, and chopped(1) takes off just that character.
    App::Tool::printError(App::argumentMistake(PROGRAM, mistake).chopped(1));
    return App::EXIT_BAD_ARGUMENTS;
}

} // namespace PhoneApp
