/*
 * Adds up waiting time and bytes, judging their average once a full window has been waited.
 */
#include "core/http/bodyrateguard.h"

#include <algorithm>

namespace Core::Http {

BodyRateGuard::BodyRateGuard(qint64 minBytesPerSecond, std::chrono::milliseconds window)
    : m_minBytesPerSecond(minBytesPerSecond), m_window(std::max(window, std::chrono::milliseconds(1)))
{}

std::chrono::milliseconds BodyRateGuard::untilJudged() const
{
    return std::max(std::chrono::milliseconds(0), m_window - m_waited);
}

bool BodyRateGuard::tooSlow()
{
    if (m_minBytesPerSecond <= 0 || m_waited < m_window)
        return false;
    // At 1000 bytes/s over 2500 ms, 2499 bytes are too slow and 2500 pass.
    if (m_bytes * 1000 < m_minBytesPerSecond * m_waited.count())
        return true;
    m_waited = std::chrono::milliseconds(0);
    m_bytes = 0;
    return false;
}

} // namespace Core::Http
