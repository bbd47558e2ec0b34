// vellmora-tool discover: listens for devices on the local network (and announces this
// one on request), printing one JSON line per device heard. For checking a network.
#include "app/tool/toolcommand.h"
#include "app/tool/toolio.h"
#include "core/identity/identity.h"
#include "core/transfer/discovery.h"
#include "core/translations.h"

#include <QCoroSignal>
#include <QSysInfo>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace App::Tool {
namespace {

constexpr int DEFAULT_SECONDS = 5;
constexpr int MAX_SECONDS = 3600;

// Accepts 1 to max, both included, so 0 and 5s are refused; the message quotes the text as typed.
int positiveNumber(const QString& text, int max)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < 1 || value > max)
        throw ToolError(Core::tr(u"Argomenti sbagliati: {a}"_s, text));
    return value;
}

} // namespace

QString discoverSummary()
{
    return Core::tr(u"Cerca i dispositivi sulla rete locale e li elenca."_s);
}

QCoro::Task<int> discover(QStringList args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(discoverSummary());
    const QCommandLineOption announce(u"announce"_s, Core::tr(u"Annuncia anche questo dispositivo."_s));
    const QCommandLineOption seconds(u"seconds"_s, Core::tr(u"Per quanti secondi ascoltare (5 se non indicato)."_s),
                                     u"N"_s);
    const QCommandLineOption stopAfter(u"stop-after"_s, Core::tr(u"Termina dopo aver sentito N dispositivi."_s), u"N"_s);
    parser.addOptions({announce, seconds, stopAfter});
    if (const auto done = parseArguments(parser, u"discover"_s, args, 0))
        co_return *done;
    const int limitSeconds = parser.isSet(seconds) ? positiveNumber(parser.value(seconds), MAX_SECONDS)
                                                   : DEFAULT_SECONDS;
    // 0 stands for no limit, a value positiveNumber() cannot return. The count shares its upper
    // bound of 3600 with the seconds.
    const int stopCount = parser.isSet(stopAfter) ? positiveNumber(parser.value(stopAfter), MAX_SECONDS) : 0;

    const auto identity = co_await Core::Identity::Identity::loadOrCreate();
    Core::Identity::DeviceInfo self;
    self.alias = QSysInfo::machineHostName();
    self.version = u"2.1"_s;
    self.fingerprint = identity.fingerprint();

    // Both the time limit and the device count end the wait through this one timer. It is declared
    // before the discovery, whose callback refers to it, and so outlives it.
    QTimer done;
    done.setSingleShot(true);
    int heard = 0;
    Core::Transfer::Discovery discovery(self, [&](const Core::Identity::DeviceInfo& device) {
        Core::Json line = device.toJson();
        line["address"] = Core::toStd(device.address.value_or(QString()));
        printResult(QString::fromUtf8(Core::dumpJson(line)) + u'\n');
        // Starting again with 0 replaces the time that was left and ends the wait from the event
        // loop, not from inside this callback. With --stop-after 2 the second device does it.
        if (stopCount > 0 && ++heard >= stopCount)
            done.start(0);
    });
    discovery.start();
    if (parser.isSet(announce))
        discovery.announce();
    done.start(std::chrono::seconds(limitSeconds));
    // The timer cannot fire before the coroutine gives way to the event loop here, so its signal
    // is not missed.
    co_await qCoro(&done, &QTimer::timeout);
    discovery.stop();
    // With --stop-after 3 and two devices heard the status is 1; without the option it is 0, even
    // if none was heard.
    co_return stopCount > 0 && heard < stopCount ? 1 : 0;
}

} // namespace App::Tool
