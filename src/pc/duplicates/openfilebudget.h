#pragma once
// How many files the duplicate search may hold open at once, over all its threads: a
// folder of thousands of same-size photos must not run the process out of file handles.
// Thread-safe; acquire() blocks, in call order, until enough handles are free. A thread
// takes what it needs in one acquire() and never waits while holding handles, so no two
// threads can wait on each other.
#include <QtGlobal>

#include <condition_variable>
#include <mutex>

namespace Pc::Duplicates {

// The limit of one search.
inline constexpr int MAX_OPEN_FILES = 128;

class OpenFileBudget {
public:
    explicit OpenFileBudget(int limit = MAX_OPEN_FILES) : m_limit(qMax(1, limit)) {}

    int limit() const { return m_limit; }
    void acquire(int n);
    void release(int n);
    // The most handles held at once so far.
    int peak() const;

private:
    const int m_limit;
    mutable std::mutex m_mutex;
    std::condition_variable m_freed;
    int m_inUse = 0;
    int m_peak = 0;
    quint64 m_nextTicket = 0;
    quint64 m_serving = 0;
};

// One handle of the budget for as long as it lives.
class OpenFileLease {
public:
    explicit OpenFileLease(OpenFileBudget& budget) : m_budget(budget) { m_budget.acquire(1); }
    ~OpenFileLease() { m_budget.release(1); }
    OpenFileLease(const OpenFileLease&) = delete;
    OpenFileLease& operator=(const OpenFileLease&) = delete;

private:
    OpenFileBudget& m_budget;
};

} // namespace Pc::Duplicates
