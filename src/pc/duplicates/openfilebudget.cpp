#include "pc/duplicates/openfilebudget.h"

#include <algorithm>

namespace Pc::Duplicates {

void OpenFileBudget::acquire(int n)
{
    n = std::min(n, m_limit);
    std::unique_lock lock(m_mutex);
    // First come, first served: a thread that needs many handles at once is not kept
    // waiting by a stream of threads that take one each.
    const quint64 ticket = m_nextTicket++;
    m_freed.wait(lock, [&] { return ticket == m_serving && m_inUse + n <= m_limit; });
    ++m_serving;
    m_inUse += n;
    m_peak = std::max(m_peak, m_inUse);
    lock.unlock();
    m_freed.notify_all();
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
