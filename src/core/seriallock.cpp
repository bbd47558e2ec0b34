/*
 * Passes one lock from holder to holder through a queue of promises. acquire() takes a free lock
 * at once or suspends on its own promise; the holder's Guard calls release(), which finishes the
 * oldest one.
 */
#include "core/seriallock.h"

#include <QCoro/QCoroFuture>

namespace Core {

SerialLock::Guard& SerialLock::Guard::operator=(Guard&& other) noexcept
{
    if (this != &other) {
        // The lock held so far is let go first, or its waiters would never get their turn.
        if (m_lock)
            m_lock->release();
        m_lock = std::exchange(other.m_lock, nullptr);
    }
    return *this;
}

SerialLock::Guard::~Guard()
{
    if (m_lock)
        m_lock->release();
}

QCoro::Task<SerialLock::Guard> SerialLock::acquire()
{
    if (!m_held) {
        m_held = true;
        co_return Guard(this);
    }
    auto turn = std::make_shared<QPromise<void>>();
    turn->start();
    QFuture<void> ready = turn->future();
    m_waiting.push_back(std::move(turn));
    co_await ready;
    // release() handed the lock over without clearing m_held, so nobody can slip in between.
    co_return Guard(this);
}

void SerialLock::release()
{
    if (m_waiting.empty()) {
        m_held = false;
        return;
    }
    auto next = std::move(m_waiting.front());
    m_waiting.pop_front();
    next->finish();
}

} // namespace Core
