/*
 * Keeps recent chunk sizes with a running sum, so add() need not total the window again.
 */
#include "core/speedmeter.h"

namespace Core {

namespace {
std::chrono::milliseconds steadyNow()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}
} // namespace

SpeedMeter::SpeedMeter() : m_clock(steadyNow) {}

SpeedMeter::SpeedMeter(Clock clock) : m_clock(std::move(clock)) {}

double SpeedMeter::add(qint64 bytes)
{
    const auto now = m_clock();
    m_samples.push_back({now, bytes});
    m_sum += bytes;
    // A sample exactly 5000 ms old stays. The newest has age 0, so front() below always exists.
    while (!m_samples.empty() && now - m_samples.front().at > WINDOW) {
        m_sum -= m_samples.front().bytes;
        m_samples.pop_front();
    }
    const auto span = now - m_samples.front().at;
    if (span < MIN_SPAN)
        return 0;
    // 1000 bytes at 0 ms and 1000 at 500 ms give 4000 per second.
    return static_cast<double>(m_sum) * 1000.0 / static_cast<double>(span.count());
}

} // namespace Core
