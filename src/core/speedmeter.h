#pragma once
// Transfer speed over a sliding five-second window of received chunk sizes. Fed by the
// receiver's backup activity and the phone's runner for every chunk; one thread.
#include <QtGlobal>

#include <chrono>
#include <deque>
#include <functional>

namespace Core {

class SpeedMeter {
public:
    using Clock = std::function<std::chrono::milliseconds()>;

    // The default clock is monotonic, so a change of the wall clock cannot give a
    // negative span or keep stale samples.
    SpeedMeter();
    explicit SpeedMeter(Clock clock);

    // Records that `bytes` arrived now; returns bytes per second, 0 while the
    // remaining samples span less than half a second.
    double add(qint64 bytes);

    static constexpr std::chrono::milliseconds WINDOW{5000};
    static constexpr std::chrono::milliseconds MIN_SPAN{500};

private:
    struct Sample {
        std::chrono::milliseconds at;
        qint64 bytes;
    };
    Clock m_clock;
    std::deque<Sample> m_samples;
    qint64 m_sum = 0;
};

} // namespace Core
