/*
 * Writes log lines about refused requests as long as two budgets, per address and overall, allow
 * it. info() and error() both pass through admit(), which shares one pair of limiters between all
 * threads under a mutex.
 */
#include "core/refusallog.h"

#include "core/log.h"
#include "core/ratelimiter.h"

#include <mutex>

using namespace Qt::StringLiterals;

namespace Core::RefusalLog {
namespace {

const QString ALL_ADDRESSES = u"*"_s;

struct Limits {
    std::mutex mutex;
    RateLimiter perAddress{LINES_PER_ADDRESS, std::chrono::seconds(WINDOW_SECONDS)};
    RateLimiter total{LINES_IN_TOTAL, std::chrono::seconds(WINDOW_SECONDS)};
};

Limits& limits()
{
    static Limits l;
    return l;
}

// True when the line may be written; writes the count lines that go before it.
bool admit(const QString& address)
{
    Limits& l = limits();
    std::lock_guard lock(l.mutex);
    // The address is checked first, so one flooding address stops drawing on the total after its
    // own 10 lines.
    if (!l.perAddress.allow(address))
        return false;
    if (!l.total.allow(ALL_ADDRESSES))
        return false;
    // Count lines are written under the lock and outside both budgets, before the admitted line.
    if (const qint64 left = l.total.takeSuppressed(ALL_ADDRESSES); left > 0)
        Log::i(u"Richieste rifiutate e non registrate: %1"_s.arg(left));
    if (const qint64 left = l.perAddress.takeSuppressed(address); left > 0)
        Log::i(u"Richieste rifiutate da %1 e non registrate: %2"_s.arg(address).arg(left));
    return true;
}

} // namespace

void info(const QString& address, const QString& line)
{
    if (admit(address))
        Log::i(line);
}

void error(const QString& address, const QString& line)
{
    if (admit(address))
        Log::e(line);
}

} // namespace Core::RefusalLog
