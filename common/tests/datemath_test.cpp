/*
 * Pins the date arithmetic to exact results: adding intervals, counting boundaries between two
 * dates, reading parts, and building dates and times from numbers. The first three run from
 * tables, where each row becomes a test named after its first field and one shared body makes the
 * call. Expected dates are built with D from calendar values, so rows stay readable on both sides
 * of the 1899-12-30 epoch. Error cases compare the raised number with vbeInvalidCall or just
 * expect a ComError.
 */
#include "common/datemath.h"
#include "common/tests/testdates.h"
#include "platform/com/comerror.h"
#include "platform/com/tests/errorof.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace common;

namespace {

using comtest::errorOf;

// The name ends up in the test's name, so it must be unique in its table and hold only letters,
// digits or underscores. The number is a double so that rows can pass fractional counts.
struct AddCase {
    const char* name;
    const char* interval;
    double number;
    double date;
    double expected;
};

class DateAddTable : public ::testing::TestWithParam<AddCase> {};

TEST_P(DateAddTable, AddsWithVbRules)
{
    const auto& c = GetParam();
    EXPECT_DOUBLE_EQ(DateAdd(QString::fromLatin1(c.interval), c.number, c.date), c.expected);
}

// Month, quarter and year steps keep the day number and cut it to the length of the target month:
// 30 November 2024 plus a quarter falls in February 2025 and gives the 28th. Fractions of the
// count are dropped toward zero, so -1.9 days moves back one day. Before the epoch the clock still
// runs forward: 90 minutes after 06:00 on 1899-12-29 is 07:30, though the stored value goes from
// -1.25 down to -1.3125.
INSTANTIATE_TEST_SUITE_P(
    Intervals, DateAddTable,
    ::testing::Values(
        AddCase{"MonthEndIntoLeapFebruary", "m", 1, D(2024, 1, 31), D(2024, 2, 29)},
        AddCase{"MonthEndIntoShortFebruary", "m", 1, D(2023, 1, 31), D(2023, 2, 28)},
        AddCase{"MonthBackKeepsTime", "m", -1, D(2024, 3, 31, 10, 30), D(2024, 2, 29, 10, 30)},
        AddCase{"MonthsAcrossYears", "m", 13, D(2024, 1, 15), D(2025, 2, 15)},
        AddCase{"MonthsBackAcrossYears", "m", -13, D(2024, 1, 15), D(2022, 12, 15)},
        AddCase{"MonthThirtyFirstToThirtieth", "m", 1, D(2024, 5, 31), D(2024, 6, 30)},
        AddCase{"QuarterClamps", "q", 1, D(2024, 11, 30), D(2025, 2, 28)},
        AddCase{"LeapDayPlusYear", "yyyy", 1, D(2024, 2, 29), D(2025, 2, 28)},
        AddCase{"LeapDayPlusFourYears", "yyyy", 4, D(2024, 2, 29), D(2028, 2, 29)},
        AddCase{"DayAcrossYear", "d", 1, D(2024, 12, 31, 23), D(2025, 1, 1, 23)},
        AddCase{"DayOfYearBeforeEpoch", "y", -1, D(1900, 1, 1), D(1899, 12, 31)},
        AddCase{"WeekdayAddsDays", "w", 3, D(2024, 6, 7), D(2024, 6, 10)},
        AddCase{"WeeksAcrossYear", "ww", 2, D(2024, 12, 25, 8), D(2025, 1, 8, 8)},
        AddCase{"HourAcrossMidnight", "h", 1, D(2024, 12, 31, 23, 30), D(2025, 1, 1, 0, 30)},
        AddCase{"HourBackBeforeEpoch", "h", -1, D(1899, 12, 30, 0, 30), D(1899, 12, 29, 23, 30)},
        AddCase{"MinutesOnNegativeDate", "n", 90, D(1899, 12, 29, 6), D(1899, 12, 29, 7, 30)},
        AddCase{"SecondBackOverEpoch", "s", -1, D(1899, 12, 30), D(1899, 12, 29, 23, 59, 59)},
        AddCase{"FractionDropped", "d", 1.9, D(2024, 1, 1), D(2024, 1, 2)},
        AddCase{"NegativeFractionDropped", "d", -1.9, D(2024, 1, 1), D(2023, 12, 31)},
        AddCase{"UpperCaseInterval", "M", 2, D(2024, 12, 31), D(2025, 2, 28)},
        AddCase{"DaysOverLastSunday", "d", 7, D(2024, 12, 29), D(2025, 1, 5)},
        AddCase{"MixedCaseWeeks", "wW", 2, D(2024, 12, 29), D(2025, 1, 12)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DateAdd, RaisesFiveOutsideRangeOrForUnknownInterval)
{
    // The plus sign turns each lambda into a plain function pointer, which gives the list one
    // element type. The calls cover results past either end of the range, a count too large for
    // any integer, and interval names that must match in full: the last one is "d" with a null
    // character behind it, two characters long.
    for (auto call : {+[] { DateAdd("yyyy", 1, D(9999, 6, 1)); }, +[] { DateAdd("d", -1, D(100, 1, 1)); },
                      +[] { DateAdd("xx", 1, 0); }, +[] { DateAdd("m", 1e300, 0); }, +[] { DateAdd("", 1, 0); },
                      +[] { DateAdd("yyyyy", 1, 0); }, +[] { DateAdd("dd", 1, 0); },
                      +[] { DateAdd(QStringLiteral("d") + QChar(u'\0'), 1, 0); }}) {
        try {
            call();
            ADD_FAILURE() << "no error";
        } catch (const com::ComError& e) {
            EXPECT_EQ(e.number(), com::vbeInvalidCall);
        }
    }
}

// A value that is no date (a damaged column, an infinity) is refused before any arithmetic.
TEST(DateParts, RaiseFiveForAValueOutsideTheDateRange)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The last two values are the nearest whole days outside the range: 2958465 is 9999-12-31 and
    // -657434 is 0100-01-01.
    for (double bad : {1e300, -1e300, inf, -inf, nan, 2958466.0, -657435.0}) {
        for (const char* interval : {"yyyy", "q", "m", "y", "d", "w", "ww", "h", "n", "s"}) {
            EXPECT_EQ(errorOf([&] { DatePart(interval, bad); }), com::vbeInvalidCall) << interval << " " << bad;
            EXPECT_EQ(errorOf([&] { DateDiff(interval, 0, bad); }), com::vbeInvalidCall) << interval << " " << bad;
            // The bad value is tried on both sides of DateDiff, since each argument needs its own
            // check.
            EXPECT_EQ(errorOf([&] { DateDiff(interval, bad, 0); }), com::vbeInvalidCall) << interval << " " << bad;
        }
        EXPECT_EQ(errorOf([&] { Weekday(bad); }), com::vbeInvalidCall) << bad;
    }
    // Every time of 1 January 100 is a date, its time kept.
    EXPECT_EQ(DatePart("h", -657434.5), 12);
    // This is 23:59:59 on the first day, stored just above -657435. The lower limit is therefore
    // not -657434 itself: values down to, but not including, -657435 are times of that day.
    EXPECT_EQ(DatePart("n", -657434.0 - 86399.0 / 86400.0), 59);
    EXPECT_EQ(DatePart("yyyy", -657434.75), 100);
    // The whole range apart still counts exactly.
    EXPECT_EQ(DateDiff("s", D(100, 1, 1), D(9999, 12, 31, 23, 59, 59)), int64_t{3615899} * 86400 + 86399);
    // Only the year numbers count, 100 - 9999 = -9899, although the dates lie almost 9900 years
    // apart.
    EXPECT_EQ(DateDiff("yyyy", D(9999, 12, 31), D(100, 1, 1)), -9899);
}

// The expected count is 64-bit because seconds over long spans do not fit in 32 bits.
struct DiffCase {
    const char* name;
    const char* interval;
    double a;
    double b;
    int firstDay;
    int64_t expected;
};

class DateDiffTable : public ::testing::TestWithParam<DiffCase> {};

TEST_P(DateDiffTable, CountsBoundaries)
{
    const auto& c = GetParam();
    EXPECT_EQ(DateDiff(QString::fromLatin1(c.interval), c.a, c.b, c.firstDay), c.expected);
}

// "ww" counts the first days of the week after a, up to and including b: from Saturday 2023-12-30
// to Sunday 2025-01-05 there are 54 Sundays. "w" instead counts whole spans of seven days, cut
// toward zero, so 13 days give 1 and -13 give -1. The other intervals count changes of the unit,
// not elapsed time: 10:59 to 11:00 is one hour, 10:00 to 10:59 none.
INSTANTIATE_TEST_SUITE_P(
    Intervals, DateDiffTable,
    ::testing::Values(
        DiffCase{"WeekSaturdayToSunday", "ww", D(2024, 12, 28), D(2024, 12, 29), vbSunday, 1},
        DiffCase{"WeekSundayToSaturday", "ww", D(2024, 12, 29), D(2025, 1, 4), vbSunday, 0},
        DiffCase{"WeekAcrossNewYear", "ww", D(2024, 12, 31), D(2025, 1, 5), vbSunday, 1},
        DiffCase{"WeeksOverAWholeYear", "ww", D(2023, 12, 30), D(2025, 1, 5, 23), vbSunday, 54},
        DiffCase{"WeeksBackwards", "ww", D(2025, 1, 5), D(2023, 12, 30), vbSunday, -54},
        DiffCase{"WeekMondayStart", "ww", D(2024, 12, 29), D(2024, 12, 30), vbMonday, 1},
        DiffCase{"WeekMondayStartSameWeek", "ww", D(2024, 12, 30), D(2025, 1, 5), vbMonday, 0},
        DiffCase{"WeekBeforeEpoch", "ww", D(1899, 12, 23), D(1899, 12, 31), vbSunday, 2},
        DiffCase{"WeekdaySpansThirteenDays", "w", D(2024, 1, 1), D(2024, 1, 14), vbSunday, 1},
        DiffCase{"WeekdaySpansFourteenDays", "w", D(2024, 1, 1), D(2024, 1, 15), vbSunday, 2},
        DiffCase{"WeekdayBackwardsTruncates", "w", D(2024, 1, 14), D(2024, 1, 1), vbSunday, -1},
        DiffCase{"MonthOverMonthEnd", "m", D(2024, 1, 31), D(2024, 2, 1), vbSunday, 1},
        DiffCase{"MonthsBackwards", "m", D(2024, 3, 1), D(2023, 12, 31), vbSunday, -3},
        DiffCase{"YearOverNewYear", "yyyy", D(2024, 12, 31), D(2025, 1, 1), vbSunday, 1},
        DiffCase{"QuarterOverQuarterEnd", "q", D(2024, 3, 31), D(2024, 4, 1), vbSunday, 1},
        DiffCase{"DayIgnoresTimes", "d", D(2024, 1, 1, 23, 59), D(2024, 1, 2, 0, 1), vbSunday, 1},
        DiffCase{"DayOnNegativeDates", "d", D(1899, 12, 29, 6), D(1899, 12, 30, 6), vbSunday, 1},
        DiffCase{"HourBoundary", "h", D(2024, 1, 1, 10, 59), D(2024, 1, 1, 11), vbSunday, 1},
        DiffCase{"HourWithinHour", "h", D(2024, 1, 1, 10), D(2024, 1, 1, 10, 59), vbSunday, 0},
        DiffCase{"HoursOverEpoch", "h", D(1899, 12, 29, 6), D(1899, 12, 30, 6), vbSunday, 24},
        DiffCase{"MinutesBackwards", "n", D(2024, 1, 1, 10, 0, 30), D(2024, 1, 1, 9, 59, 59), vbSunday, -1},
        DiffCase{"Seconds", "s", D(1899, 12, 29, 23, 59, 59), D(1899, 12, 30), vbSunday, 1}),
    [](const auto& info) { return std::string(info.param.name); });

struct PartCase {
    const char* name;
    const char* interval;
    double date;
    int firstDay;
    int firstWeek;
    int expected;
};

class DatePartTable : public ::testing::TestWithParam<PartCase> {};

TEST_P(DatePartTable, ReadsPart)
{
    const auto& c = GetParam();
    EXPECT_EQ(DatePart(QString::fromLatin1(c.interval), c.date, c.firstDay, c.firstWeek), c.expected);
}

// The week rows turn on which week is number 1. By first of January, 2000 opens with a Saturday
// alone in week 1, so Sunday 31 December starts week 54. By four days, the Monday week of
// 2024-12-31 has five days in 2025 and is week 1 there, while 2021-01-01 sits in a week with three
// days in 2021 and stays in week 53. By full week, 2023-01-01 still belongs to week 52, counted
// from Monday 2022-01-03.
INSTANTIATE_TEST_SUITE_P(
    Parts, DatePartTable,
    ::testing::Values(
        PartCase{"Year", "yyyy", D(2024, 7, 1), vbSunday, vbFirstJan1, 2024},
        PartCase{"Quarter", "q", D(2024, 7, 1), vbSunday, vbFirstJan1, 3},
        PartCase{"DayOfYearLeap", "y", D(2024, 12, 31), vbSunday, vbFirstJan1, 366},
        PartCase{"WeekdayMondayFirst", "w", D(2024, 12, 29), vbMonday, vbFirstJan1, 7},
        PartCase{"WeekJan1LastDays", "ww", D(2024, 12, 31), vbSunday, vbFirstJan1, 53},
        PartCase{"WeekJan1Week54", "ww", D(2000, 12, 31), vbSunday, vbFirstJan1, 54},
        PartCase{"WeekFourDaysRollsToNextYear", "ww", D(2024, 12, 31), vbMonday, vbFirstFourDays, 1},
        PartCase{"WeekFourDaysBelongsToLastYear", "ww", D(2021, 1, 1), vbMonday, vbFirstFourDays, 53},
        PartCase{"WeekFourDaysMidYear", "ww", D(2024, 7, 1), vbMonday, vbFirstFourDays, 27},
        PartCase{"WeekFullWeekPreviousYear", "ww", D(2023, 1, 1), vbMonday, vbFirstFullWeek, 52},
        PartCase{"WeekFullWeekStartsOnJan1", "ww", D(2024, 1, 1), vbMonday, vbFirstFullWeek, 1},
        PartCase{"HourOnNegativeDate", "h", -1.25, vbSunday, vbFirstJan1, 6}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Weekday, CountsFromTheFirstDay)
{
    EXPECT_EQ(Weekday(D(2024, 12, 29)), 1);          // a Sunday
    EXPECT_EQ(Weekday(D(2024, 12, 29), vbMonday), 7);
    EXPECT_EQ(Weekday(D(2024, 12, 30), vbMonday), 1);
    EXPECT_EQ(Weekday(0.0), 7);                       // 1899-12-30, a Saturday
    // The day is -1, not -2: rounding down would give Thursday, 5.
    EXPECT_EQ(Weekday(-1.5), 6);                      // 1899-12-29 12:00, a Friday
    // A first day outside the seven weekdays is refused, not wrapped around.
    EXPECT_THROW(Weekday(0.0, 8), com::ComError);
}

TEST(DateSerial, CarriesAndWindowsTwoDigitYears)
{
    EXPECT_DOUBLE_EQ(DateSerial(2024, 2, 30), D(2024, 3, 1));
    // Day 0 is the day before the first, here the leap day; month 0 is likewise December of the
    // year before.
    EXPECT_DOUBLE_EQ(DateSerial(2024, 3, 0), D(2024, 2, 29));
    EXPECT_DOUBLE_EQ(DateSerial(2024, 0, 1), D(2023, 12, 1));
    EXPECT_DOUBLE_EQ(DateSerial(2024, 15, 1), D(2025, 3, 1));
    EXPECT_DOUBLE_EQ(DateSerial(24, 1, 1), D(2024, 1, 1));
    EXPECT_DOUBLE_EQ(DateSerial(99, 1, 1), D(1999, 1, 1));
    EXPECT_DOUBLE_EQ(DateSerial(1899, 12, 29), -1.0);
    EXPECT_THROW(DateSerial(10000, 1, 1), com::ComError);
    // Year 100 is taken literally, and day 0 steps back to 31 December 99, one day below the
    // range.
    EXPECT_THROW(DateSerial(100, 1, 0), com::ComError);
}

TEST(TimeSerial, CarriesIntoDays)
{
    EXPECT_DOUBLE_EQ(TimeSerial(6, 0, 0), 0.25);
    EXPECT_DOUBLE_EQ(TimeSerial(0, 90, 0), 0.0625);
    EXPECT_DOUBLE_EQ(TimeSerial(25, 0, 0), D(1899, 12, 31, 1));
    // One hour before the epoch is stored as about -1.958, day -1 plus 23 hours. Dividing -1 by 24
    // would give about -0.042, which reads as 01:00 on day 0.
    EXPECT_DOUBLE_EQ(TimeSerial(-1, 0, 0), D(1899, 12, 29, 23));
}

TEST(DateParts, SplitNegativeDatesForward)
{
    const double d = -1.25; // 1899-12-29 06:00
    EXPECT_EQ(Year(d), 1899);
    EXPECT_EQ(Month(d), 12);
    EXPECT_EQ(Day(d), 29);
    EXPECT_EQ(Hour(d), 6);
    EXPECT_EQ(Minute(D(2024, 1, 2, 3, 4, 5)), 4);
    EXPECT_EQ(Second(D(2024, 1, 2, 3, 4, 5)), 5);
    // DateValue cuts the time off toward zero, which keeps the day for negative dates too.
    EXPECT_DOUBLE_EQ(DateValue(d), -1.0);
}

} // namespace
