// vellmora-tool wa-messages: one chat's messages of a decrypted message database as JSON.
#include "app/tool/toolcommand.h"
#include "app/tool/toolio.h"
#include "app/tool/waarchiveoptions.h"
#include "core/translations.h"

#include <QDate>

using namespace Qt::StringLiterals;

namespace App::Tool {
namespace {

// Local midnight at the start of the day named YYYY-MM-DD, plus extraDays.
std::optional<QDateTime> dayStart(const QCommandLineParser& parser, const QCommandLineOption& option, int extraDays)
{
    // No option means no limit on that side, which differs from a date that cannot be read: that
    // one is an error.
    if (!parser.isSet(option))
        return std::nullopt;
    // Only real calendar days in this form pass: "2024-02-30" and "1/3/2024" both give an invalid
    // date.
    const QDate day = QDate::fromString(parser.value(option), u"yyyy-MM-dd"_s);
    if (!day.isValid())
        throw ToolError(Core::tr(u"Data non valida: {a} (usa AAAA-MM-GG)."_s, parser.value(option)));
    // Days are added to the date before it becomes a time, so the result is the start of a day
    // even when a clock change makes the day 23 or 25 hours long.
    return day.addDays(extraDays).startOfDay();
}

// Keeps a text that is absent apart from one that is present but empty: the first gives an empty
// Json value, the second an empty string.
Core::Json optionalText(const std::optional<QString>& text)
{
    return text ? Core::Json(Core::toStd(*text)) : Core::Json();
}

} // namespace

QString waMessagesSummary()
{
    return Core::tr(u"Elenca in JSON i messaggi di una chat di un database di WhatsApp decifrato."_s);
}

QCoro::Task<int> waMessages(QStringList args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(waMessagesSummary());
    const WaArchiveOptions archiveOptions(parser);
    const QCommandLineOption chat(u"chat"_s, Core::tr(u"La chat (il suo \"id\" in wa-chats)."_s), u"ID"_s);
    const QCommandLineOption from(u"from"_s, Core::tr(u"Solo i messaggi da questo giorno (AAAA-MM-GG)."_s),
                                  u"YYYY-MM-DD"_s);
    const QCommandLineOption to(u"to"_s, Core::tr(u"Solo i messaggi fino a questo giorno compreso (AAAA-MM-GG)."_s),
                                u"YYYY-MM-DD"_s);
    parser.addOptions({chat, from, to});
    if (const auto done = parseArguments(parser, u"wa-messages"_s, args, 1))
        co_return *done;
    bool numeric = false;
    const qint64 chatId = parser.value(chat).toLongLong(&numeric);
    // This also makes --chat compulsory: left out, its value is an empty text, which is no number.
    // "12abc" is refused as well.
    if (!numeric)
        throw ToolError(Core::tr(u"Chat non valida: {a}"_s, parser.value(chat)));
    // Both dates are read before the database is opened, so a mistyped one fails early. "--from
    // 2024-03-01 --to 2024-03-01" gives 1 March 00:00 and 2 March 00:00, which span that one day.
    const auto fromTime = dayStart(parser, from, 0);
    const auto toTime = dayStart(parser, to, 1); // the whole of the last day

    auto archive = archiveOptions.open(parser);
    // The returned list is not needed, but the call has to stay ahead of messages().
    archive.chats(); // learns which rows make up each chat
    Core::Json list = Core::Json::array();
    for (const Pc::WhatsApp::WaMessage& m : archive.messages(chatId, fromTime, toTime)) {
        // Sender and media may be absent and go through optionalText, so their keys appear in each
        // message all the same.
        list.push_back({{"id", m.id},
                        {"fromMe", m.fromMe},
                        {"date", Core::toStd(localIso(m.date))},
                        {"text", Core::toStd(m.text)},
                        {"type", m.type},
                        {"sender", optionalText(m.sender)},
                        {"media", optionalText(m.media)},
                        {"kindLabel", Core::toStd(m.kindLabel())}});
    }
    archive.close();
    printJson(list);
    co_return 0;
}

} // namespace App::Tool
