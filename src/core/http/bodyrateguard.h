#pragma once
#include <QtGlobal>

#include <chrono>

namespace Core::Http {

// Judges whether a request body keeps a minimum average rate. Only the time spent waiting
// for the client counts: while a handler is busy writing to disk the sender is held back
// by us, not slow. Each full window of waiting is judged on the bytes that arrived in it.
class BodyRateGuard {
public:
    // A minimum of 0 never judges a body too slow.
    BodyRateGuard(qint64 minBytesPerSecond, std::chrono::milliseconds window);

    void received(qint64 bytes) { m_bytes += bytes; }
    void waited(std::chrono::milliseconds duration) { m_waited += duration; }
    // How long the next wait may last before the window has to be judged.
    std::chrono::milliseconds untilJudged() const;
    // True when a full window of waiting brought fewer bytes than the minimum asks for;
    // otherwise a full window starts the next one.
    bool tooSlow();

private:
    qint64 m_minBytesPerSecond;
    std::chrono::milliseconds m_window;
    std::chrono::milliseconds m_waited{0};
    qint64 m_bytes = 0;
};

} // namespace Core::Http
