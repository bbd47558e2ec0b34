/*
 * Starts three overlapping coroutines on one SerialLock and checks, through a shared log, that
 * each ends before the next begins.
 */
#include "core/seriallock.h"

#include "tests/support/testsupport.h"

#include <QCoro/QCoroTimer>
#include <QTimer>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {
QCoro::Task<void> holdFor(Core::SerialLock& lock, QList<int>& log, int id, std::chrono::milliseconds hold)
{
    auto guard = co_await lock.acquire();
    log << id;
    QTimer timer;
    timer.start(hold);
    co_await timer; // another caller gets its chance to cut in here
    log << -id;
}
} // namespace

TEST(SerialLock, HoldersRunOneAfterAnotherInCallOrder)
{
    Core::SerialLock lock;
    QList<int> log;
    auto a = holdFor(lock, log, 1, 30ms);
    // Shorter than the first hold on purpose: without the lock the log would read 1, 2, 3, -2, -3,
    // -1.
    auto b = holdFor(lock, log, 2, 0ms);
    auto c = holdFor(lock, log, 3, 10ms);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return log.size() == 6; }));
    EXPECT_EQ(log, (QList<int>{1, -1, 2, -2, 3, -3}));
    EXPECT_FALSE(lock.isHeld());
}
