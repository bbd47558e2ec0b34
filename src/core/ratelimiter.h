#pragma once
// Per-source event budget: at most `burst` events per key in each window. Used to keep a
// flood from one address (bad datagrams, failed handshakes) from filling the log or from
// turning the PC into a reflector. One thread; the table of keys is bounded.
#include <QHash>
#include <QString>

#include <chrono>
#include <functional>

namespace Core {

class RateLimiter {
public:
    using Clock = std::function<std::chrono::milliseconds()>;

    RateLimiter(int burst, std::chrono::milliseconds window);
    RateLimiter(int burst, std::chrono::milliseconds window, Clock clock);

    // True when an event for `key` fits the budget now. A refused event is counted.
    bool allow(const QString& key);

    // Events refused for `key` since the last call for that key; resets the count. Lets the
    // next line that is written say how many were left out.
    qint64 takeSuppressed(const QString& key);

    static constexpr int MAX_KEYS = 4096;

private:
    struct Bucket {
        std::chrono::milliseconds windowStart{0};
        int used = 0;
        qint64 suppressed = 0;
    };
    void dropStaleBuckets(std::chrono::milliseconds now);

    int m_burst;
    std::chrono::milliseconds m_window;
    Clock m_clock;
    QHash<QString, Bucket> m_buckets;
};

} // namespace Core
