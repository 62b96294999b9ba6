// Before as a scan start: a brute-force check over many random rules, and the shared walk over
// the occurrences of a period with its step bound.
#include "common/datemath.h"
#include "data/recur/clsRecurEaster.h"
#include "data/recur/recur.h"
#include "data/recur/recurmath.h"
#include "data/recur/tests/recurtestutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <vector>

using namespace PelmoraData;
using namespace PelmoraInterfaces;
using recur::timeKey;
using recurtest::at;
using recurtest::text;

namespace {

constexpr int64_t kDay = 86400;

// A random first occurrence: any year from 1590 (before and after 1900), month ends often, any
// minute of the day, a length of up to 40 days.
struct RandomRule {
    // Held by reference, so the generator must outlive this object. All draws come from one
    // sequence: adding or reordering a draw changes the rules and windows that follow.
    std::mt19937& rng;

    // Both bounds are included.
    int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

    IRecurringPtr make(int32_t mode)
    {
        IRecurringPtr rule = NewRecurring(mode);
        const int year = uniform(1590, 2200);
        const int month = uniform(1, 12);
        // Day 0 of the following month is the last day of this one. For December the month is 13,
        // which DateSerial carries into the next year.
        const int lastDay = common::Day(common::DateSerial(year, month + 1, 0));
        // Half the rules may start on any day, the other half on one of the month's last four
        // days, where shorter months force clamping.
        const int day = uniform(0, 1) ? uniform(1, lastDay) : std::max(1, lastDay - uniform(0, 3));
        // The time is added in seconds, not as a fraction, because many starts lie before 1900:
        // -10 + 0.25 = -9.75 would mean 18:00 on the following day instead of 06:00 on day -10.
        const double start = recur::addSeconds(common::DateSerial(year, month, day), int64_t{uniform(0, 1439)} * 60);
        // One rule in five lasts a whole number of days, so that stops share the start's time of
        // day; the others last a number of minutes. A length of zero can occur in both.
        const int64_t length = uniform(0, 4) == 0 ? int64_t{uniform(0, 40)} * kDay : int64_t{uniform(0, 40 * 1440)} * 60;
        rule->setCount(1000000);
        // Never -1, which would make the step 0 and Before raise a division by zero.
        rule->setInterval(uniform(0, 3));
        rule->setDtgStart(start);
        rule->setDtgStop(recur::addSeconds(start, length));
        // An offset written directly may lie anywhere, far from the start's own Easter.
        if (auto easter = std::dynamic_pointer_cast<clsRecurEaster>(rule); easter && uniform(0, 3) == 0)
            easter->setEasterOffs(uniform(-1500, 1500));
        return rule;
    }

    // A window start from shortly before the first occurrence up to Years later.
    double windowStart(const IRecurring& rule, int years)
    {
        // Widened to 64 bits before the multiplication: 120 years are up to 63244800 minutes, or
        // 3794688000 seconds, more than 32 bits hold.
        const int64_t seconds = int64_t{uniform(-60 * 1440, years * 366 * 1440)} * 60;
        return recur::addSeconds(rule.DtgStart(), seconds);
    }
};

std::string describe(const IRecurring& rule, double T, int32_t before, int32_t n, double t0, double t1)
{
    std::ostringstream os;
    os << "mode " << rule.Mode() << " from " << text(rule.DtgStart()) << " to " << text(rule.DtgStop())
       << " interval " << rule.Interval() << ": Before(" << text(T) << ") = " << before << " skips occurrence " << n
       << " (" << text(t0) << " - " << text(t1) << ")";
    return os.str();
}

struct PropertyCase {
    const char* name;
    int32_t mode;
    int years;           // how far after the start the windows begin
    int32_t occurrences; // occurrences in about that time
};

void PrintTo(const PropertyCase& c, std::ostream* os) { *os << c.name; }

const PropertyCase kPropertyCases[] = {
    {"daily", ermDaily, 2, 730},        {"weekly", ermWeekly, 8, 416},      {"monthly", ermMonthly, 40, 480},
    {"yearly", ermYearly, 120, 120},    {"easter", ermEaster, 120, 120},
};

class BeforeProperty : public ::testing::TestWithParam<PropertyCase> {};

// Stepping on from max(1, Before(T)) finds every occurrence that ends after T: no occurrence
// before that number ends after T. Half the windows start at random, half inside a random
// occurrence, where a count that runs ahead shows at once.
TEST_P(BeforeProperty, SkipsOnlyOccurrencesThatEndByTheWindowStart)
{
    // A fixed seed makes a failure repeat on the next run with the same standard library. Adding
    // the mode gives each rule kind its own sequence.
    std::mt19937 rng(20261217u + static_cast<unsigned>(GetParam().mode));
    RandomRule random{rng};
    int failures = 0;
    for (int r = 0; r < 1500 && failures < 5; ++r) {
        IRecurringPtr rule = random.make(GetParam().mode);
        for (int w = 0; w < 4; ++w) {
            double T = random.windowStart(*rule, GetParam().years);
            if (w % 2 == 1) {
                // The number of occurrences in the time span shrinks with the step: a yearly rule
                // with interval 3 draws from 1 to 120 / 4 = 30.
                const int32_t m = random.uniform(1, GetParam().occurrences / (rule->Interval() + 1));
                double t0 = 0, t1 = 0;
                ASSERT_EQ(rule->Instance(m, t0, t1), 1);
                const int64_t length = recur::secondsBetween(t0, t1);
                // An occurrence shorter than a second has no inside to place a window in, and the
                // upper bound below would become negative.
                if (length < 1)
                    continue;
                // At most length - 1 seconds after the start, so this occurrence still ends after
                // T and Before must not skip it.
                T = recur::addSeconds(t0, random.uniform(0, static_cast<int>(length - 1)));
            }
            const int32_t before = rule->Before(T);
            // Does nothing when Before returns 1 or less, as no occurrence is skipped then.
            for (int32_t n = 1; n < before; ++n) {
                double t0 = 0, t1 = 0;
                ASSERT_EQ(rule->Instance(n, t0, t1), 1);
                // Compared by time key because plain OLE numbers before 1900 run backwards within
                // a day. Ending exactly at T is allowed.
                if (timeKey(t1) > timeKey(T)) {
                    ADD_FAILURE() << describe(*rule, T, before, n, t0, t1);
                    ++failures;
                    break;
                }
            }
        }
    }
}

// Daily and weekly rules keep the count from the first occurrence's stop exactly.
TEST_P(BeforeProperty, DailyAndWeeklyCountFromTheStop)
{
    const int32_t mode = GetParam().mode;
    if (mode != ermDaily && mode != ermWeekly)
        GTEST_SKIP() << "months, years and Easter bound their count differently";
    std::mt19937 rng(7u + static_cast<unsigned>(mode));
    RandomRule random{rng};
    const QString unit = mode == ermDaily ? QStringLiteral("d") : QStringLiteral("ww");
    for (int r = 0; r < 500; ++r) {
        IRecurringPtr rule = random.make(mode);
        const double T = random.windowStart(*rule, GetParam().years);
        // DateDiff counts the day or week boundaries crossed, not full periods, and is negative
        // for a window before the stop. The integer division below then truncates toward zero, as
        // the rule does.
        const int64_t d = common::DateDiff(unit, rule->DtgStop(), T);
        EXPECT_EQ(rule->Before(T), d / (rule->Interval() + 1) + 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Recur, BeforeProperty, ::testing::ValuesIn(kPropertyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// The walk over a period

struct Seen {
    // Holds the dates as text so that expected values can be written as literals and failures can
    // be read.
    int32_t n;
    std::string t0;
    std::string t1;
    bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Seen& s) { return os << s.n << " " << s.t0 << " - " << s.t1; }

// Collects the visited occurrences in the order the walk reports them. The counters are copied out
// only when the caller passes a result, and maxSteps can be lowered to reach the bound with few
// occurrences.
std::vector<Seen> walk(const IRecurring& rule, const char* from, const char* to, OccurrenceWalk* result = nullptr,
                       int32_t maxSteps = kMaxOccurrenceSteps)
{
    std::vector<Seen> seen;
    const OccurrenceWalk w = WalkOccurrences(
        rule, at(from), at(to), [&](int32_t n, double t0, double t1) { seen.push_back({n, text(t0), text(t1)}); },
        maxSteps);
    if (result)
        *result = w;
    return seen;
}

IRecurringPtr rule(int32_t mode, const char* start, const char* stop, int32_t count, int32_t ival)
{
    IRecurringPtr r = NewRecurring(mode);
    r->setCount(count);
    r->setInterval(ival);
    r->setDtgStart(at(start));
    r->setDtgStop(at(stop));
    return r;
}

TEST(RecurWalk, ListsTheOccurrencesOfAMonthFromBefore)
{
    auto daily = rule(ermDaily, "2024-01-01 09:00", "2024-01-01 10:00", 1000, 0);
    OccurrenceWalk w;
    const auto seen = walk(*daily, "2024-03-01", "2024-04-01", &w);
    ASSERT_EQ(seen.size(), 31u);
    // 1 March is day 31 + 29 + 1 = 61 of the leap year 2024, so it is occurrence 61 of a rule that
    // starts on 1 January.
    EXPECT_EQ(seen.front(), (Seen{61, "2024-03-01 09:00:00", "2024-03-01 10:00:00"}));
    EXPECT_EQ(seen.back(), (Seen{91, "2024-03-31 09:00:00", "2024-03-31 10:00:00"}));
    EXPECT_EQ(w.overlapping, 31);
    // Allows one occurrence more than the 31 found: the first one past the period, which tells the
    // walk to stop.
    EXPECT_LE(w.examined, 32) << "the walk starts near the period, not at occurrence 1";
    EXPECT_FALSE(w.truncated);
}

TEST(RecurWalk, TouchingThePeriodIsNotOverlapping)
{
    auto daily = rule(ermDaily, "2024-03-01 08:00", "2024-03-01 09:00", 1000, 0);
    // Occurrence 1 ends where the period starts; occurrence 2 starts where it stops.
    const auto seen = walk(*daily, "2024-03-01 09:00", "2024-03-02 08:00");
    EXPECT_TRUE(seen.empty());
}

// Moving the first stop by months would lose this one: 31 January 04:00 becomes 28 February,
// before the period, while the real occurrence runs on to 1 March 04:00.
TEST(RecurWalk, FindsTheClampedMonthEndOccurrence)
{
    auto monthly = rule(ermMonthly, "2023-01-30 20:00", "2023-01-31 04:00", 12, 0);
    const auto seen = walk(*monthly, "2023-03-01", "2023-03-02");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], (Seen{2, "2023-02-28 20:00:00", "2023-03-01 04:00:00"}));
}

// The activity lasts 30 days and February has 28, so occurrence 2 is still running when occurrence
// 3 starts. Both overlap the period.
TEST(RecurWalk, FindsTheSecondOccurrenceOfALongMonthlyActivity)
{
    auto monthly = rule(ermMonthly, "2023-01-01 00:00", "2023-01-31 00:00", 12, 0);
    const auto seen = walk(*monthly, "2023-03-01", "2023-03-02");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], (Seen{2, "2023-02-01 00:00:00", "2023-03-03 00:00:00"}));
    EXPECT_EQ(seen[1], (Seen{3, "2023-03-01 00:00:00", "2023-03-31 00:00:00"}));
}

// Both ends cut through an occurrence: the third ends at 10:30, after the start at 10:00, and the
// fifth starts at 09:00, before the stop at 09:30. Compared as plain negative numbers, both would
// seem to lie outside.
TEST(RecurWalk, ComparesTimesBefore1900InTimeOrder)
{
    auto daily = rule(ermDaily, "1850-06-01 09:00", "1850-06-01 10:30", 30, 0);
    const auto seen = walk(*daily, "1850-06-03 10:00", "1850-06-05 09:30");
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], (Seen{3, "1850-06-03 09:00:00", "1850-06-03 10:30:00"}));
    EXPECT_EQ(seen[2], (Seen{5, "1850-06-05 09:00:00", "1850-06-05 10:30:00"}));
}

TEST(RecurWalk, HolidayFrom1583FindsItsDayQuickly)
{
    // Easter returns midnight, so subtracting whole days stays at midnight even for these negative
    // dates.
    const double goodFriday1583 = clsRecurEaster::Easter(1583) - 2;
    clsRecurEaster holiday;
    holiday.setEasterCount(1000000);
    holiday.setDtgStart(goodFriday1583);
    holiday.setDtgStop(goodFriday1583 + 1);
    OccurrenceWalk w;
    const auto seen = walk(holiday, "2024-01-01", "2025-01-01", &w);
    ASSERT_EQ(seen.size(), 1u);
    // 2024 - 1583 + 1 = 442.
    EXPECT_EQ(seen[0], (Seen{442, "2024-03-29 00:00:00", "2024-03-30 00:00:00"}));
    EXPECT_LE(w.examined, 4);
}

TEST(RecurWalk, EndsWithTheRulesLastOccurrence)
{
    auto daily = rule(ermDaily, "2024-03-01 09:00", "2024-03-01 10:00", 10, 0);
    OccurrenceWalk w;
    // The period starts two months before the rule, where Before is negative. Exactly 10 examined
    // occurrences show that the walk begins at 1 and does not spend steps on numbers below it.
    const auto seen = walk(*daily, "2024-01-01", "2025-01-01", &w, 10);
    EXPECT_EQ(seen.size(), 10u);
    EXPECT_EQ(w.examined, 10);
    EXPECT_FALSE(w.truncated) << "the rule ended exactly at the bound";
}

TEST(RecurWalk, StopsAtTheStepBoundAndSaysSo)
{
    // One occurrence more than the bound of 10, the smallest count that leaves something
    // unvisited.
    auto daily = rule(ermDaily, "2024-03-01 09:00", "2024-03-01 10:00", 11, 0);
    OccurrenceWalk w;
    const auto seen = walk(*daily, "2024-01-01", "2025-01-01", &w, 10);
    EXPECT_EQ(seen.size(), 10u);
    EXPECT_TRUE(w.truncated);
}

TEST(RecurWalk, BackwardRuleIsBoundedInsteadOfRunningThroughItsCount)
{
    // An interval of -2 steps one day back per occurrence: every occurrence starts before the
    // period's stop, so only the bound ends the walk.
    auto backwards = rule(ermDaily, "2024-03-01 09:00", "2024-03-01 10:00", 1000000, -2);
    OccurrenceWalk w;
    const auto seen = walk(*backwards, "2024-03-01", "2024-04-01", &w, 1000);
    EXPECT_TRUE(w.truncated);
    EXPECT_EQ(w.examined, 1000);
    EXPECT_EQ(seen.size(), 1u) << "only the first occurrence lies in the period";
}

// The error raised by Before passes through the walk to its caller. Instance would not raise here:
// with step 0 it returns the first occurrence again for each number up to the count.
TEST(RecurWalk, IntervalMinusOneRaisesDivisionByZero)
{
    auto stuck = rule(ermMonthly, "2024-03-01 09:00", "2024-03-01 10:00", 1000000, -1);
    EXPECT_EQ(recurtest::errorOf([&] { walk(*stuck, "2024-02-01", "2024-04-01"); }), com::vbeDivByZero);
}

} // namespace
