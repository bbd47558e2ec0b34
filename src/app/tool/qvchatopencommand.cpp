// vellmora-tool qvchat-open FILE.qvchat --out DIR: extracts the media into DIR and prints
// "chat.json" as JSON. A wrong password or a damaged file is an error (status 1).
#include "app/tool/secretinput.h"
#include "app/tool/toolcommand.h"
#include "app/tool/toolio.h"
#include "core/translations.h"
#include "pc/qvchat/qvchatreader.h"

using namespace Qt::StringLiterals;

namespace App::Tool {

QString qvchatOpenSummary()
{
    return Core::tr(u"Apre una chat protetta: estrae i media e stampa la chat in JSON."_s);
}

// Errors are not caught here: they pass on to runCommand, which prints them and sets the exit
// status.
QCoro::Task<int> qvchatOpen(QStringList args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(qvchatOpenSummary());
    parser.addPositionalArgument(u"FILE.qvchat"_s, {});
    const QCommandLineOption out(u"out"_s, Core::tr(u"Cartella in cui estrarre i media."_s), u"DIR"_s);
    const QCommandLineOption passwordFile(u"password-file"_s, Core::tr(u"File con la password (la prima riga)."_s),
                                          u"FILE"_s);
    parser.addOptions({out, passwordFile});
    if (const auto done = parseArguments(parser, u"qvchat-open"_s, args, 1))
        co_return *done;
    // Checked before the password is asked for, so nobody types one for a command that cannot run.
    if (!parser.isSet(out))
        throw ToolError(Core::tr(u"Manca l'opzione {a}."_s, u"--out"_s));
    const QString password = passwordFrom(parser, passwordFile);
    // Arguments go by position, so the key derivation and the media limit are written out in order
    // to set the last flag.
    const Pc::Qvchat::QvchatContent content = Pc::Qvchat::readQvchat(parser.positionalArguments().at(0), password,
                                                                     parser.value(out), Pc::Qvchat::deriveKeys,
                                                                     Pc::Qvchat::QVCHAT_MAX_MEDIA, true);
    const auto json = Core::parseJson(content.chatJson);
    // Content that does not parse as JSON is printed as an empty object, so standard output holds
    // JSON in either case.
    printJson(json.value_or(Core::Json::object()));
    co_return 0;
}

} // namespace App::Tool
