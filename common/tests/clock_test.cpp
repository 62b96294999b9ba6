/*
 * Checks that a replacement clock drives the free date functions and that the system clock can be
 * put back.
 */
#include "common/clock.h"
#include "common/tests/testdates.h"

#include <gtest/gtest.h>

using namespace common;

TEST(Clock, ScopedTestClockIsSeenEverywhereAndRestored)
{
    Clock* before = &currentClock();
    {
        auto clock = std::make_shared<TestClock>(D(2024, 12, 31, 23, 59, 30));
        ScopedClock scope(clock);
        EXPECT_DOUBLE_EQ(Now(), D(2024, 12, 31, 23, 59, 30));
        EXPECT_DOUBLE_EQ(Date(), D(2024, 12, 31));
        clock->advance(45);
        EXPECT_DOUBLE_EQ(currentClock().now(), D(2025, 1, 1, 0, 0, 15));
        EXPECT_DOUBLE_EQ(currentClock().date(), D(2025, 1, 1));
        clock->setNow(-1.25);
        // The whole part names the day, so -1.25 gives -1; rounding down would give -2.
        EXPECT_DOUBLE_EQ(Date(), -1.0); // the day of a date before the epoch
    }
    EXPECT_EQ(&currentClock(), before);
}

TEST(Clock, SetCurrentClockNullRestoresSystemClock)
{
    setCurrentClock(std::make_shared<TestClock>(100.0));
    EXPECT_DOUBLE_EQ(Now(), 100.0);
    // The replacement would outlive this test, so ending on null keeps its fixed time from later
    // tests.
    setCurrentClock(nullptr);
    EXPECT_NE(dynamic_cast<SystemClock*>(&currentClock()), nullptr);
}
