/*
 * Checks the conversion between OLE date numbers and civil dates, in both directions and at the
 * ends of the range. Most of the cases lie where truncation, rounding and the sign of the day
 * number interact: around day 0, just before midnight, and at the first and last accepted days.
 */
#include "platform/com/oledate.h"

#include <gtest/gtest.h>

#include <limits>
#include <tuple>

using namespace com;

struct DateCase {
    double ole;
    CivilDateTime civil;
};

class OleDateRoundTrip : public ::testing::TestWithParam<DateCase> {};

TEST_P(OleDateRoundTrip, SplitsAndBuildsBack)
{
    const auto& c = GetParam();
    const CivilDateTime got = civilFromOle(c.ole);
    EXPECT_EQ(got.year, c.civil.year);
    EXPECT_EQ(got.month, c.civil.month);
    EXPECT_EQ(got.day, c.civil.day);
    EXPECT_EQ(got.hour, c.civil.hour);
    EXPECT_EQ(got.minute, c.civil.minute);
    EXPECT_EQ(got.second, c.civil.second);
    // The way back must give the same number, so cases in this table need whole seconds and a
    // value inside the range.
    EXPECT_DOUBLE_EQ(oleFromCivil(c.civil), c.ole);
}

// For -1.25 truncation gives day -1 and the distance 0.25 gives 21600 seconds, so 06:00 on 29
// December. Days 60 and 61 are neighbours, 28 February and 1 March, because 1900 is not a leap
// year.
INSTANTIATE_TEST_SUITE_P(AroundZeroAndMonthEnds, OleDateRoundTrip,
                         ::testing::Values(DateCase{0.0, {1899, 12, 30, 0, 0, 0}},
                                           DateCase{0.25, {1899, 12, 30, 6, 0, 0}},
                                           DateCase{1.0, {1899, 12, 31, 0, 0, 0}},
                                           DateCase{-1.0, {1899, 12, 29, 0, 0, 0}},
                                           DateCase{-1.25, {1899, 12, 29, 6, 0, 0}},
                                           DateCase{-2.5, {1899, 12, 28, 12, 0, 0}},
                                           DateCase{60.0, {1900, 2, 28, 0, 0, 0}},
                                           DateCase{61.0, {1900, 3, 1, 0, 0, 0}},
                                           DateCase{36585.0, {2000, 2, 29, 0, 0, 0}},
                                           DateCase{45657.0, {2024, 12, 31, 0, 0, 0}},
                                           DateCase{-657434.0, {100, 1, 1, 0, 0, 0}},
                                           DateCase{2958465.0, {9999, 12, 31, 0, 0, 0}}));

TEST(OleDate, NegativeZeroFractionLiesOnEpochDayAndRoundsToSeconds)
{
    // Truncation yields zero, so the day stays 30 December 1899 and the half day counts forward to
    // noon.
    const CivilDateTime c = civilFromOle(-0.5);
    EXPECT_EQ(c.day, 30);
    EXPECT_EQ(c.hour, 12);
    // 23:59:59.6 rounds up into the next day.
    const CivilDateTime r = civilFromOle(1.0 + 86399.6 / 86400.0);
    // 86399.6 rounds to 86400 seconds, which is carried as one day: day 1 becomes day 2, 1 January
    // 1900.
    EXPECT_EQ(r.year, 1900);
    EXPECT_EQ(r.month, 1);
    EXPECT_EQ(r.day, 1);
    EXPECT_EQ(r.hour, 0);
    // 43200.4 seconds round to 43200, exactly noon.
    EXPECT_DOUBLE_EQ(roundOleToSecond(0.5 + 0.4 / 86400.0), 0.5);
}

// Before the epoch the fraction still counts forward, so a time that rounds up to midnight lies
// on the following day, and every time of 1 January 100 is inside the range.
TEST(OleDate, BeforeTheEpochMidnightRoundsIntoTheNextDay)
{
    // In the first case day -1 with 86400 rounded seconds moves up to day 0, not down to day -2.
    // The last case passes the range check as given, although its rounded form falls on 2 January.
    const struct {
        double ole;
        CivilDateTime civil;
    } cases[] = {
        {-1.0 - 86399.6 / 86400.0, {1899, 12, 30, 0, 0, 0}},
        {-0.0 - 86399.6 / 86400.0, {1899, 12, 31, 0, 0, 0}},
        {-657434.5, {100, 1, 1, 12, 0, 0}},
        {-657434.0 - 86399.0 / 86400.0, {100, 1, 1, 23, 59, 59}},
        {-657434.0 - 86399.6 / 86400.0, {100, 1, 2, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const CivilDateTime got = civilFromOle(c.ole);
        EXPECT_EQ(std::make_tuple(got.year, got.month, got.day, got.hour, got.minute, got.second),
                  std::make_tuple(c.civil.year, c.civil.month, c.civil.day, c.civil.hour, c.civil.minute,
                                  c.civil.second))
            << c.ole;
        EXPECT_TRUE(oleDateInRange(c.ole)) << c.ole;
        EXPECT_DOUBLE_EQ(roundOleToSecond(c.ole), oleFromCivil(c.civil)) << c.ole;
    }
    // The lower bound is exclusive: -657435 would already be 31 December of the year 99.
    EXPECT_FALSE(oleDateInRange(-657435.0));
    EXPECT_FALSE(oleDateInRange(-657435.5));
}

// Any double splits without overflow: outside the range it gives the nearest end.
TEST(OleDate, AnyDoubleSplitsWithinTheRange)
{
    const double inf = std::numeric_limits<double>::infinity();
    for (double ole : {1e300, 3e6, inf}) {
        const CivilDateTime c = civilFromOle(ole);
        EXPECT_EQ(std::make_tuple(c.year, c.month, c.day, c.hour, c.minute, c.second),
                  std::make_tuple(9999, 12, 31, 23, 59, 59)) << ole;
    }
    // NaN fails every comparison, so the negated lower-bound test in civilFromOle catches it and
    // sends it to the low end along with the very small values.
    for (double ole : {-1e300, -inf, std::numeric_limits<double>::quiet_NaN()}) {
        const CivilDateTime c = civilFromOle(ole);
        EXPECT_EQ(std::make_tuple(c.year, c.month, c.day, c.hour), std::make_tuple(100, 1, 1, 0)) << ole;
    }
}

TEST(OleDate, MonthNormalisationLikeDateSerial)
{
    // Month 13 gives (13 - 1) / 12 = 1 extra year and month index 0, January 2025.
    EXPECT_EQ(oleDayNumber(2024, 13, 1), oleDayNumber(2025, 1, 1));
    // Month 0 gives index -1, which is moved up to 11 with the year reduced by one: December 2023.
    EXPECT_EQ(oleDayNumber(2024, 0, 1), oleDayNumber(2023, 12, 1));
    // Day 0 adds -1 to the first of March, and 2024 is a leap year.
    EXPECT_EQ(oleDayNumber(2024, 3, 0), oleDayNumber(2024, 2, 29));
}
