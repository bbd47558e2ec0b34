// qvchat-open FILE.qvchat --out DIR: extracts the media into DIR and prints "chat.json"
// as JSON. Exit 0 opened, 1 refused (wrong password, damaged file), 2 other failure.
#include "app/tool/toolargs.h"
#include "app/tool/toolcommand.h"
#include "core/jsonutil.h"
#include "core/translations.h"
#include "pc/qvchat/qvchatreader.h"

using namespace Qt::StringLiterals;

namespace App::Tool {

int qvchatOpen(const QStringList& argv)
{
    const ToolArgs args(argv, {u"--out"_s, u"--password-file"_s});
    if (args.positional().size() != 1)
        throw UsageError("expected one FILE.qvchat");
    const QString outDir = args.required(u"--out"_s);
    const QString password = readPassword(args);
    const QString chatFile = args.positional()[0];
    try {
        const Pc::Qvchat::QvchatContent content = Pc::Qvchat::readQvchat(chatFile, password, outDir);
        const auto json = Core::parseJson(content.chatJson);
        printOut(QString::fromUtf8(Core::dumpJson(json.value_or(Core::Json::object()), 2)));
        return 0;
    } catch (const Pc::Qvchat::QvchatException& e) {
        printErr(e.message());
        return 1;
    } catch (const std::exception& e) {
        printErr(Core::tr(u"Il file è incompleto o danneggiato."_s));
        return 2;
    }
}

} // namespace App::Tool
