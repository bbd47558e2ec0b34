/*
 * Counts claimed bytes against a fixed capacity.
 */
#include "core/http/bodybudget.h"

#include <algorithm>

namespace Core::Http {

bool BodyBudget::take(qint64 bytes)
{
    // Comparing with what remains avoids overflowing a sum.
    if (bytes > m_capacity - m_inUse)
        return false;
    m_inUse += bytes;
    return true;
}

void BodyBudget::giveBack(qint64 bytes) { m_inUse = std::max<qint64>(0, m_inUse - bytes); }

} // namespace Core::Http
