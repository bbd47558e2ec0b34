/*
 * Grants each key up to the burst of events in a window that opens with its first event. allow()
 * spends the budget and counts refusals in the key's bucket, takeSuppressed() hands that count
 * over and zeroes it, and dropStaleBuckets() makes room when the table is full. All times come
 * from the one clock given at construction.
 */
#include "core/ratelimiter.h"

#include <QElapsedTimer>

#include <utility>

namespace Core {

namespace {

std::chrono::milliseconds monotonicNow()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return std::chrono::milliseconds(timer.elapsed());
}

} // namespace

RateLimiter::RateLimiter(int burst, std::chrono::milliseconds window) : RateLimiter(burst, window, monotonicNow) {}

RateLimiter::RateLimiter(int burst, std::chrono::milliseconds window, Clock clock)
    : m_burst(burst), m_window(window), m_clock(std::move(clock))
{}

bool RateLimiter::allow(const QString& key)
{
    const auto now = m_clock();
    auto it = m_buckets.find(key);
    if (it == m_buckets.end()) {
        if (m_buckets.size() >= MAX_KEYS)
            dropStaleBuckets(now);
        // Still full of live sources: a flood from many addresses gets no budget of its own.
        if (m_buckets.size() >= MAX_KEYS)
            return false;
        it = m_buckets.insert(key, Bucket{now, 0, 0});
    }
    // Only the budget starts afresh here; `suppressed` is kept, so refusals of an earlier window
    // can still be reported.
    if (now - it->windowStart >= m_window) {
        it->windowStart = now;
        it->used = 0;
    }
    if (it->used < m_burst) {
        ++it->used;
        return true;
    }
    ++it->suppressed;
    return false;
}

qint64 RateLimiter::takeSuppressed(const QString& key)
{
    auto it = m_buckets.find(key);
    if (it == m_buckets.end())
        return 0;
    return std::exchange(it->suppressed, 0);
}

void RateLimiter::dropStaleBuckets(std::chrono::milliseconds now)
{
    for (auto it = m_buckets.begin(); it != m_buckets.end();) {
        // An expired bucket with unreported refusals stays, since erasing it would lose the count.
        if (now - it->windowStart >= m_window && it->suppressed == 0)
            it = m_buckets.erase(it);
        else
            ++it;
    }
}

} // namespace Core
