// The scheduled store check on a small store: it waits for a backup to end, gives way to
// one that begins, keeps its record and says once when it finds damage.
#include "pc/storecheck/storecheckscheduler.h"

#include "tests/core/transfer/storefixture.h"
#include "tests/support/testsupport.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Core::Transfer::StoreVerifyReport;
using Pc::StoreCheck::StoreCheckScheduler;

namespace {

// Stands in for the program around the scheduler. A test changes plan, backup or now and then
// calls evaluate or backupStateChanged itself.
class StoreCheckSchedulerTest : public ::testing::Test {
protected:
    // The functions read the members at each call, so later changes take effect at once. They hold
    // a pointer to the fixture, which outlives the schedulers because those are local to the test
    // bodies.
    StoreCheckScheduler::Sources sources()
    {
        return {[this] { return std::optional<QString>(store.root()); }, [this] { return plan; },
                [this] { return backup; }, [this] { return now; }};
    }
    // Waits up to 60 seconds for the check, which goes on after evaluate returns. The result is
    // asserted, since last() is to be read only once the check has ended.
    bool ended(StoreCheckScheduler& s)
    {
        return TestSupport::waitUntil([&] { return !s.isRunning(); }, 60s);
    }

    StoreFixture store;
    Pc::StoreCheck::StoreCheckPlan plan;
    bool backup = false;
    // Stands still unless a test moves it, which lets the record's time be compared for equality.
    QDateTime now = QDateTime::currentDateTime();
};

TEST_F(StoreCheckSchedulerTest, WaitsForABackupToEndThenChecksOnceWhileNothingIsDue)
{
    StoreCheckScheduler scheduler(sources());
    backup = true;
    scheduler.evaluate();
    EXPECT_FALSE(scheduler.isRunning()) << "no check while a backup is being received";

    // The flag has to change before the call: backupStateChanged takes no argument and learns the
    // state from the source.
    backup = false;
    scheduler.backupStateChanged();
    EXPECT_TRUE(scheduler.isRunning());
    ASSERT_TRUE(ended(scheduler));
    ASSERT_TRUE(scheduler.last());
    EXPECT_EQ(scheduler.last()->checked, 2);
    EXPECT_EQ(scheduler.last()->samplePercent, 100);
    EXPECT_EQ(scheduler.last()->when, now) << "the record carries the schedule's clock";

    scheduler.evaluate();
    EXPECT_FALSE(scheduler.isRunning()) << "nothing due right after a check";
    // Eight days are past the default 7 for a sample but short of the 30 for a whole check, hence
    // the 10 percent below.
    now = now.addDays(8);
    scheduler.evaluate();
    EXPECT_TRUE(scheduler.isRunning()) << "a week later a sample is due";
    ASSERT_TRUE(ended(scheduler));
    EXPECT_EQ(scheduler.last()->samplePercent, 10);
    EXPECT_EQ(scheduler.last()->lastFull, now.addDays(-8)) << "the whole check's time is kept";
}

TEST_F(StoreCheckSchedulerTest, ABackupThatBeginsEndsTheCheckUnrecorded)
{
    // Enough bytes that the check is still reading when the backup begins.
    QByteArray index = TestSupport::readFile(store.phone() + u"/.vellmora-indice.jsonl"_s);
    // Four files of 16 MiB each, with an index line giving size and digest, so that the later
    // check can count them as intact.
    for (int i = 0; i < 4; ++i) {
        const QByteArray big(16 * 1024 * 1024, char('a' + i));
        const QString name = u"Movies/big%1.mp4"_s.arg(i);
        store.put(name, big);
        index += R"({"f":")" + name.toUtf8() + R"(","s":)" + QByteArray::number(big.size()) + R"(,"xxh3":")"
                 + StoreFixture::digest(big) + "\"}\n";
    }
    TestSupport::writeFile(store.phone() + u"/.vellmora-indice.jsonl"_s, index);
    // Marks the log before the scheduler starts, so that only messages from this test are
    // searched.
    const qint64 logFrom = TestSupport::logLength();
    StoreCheckScheduler scheduler(sources());
    scheduler.evaluate();
    ASSERT_TRUE(scheduler.isRunning());
    backup = true;
    scheduler.backupStateChanged();
    ASSERT_TRUE(ended(scheduler));
    EXPECT_FALSE(scheduler.last()) << "a check cut short leaves no record";
    EXPECT_TRUE(TestSupport::logContains(u"Controllo dei backup rimandato: è in corso un backup"_s, logFrom));

    backup = false;
    scheduler.backupStateChanged();
    EXPECT_TRUE(scheduler.isRunning()) << "it runs again once the backup has ended";
    ASSERT_TRUE(ended(scheduler));
    ASSERT_TRUE(scheduler.last());
    // The four large files plus the two that the fixture's store already has.
    EXPECT_EQ(scheduler.last()->intact, 6);
}

TEST_F(StoreCheckSchedulerTest, DamageIsToldOnceAndNamesThePhoneAndTheFiles)
{
    // Changing one byte keeps the size, so only reading the content can reveal it; the file
    // removed next is the missing one.
    store.put(u"DCIM/a.jpg"_s, QByteArray(StoreFixture::A).replace(0, 1, "X"));
    QFile::remove(store.phone() + u"/Documents/b.txt"_s);
    const qint64 logFrom = TestSupport::logLength();
    StoreCheckScheduler scheduler(sources());
    // Connected before evaluate, so that no signal can go by uncounted.
    QSignalSpy damage(&scheduler, &StoreCheckScheduler::damageFound);
    scheduler.evaluate();
    ASSERT_TRUE(ended(scheduler));
    ASSERT_EQ(damage.size(), 1);
    EXPECT_TRUE(
        TestSupport::logContains(u"Backup danneggiati di Pixel: DCIM/a.jpg (cambiato), Documents/b.txt (mancante)"_s,
                                 logFrom));
    const QStringList texts = Pc::StoreCheck::damageTexts(*scheduler.last());
    EXPECT_EQ(texts, QStringList{u"2 file di Pixel sono cambiati o mancano nel backup: DCIM/a.jpg, Documents/b.txt"_s})
        << "the kept record lists the damage";

    // Runs although nothing is due, the store having just been checked. The damage is found again,
    // but the signal count must stay at one.
    ASSERT_TRUE(scheduler.checkNow());
    ASSERT_TRUE(ended(scheduler));
    EXPECT_EQ(damage.size(), 1) << "the same damage is not told again";

    // Putting the original contents back makes both files match the index again.
    store.put(u"DCIM/a.jpg"_s, StoreFixture::A);
    store.put(u"Documents/b.txt"_s, StoreFixture::B);
    ASSERT_TRUE(scheduler.checkNow());
    ASSERT_TRUE(ended(scheduler));
    EXPECT_TRUE(Pc::StoreCheck::damageTexts(*scheduler.last()).isEmpty()) << "a clean check clears the warning";
}

} // namespace
