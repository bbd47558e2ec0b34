// qvchat-export MSGSTORE.db --chat ID --out FILE.qvchat ...: writes one chat of a
// decrypted WhatsApp database as a protected chat file, then its report.
// Exit 0 written, 1 refused (weak password, unknown chat), 2 other failure.
#include "app/tool/toolargs.h"
#include "app/tool/toolcommand.h"
#include "core/errors.h"
#include "core/translations.h"
#include "pc/qvchat/passwordstrength.h"
#include "pc/qvchat/qvchatreport.h"
#include "pc/qvchat/qvchatwriter.h"
#include "pc/whatsapp/phonenames.h"
#include "pc/whatsapp/waarchive.h"

#include <QCoro/QCoroTask>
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
    // Backslashes are refused because the check below splits on "/" alone, while Windows also
    // takes "\" as a separator.
    if (!root || !media || media->isEmpty() || QDir::isAbsolutePath(*media) || media->contains(u'\\'))
        return std::nullopt;
    // Whole segments are compared: "Media/../x" is refused, but a name such as "a..b.jpg" passes.
    if (media->split(u'/').contains(u".."_s))
        return std::nullopt;
    return QDir(*root).filePath(*media);
}

// True means the password was refused and the reasons are already printed, so the caller has only
// to return its status. Level 2 is the one level accepted.
bool refuseWeak(const QString& password)
{
    const Pc::Qvchat::PasswordStrength s = Pc::Qvchat::checkPassword(password);
    if (s.level == 2)
        return false;
    if (s.message)
        printErr(*s.message);
    const std::pair<bool, QString> marks[] = {{s.isLong, Core::tr(u"Almeno 10 caratteri"_s)},
                                              {s.letter, Core::tr(u"Una lettera"_s)},
                                              {s.digit, Core::tr(u"Un numero"_s)},
                                              {s.symbol, Core::tr(u"Un simbolo (es. ! ? # @)"_s)}};
    // Only the unmet rules are listed: a long password of letters alone gets the lines for the
    // number and the symbol.
    for (const auto& [met, label] : marks)
        if (!met)
            printErr(u"- "_s + label);
    return true;
}

} // namespace

int qvchatExport(const QStringList& argv)
{
    const ToolArgs args(argv, {u"--chat"_s, u"--out"_s, u"--contacts"_s, u"--phonebook"_s, u"--media-root"_s,
                               u"--phone"_s, u"--password-file"_s});
    if (args.positional().size() != 1)
        throw UsageError("expected one MSGSTORE.db");
    // The flag tells a failed conversion from a real id 0, as toLongLong returns 0 for both. "12a"
    // fails as a whole.
    bool idOk = false;
    const qint64 chatId = args.required(u"--chat"_s).toLongLong(&idOk);
    if (!idOk)
        throw UsageError("--chat takes a chat id (a number)");
    const QString outFile = args.required(u"--out"_s);
    // The password is judged before the database is opened, so a weak one costs no reading.
    const QString password = readPassword(args);
    if (refuseWeak(password))
        return 1;
    const std::optional<QString> mediaRoot = args.option(u"--media-root"_s);
    const std::optional<QString> phone = args.option(u"--phone"_s);
    try {
        // Stays empty without --phonebook, and the archive is then opened with no names from it.
        Pc::WhatsApp::WaArchive::Names names;
        if (const auto book = args.option(u"--phonebook"_s))
            names = Pc::WhatsApp::readPhoneNames(*book);
        auto archive = Pc::WhatsApp::WaArchive::open(args.positional()[0], names, args.option(u"--contacts"_s));
        std::optional<QvchatChat> chat;
        // The chat is copied field by field into the export's own type, in the order of its
        // members. An id that matches nothing leaves the optional empty.
        for (const auto& c : archive.chats())
            if (c.id == chatId)
                chat = QvchatChat{c.id, c.jid, c.name, c.last, c.count, c.group};
        if (!chat) {
            printErr(u"qvchat-export: no chat with id "_s + QString::number(chatId));
            return 1;
        }
        // Messages are gathered in a separate list because the archive is closed before media and
        // output are handled.
        QList<QvchatMessage> messages;
        for (const auto& m : archive.messages(chatId))
            messages.append({m.id, m.fromMe, m.date, m.text, m.type, m.sender, m.media});
        archive.close();

        // The callback resolves each message's media path; it gives no path when --media-root is
        // absent or the stored path is refused by mediaFile().
        const auto media = Pc::Qvchat::takeMedia(
            messages, [&](const QvchatMessage& m) { return mediaFile(mediaRoot, m.media); });
        // The empty braces take the place of the progress callback.
        Pc::Qvchat::writeQvchat(*chat, messages, media, {}, password, phone, outFile);
        // This function is not a coroutine, so waitFor blocks here until the report is written.
        // The report describes the chat file, which must therefore be complete by now.
        const QString report = QCoro::waitFor(Pc::Qvchat::writeQvchatReport(
            outFile, chat->name, static_cast<int>(media.size()), static_cast<int>(messages.size()), phone));
        printOut(outFile);
        printOut(report);
        return 0;
    } catch (const Core::VellmoraError& e) {
        // This handler stands before the general one so that the program's own errors show their
        // translated message, without the command prefix. Usage errors are thrown above the try
        // block and reach the caller.
        printErr(e.message());
        return 2;
    } catch (const std::exception& e) {
        printErr(u"qvchat-export: "_s + QString::fromUtf8(e.what()));
        return 2;
    }
}

} // namespace App::Tool
