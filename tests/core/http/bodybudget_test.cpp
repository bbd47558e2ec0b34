/*
 * Checks that a budget refuses a take beyond its limit without changing what is in use.
 */
#include "core/http/bodybudget.h"

#include <gtest/gtest.h>

using Core::Http::BodyBudget;

namespace {

TEST(BodyBudget, TakesOnlyWhatFitsAndGetsItBack)
{
    BodyBudget budget(1000);
    EXPECT_TRUE(budget.take(600));
    EXPECT_FALSE(budget.take(401));
    EXPECT_EQ(budget.inUse(), 600);
    EXPECT_TRUE(budget.take(400));
    EXPECT_FALSE(budget.take(1));
    budget.giveBack(600);
    EXPECT_TRUE(budget.take(600));
    // Returning more than is held stops at zero, never below.
    budget.giveBack(5000);
    EXPECT_EQ(budget.inUse(), 0);
}

} // namespace
