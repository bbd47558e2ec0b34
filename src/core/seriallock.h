#pragma once
// Runs asynchronous operations on one resource one after another (saves of one file,
// merges of one index): acquire() completes when every earlier holder has released,
// in the order of the calls. Event-loop thread only; no thread is ever blocked.
#include <QCoro/QCoroTask>

#include <QPromise>

#include <deque>
#include <utility>
#include <memory>

namespace Core {

class SerialLock {
public:
    class Guard {
    public:
        Guard() = default;
        explicit Guard(SerialLock* lock) : m_lock(lock) {}
        Guard(Guard&& other) noexcept : m_lock(std::exchange(other.m_lock, nullptr)) {}
        Guard& operator=(Guard&& other) noexcept;
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard();

    private:
        SerialLock* m_lock = nullptr;
    };

    SerialLock() = default;
    SerialLock(const SerialLock&) = delete;
    SerialLock& operator=(const SerialLock&) = delete;

    // The lock must outlive every pending acquire and every guard.
    QCoro::Task<Guard> acquire();
    bool isHeld() const { return m_held; }

private:
    void release();

    bool m_held = false;
    std::deque<std::shared_ptr<QPromise<void>>> m_waiting;
};

} // namespace Core
