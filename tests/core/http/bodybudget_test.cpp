/*
 * Checks the counting in BodyBudget: take() books the whole amount or refuses and books nothing,
 * and giveBack() returns it. With a share per address, a request has to fit both the share and the
 * total.
 */
#include "core/http/bodybudget.h"

#include <gtest/gtest.h>

using Core::Http::BodyBudget;
using namespace Qt::StringLiterals;

namespace {

TEST(BodyBudget, TakesOnlyWhatFitsAndGetsItBack)
{
    BodyBudget budget(1000);
    EXPECT_TRUE(budget.take(600));
    // 600 + 401 is one over 1000; the refusal leaves 600 booked, so 400 still fits.
    EXPECT_FALSE(budget.take(401));
    EXPECT_EQ(budget.inUse(), 600);
    EXPECT_TRUE(budget.take(400));
    EXPECT_FALSE(budget.take(1));
    budget.giveBack(600);
    EXPECT_TRUE(budget.take(600));
    // Returning more than is in use stops at zero.
    budget.giveBack(5000);
    EXPECT_EQ(budget.inUse(), 0);
}

// One address cannot take more than its share, so it cannot starve the others; the total
// still bounds all addresses together.
TEST(BodyBudget, EachAddressTakesAtMostItsShare)
{
    BodyBudget budget(1000, 400);
    // The steps build on each other: with A and B at 400 each, 201 for C would make 1001.
    const struct {
        const char* name;
        QString address;
        qint64 bytes;
        bool taken;
    } steps[] = {
        {"first of A", u"A"_s, 300, true},
        {"A beyond its share", u"A"_s, 101, false},
        {"A up to its share", u"A"_s, 100, true},
        {"B has its own share", u"B"_s, 400, true},
        {"C within its share but beyond the total", u"C"_s, 201, false},
        {"C within both", u"C"_s, 200, true},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(budget.take(s.bytes, s.address), s.taken);
    }
    EXPECT_EQ(budget.inUse(), 1000);
    EXPECT_EQ(budget.inUseBy(u"A"_s), 400);
    budget.giveBack(400, u"A"_s);
    EXPECT_EQ(budget.inUseBy(u"A"_s), 0);
    // D fills the total again, so E fails although its own share is untouched.
    EXPECT_TRUE(budget.take(400, u"D"_s));
    EXPECT_FALSE(budget.take(1, u"E"_s));
}

} // namespace
