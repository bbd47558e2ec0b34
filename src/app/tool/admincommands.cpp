// The administration of a PC without a window (a home server): vellmora-tool pair-link,
// phones, unpair, backup-folder and schedule. Each acts on the running PC of this user, or
// on the settings of a stopped one (adminclient.h).
#include "app/tool/adminclient.h"
#include "app/tool/toolcommand.h"
#include "app/tool/toolio.h"
#include "core/translations.h"
#include "pc/settings/pcsettings.h"
#include "pc/terminalqr.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>

using namespace Qt::StringLiterals;
using Core::Json;

namespace App::Tool {

namespace {

// A missing key gives an empty string, so an answer that lacks a field leaves a gap in the output
// instead of ending the command.
QString text(const Json& j, const char* key)
{
    return Core::fromStd(j.value(key, std::string()));
}

// A state other than the three tested here, an empty one included, reads as no backup so far.
QString stateText(const QString& state)
{
    if (state == u"ok"_s)
        return Core::tr(u"in regola"_s);
    if (state == u"overdue"_s)
        return Core::tr(u"backup in ritardo"_s);
    if (state == u"off"_s)
        return Core::tr(u"Backup automatico disattivato"_s);
    return Core::tr(u"nessun backup finora"_s);
}

// One required positional argument, named `what` in the mistake.
QString onePositional(const QCommandLineParser& parser, const QString& what)
{
    // Zero and several are both refused: a name typed without quotes, such as My Phone, arrives as
    // two arguments.
    if (parser.positionalArguments().size() != 1)
        throw ArgumentError(Core::tr(u"Argomenti sbagliati: {a}"_s, Core::tr(u"serve {a}"_s, what)));
    return parser.positionalArguments().first();
}

} // namespace

QString pairLinkSummary()
{
    return Core::tr(u"Mostra di nuovo il link di abbinamento del PC in esecuzione, con il QR code."_s);
}

QCoro::Task<int> pairLink(QStringList args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(pairLinkSummary());
    const QCommandLineOption noQr(u"no-qr"_s, Core::tr(u"Solo il link, senza QR code."_s));
    parser.addOption(noQr);
    // A value from parseArguments() ends the command with that status, before a request is sent.
    if (const auto done = parseArguments(parser, u"pair-link"_s, args, 0))
        co_return *done;
    // Needs a running PC: with a stopped one adminRequest() throws, as the link changes at each
    // start.
    Json request{{"command", "pair-link"}};
    const Json answer = co_await adminRequest(std::move(request));
    const QString link = text(answer, "link");
    QString out;
    if (!parser.isSet(noQr))
        out += Pc::drawTerminalQr(link);
    // The link alone on its line, to copy into single quotes: vellmora-phone pair 'LINK'.
    out += link + u'\n';
    printResult(out);
    co_return 0;
}

QString phonesSummary()
{
    return Core::tr(u"Elenca i telefoni abbinati con l'ultimo backup e il loro stato."_s);
}

QCoro::Task<int> phones(QStringList args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(phonesSummary());
    const QCommandLineOption json(u"json"_s, Core::tr(u"Risultato in JSON."_s));
    parser.addOption(json);
    if (const auto done = parseArguments(parser, u"phones"_s, args, 0))
        co_return *done;
    Json request{{"command", "phones"}};
    const Json answer = co_await adminRequest(std::move(request));
    const Json list = answer.value("phones", Json::array());
    // Tested before the empty list, so that a script gets an empty JSON array and not a sentence.
    if (parser.isSet(json)) {
        printJson(list);
        co_return 0;
    }
    if (list.empty()) {
        printResult(Core::tr(u"Nessun telefono abbinato. Abbinane uno con il link di vellmora-tool pair-link."_s)
                    + u'\n');
        co_return 0;
    }
    QString out;
    for (const Json& phone : list) {
        // Missing, null or otherwise not a string, the date shows as never; only a string is
        // parsed and shown to the minute.
        const QString last = phone.value("lastBackup", Json()).is_string()
                                 ? QDateTime::fromString(text(phone, "lastBackup"), Qt::ISODate)
                                       .toString(u"yyyy-MM-dd HH:mm"_s)
                                 : Core::tr(u"mai"_s);
        // The commands that ask for PHONE take the start of a fingerprint too, so these 12
        // characters can be typed there when two phones share a name.
        out += text(phone, "name") + u"  "_s + text(phone, "fingerprint").left(12) + u'\n';
        out += u"    "_s
               + Core::tr(u"Ultimo backup: {a} · {b} · {c}"_s, last, stateText(text(phone, "state")),
                          text(phone, "schedule"))
               + u'\n';
    }
    printResult(out);
    co_return 0;
}

QString unpairSummary()
{
    return Core::tr(u"Toglie un telefono dagli abbinati (il suo backup resta sul PC)."_s);
}

QCoro::Task<int> unpair(QStringList args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(unpairSummary());
    parser.addPositionalArgument(
        u"PHONE"_s, Core::tr(u"Il nome del telefono (come in vellmora-tool phones) o l'inizio della sua impronta."_s));
    // The count is left open here because onePositional() checks it, with a message that names
    // PHONE.
    if (const auto done = parseArguments(parser, u"unpair"_s, args, ANY_POSITIONAL))
        co_return *done;
    const QString phone = onePositional(parser, u"PHONE"_s);
    // What was typed goes along unchanged; finding the phone it means is up to the side that
    // answers, which has the list of paired ones.
    Json request{{"command", "unpair"}, {"phone", Core::toStd(phone)}};
    const Json answer = co_await adminRequest(std::move(request));
    // Reached only after a success, since adminRequest() throws on a refusal. The phone shown
    // comes from the answer, not from the argument.
    printResult(
        Core::tr(u"{a} non è più abbinato: per riprendere i backup va abbinato di nuovo."_s, text(answer, "unpaired"))
        + u'\n');
    co_return 0;
}

QString backupFolderSummary()
{
    return Core::tr(u"Mostra o cambia la cartella dei backup."_s);
}

QCoro::Task<int> backupFolder(QStringList args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(backupFolderSummary());
    parser.addPositionalArgument(u"FOLDER"_s,
                                 Core::tr(u"La nuova cartella dei backup (senza: mostra quella di ora)."_s),
                                 u"[FOLDER]"_s);
    if (const auto done = parseArguments(parser, u"backup-folder"_s, args, ANY_POSITIONAL))
        co_return *done;
    // onePositional() does not fit here, as no argument at all is valid and means show.
    if (parser.positionalArguments().size() > 1)
        throw ArgumentError(Core::tr(u"Argomenti sbagliati: {a}"_s, Core::tr(u"serve {a}"_s, u"FOLDER"_s)));
    if (parser.positionalArguments().isEmpty()) {
        // Showing loads the saved settings directly, without adminRequest(), so it needs no answer
        // from a running PC. A folder never chosen gives the default one.
        const Pc::Settings::PcSettings settings = co_await Pc::Settings::PcSettings::load();
        printResult(settings.backupFolder.value_or(Pc::Settings::PcSettings::defaultBackupFolder()) + u'\n');
        co_return 0;
    }
    // Relative to where the command is typed, not to where the PC runs.
    const QString folder = QFileInfo(parser.positionalArguments().first()).absoluteFilePath();
    Json request{{"command", "backup-folder"}, {"folder", Core::toStd(folder)}};
    const Json answer = co_await adminRequest(std::move(request));
    printResult(Core::tr(u"Nuova cartella dei backup: {a} (i backup già fatti restano dove sono)."_s,
                         text(answer, "backupFolder"))
                + u'\n');
    co_return 0;
}

QString scheduleSummary()
{
    return Core::tr(u"Mostra o cambia la programmazione dei backup di un telefono."_s);
}

// Collects the options given into "changes" and sends them with the phone; the schedule that comes
// back is what gets printed. Without options the changes are empty, and the same path serves to
// show the schedule.
QCoro::Task<int> schedule(QStringList args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(scheduleSummary());
    parser.addPositionalArgument(
        u"PHONE"_s, Core::tr(u"Il nome del telefono (come in vellmora-tool phones) o l'inizio della sua impronta."_s));
    const QCommandLineOption on(u"on"_s, Core::tr(u"Attiva il backup automatico."_s));
    const QCommandLineOption off(u"off"_s, Core::tr(u"Disattiva il backup automatico."_s));
    const QCommandLineOption every(u"every"_s, Core::tr(u"Ogni quanto: daily, weekly o monthly."_s), u"FREQUENCY"_s);
    const QCommandLineOption at(u"at"_s, Core::tr(u"A che ora, HH:MM."_s), u"TIME"_s);
    const QCommandLineOption day(u"day"_s,
                                 Core::tr(u"Il giorno: da 1 (lunedì) a 7 per weekly, da 1 a 28 per monthly."_s),
                                 u"N"_s);
    const QCommandLineOption json(u"json"_s, Core::tr(u"Risultato in JSON."_s));
    parser.addOptions({on, off, every, at, day, json});
    if (const auto done = parseArguments(parser, u"schedule"_s, args, ANY_POSITIONAL))
        co_return *done;
    const QString phone = onePositional(parser, u"PHONE"_s);
    // Together they contradict each other, and would otherwise count as --on, the one whose
    // presence gives the value below.
    if (parser.isSet(on) && parser.isSet(off))
        throw ArgumentError(Core::tr(u"Argomenti sbagliati: {a}"_s, u"--on --off"_s));
    // An explicit object, because a plain Json would be null and go out as null when no option is
    // given.
    Json changes = Json::object();
    // Without --on or --off the key is left out, which is not the same as false: that would switch
    // the automatic backup off.
    if (parser.isSet(on) || parser.isSet(off))
        changes["enabled"] = parser.isSet(on);
    if (parser.isSet(every))
        changes["frequency"] = Core::toStd(parser.value(every));
    if (parser.isSet(at)) {
        // 9:05 and 09:05 both match and give 9 and 5; 24:00 and 7:5 do not. Static, so that the
        // pattern is built once.
        static const QRegularExpression clock(u"^([01]?\\d|2[0-3]):([0-5]\\d)$"_s);
        const auto match = clock.match(parser.value(at));
        if (!match.hasMatch())
            throw ArgumentError(Core::tr(u"Ora non valida: {a} (HH:MM, da 00:00 a 23:59)."_s, parser.value(at)));
        // Hour and minute travel together: 21:30 sends 21 and 30.
        changes["hour"] = match.captured(1).toInt();
        changes["minute"] = match.captured(2).toInt();
    }
    if (parser.isSet(day)) {
        bool ok = false;
        const int n = parser.value(day).toInt(&ok);
        // Only a whole number is asked for here: the valid range hangs on the frequency, which may
        // be the stored one and not on this command line.
        if (!ok)
            throw ArgumentError(Core::tr(u"Giorno non valido: {a}"_s, parser.value(day)));
        changes["day"] = n;
    }
    Json request{{"command", "schedule"}, {"phone", Core::toStd(phone)}, {"changes", changes}};
    const Json answer = co_await adminRequest(std::move(request));
    const Json config = answer.value("schedule", Json::object());
    if (parser.isSet(json))
        printJson(config);
    else
        printResult(text(answer, "phone") + u": "_s + text(config, "text") + u'\n');
    co_return 0;
}

} // namespace App::Tool
