// vellmora-tool send: files to a paired phone, as the quick send of the program does.
#include "app/tool/peertarget.h"
#include "app/tool/progressbar.h"
#include "app/tool/terminalprompts.h"
#include "app/tool/toolcommand.h"
#include "app/tool/toolio.h"
#include "core/transfer/sendcancel.h"
#include "core/transfer/sender.h"
#include "platform/os/stopsignals.h"
#include "core/translations.h"

using namespace Qt::StringLiterals;

namespace App::Tool {

QString sendSummary()
{
    return Core::tr(u"Manda dei file a un telefono abbinato."_s);
}

QCoro::Task<int> send(QStringList args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(sendSummary());
    const PeerOptions peer;
    peer.addTo(parser);
    const QCommandLineOption wait(
        u"wait"_s,
        Core::tr(
            u"Quanti secondi aspettare che qualcuno accetti i file sull'altro dispositivo (300 se non è indicato)."_s),
        u"SECONDS"_s);
    parser.addOption(wait);
    parser.addPositionalArgument(u"FILE"_s, Core::tr(u"I file da mandare."_s), u"FILE..."_s);
    if (const auto done = parseArguments(parser, u"send"_s, args, ANY_POSITIONAL))
        co_return *done;
    if (parser.positionalArguments().isEmpty())
        throw ToolError(Core::tr(u"Argomenti sbagliati: {a}"_s, Core::tr(u"manca almeno un file"_s)));

    // Left empty without --wait, and then the sender keeps its own waiting time.
    std::optional<int> waitSeconds;
    if (parser.isSet(wait)) {
        bool ok = false;
        waitSeconds = parser.value(wait).toInt(&ok);
        // Text that is not a number clears ok; 0 and negative numbers parse but are refused by the
        // second test.
        if (!ok || *waitSeconds < 1)
            throw ToolError(Core::tr(u"Argomenti sbagliati: {a}"_s, Core::tr(u"--wait vuole un numero di secondi"_s)));
    }

    // Comes after the checks above, so wrong arguments are reported before the settings and
    // identity are loaded.
    const PeerTarget target = co_await loadPeerTarget(parser, peer);
    QList<Core::Transfer::SendItem> items;
    for (const QString& path : parser.positionalArguments())
        items.append(Core::Transfer::SendItem::fromPath(path));

    const std::optional<QString> token = target.token;
    // The same token is given for whatever device the sender asks about, as this sender has one
    // target.
    Core::Transfer::Sender sender(target.self, [token](const Core::Identity::DeviceInfo&) { return token; });
    if (waitSeconds)
        sender.setAcceptWait(std::chrono::seconds(*waitSeconds));
    // Ctrl+C cancels the send, and the phone hears of it before the program ends.
    Core::Transfer::SendCancel cancel;
    cancel.setAwaitNotice(true);
    Platform::StopSignals stopSignals;
    // The lambda refers to cancel, which is declared before stopSignals and so destroyed after it.
    // With stopSignals as context the connection ends in time; swapping the declarations would
    // break this.
    QObject::connect(&stopSignals, &Platform::StopSignals::stopRequested, &stopSignals, [&cancel] { cancel.cancel(); });
    ProgressBar bar;
    try {
        co_await sender.sendFiles(
            target.phone, items,
            [&bar](qint64 sent, qint64 total, const QString&) {
                // A total of 0, as with only empty files, counts as complete and avoids a division
                // by zero.
                bar.update(total > 0 ? double(sent) / double(total) : 1.0);
            },
            &cancel, terminalSendPrompts(target.phone.alias));
    } catch (...) {
        // Ends the bar's line before the exception travels on to runCommand, which prints the
        // message and sets the status.
        bar.finish();
        throw;
    }
    // Shows 100% even if the last progress report was lower; when 100% is already drawn, this call
    // changes nothing.
    bar.update(1.0);
    bar.finish();
    co_return 0;
}

} // namespace App::Tool
