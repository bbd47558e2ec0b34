/*
 * Checks that changes arriving close together are merged into one signal carrying all their flags.
 * Delivery normally depends on the event loop and the interval given at construction, while flush
 * delivers at once. A signal spy counts deliveries and holds the flags they carried.
 */
#include "pc/screens/changecoalescer.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using Pc::HomeChange;
using Pc::HomeChanges;
using Pc::Screens::ChangeCoalescer;

TEST(ChangeCoalescer, ABurstOfChangesGoesOutOnceWithEveryAspect)
{
    ChangeCoalescer changes(std::chrono::milliseconds(40));
    QSignalSpy due(&changes, &ChangeCoalescer::due);
    for (int i = 0; i < 1000; ++i)
        changes.add(HomeChange::Activity);
    changes.add(HomeChange::Pending);
    EXPECT_EQ(due.count(), 0) << "nothing before the event loop turns";
    // The 30 seconds are only an upper bound for slow machines; wait returns at the first signal.
    ASSERT_TRUE(due.wait(30'000));
    ASSERT_EQ(due.count(), 1);
    EXPECT_EQ(due.first().first().value<HomeChanges>(), HomeChange::Activity | HomeChange::Pending);

    // Changes right after a delivery wait for the interval, then go out together.
    changes.add(HomeChange::Clock);
    changes.add(HomeChange::Error);
    QCoreApplication::processEvents();
    EXPECT_EQ(due.count(), 1);
    ASSERT_TRUE(due.wait(30'000));
    ASSERT_EQ(due.count(), 2);
    EXPECT_EQ(due.last().first().value<HomeChanges>(), HomeChange::Clock | HomeChange::Error);
    EXPECT_EQ(changes.deliveries(), 2);
}

TEST(ChangeCoalescer, FlushHandsOnWhatIsPendingAtOnce)
{
    // With an hour's interval no timer can fire during the test, so each delivery counted here
    // comes from flush.
    ChangeCoalescer changes(std::chrono::hours(1));
    QSignalSpy due(&changes, &ChangeCoalescer::due);
    changes.flush();
    EXPECT_EQ(due.count(), 0) << "nothing pending, nothing handed on";
    changes.add(HomeChange::Settings);
    changes.flush();
    ASSERT_EQ(due.count(), 1);
    // Added right after a delivery, this change would have to wait out the interval; flush does
    // not.
    changes.add(HomeChange::Folders);
    EXPECT_TRUE(changes.isPending());
    changes.flush();
    EXPECT_EQ(due.count(), 2);
    EXPECT_FALSE(changes.isPending());
}
