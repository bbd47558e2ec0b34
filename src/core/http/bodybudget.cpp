/*
 * Counts held bytes in total and per address; each successful take needs a giveBack with the same
 * bytes and address.
 */
#include "core/http/bodybudget.h"

#include <algorithm>

namespace Core::Http {

bool BodyBudget::take(qint64 bytes, const QString& address)
{
    if (bytes > m_capacity - m_inUse)
        return false;
    if (m_perAddress > 0) {
        qint64& held = m_byAddress[address];
        if (bytes > m_perAddress - held) {
            // The lookup above inserted a zero entry, which a refusal must not leave behind.
            if (held == 0)
                m_byAddress.remove(address);
            return false;
        }
        held += bytes;
    }
    m_inUse += bytes;
    return true;
}

void BodyBudget::giveBack(qint64 bytes, const QString& address)
{
    m_inUse = std::max<qint64>(0, m_inUse - bytes);
    if (m_perAddress <= 0)
        return;
    const auto it = m_byAddress.find(address);
    if (it == m_byAddress.end())
        return;
    *it -= bytes;
    if (*it <= 0)
        m_byAddress.erase(it);
}

} // namespace Core::Http
