/*
 * Blocks the pool with one job per thread: each job reports through m_started, then waits on
 * m_gate until release() or the time limit.
 */
#include "tests/support/longjobhold.h"

#include "core/onworker.h"

namespace TestSupport {

namespace {
constexpr int HOLD_LIMIT_MS = 60'000;
}

LongJobPoolHold::LongJobPoolHold()
{
    QThreadPool* pool = Core::longJobPool();
    m_threads = pool->maxThreadCount();
    for (int i = 0; i < m_threads; ++i)
        pool->start([this] {
            m_started.release();
            m_gate.tryAcquire(1, HOLD_LIMIT_MS);
        });
    m_started.tryAcquire(m_threads, HOLD_LIMIT_MS);
}

LongJobPoolHold::~LongJobPoolHold()
{
    release();
    // The jobs use this object's semaphores, so they have to finish before it goes.
    Core::longJobPool()->waitForDone(HOLD_LIMIT_MS);
}

void LongJobPoolHold::release()
{
    // The destructor calls this again after an explicit release; the permits must be given only
    // once.
    if (!m_released)
        m_gate.release(m_threads);
    m_released = true;
}

} // namespace TestSupport
