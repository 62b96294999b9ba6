// The holiday walk, the two holiday factories, Easter and IsLeapYear.
#include "data/resources/resources.h"

#include "platform/com/comerror.h"
#include "platform/com/oledate.h"

#include <gtest/gtest.h>
#include <vector>

using PelmoraData::HolidayTable;
using PelmoraData::Resources;

namespace {

// Whole day numbers are exact as doubles, so the tests can compare dates with EXPECT_EQ and need
// no tolerance.
double day(int y, int m, int d)
{
    return static_cast<double>(com::oleDayNumber(y, m, d));
}

struct Holiday {
    double t0, t1;
    QString name;
    int32_t level;
    // Compares both times, the name and the level, so a walk that yields the right day under the
    // wrong name still fails.
    bool operator==(const Holiday&) const = default;
};

// GoogleTest finds this by its name and parameter types and uses it in failure messages; a New
// Year entry reads "New Year 2024-1-1 +1d L2".
void PrintTo(const Holiday& h, std::ostream* os)
{
    const auto c = com::civilFromOle(h.t0);
    *os << h.name.toStdString() << " " << c.year << "-" << c.month << "-" << c.day << " +" << (h.t1 - h.t0) << "d L"
        << h.level;
}

// t1 is midnight of the following day, the exclusive end. The level is written as 2 and not as
// kHolidayLevel, so a change to that constant makes these tests fail.
Holiday wholeDay(int y, int m, int d, const char* name)
{
    return {day(y, m, d), day(y, m, d) + 1, QString::fromUtf8(name), 2};
}

// Runs one whole walk; the named bound keeps a faulty walk from running forever.
std::vector<Holiday> walk(Resources& res, double start, double stop)
{
    constexpr int kMaxHolidays = 1000;
    std::vector<Holiday> out;
    Holiday h{};
    bool more = res.GetFirst(start, stop, h.t0, h.t1, h.name, h.level);
    while (more && static_cast<int>(out.size()) < kMaxHolidays) {
        // Stores a copy before the next call, because GetNext writes into the same h.
        out.push_back(h);
        more = res.GetNext(h.t0, h.t1, h.name, h.level);
    }
    return out;
}

// A library whose calendar holds 1 January (by date) and Easter Monday (by Easter offset 1).
HolidayTable newYearAndEasterMonday(Resources& res)
{
    HolidayTable t;
    t.Add(QStringLiteral("New Year"), res.HolidayByDate(1, 1));
    t.Add(QStringLiteral("Easter Monday"), res.HolidayByEaster(1));
    return t;
}

// New Year comes first in the table although it falls after Christmas in a winter period; the
// boundary test depends on this order.
HolidayTable newYearThenChristmas(Resources& res)
{
    HolidayTable t;
    t.Add(QStringLiteral("New Year"), res.HolidayByDate(1, 1));
    t.Add(QStringLiteral("Christmas Day"), res.HolidayByDate(12, 25));
    t.Add(QStringLiteral("Boxing Day"), res.HolidayByDate(12, 26));
    return t;
}

// The tests in this file look only at holidays and dates, so they need no string table under this
// root.
Resources library(const PelmoraData::HolidayCalendar& calendar)
{
    return Resources(QStringLiteral(":/ResourcesTest"), calendar);
}

TEST(HolidayWalk, BuiltInTableHasNoHolidays)
{
    Resources res;
    EXPECT_EQ(res.Holidays().Count(), 0);
    // With no entries the walk ends at once, whether the period spans centuries or, as in the
    // second check, is empty.
    EXPECT_TRUE(walk(res, day(1583, 1, 1), day(9999, 1, 1)).empty());
    EXPECT_TRUE(walk(res, day(2024, 1, 1), day(2024, 1, 1)).empty());
}

TEST(HolidayWalk, HolidayByHolidayThenYearByYear)
{
    Resources res = library(&newYearAndEasterMonday);
    // The result is grouped by holiday, not sorted by date: both New Years come before the first
    // Easter Monday. Easter Sunday fell on 31 March 2024 and 20 April 2025, and offset 1 gives the
    // day after.
    const std::vector<Holiday> expected = {
        wholeDay(2024, 1, 1, "New Year"),
        wholeDay(2025, 1, 1, "New Year"),
        wholeDay(2024, 4, 1, "Easter Monday"),
        wholeDay(2025, 4, 21, "Easter Monday"),
    };
    // New Year 2026 starts exactly at the stop and is left out, but it does not end the entry; the
    // occurrence of 2027 does, and the walk then turns to Easter Monday.
    EXPECT_EQ(walk(res, day(2024, 1, 1), day(2026, 1, 1)), expected);
}

TEST(HolidayWalk, AcrossAYearBoundaryTheTableOrderWins)
{
    Resources res = library(&newYearThenChristmas);
    // The January holiday is listed before the December ones of the year before, because its entry
    // was added first.
    const std::vector<Holiday> expected = {
        wholeDay(2024, 1, 1, "New Year"),
        wholeDay(2023, 12, 25, "Christmas Day"),
        wholeDay(2023, 12, 26, "Boxing Day"),
    };
    EXPECT_EQ(walk(res, day(2023, 12, 20), day(2024, 1, 5)), expected);
}

// name becomes the last part of the test's name, so it must be unique in the suite and made only
// of letters, digits and underscores.
struct EdgeCase {
    const char* name;
    double start, stop;
    std::vector<Holiday> expected;
};

class HolidayWalkEdges : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(HolidayWalkEdges, OverlapOnly)
{
    // A holiday is expected when it starts before the stop and ends after the start. An empty
    // period at noon on 1 January meets both conditions; with the stop before the start, as in
    // StopBeforeStart, no one-day holiday can.
    Resources res = library(&newYearThenChristmas);
    EXPECT_EQ(walk(res, GetParam().start, GetParam().stop), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Periods, HolidayWalkEdges,
    ::testing::Values(
        // A holiday that starts exactly at the period's stop only touches it.
        EdgeCase{"StartsAtStop", day(2023, 12, 20), day(2023, 12, 25), {}},
        // One that ends exactly at the period's start only touches it too.
        EdgeCase{"EndsAtStart", day(2023, 12, 27), day(2023, 12, 31), {}},
        EdgeCase{"OneSecondInside", day(2023, 12, 25) + 1.0 / 86400, day(2023, 12, 25) + 2.0 / 86400,
                 {wholeDay(2023, 12, 25, "Christmas Day")}},
        EdgeCase{"EmptyPeriodInsideADay", day(2024, 1, 1) + 0.5, day(2024, 1, 1) + 0.5,
                 {wholeDay(2024, 1, 1, "New Year")}},
        EdgeCase{"StopBeforeStart", day(2024, 1, 5), day(2023, 12, 20), {}},
        EdgeCase{"FirstYearOfTheRules", day(1583, 1, 1), day(1583, 1, 2), {wholeDay(1583, 1, 1, "New Year")}},
        EdgeCase{"BeforeTheRules", day(1500, 1, 1), day(1582, 12, 31), {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HolidayWalk, GetFirstRestartsAHalfFinishedWalk)
{
    Resources res = library(&newYearAndEasterMonday);
    Holiday a{}, b{};
    ASSERT_TRUE(res.GetFirst(day(2024, 1, 1), day(2026, 1, 1), a.t0, a.t1, a.name, a.level));
    // Moves the walk on to New Year 2025, so the second GetFirst has a position to reset and a
    // different value in b to overwrite.
    ASSERT_TRUE(res.GetNext(b.t0, b.t1, b.name, b.level));
    ASSERT_TRUE(res.GetFirst(day(2024, 1, 1), day(2026, 1, 1), b.t0, b.t1, b.name, b.level));
    EXPECT_EQ(b, a);
}

TEST(HolidayWalk, GetNextAfterTheEndStaysFalse)
{
    Resources res = library(&newYearThenChristmas);
    // Only New Year 2025 overlaps this period. The helper has already received one false by the
    // time it returns, so the calls below come after the end.
    EXPECT_EQ(walk(res, day(2024, 12, 31), day(2025, 1, 2)).size(), 1u);
    double t0 = 0, t1 = 0;
    QString name;
    int32_t level = 0;
    // The entry index stays at the table's count, so a further call finds nothing to try until
    // GetFirst resets it.
    EXPECT_FALSE(res.GetNext(t0, t1, name, level));
    EXPECT_FALSE(res.GetNext(t0, t1, name, level));
}

// ---- the walk's steps, with rules that show where the walk starts and stops ----

// A rule with one-day occurrences on days First + n - 1, n = 1 .. count, whose Before gives a
// fixed answer; it records which occurrences were asked for.
class ScriptedRule : public PelmoraInterfaces::IRecurring {
public:
    // before is the answer Before will give, whatever date it is asked about. This lets a case
    // start the walk at a chosen occurrence, even one that does not fit the period.
    ScriptedRule(double first, int32_t count, int32_t before) : m_first(first), m_count(count), m_before(before) {}
    // Mutable because Instance is const in the interface yet has to record its calls.
    mutable std::vector<int32_t> asked;

    double DtgStart() const override { return m_first; }
    void setDtgStart(double) override {}
    double DtgStop() const override { return m_first + 1; }
    void setDtgStop(double) override {}
    int32_t Parm() const override { return 0; }
    void setParm(int32_t) override {}
    int32_t Interval() const override { return 0; }
    void setInterval(int32_t) override {}
    int32_t Count() const override { return m_count; }
    void setCount(int32_t) override {}
    com::Variant UserData() const override { return {}; }
    void letUserData(const com::Variant&) override {}
    void setUserData(const com::ObjectPtr&) override {}
    int32_t Mode() const override { return 1; }
    bool Dirty() override { return false; }
    int32_t Instance(int32_t n, double& T0, double& T1) const override
    {
        // Recorded ahead of the count check, so the call that finds the rule exhausted is listed
        // too: a count of 2 gives 1, 2, 3.
        asked.push_back(n);
        if (n > m_count)
            return 0;
        // There is no lower limit: n = 0 gives the day before the first, which the ZeroIsTried
        // case needs.
        T0 = m_first + n - 1;
        T1 = T0 + 1;
        return 1;
    }
    int32_t Before(double) const override { return m_before; }

private:
    double m_first;
    int32_t m_count;
    int32_t m_before;
};

// One scripted rule and the outcome expected of it: before and count set up the rule, asked lists
// the occurrence numbers requested in order, and yielded lists those the walk returned.
struct StepCase {
    const char* name;
    int32_t before;
    int32_t count;
    std::vector<int32_t> asked;
    std::vector<double> yielded; // occurrence starts, as days after the rule's first
};

class WalkSteps : public ::testing::TestWithParam<StepCase> {};

TEST_P(WalkSteps, StartsAtBeforeAndStopsAfterThePeriod)
{
    const double first = day(2024, 1, 10);
    // The test keeps its own pointer to the rule that goes into the table, so it can read the
    // recorded calls after the walk.
    auto rule = std::make_shared<ScriptedRule>(first, GetParam().count, GetParam().before);
    Resources res(QStringLiteral(":/ResourcesTest"), [rule](Resources&) {
        HolidayTable t;
        t.Add(QStringLiteral("scripted"), rule);
        return t;
    });
    // The period covers days first+0 .. first+2 (occurrences 1 to 3).
    std::vector<double> yielded;
    for (const Holiday& h : walk(res, first, first + 3))
        yielded.push_back(h.t0 - first);
    EXPECT_EQ(yielded, GetParam().yielded);
    // The yielded days alone would not show a walk that starts too early or runs on too long; the
    // list of calls does.
    EXPECT_EQ(rule->asked, GetParam().asked);
}

// In ZeroIsTried, occurrence 0 ends just as the period starts and is skipped, 1 to 3 are yielded,
// 4 starts at the stop and is skipped, and 5 starts after it and ends the entry. With count 2 the
// rule itself ends the entry at occurrence 3.
INSTANTIATE_TEST_SUITE_P(
    Before, WalkSteps,
    ::testing::Values(
        // Before 0 stays 0: occurrence 0 (the day before the first) is asked for and skipped.
        StepCase{"ZeroIsTried", 0, 10, {0, 1, 2, 3, 4, 5}, {0, 1, 2}},
        StepCase{"NegativeStartsAtOne", -4, 10, {1, 2, 3, 4, 5}, {0, 1, 2}},
        StepCase{"LaterStartSkipsEarlierOnes", 3, 10, {3, 4, 5}, {2}},
        // Occurrence 4 starts exactly at the stop; occurrence 5 lies after it and ends the holiday.
        StepCase{"CountEndsTheRule", 1, 2, {1, 2, 3}, {0, 1}},
        StepCase{"NoOccurrences", 1, 0, {1}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HolidayWalk, ARuleThatOverflowsRaisesToTheCaller)
{
    Resources res = library([](Resources& r) {
        HolidayTable t;
        t.Add(QStringLiteral("Easter"), r.HolidayByEaster(0));
        return t;
    });
    double t0 = 0, t1 = 0;
    QString name;
    int32_t level = 0;
    // Easter 9999 is yielded; the next occurrence would lie in the year 10000.
    ASSERT_TRUE(res.GetFirst(day(9999, 1, 1), day(9999, 12, 31), t0, t1, name, level));
    EXPECT_EQ(t0, res.Easter(9999));
    // Easter 9999 lies inside the period, so the walk cannot tell that the entry is finished and
    // asks for the next occurrence. GetNext does not catch the rule's error, and it reaches the
    // caller.
    EXPECT_THROW(res.GetNext(t0, t1, name, level), com::ComError);
}

// ---- the holiday factories ----

TEST(HolidayFactories, ByDateIsAYearlyRuleFrom1583)
{
    Resources res;
    // Without a LastYear the rule gets the fixed count of 1000000, checked below.
    auto rule = res.HolidayByDate(12, 25);
    EXPECT_EQ(rule->Mode(), PelmoraInterfaces::ermYearly);
    EXPECT_EQ(rule->DtgStart(), day(1583, 12, 25));
    EXPECT_EQ(rule->DtgStop(), day(1583, 12, 26));
    EXPECT_EQ(rule->Count(), 1000000);
    EXPECT_EQ(rule->Interval(), 0);
    double t0 = 0, t1 = 0;
    // Occurrences are numbered from 1 in the first year, so 2024 is number 2024 - 1583 + 1 = 442.
    ASSERT_EQ(rule->Instance(2024 - 1583 + 1, t0, t1), 1);
    EXPECT_EQ(t0, day(2024, 12, 25));
    EXPECT_EQ(t1, day(2024, 12, 26));
}

TEST(HolidayFactories, ByEasterKeepsTheDistanceFromEasterSunday)
{
    Resources res;
    auto rule = res.HolidayByEaster(-2); // Good Friday
    EXPECT_EQ(rule->Mode(), PelmoraInterfaces::ermEaster);
    // 10 April less two days is 8 April, so the rule starts on the holiday itself and not on
    // Easter Sunday.
    EXPECT_EQ(rule->DtgStart(), day(1583, 4, 8)); // Easter Sunday 1583 was 10 April
    EXPECT_EQ(rule->DtgStop() - rule->DtgStart(), 1.0);
    EXPECT_EQ(rule->Count(), 1000000);
    EXPECT_EQ(rule->Interval(), 0);
    double t0 = 0, t1 = 0;
    // Occurrence 443 belongs to 2025: Easter Sunday is 20 April, and the offset of -2 gives 18
    // April.
    ASSERT_EQ(rule->Instance(2025 - 1583 + 1, t0, t1), 1);
    EXPECT_EQ(t0, day(2025, 4, 18));
}

TEST(HolidayFactories, DuplicateNamesAreRefused)
{
    Resources res;
    // A separate table filled by hand; res serves only as the factory for the rules.
    HolidayTable t;
    t.Add(QStringLiteral("Day"), res.HolidayByDate(1, 1));
    try {
        t.Add(QStringLiteral("Day"), res.HolidayByDate(1, 2));
        // Reached only if Add accepts the duplicate; without it the test would pass when no error
        // is raised.
        FAIL() << "no error";
    } catch (const com::ComError& e) {
        EXPECT_EQ(e.number(), com::vbeKeyExists);
    }
    t.Add(QStringLiteral("day"), res.HolidayByDate(1, 2)); // names compare exactly
    // "Day" and "day" make two entries, which also shows that the refused duplicate left nothing
    // behind.
    EXPECT_EQ(t.Count(), 2);
}

// ---- Easter and IsLeapYear ----

TEST(Calendar, EasterSunday)
{
    Resources res;
    // The dates include one in March and, for 1943, 25 April, the latest date Easter can fall on.
    EXPECT_EQ(res.Easter(2024), day(2024, 3, 31));
    EXPECT_EQ(res.Easter(2025), day(2025, 4, 20));
    EXPECT_EQ(res.Easter(1943), day(1943, 4, 25));
}

struct LeapCase {
    int32_t year;
    bool leap;
};

class IsLeapYear : public ::testing::TestWithParam<LeapCase> {};

TEST_P(IsLeapYear, TrueForYearsWithA29February)
{
    Resources res;
    EXPECT_EQ(res.IsLeapYear(GetParam().year), GetParam().leap);
}

// 1900 and 2000 separate the rule for centuries from the one for every 400 years. 0 is read as
// 2000, 29 as 2029 and 96 as 1996, while 100 is taken as written and, as a century not divisible
// by 400, is no leap year.
INSTANTIATE_TEST_SUITE_P(Years, IsLeapYear,
                         ::testing::Values(LeapCase{2023, false}, LeapCase{2024, true}, LeapCase{1900, false},
                                           LeapCase{2000, true}, LeapCase{1583, false}, LeapCase{9996, true},
                                           // two-digit years are read as dates read them
                                           LeapCase{0, true}, LeapCase{29, false}, LeapCase{96, true},
                                           LeapCase{100, false}),
                         [](const auto& info) { return "Y" + std::to_string(info.param.year); });

TEST(Calendar, IsLeapYearOutsideTheDateRangeIsAnInvalidCall)
{
    Resources res;
    // 10000 is just above the last accepted year, and -1 shows that negative numbers are not read
    // as two-digit years.
    for (int32_t y : {10000, -1, INT32_MAX}) {
        try {
            res.IsLeapYear(y);
            // Unlike FAIL, ADD_FAILURE does not leave the test, so the remaining years are still
            // checked; the streamed year tells which one failed.
            ADD_FAILURE() << y;
        } catch (const com::ComError& e) {
            EXPECT_EQ(e.number(), com::vbeInvalidCall) << y;
        }
    }
}

} // namespace
