/*
 * Builds a shifted clock from an environment variable. An empty function means no override, and
 * calling it would throw, so callers must test it first.
 */
#include "pc/clockoverride.h"

#include "core/isodatetime.h"
#include "core/log.h"

#include <QElapsedTimer>

#include <memory>

using namespace Qt::StringLiterals;

namespace Pc {

std::function<QDateTime()> clockFromEnvironment()
{
    const QString text = qEnvironmentVariable("VELLMORA_NOW");
    if (text.isEmpty())
        return {};
    const auto start = Core::IsoDateTime::parse(text);
    if (!start) {
        Core::Log::e(u"VELLMORA_NOW illeggibile, uso l'orologio del sistema: "_s + text);
        return {};
    }
    Core::Log::i(u"Orologio delle pianificazioni spostato a "_s + start->toString());
    auto elapsed = std::make_shared<QElapsedTimer>();
    elapsed->start();
    // Copies share one timer: starting from 10:00, a call 90 seconds later gives 10:01:30.
    return [from = start->dateTime(), elapsed] { return from.addMSecs(elapsed->elapsed()); };
}

} // namespace Pc
