#pragma once
// Keeps every thread of the long-job pool busy until release(), so that a test can see
// that work meant for that pool has not run on the caller's thread, and that the event
// loop goes on meanwhile. Bounded: the held threads give up after a minute.
#include <QSemaphore>

namespace TestSupport {

class LongJobPoolHold {
public:
    LongJobPoolHold();
    ~LongJobPoolHold();
    LongJobPoolHold(const LongJobPoolHold&) = delete;
    LongJobPoolHold& operator=(const LongJobPoolHold&) = delete;

    void release();

private:
    int m_threads = 0;
    bool m_released = false;
    QSemaphore m_started;
    QSemaphore m_gate;
};

} // namespace TestSupport
