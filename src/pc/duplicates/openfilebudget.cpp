#include "pc/duplicates/openfilebudget.h"

#include <algorithm>

namespace Pc::Duplicates {

void OpenFileBudget::acquire(int n)
{
    n = std::min(n, m_limit);
    std::unique_lock lock(m_mutex);
    m_freed.wait(lock, [&] { return m_inUse + n <= m_limit; });
    m_inUse += n;
    m_peak = std::max(m_peak, m_inUse);
}

void OpenFileBudget::release(int n)
{
    {
        const std::lock_guard lock(m_mutex);
        m_inUse -= std::min(n, m_limit);
    }
    m_freed.notify_all();
}

int OpenFileBudget::peak() const
{
    const std::lock_guard lock(m_mutex);
    return m_peak;
}

} // namespace Pc::Duplicates
