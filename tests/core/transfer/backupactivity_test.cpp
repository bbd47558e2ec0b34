/*
 * Checks how BackupActivity derives the finished fraction and the remaining time from its byte
 * counters, speed and state.
 */
#include "core/transfer/backupactivity.h"

#include <gtest/gtest.h>

using Core::Transfer::BackupActivity;
using Core::Transfer::BackupState;

TEST(BackupActivity, FractionAndEtaFollowTheCounters)
{
    // Remaining time is the missing bytes over the speed: 1000 / 300 = 3.33 gives 3. With 150 of
    // 100 bytes the fraction stops at 1.0, but the time goes negative: (100 - 150) / 10 = -5. A
    // zero total has no fraction; zero speed or a finished state has no time.
    const struct {
        const char* name;
        BackupState state;
        qint64 total, received;
        double speed;
        std::optional<double> fraction;
        std::optional<qint64> eta;
    } cases[] = {
        {"nothing to send", BackupState::Running, 0, 0, 100, std::nullopt, 0},
        {"half way", BackupState::Running, 1000, 500, 100, 0.5, 5},
        {"rounded eta", BackupState::Running, 1000, 0, 300, 0.0, 3},
        {"more than announced", BackupState::Running, 100, 150, 10, 1.0, -5},
        {"no speed yet", BackupState::Running, 100, 10, 0, 0.1, std::nullopt},
        {"finished", BackupState::Done, 100, 100, 50, 1.0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BackupActivity a;
        a.state = c.state;
        a.totalBytes = c.total;
        a.bytesReceived = c.received;
        a.speed = c.speed;
        EXPECT_EQ(a.fraction(), c.fraction);
        const auto eta = a.eta();
        EXPECT_EQ(eta ? std::optional<qint64>(eta->count()) : std::nullopt, c.eta);
    }
}
