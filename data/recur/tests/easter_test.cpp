// The Easter date and the Easter rule's own members.
#include "common/datemath.h"
#include "data/recur/clsRecurEaster.h"
#include "data/recur/tests/recurtestutil.h"

#include <gtest/gtest.h>

using namespace PelmoraData;
using recurtest::at;
using recurtest::errorOf;
using recurtest::text;

namespace {

struct EasterDate {
    int year, month, day;
};

// Easter Sundays from a published table (spread over 1583-9999, with both ends).
const EasterDate kPublished[] = {
    {1583, 4, 10}, {1584, 4, 1},  {1590, 4, 22}, {1600, 4, 2},  {1700, 4, 11}, {1800, 4, 13},
    {1801, 4, 5},  {1818, 3, 22}, {1899, 4, 2},  {1900, 4, 15}, {1943, 4, 25}, {1954, 4, 18},
    {1961, 4, 2},  {1999, 4, 4},  {2000, 4, 23}, {2008, 3, 23}, {2011, 4, 24}, {2012, 4, 8},
    {2019, 4, 21}, {2021, 4, 4},  {2024, 3, 31}, {2025, 4, 20}, {2026, 4, 5},  {2038, 4, 25},
    {2100, 3, 28}, {2223, 4, 20}, {2285, 3, 22}, {2434, 3, 26}, {2645, 4, 6},  {2856, 4, 16},
    {3000, 4, 13}, {3067, 3, 24}, {3278, 4, 3},  {3489, 4, 14}, {3700, 4, 18}, {3911, 4, 2},
    {4099, 4, 19}, {4122, 4, 12}, {4333, 4, 16}, {4544, 3, 29}, {4755, 4, 3},  {4966, 4, 13},
    {5000, 3, 30}, {5177, 4, 24}, {5388, 3, 30}, {5599, 4, 11}, {5810, 4, 22}, {6000, 4, 23},
    {6021, 3, 28}, {6232, 4, 8},  {6443, 4, 12}, {6654, 3, 26}, {6865, 4, 5},  {7076, 4, 9},
    {7287, 4, 20}, {7498, 3, 27}, {7709, 4, 7},  {7777, 4, 6},  {7920, 4, 18}, {8131, 3, 25},
    {8342, 4, 5},  {8553, 4, 15}, {8764, 4, 19}, {8888, 4, 4},  {8975, 4, 2},  {9186, 4, 13},
    {9397, 4, 16}, {9608, 3, 30}, {9819, 4, 4},  {9998, 4, 5},  {9999, 3, 28},
};

// GoogleTest finds this overload by argument type and prints the year in a failure instead of the
// raw bytes of the struct.
void PrintTo(const EasterDate& e, std::ostream* os) { *os << e.year; }

class EasterSunday : public ::testing::TestWithParam<EasterDate> {};

TEST_P(EasterSunday, MatchesThePublishedDate)
{
    const EasterDate& e = GetParam();
    const double easter = clsRecurEaster::Easter(e.year);
    EXPECT_EQ(common::Year(easter), e.year);
    EXPECT_EQ(common::Month(easter), e.month);
    EXPECT_EQ(common::Day(easter), e.day);
    EXPECT_EQ(common::Weekday(easter), common::vbSunday);
    // None of the three parts can be negative, so a sum of 0 proves midnight with one check.
    EXPECT_EQ(common::Hour(easter) + common::Minute(easter) + common::Second(easter), 0);
}

// The year becomes the test's name suffix, and GoogleTest wants these unique, so a year may stand
// in the table only once.
INSTANTIATE_TEST_SUITE_P(Recur, EasterSunday, ::testing::ValuesIn(kPublished),
                         [](const auto& info) { return std::to_string(info.param.year); });

// The anonymous Gregorian computus (Meeus/Jones/Butcher), a formulation independent of the one
// the rule uses.
EasterDate butcher(int y)
{
    // For 2024: a = 10, b = 20, c = 24, d = 5, e = 0, then f = 1, g = 6, h = 4, i = 6, k = 0, l =
    // 5 and m = 0. The sum h + l - 7m + 114 is 123; 123 / 31 = 3 is the month and 123 % 31 + 1 =
    // 31 the day, so 31 March.
    const int a = y % 19, b = y / 100, c = y % 100, d = b / 4, e = b % 4;
    const int f = (b + 8) / 25, g = (b - f + 1) / 3;
    const int h = (19 * a + b - d - g + 15) % 30;
    const int i = c / 4, k = c % 4;
    const int l = (32 + 2 * e + 2 * i - h - k) % 7;
    const int m = (a + 11 * h + 22 * l) / 451;
    return {y, (h + l - 7 * m + 114) / 31, (h + l - 7 * m + 114) % 31 + 1};
}

TEST(EasterSundayRange, EveryYearFrom1583To9999AgreesWithAnIndependentComputus)
{
    int mismatches = 0;
    for (int y = kFirstEasterYear; y <= 9999; ++y) {
        const EasterDate want = butcher(y);
        const double got = clsRecurEaster::Easter(y);
        // The month and day need no zero padding because at() reads them with %d. The doubles are
        // compared exactly, so a result with a time of day would count as a mismatch too.
        if (got != at((std::to_string(y) + "-" + std::to_string(want.month) + "-" + std::to_string(want.day)).c_str())) {
            // Reports the first five wrong years and only counts the rest, so that a broken
            // formula does not flood the output with thousands of lines.
            if (++mismatches <= 5)
                ADD_FAILURE() << y << ": got " << text(got);
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(EasterSundayRange, YearsBeyondSixteenBitsOverflowAndBeyondTheDateRangeFail)
{
    // 32768 is the first year above the signed 16-bit range and -40000 lies below it. 10000 still
    // fits 16 bits but is one year past the last date, hence the different error.
    EXPECT_EQ(errorOf([] { clsRecurEaster::Easter(32768); }), com::vbeOverflow);
    EXPECT_EQ(errorOf([] { clsRecurEaster::Easter(std::numeric_limits<int32_t>::max()); }), com::vbeOverflow);
    EXPECT_EQ(errorOf([] { clsRecurEaster::Easter(-40000); }), com::vbeOverflow);
    EXPECT_EQ(errorOf([] { clsRecurEaster::Easter(10000); }), com::vbeInvalidCall);
    // The function itself takes years before 1583; only a rule's start refuses them.
    EXPECT_EQ(errorOf([] { clsRecurEaster::Easter(1400); }), 0);
}

// ---------------------------------------------------------------------------------------------

struct OffsetCase {
    const char* name;
    const char* start;
    int32_t offset;
};

void PrintTo(const OffsetCase& c, std::ostream* os) { *os << c.name; }

// Whole days from Easter Sunday to the start's date; the time of day plays no part.
const OffsetCase kOffsets[] = {
    {"easter_sunday_midnight", "2024-03-31 00:00", 0},
    {"easter_sunday_noon", "2024-03-31 12:00", 0},
    {"easter_monday_morning", "2024-04-01 09:00", 1},
    {"easter_monday_afternoon", "2024-04-01 13:00", 1},
    {"easter_monday_noon", "2024-04-01 12:00", 1},
    {"good_friday_noon", "2024-03-29 12:00", -2},
    {"whit_monday", "2024-05-20 00:00", 50},
    {"new_year", "2024-01-01 08:00", -90},
    {"new_years_eve", "2024-12-31 23:59:59", 275},
    {"first_year", "1583-04-10 18:00", 0},
};

class EasterOffset : public ::testing::TestWithParam<OffsetCase> {};

TEST_P(EasterOffset, IsTheWholeDaysToTheStartsDate)
{
    clsRecurEaster rule;
    rule.setDtgStart(at(GetParam().start));
    EXPECT_EQ(rule.EasterOffs(), GetParam().offset);
    // Adding 1 gives the same time on the next day. That holds for the 1583 start as well: its
    // number is negative, and a whole day added leaves the fraction as it was.
    rule.setDtgStop(at(GetParam().start) + 1);
    double t0 = 0, t1 = 0;
    ASSERT_EQ(rule.Instance(1, t0, t1), 1);
    EXPECT_EQ(text(t0), text(at(GetParam().start))) << "occurrence 1 is the activity itself";
}

INSTANTIATE_TEST_SUITE_P(Recur, EasterOffset, ::testing::ValuesIn(kOffsets),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EasterRule, StartBefore1583IsRefusedAndChangesNothing)
{
    clsRecurEaster rule;
    rule.setDtgStart(at("2024-04-01 09:00"));
    // Reading the flag also clears it, so the check after the refused start sees only what that
    // call did.
    ASSERT_TRUE(rule.Dirty());
    try {
        rule.setDtgStart(at("1582-12-31 09:00"));
        FAIL() << "a start in 1582 must be refused";
    } catch (const com::ComError& e) {
        // The expected literal has its top bit set and is therefore unsigned; the cast avoids
        // comparing it with a negative number.
        EXPECT_EQ(static_cast<uint32_t>(e.number()), 0x8004137Eu);
        EXPECT_EQ(e.source(), QStringLiteral("PelmoraData"));
    }
    EXPECT_EQ(rule.DtgStart(), at("2024-04-01 09:00"));
    EXPECT_EQ(rule.EasterOffs(), 1);
    EXPECT_FALSE(rule.Dirty());
    // 1 January lies before the Easter of 1583 (10 April), so the limit is on the year of the
    // start and not on the first Easter.
    EXPECT_EQ(errorOf([&] { rule.setDtgStart(at("1583-01-01")); }), 0);
}

// Differs from the periodic rules, where setting the count or the interval does mark the rule
// dirty. The contract's setters and the Easter ones write the same values, so the later 6 and 3
// are read back.
TEST(EasterRule, CountIntervalAndOffsetDoNotMarkDirty)
{
    clsRecurEaster rule;
    rule.setCount(5);
    rule.setInterval(2);
    rule.setEasterCount(6);
    rule.setEasterIval(3);
    rule.setEasterOffs(4);
    EXPECT_FALSE(rule.Dirty());
    EXPECT_EQ(rule.Count(), 6);
    EXPECT_EQ(rule.Interval(), 3);
    EXPECT_EQ(rule.EasterOffs(), 4);
    // Shows that the flag still works on this object, so the earlier false was not a flag that can
    // never be set.
    rule.setDtgStop(at("2024-04-02"));
    EXPECT_TRUE(rule.Dirty());
}

TEST(EasterRule, OffsetWrittenDirectlyMovesTheOccurrences)
{
    clsRecurEaster rule;
    rule.setDtgStart(at("2024-03-31 10:00"));
    rule.setDtgStop(at("2024-03-31 11:00"));
    // Has to follow setDtgStart, which works out the offset from the start (here 0) and would
    // replace a value written earlier. Easter 2025 is 20 April, and two days before it is the
    // expected 18 April.
    rule.setEasterOffs(-2);
    double t0 = 0, t1 = 0;
    ASSERT_EQ(rule.Instance(2, t0, t1), 1);
    EXPECT_EQ(text(t0), "2025-04-18 10:00:00");
    EXPECT_EQ(text(t1), "2025-04-18 11:00:00");
}

TEST(EasterRule, SixteenBitYearOfAnOccurrenceOverflows)
{
    clsRecurEaster rule;
    // The largest count keeps both large occurrence numbers below the rule's end; otherwise
    // Instance would return 0 instead of raising.
    rule.setEasterCount(std::numeric_limits<int32_t>::max());
    rule.setDtgStart(at("2024-04-01"));
    rule.setDtgStop(at("2024-04-02"));
    double t0 = 1, t1 = 2;
    // Occurrence 40000 falls in 2024 + 39999 = 42023, too large for 16 bits. Occurrence 8000 falls
    // in 10023, which fits but is past year 9999.
    EXPECT_EQ(errorOf([&] { rule.Instance(40000, t0, t1); }), com::vbeOverflow);
    EXPECT_EQ(errorOf([&] { rule.Instance(8000, t0, t1); }), com::vbeInvalidCall);
    EXPECT_EQ(t0, 1.0);
    EXPECT_EQ(t1, 2.0);
}

} // namespace
