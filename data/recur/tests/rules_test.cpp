// The periodic and Easter rules: occurrences from a table of cases, Before from a table of
// windows, defaults, dirty flags, the unvalidated setters and the errors.
#include "data/recur/clsRecurEaster.h"
#include "data/recur/clsRecurPeriodic.h"
#include "data/recur/recur.h"
#include "data/recur/tests/recurtestutil.h"
#include "platform/com/classregistry.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using namespace PelmoraData;
using namespace PelmoraInterfaces;
using recurtest::at;
using recurtest::errorOf;
using recurtest::text;

namespace {

constexpr int32_t kInt32Max = std::numeric_limits<int32_t>::max();
constexpr int32_t kInt32Min = std::numeric_limits<int32_t>::min();

// Builds a rule through the factory and the shared interface, so one table can serve the different
// modes. The setters store what they are given, which lets cases use a negative count or a stop
// before the start. The rule comes back with its dirty flag set by the date setters.
IRecurringPtr makeRule(int32_t mode, const char* start, const char* stop, int32_t count, int32_t ival)
{
    IRecurringPtr rule = NewRecurring(mode);
    rule->setCount(count);
    rule->setInterval(ival);
    rule->setDtgStart(at(start));
    rule->setDtgStop(at(stop));
    return rule;
}

// ---------------------------------------------------------------------------------------------
// Occurrences

struct Occurrence {
    // Numbered from 1, the activity itself. Zero and negative numbers are valid too and lie before
    // the start.
    int32_t n;
    const char* t0; // nullptr: the occurrence does not exist
    const char* t1;
};

struct RuleCase {
    const char* name;
    int32_t mode;
    const char* start;
    const char* stop;
    int32_t count;
    // The periods left out between two occurrences, so the step is ival + 1: with 2, a weekly rule
    // goes from 6 January to 27 January.
    int32_t ival;
    std::vector<Occurrence> expected;
};

void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

// Month and year occurrences are counted from the first one, not from the one before. So 31
// January gives 28 February and then 31 March again, and 29 February 2024 returns in 2028 as
// occurrence 5. The stop is the new start plus the first occurrence's length, not a stop moved by
// months: 30 January 20:00 to 04:00 becomes 28 February 20:00 to 1 March 04:00. A count limits the
// numbers only at the top, which is why occurrence 0 exists in a daily rule with count 30.
const RuleCase kRuleCases[] = {
    {"daily_every_other_day", ermDaily, "2024-03-01 09:00", "2024-03-01 10:30", 3, 1,
     {{1, "2024-03-01 09:00", "2024-03-01 10:30"},
      {2, "2024-03-03 09:00", "2024-03-03 10:30"},
      {3, "2024-03-05 09:00", "2024-03-05 10:30"},
      {4, nullptr, nullptr}}},
    {"daily_across_midnight_and_dst", ermDaily, "2024-03-30 22:00", "2024-03-31 02:00", 30, 0,
     {{2, "2024-03-31 22:00", "2024-04-01 02:00"},
      {0, "2024-03-29 22:00", "2024-03-30 02:00"},
      {-1, "2024-03-28 22:00", "2024-03-29 02:00"},
      {30, "2024-04-28 22:00", "2024-04-29 02:00"},
      {31, nullptr, nullptr}}},
    {"daily_count_zero", ermDaily, "2024-03-01 09:00", "2024-03-01 10:00", 0, 0, {{1, nullptr, nullptr}}},
    {"daily_negative_count", ermDaily, "2024-03-01 09:00", "2024-03-01 10:00", -3, 0, {{1, nullptr, nullptr}}},
    {"daily_before_1900_keeps_length", ermDaily, "1850-06-01 09:00", "1850-06-01 10:30", 30, 0,
     {{1, "1850-06-01 09:00", "1850-06-01 10:30"}, {2, "1850-06-02 09:00", "1850-06-02 10:30"}}},
    {"daily_across_1899_12_30", ermDaily, "1899-12-29 22:00", "1899-12-30 02:00", 30, 0,
     {{2, "1899-12-30 22:00", "1899-12-31 02:00"}, {3, "1899-12-31 22:00", "1900-01-01 02:00"}}},
    {"daily_stop_before_start_kept", ermDaily, "2024-03-01 10:00", "2024-03-01 09:00", 30, 0,
     {{2, "2024-03-02 10:00", "2024-03-02 09:00"}}},
    {"weekly_from_saturday", ermWeekly, "2024-01-06 10:00", "2024-01-06 11:00", 52, 0,
     {{2, "2024-01-13 10:00", "2024-01-13 11:00"},
      {52, "2024-12-28 10:00", "2024-12-28 11:00"},
      {53, nullptr, nullptr}}},
    {"weekly_every_third_week", ermWeekly, "2024-01-06 10:00", "2024-01-06 11:00", 52, 2,
     {{2, "2024-01-27 10:00", "2024-01-27 11:00"}, {3, "2024-02-17 10:00", "2024-02-17 11:00"}}},
    {"weekly_long_activity", ermWeekly, "2024-01-01 08:00", "2024-01-10 08:00", 52, 0,
     {{2, "2024-01-08 08:00", "2024-01-17 08:00"}}},
    {"monthly_from_31_january", ermMonthly, "2023-01-31 08:00", "2023-01-31 09:00", 12, 0,
     {{2, "2023-02-28 08:00", "2023-02-28 09:00"},
      {3, "2023-03-31 08:00", "2023-03-31 09:00"},
      {4, "2023-04-30 08:00", "2023-04-30 09:00"},
      {12, "2023-12-31 08:00", "2023-12-31 09:00"},
      {13, nullptr, nullptr}}},
    {"monthly_from_31_january_leap_year", ermMonthly, "2024-01-31 08:00", "2024-01-31 09:00", 12, 0,
     {{2, "2024-02-29 08:00", "2024-02-29 09:00"}, {3, "2024-03-31 08:00", "2024-03-31 09:00"}}},
    {"monthly_month_end_across_midnight", ermMonthly, "2023-01-30 20:00", "2023-01-31 04:00", 12, 0,
     {{2, "2023-02-28 20:00", "2023-03-01 04:00"}, {3, "2023-03-30 20:00", "2023-03-31 04:00"}}},
    {"monthly_every_third_month_across_year", ermMonthly, "2023-11-15 10:00", "2023-11-15 11:00", 4, 2,
     {{2, "2024-02-15 10:00", "2024-02-15 11:00"},
      {4, "2024-08-15 10:00", "2024-08-15 11:00"},
      {5, nullptr, nullptr}}},
    {"monthly_30_day_activity", ermMonthly, "2023-01-01 00:00", "2023-01-31 00:00", 12, 0,
     {{2, "2023-02-01 00:00", "2023-03-03 00:00"}}},
    {"yearly_from_29_february", ermYearly, "2024-02-29 00:00", "2024-03-01 00:00", 10, 0,
     {{2, "2025-02-28 00:00", "2025-03-01 00:00"},
      {5, "2028-02-29 00:00", "2028-03-01 00:00"},
      {10, "2033-02-28 00:00", "2033-03-01 00:00"},
      {11, nullptr, nullptr}}},
    {"yearly_every_other_year", ermYearly, "2020-06-10 12:00", "2020-06-10 13:00", 10, 1,
     {{3, "2024-06-10 12:00", "2024-06-10 13:00"}}},
    {"yearly_holiday_from_1583", ermYearly, "1583-12-25", "1583-12-26", 1000000, 0,
     {{442, "2024-12-25", "2024-12-26"}}},
    {"easter_monday", ermEaster, "2024-04-01 00:00", "2024-04-02 00:00", 100, 0,
     {{1, "2024-04-01", "2024-04-02"},
      {2, "2025-04-21", "2025-04-22"},
      {3, "2026-04-06", "2026-04-07"},
      {101, nullptr, nullptr}}},
    {"easter_every_other_year", ermEaster, "2024-04-01 00:00", "2024-04-02 00:00", 100, 1,
     {{2, "2026-04-06", "2026-04-07"}}},
    // An Easter-relative activity keeps its time of day.
    {"easter_monday_morning", ermEaster, "2024-04-01 09:00", "2024-04-01 17:00", 100, 0,
     {{1, "2024-04-01 09:00", "2024-04-01 17:00"}, {2, "2025-04-21 09:00", "2025-04-21 17:00"}}},
    {"easter_monday_afternoon", ermEaster, "2024-04-01 13:00", "2024-04-01 15:00", 100, 0,
     {{1, "2024-04-01 13:00", "2024-04-01 15:00"}, {2, "2025-04-21 13:00", "2025-04-21 15:00"}}},
    {"easter_sunday_across_midnight", ermEaster, "2024-03-31 22:00", "2024-04-01 03:00", 100, 0,
     {{2, "2025-04-20 22:00", "2025-04-21 03:00"}}},
    {"easter_before_1900_with_time", ermEaster, "1850-04-01 09:00", "1850-04-01 10:30", 100, 0,
     {{2, "1851-04-21 09:00", "1851-04-21 10:30"}}},
    {"easter_good_friday_holiday", ermEaster, "1583-04-08", "1583-04-09", 1000000, 0,
     {{442, "2024-03-29", "2024-03-30"}, {1, "1583-04-08", "1583-04-09"}}},
    {"easter_count_zero", ermEaster, "2024-04-01", "2024-04-02", 0, 0, {{1, nullptr, nullptr}}},
};

class RuleOccurrences : public ::testing::TestWithParam<RuleCase> {};

TEST_P(RuleOccurrences, YieldsTheExpectedOccurrences)
{
    const RuleCase& c = GetParam();
    IRecurringPtr rule = makeRule(c.mode, c.start, c.stop, c.count, c.ival);
    for (const Occurrence& o : c.expected) {
        SCOPED_TRACE(testing::Message() << "occurrence " << o.n);
        // Odd starting values that match no expected date, so a write to the outputs on the "not
        // found" path shows.
        double t0 = 12345.5;
        double t1 = 23456.5;
        const int32_t found = rule->Instance(o.n, t0, t1);
        if (!o.t0) {
            EXPECT_EQ(found, 0);
            EXPECT_EQ(t0, 12345.5) << "T0 must stay unchanged";
            EXPECT_EQ(t1, 23456.5) << "T1 must stay unchanged";
            continue;
        }
        // Stops the test here on failure, because the outputs hold no occurrence to compare when
        // none was found.
        ASSERT_EQ(found, 1);
        // The text comparison comes first to give a readable failure. The exact comparison below
        // is stricter: it also catches a double that differs by less than the second shown in the
        // text.
        EXPECT_EQ(text(t0), text(at(o.t0)));
        EXPECT_EQ(text(t1), text(at(o.t1)));
        EXPECT_EQ(t0, at(o.t0));
        EXPECT_EQ(t1, at(o.t1));
    }
}

INSTANTIATE_TEST_SUITE_P(Recur, RuleOccurrences, ::testing::ValuesIn(kRuleCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Before

struct BeforeCase {
    const char* name;
    int32_t mode;
    const char* start;
    const char* stop;
    int32_t ival;
    // Start of the window that the caller wants to scan.
    const char* t;
    // May be zero or negative when the window begins before the first occurrence; a scan then
    // starts at 1.
    int32_t expected;
};

void PrintTo(const BeforeCase& c, std::ostream* os) { *os << c.name; }

// Daily and weekly values are the day or week boundaries between the first stop and t, divided by
// the step with truncation, plus 1. Every other week up to 4 February crosses 5 Sundays: 5 / 2 + 1
// = 3. Three days before the stop with step 2 gives -3 / 2 + 1 = 0. The Easter values equal the
// years since the start divided by the step, less 1, rounded half to even: ten years with step 4
// give 1.5 and so 2, six years give 0.5 and so 0.
const BeforeCase kBeforeCases[] = {
    // Counted from the first occurrence's stop.
    {"weekly_saturday_stop_next_sunday", ermWeekly, "2024-01-06 10:00", "2024-01-06 11:00", 0, "2024-01-07 00:00", 2},
    {"weekly_saturday_stop_same_day", ermWeekly, "2024-01-06 10:00", "2024-01-06 11:00", 0, "2024-01-06 23:00", 1},
    {"weekly_every_other_week", ermWeekly, "2024-01-06 10:00", "2024-01-06 11:00", 1, "2024-02-04 00:00", 3},
    {"daily_window_before_the_stop", ermDaily, "2024-03-01 09:00", "2024-03-01 10:30", 0, "2024-02-20 00:00", -9},
    {"daily_negative_truncates_toward_zero", ermDaily, "2024-03-01 09:00", "2024-03-01 10:30", 1, "2024-02-27 00:00", 0},
    {"daily_every_other_day", ermDaily, "2024-03-01 09:00", "2024-03-01 10:30", 1, "2024-03-05 12:00", 3},
    {"monthly_plain", ermMonthly, "2023-01-10 09:00", "2023-01-10 10:00", 0, "2023-03-15 00:00", 3},
    {"yearly_plain", ermYearly, "2020-06-10 12:00", "2020-06-10 13:00", 0, "2024-01-01 00:00", 4},
    // Mended: the count from the stop would be 3 and skip occurrence 2 (28 Feb 20:00 - 1 Mar 04:00).
    {"monthly_month_end_keeps_clamped_occurrence", ermMonthly, "2023-01-30 20:00", "2023-01-31 04:00", 0,
     "2023-03-01 00:00", 2},
    // Mended: occurrence 2 of a 30-day activity runs 1 February to 3 March.
    {"monthly_long_activity_keeps_second_occurrence", ermMonthly, "2023-01-01 00:00", "2023-01-31 00:00", 0,
     "2023-03-01 00:00", 1},
    // Mended: occurrence 2 of an 11-month activity runs into 1 January 2026 (2025 has no 29 February).
    {"yearly_long_activity_keeps_second_occurrence", ermYearly, "2024-02-01 12:00", "2024-12-31 12:00", 0,
     "2026-01-01 06:00", 2},
    {"yearly_29_february_across_midnight", ermYearly, "2024-02-29 20:00", "2024-03-01 04:00", 0, "2025-03-01 00:00", 2},
    {"easter_in_the_first_year", ermEaster, "2024-04-01", "2024-04-02", 0, "2024-06-01", -1},
    {"easter_years_later", ermEaster, "2024-04-01", "2024-04-02", 0, "2030-06-01", 5},
    {"easter_every_other_year", ermEaster, "2024-04-01", "2024-04-02", 1, "2030-06-01", 2},
    {"easter_rounds_half_to_even", ermEaster, "2024-04-01", "2024-04-02", 3, "2034-06-01", 2},
    {"easter_rounds_half_to_even_down", ermEaster, "2024-04-01", "2024-04-02", 3, "2030-06-01", 0},
};

class RuleBefore : public ::testing::TestWithParam<BeforeCase> {};

TEST_P(RuleBefore, GivesTheFirstOccurrenceWorthScanning)
{
    const BeforeCase& c = GetParam();
    // A count of 1000 lies far above the expected numbers, so the rule's end plays no part in
    // these cases.
    IRecurringPtr rule = makeRule(c.mode, c.start, c.stop, 1000, c.ival);
    EXPECT_EQ(rule->Before(at(c.t)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Recur, RuleBefore, ::testing::ValuesIn(kBeforeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Defaults, properties and the dirty flag

struct ModeInfo {
    const char* name;
    int32_t mode;
    // The count a new rule holds before anyone sets one; it differs by mode.
    int32_t defaultCount;
};

void PrintTo(const ModeInfo& m, std::ostream* os) { *os << m.name; }

const ModeInfo kModes[] = {
    {"daily", ermDaily, 30},   {"weekly", ermWeekly, 52}, {"monthly", ermMonthly, 12},
    {"yearly", ermYearly, 10}, {"easter", ermEaster, 100},
};

class EveryRule : public ::testing::TestWithParam<ModeInfo> {};

// A date of 0.0 is not a special "unset" mark but the OLE day zero, 30 December 1899, so a caller
// cannot tell an unset date from that day.
TEST_P(EveryRule, StartsEmptyWithItsDefaults)
{
    IRecurringPtr rule = NewRecurring(GetParam().mode);
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule->Mode(), GetParam().mode);
    EXPECT_EQ(rule->Count(), GetParam().defaultCount);
    EXPECT_EQ(rule->Interval(), 0);
    EXPECT_EQ(rule->Parm(), 0);
    EXPECT_EQ(rule->DtgStart(), 0.0);
    EXPECT_EQ(rule->DtgStop(), 0.0);
    EXPECT_TRUE(rule->UserData().isEmpty());
    EXPECT_FALSE(rule->Dirty());
}

// A value written to Parm is dropped without an error, so callers cannot use it to store anything.
TEST_P(EveryRule, ParmReadsZeroAndLeavesTheRuleClean)
{
    IRecurringPtr rule = NewRecurring(GetParam().mode);
    rule->setParm(7);
    EXPECT_EQ(rule->Parm(), 0);
    EXPECT_FALSE(rule->Dirty());
}

// Covers both ways of assigning: letUserData stores a plain value and setUserData an object
// reference, the second replacing the first. Neither counts as a change to the rule.
TEST_P(EveryRule, UserDataKeepsAValueOrAReferenceWithoutMarkingDirty)
{
    IRecurringPtr rule = NewRecurring(GetParam().mode);
    rule->letUserData(com::Variant(QStringLiteral("tag")));
    EXPECT_EQ(rule->UserData(), com::Variant(QStringLiteral("tag")));
    auto other = NewRecurring(ermDaily);
    rule->setUserData(other);
    EXPECT_EQ(rule->UserData().objectValue(), com::ObjectPtr(other)) << "the same object, not a copy";
    EXPECT_FALSE(rule->Dirty());
}

// The flag is read twice after each setter: the first read proves the mark, the second that
// reading removed it. Without the clearing read, the mark left by the start would hide a stop
// setter that sets none.
TEST_P(EveryRule, DtgStartAndStopMarkDirtyOnce)
{
    IRecurringPtr rule = NewRecurring(GetParam().mode);
    rule->setDtgStart(at("2024-04-01 09:00"));
    EXPECT_TRUE(rule->Dirty());
    EXPECT_FALSE(rule->Dirty()) << "reading clears the flag";
    rule->setDtgStop(at("2024-04-01 10:00"));
    EXPECT_TRUE(rule->Dirty());
    EXPECT_FALSE(rule->Dirty());
    // Writing the same value again is a change all the same: the rule does not compare.
    rule->setDtgStop(at("2024-04-01 10:00"));
    EXPECT_TRUE(rule->Dirty());
}

// An interval of -1 makes the step 0. Before divides by the step and raises, while Instance
// multiplies by it: occurrence 5 lies 0 × 4 = 0 units after the first. The count of 10 keeps
// number 5 within the rule.
TEST_P(EveryRule, IntervalMinusOneRaisesDivisionByZeroFromBefore)
{
    IRecurringPtr rule = makeRule(GetParam().mode, "2024-04-01 09:00", "2024-04-01 10:00", 10, -1);
    EXPECT_EQ(errorOf([&] { rule->Before(at("2025-01-01")); }), com::vbeDivByZero);
    // Instance has no division: every occurrence is the first.
    double t0 = 0, t1 = 0;
    ASSERT_EQ(rule->Instance(5, t0, t1), 1);
    EXPECT_EQ(t0, at("2024-04-01 09:00"));
}

TEST_P(EveryRule, StepOverflowRaisesOverflow)
{
    // The count is the largest possible, so Instance gets as far as the arithmetic instead of
    // reporting that the occurrence does not exist.
    IRecurringPtr rule = makeRule(GetParam().mode, "2024-04-01 09:00", "2024-04-01 10:00", kInt32Max, 1);
    double t0 = 1, t1 = 2;
    // With step 2 the product is 2 × 2147483646 = 4294967292, which does not fit in 32 bits.
    EXPECT_EQ(errorOf([&] { rule->Instance(kInt32Max, t0, t1); }), com::vbeOverflow);
    // Fails earlier than the line above, since taking 1 from the smallest 32-bit number already
    // overflows.
    EXPECT_EQ(errorOf([&] { rule->Instance(kInt32Min, t0, t1); }), com::vbeOverflow);
    EXPECT_EQ(t0, 1.0);
    EXPECT_EQ(t1, 2.0);
    // Now interval + 1 itself overflows, so small occurrence numbers and Before fail as well.
    rule->setInterval(kInt32Max);
    EXPECT_EQ(errorOf([&] { rule->Instance(2, t0, t1); }), com::vbeOverflow);
    EXPECT_EQ(errorOf([&] { rule->Before(at("2025-01-01")); }), com::vbeOverflow);
}

TEST_P(EveryRule, OccurrenceBeyondTheDateRangeFailsAndLeavesTheOutputs)
{
    IRecurringPtr rule = makeRule(GetParam().mode, "2024-04-01 09:00", "2024-04-01 10:00", kInt32Max, 0);
    double t0 = 1, t1 = 2;
    // Even in days, the smallest unit, this lies more than 24000 years after the start and so past
    // year 9999.
    const int32_t err = errorOf([&] { rule->Instance(9000000, t0, t1); });
    // Two errors are accepted because the modes fail at different points: the Easter rule
    // overflows on a year beyond 16 bits, while a year past 9999 that is caught by the date
    // functions gives an invalid call.
    EXPECT_TRUE(err == com::vbeInvalidCall || err == com::vbeOverflow) << err;
    EXPECT_EQ(t0, 1.0);
    EXPECT_EQ(t1, 2.0);
}

TEST_P(EveryRule, NoDateAtAllRaisesOverflow)
{
    IRecurringPtr rule = makeRule(GetParam().mode, "2024-04-01 09:00", "2024-04-01 10:00", 10, 0);
    // The largest valid date has a day number of about three million, so 1e12 is no date. The
    // error must come from the argument, as the rule itself is valid here.
    EXPECT_EQ(errorOf([&] { rule->Before(1e12); }), com::vbeOverflow);
    EXPECT_EQ(errorOf([&] { rule->Before(std::numeric_limits<double>::quiet_NaN()); }), com::vbeOverflow);
}

TEST_P(EveryRule, IsCreatableByName)
{
    // Runs again for each mode, possibly in one process with the same registry, so registering the
    // classes repeatedly has to work.
    RegisterRecurClasses(com::ClassRegistry::instance());
    // Indexed by the mode number, so the order must follow the mode constants; slot 0 only fills
    // the place below the first mode.
    static const char* const kNames[] = {"", "PelmoraData.clsRecurDaily", "PelmoraData.clsRecurWeekly",
                                         "PelmoraData.clsRecurMonthly", "PelmoraData.clsRecurYearly",
                                         "PelmoraData.clsRecurEaster"};
    auto rule = com::ClassRegistry::instance().createAs<IRecurring>(QString::fromUtf8(kNames[GetParam().mode]));
    EXPECT_EQ(rule->Mode(), GetParam().mode);
}

INSTANTIATE_TEST_SUITE_P(Recur, EveryRule, ::testing::ValuesIn(kModes),
                         [](const auto& info) { return std::string(info.param.name); });

// 0 and 6 lie directly below and above the valid modes. An unknown mode gives a null pointer and
// no error, so callers have to test the result before using it.
TEST(RecurFactory, OtherKindsGiveNoRule)
{
    EXPECT_EQ(NewRecurring(0), nullptr);
    EXPECT_EQ(NewRecurring(6), nullptr);
    EXPECT_EQ(NewRecurring(-1), nullptr);
}

TEST(RecurPeriodic, CountAndIntervalMarkDirtyAndAreNotValidated)
{
    clsRecurMonthly rule;
    rule.setCount(-5);
    EXPECT_TRUE(rule.Dirty());
    EXPECT_EQ(rule.Count(), -5);
    // The Dirty call above has cleared the flag, so the next check sees the mark made by this
    // setter alone.
    rule.setInterval(-7);
    EXPECT_TRUE(rule.Dirty());
    EXPECT_EQ(rule.Interval(), -7);
    // A stop a month before the start is stored as given; the rule neither swaps nor refuses it.
    rule.setDtgStart(at("2024-05-01"));
    rule.setDtgStop(at("2024-04-01"));
    EXPECT_EQ(rule.DtgStop(), at("2024-04-01"));
}

// Calls Instance before each change, so a length remembered from the first call would show up as a
// wrong stop afterwards.
TEST(RecurPeriodic, NewStartOrStopGivesTheNewLength)
{
    IRecurringPtr rule = makeRule(ermWeekly, "2024-03-01 09:00", "2024-03-01 10:00", 10, 0);
    double t0 = 0, t1 = 0;
    ASSERT_EQ(rule->Instance(2, t0, t1), 1);
    EXPECT_EQ(text(t1), "2024-03-08 10:00:00");
    rule->setDtgStop(at("2024-03-01 12:30"));
    ASSERT_EQ(rule->Instance(2, t0, t1), 1);
    EXPECT_EQ(text(t1), "2024-03-08 12:30:00");
    // Only the start moves; the stop stays at 12:30, so the length shrinks from three and a half
    // hours to 30 minutes.
    rule->setDtgStart(at("2024-03-01 12:00"));
    ASSERT_EQ(rule->Instance(2, t0, t1), 1);
    EXPECT_EQ(text(t0), "2024-03-08 12:00:00");
    EXPECT_EQ(text(t1), "2024-03-08 12:30:00");
}

// Writes through one set of names and reads through the other, in both directions across the
// classes, to prove that each pair shares one value and not two copies.
TEST(RecurPeriodic, OwnPropertiesAreTheContractsCountAndInterval)
{
    clsRecurDaily daily;
    daily.setDailyCount(4);
    daily.setDailyIval(2);
    EXPECT_EQ(daily.Count(), 4);
    EXPECT_EQ(daily.Interval(), 2);
    EXPECT_TRUE(daily.Dirty());

    clsRecurWeekly weekly;
    weekly.setCount(9);
    weekly.setInterval(1);
    EXPECT_EQ(weekly.WeeklyCount(), 9);
    EXPECT_EQ(weekly.WeeklyIval(), 1);

    clsRecurMonthly monthly;
    monthly.setMonthlyCount(3);
    monthly.setMonthlyIval(5);
    EXPECT_EQ(monthly.Count(), 3);
    EXPECT_EQ(monthly.Interval(), 5);

    clsRecurYearly yearly;
    yearly.setYearlyCount(8);
    // Read between the two setters so that the final check proves the interval setter's own mark.
    EXPECT_TRUE(yearly.Dirty());
    yearly.setYearlyIval(6);
    EXPECT_EQ(yearly.Count(), 8);
    EXPECT_EQ(yearly.Interval(), 6);
    EXPECT_TRUE(yearly.Dirty());
}

TEST(RecurPeriodic, YearlyPastYear9999FailsWithInvalidCall)
{
    IRecurringPtr rule = makeRule(ermYearly, "9998-06-01", "9998-06-02", 10, 0);
    double t0 = 1, t1 = 2;
    // Occurrence 2 is 1 June 9999, in the last valid year. Occurrence 3 would fall in year 10000,
    // and since the count is 10, it is the date range and not the rule's end that stops it.
    EXPECT_EQ(rule->Instance(2, t0, t1), 1);
    EXPECT_EQ(errorOf([&] { rule->Instance(3, t0, t1); }), com::vbeInvalidCall);
}

} // namespace
