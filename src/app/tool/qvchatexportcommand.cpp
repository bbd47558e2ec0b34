// vellmora-tool qvchat-export MSGSTORE.db --chat ID --out FILE.qvchat ...: writes one chat of a
// decrypted WhatsApp database as a protected chat file, then its report.
#include "app/tool/progressbar.h"
#include "app/tool/secretinput.h"
#include "app/tool/toolcommand.h"
#include "app/tool/toolio.h"
#include "app/tool/waarchiveoptions.h"
#include "core/translations.h"
#include "pc/qvchat/passwordstrength.h"
#include "pc/qvchat/qvchatreport.h"
#include "pc/qvchat/qvchatwriter.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace App::Tool {
namespace {

using Pc::Qvchat::QvchatChat;
using Pc::Qvchat::QvchatMessage;

// The messages' media paths come from the database: only plain relative paths below the
// media root are followed.
std::optional<QString> mediaFile(const std::optional<QString>& root, const std::optional<QString>& media)
{
    // An empty path would name the media root itself. A backslash separates folders on Windows,
    // where it could hide a ".." from the split on '/' below.
    if (!root || !media || media->isEmpty() || QDir::isAbsolutePath(*media) || media->contains(u'\\'))
        return std::nullopt;
    // Whole path parts are compared: "a/../b" is refused, while a name such as "a..b" passes.
    if (media->split(u'/').contains(u".."_s))
        return std::nullopt;
    return QDir(*root).filePath(*media);
}

// The export dialog's password rules; the unmet ones are listed.
void requireStrongPassword(const QString& password)
{
    const Pc::Qvchat::PasswordStrength s = Pc::Qvchat::checkPassword(password);
    // Level 2 is the one level accepted; any other ends in the error below.
    if (s.level == 2)
        return;
    QString text = s.message.value_or(Core::tr(u"Password troppo debole."_s));
    const std::pair<bool, QString> marks[] = {{s.isLong, Core::tr(u"Almeno 10 caratteri"_s)},
                                              {s.letter, Core::tr(u"Una lettera"_s)},
                                              {s.digit, Core::tr(u"Un numero"_s)},
                                              {s.symbol, Core::tr(u"Un simbolo (es. ! ? # @)"_s)}};
    for (const auto& [met, label] : marks)
        if (!met)
            text += u"\n- "_s + label;
    throw ToolError(text);
}

} // namespace

QString qvchatExportSummary()
{
    return Core::tr(u"Esporta una chat di WhatsApp in un file protetto da password, con il suo report."_s);
}

QCoro::Task<int> qvchatExport(QStringList args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(qvchatExportSummary());
    const WaArchiveOptions archiveOptions(parser);
    const QCommandLineOption chat(u"chat"_s, Core::tr(u"La chat (il suo \"id\" in wa-chats)."_s), u"ID"_s);
    const QCommandLineOption out(u"out"_s, Core::tr(u"Il file protetto da scrivere (.qvchat)."_s), u"FILE"_s);
    const QCommandLineOption
        mediaRoot(u"media-root"_s,
                  Core::tr(u"La cartella di WhatsApp del backup, da cui partono i percorsi dei media."_s), u"DIR"_s);
    const QCommandLineOption phone(u"phone"_s, Core::tr(u"Il nome del telefono, scritto nel file e nel report."_s),
                                   u"NAME"_s);
    const QCommandLineOption passwordFile(u"password-file"_s, Core::tr(u"File con la password (la prima riga)."_s),
                                          u"FILE"_s);
    parser.addOptions({chat, out, mediaRoot, phone, passwordFile});
    if (const auto done = parseArguments(parser, u"qvchat-export"_s, args, 1))
        co_return *done;
    bool numeric = false;
    // An option that was not given has an empty value, which is not a number either, so this check
    // also covers a missing --chat.
    const qint64 chatId = parser.value(chat).toLongLong(&numeric);
    if (!numeric)
        throw ToolError(Core::tr(u"Chat non valida: {a}"_s, parser.value(chat)));
    if (!parser.isSet(out))
        throw ToolError(Core::tr(u"Manca l'opzione {a}."_s, u"--out"_s));
    // The password is read and judged before the archive is opened, so a weak one stops the
    // command before any database work.
    const QString password = passwordFrom(parser, passwordFile);
    requireStrongPassword(password);
    const auto root = parser.isSet(mediaRoot) ? std::optional(parser.value(mediaRoot)) : std::nullopt;
    const auto phoneName = parser.isSet(phone) ? std::optional(parser.value(phone)) : std::nullopt;

    auto archive = archiveOptions.open(parser);
    // Stays empty when no chat of the archive has this id. The fields are copied into the
    // exporter's own type, in the order of its members.
    std::optional<QvchatChat> found;
    for (const auto& c : archive.chats())
        if (c.id == chatId)
            found = QvchatChat{c.id, c.jid, c.name, c.last, c.count, c.group};
    if (!found)
        throw ToolError(Core::tr(u"Chat non valida: {a}"_s, parser.value(chat)));
    // The messages are all copied before the archive is closed; the steps after that work on the
    // copies.
    QList<QvchatMessage> messages;
    for (const auto& m : archive.messages(chatId))
        messages.append({m.id, m.fromMe, m.date, m.text, m.type, m.sender, m.media});
    archive.close();

    // Gives takeMedia the path of each message's file, or nothing when mediaFile refuses it or
    // --media-root was not given. The result goes to the writer, and its size to the report.
    const auto media = Pc::Qvchat::takeMedia(messages, [&](const QvchatMessage& m) { return mediaFile(root, m.media); });
    // If the writer throws, the bar's destructor ends the line, so that the error printed by
    // runCommand starts on a line of its own.
    ProgressBar bar;
    Pc::Qvchat::writeQvchat(
        *found, messages, media, [&](double f) { bar.update(f); }, password, phoneName, parser.value(out));
    bar.finish();
    const QString chatFile = parser.value(out);
    const QString chatName = found->name;
    // The report is made from the path of the written chat file, so this must come after
    // writeQvchat. chatFile and chatName are locals of this coroutine and stay alive until the
    // awaited task is done.
    QCoro::Task<QString> reportTask = Pc::Qvchat::writeQvchatReport(chatFile, chatName, static_cast<int>(media.size()),
                                                                    static_cast<int>(messages.size()), phoneName);
    const QString report = co_await reportTask;
    // Standard output gets the chat file's path first, then the text returned for the report;
    // scripts may depend on this order.
    printResult(chatFile);
    printResult(report);
    co_return 0;
}

} // namespace App::Tool
