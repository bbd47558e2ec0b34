// vellmora-tool wa-chats: the chat list of a decrypted message database as JSON.
#include "app/tool/toolcommand.h"
#include "app/tool/toolio.h"
#include "app/tool/waarchiveoptions.h"
#include "core/translations.h"

using namespace Qt::StringLiterals;

namespace App::Tool {

QString waChatsSummary()
{
    return Core::tr(u"Elenca in JSON le chat di un database di WhatsApp decifrato."_s);
}

QCoro::Task<int> waChats(QStringList args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(waChatsSummary());
    // Built before parseArguments, since its constructor registers the database argument and the
    // two options; otherwise the parser would refuse them as unknown.
    const WaArchiveOptions archiveOptions(parser);
    if (const auto done = parseArguments(parser, u"wa-chats"_s, args, 1))
        co_return *done;
    auto archive = archiveOptions.open(parser);
    Core::Json list = Core::Json::array();
    for (const Pc::WhatsApp::WaChat& chat : archive.chats()) {
        // A chat with no last date gets an empty Json value instead of losing the key, so the
        // entries all have the same shape.
        list.push_back({{"id", chat.id},
                        {"jid", Core::toStd(chat.jid)},
                        {"name", Core::toStd(chat.name)},
                        {"last", chat.last ? Core::Json(Core::toStd(localIso(*chat.last))) : Core::Json()},
                        {"count", chat.count},
                        {"group", chat.group}});
    }
    archive.close();
    // The list is printed in one piece at the end: an error while reading the chats leaves no
    // half-written JSON on standard output.
    printJson(list);
    co_return 0;
}

} // namespace App::Tool
