// The six time scales: snapping a start, stepping through time, the lines and labels that the
// time-window manager draws from them, the constants, and the errors of the date arithmetic.
#include "shell/mainwindow/timescales.h"

#include "common/clock.h"
#include "common/datemath.h"
#include "data/resources/resources.h"
#include "platform/com/comerror.h"
#include "platform/com/oledate.h"
#include "shell/tests/localepin.h"
#include "timegrid/viewports.h"
#include "platform/com/tests/errorof.h"

#include <QDate>
#include <QTime>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

using namespace PelmoraShell;
using namespace VarnettaLib;
using PelmoraShell::testing::danish;
using PelmoraShell::testing::ScopedLocale;
using PelmoraShell::testing::unitedStates;

namespace {

// Builds the platform's date value, days as a double with the time of day as the fraction. The
// time fields default to midnight, so at(2026, 4, 1) is the start of that day and at(2026, 4, 1,
// 16) lies 16/24 further on.
double at(int y, int m, int d, int h = 0, int n = 0, int s = 0)
{
    return com::oleFromCivil({y, m, d, h, n, s});
}

// Dates in failure messages as text.
QString text(double date)
{
    // Dates are compared as text down to the second. Sums such as start + 1.0 / 24 can differ from
    // a directly built date in the last bits of the double, which an equality test on the raw
    // values would report as a failure.
    const com::CivilDateTime c = com::civilFromOle(date);
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", c.year, c.month, c.day, c.hour, c.minute,
                             c.second);
}

using comtest::errorOf;

enum class Loc { DK, US };

// Loc is a plain tag that is turned into a QLocale when a test runs, so the case tables hold no
// QLocale objects during static initialization.
QLocale localeOf(Loc l) { return l == Loc::DK ? danish() : unitedStates(); }

// Makes a fresh scale with no start set and no texts loaded. Tests that look at labels must call
// LoadResources themselves. A value outside the six views gives a null pointer, which the callers
// here use without a check.
IViewPortPtr makeScale(EViews view)
{
    switch (view) {
    case evpPartDay: return std::make_shared<clsViewPartDay>();
    case evpDay: return std::make_shared<clsViewDay>();
    case evpWeek: return std::make_shared<clsViewWeek>();
    case evpMonth: return std::make_shared<clsViewMonth>();
    case evpQuartYear: return std::make_shared<clsViewQuartYear>();
    case evpHalfYear: return std::make_shared<clsViewHalfYear>();
    }
    return nullptr;
}

const char* scaleName(EViews view)
{
    static const char* names[] = {"", "PartDay", "Day", "Week", "Month", "QuartYear", "HalfYear"};
    // Indexed by the enum's own value, so the table must keep the order of EViews with the blank
    // entry at 0. There is no bounds check: a new view needs an entry here as well as a case in
    // makeScale.
    return names[view];
}

TravinLib::IResourcesPtr builtInResources()
{
    // Built on the first call and then shared by the tests of this process, so a test must not
    // change it.
    static const auto res = std::make_shared<PelmoraData::Resources>();
    return res;
}

// ---------------------------------------------------------------------------------------------
// Start (let): the snapping of a start to the scale's grid.

struct SnapCase {
    const char* name;
    EViews view;
    Loc locale;
    double given;
    double expected;
};

// GoogleTest finds this by argument lookup and prints the case's name; without it a failure would
// show the raw bytes of the struct.
void PrintTo(const SnapCase& c, std::ostream* os) { *os << c.name; }

class SnapTest : public ::testing::TestWithParam<SnapCase> {};

TEST_P(SnapTest, StartSnapsToTheGrid)
{
    const SnapCase& c = GetParam();
    // The locale is pinned before the scale is made and started, because the month scale takes the
    // first day of the week from it: Thursday 2 April 2026 snaps to Monday 30 March in Denmark but
    // to Sunday 29 March in the United States.
    ScopedLocale locale(localeOf(c.locale));
    const IViewPortPtr s = makeScale(c.view);
    s->Start(c.given);
    EXPECT_EQ(text(s->Start()), text(c.expected));
}

// The day scale rounds down to 00:00, 08:00 or 16:00, so 07:59 gives 00:00. The part-day grid is
// the hours 1, 4, 7 and on to 22 and is not a plain round-down: 21:00 goes forward to 22:00, while
// 23:59 goes back to it. The month scale goes back to the first day of the week, the two longest
// scales to the first of the month.
INSTANTIATE_TEST_SUITE_P(
    Scales, SnapTest,
    ::testing::Values(
        SnapCase{"Day_2359_to_1600", evpDay, Loc::DK, at(2026, 4, 1, 23, 59), at(2026, 4, 1, 16)},
        SnapCase{"Day_0000_stays", evpDay, Loc::DK, at(2026, 4, 1), at(2026, 4, 1)},
        SnapCase{"Day_0759_to_0000", evpDay, Loc::DK, at(2026, 4, 1, 7, 59), at(2026, 4, 1)},
        SnapCase{"Day_0800_stays", evpDay, Loc::DK, at(2026, 4, 1, 8), at(2026, 4, 1, 8)},
        SnapCase{"PartDay_0000_to_0100", evpPartDay, Loc::DK, at(2026, 4, 1), at(2026, 4, 1, 1)},
        SnapCase{"PartDay_0030_to_0100", evpPartDay, Loc::DK, at(2026, 4, 1, 0, 30), at(2026, 4, 1, 1)},
        SnapCase{"PartDay_0310_to_0400", evpPartDay, Loc::DK, at(2026, 4, 1, 3, 10), at(2026, 4, 1, 4)},
        SnapCase{"PartDay_2100_to_2200", evpPartDay, Loc::DK, at(2026, 4, 1, 21), at(2026, 4, 1, 22)},
        SnapCase{"PartDay_2359_to_2200", evpPartDay, Loc::DK, at(2026, 4, 1, 23, 59), at(2026, 4, 1, 22)},
        SnapCase{"Week_keeps_the_day", evpWeek, Loc::DK, at(2026, 4, 2, 15, 30), at(2026, 4, 2)},
        SnapCase{"Month_Thursday_to_Monday_DK", evpMonth, Loc::DK, at(2026, 4, 2, 15, 30), at(2026, 3, 30)},
        SnapCase{"Month_Thursday_to_Sunday_US", evpMonth, Loc::US, at(2026, 4, 2, 15, 30), at(2026, 3, 29)},
        SnapCase{"Month_Monday_stays_DK", evpMonth, Loc::DK, at(2026, 3, 30, 9), at(2026, 3, 30)},
        SnapCase{"Month_Sunday_to_Monday_before_DK", evpMonth, Loc::DK, at(2026, 4, 5), at(2026, 3, 30)},
        SnapCase{"QuartYear_first_of_month", evpQuartYear, Loc::DK, at(2026, 5, 17, 15), at(2026, 5, 1)},
        SnapCase{"HalfYear_first_of_month", evpHalfYear, Loc::DK, at(2026, 12, 31, 23, 59), at(2026, 12, 1)}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Move: the steps, stored without snapping again.

struct StepCase {
    const char* name;
    EViews view;
    Loc locale;
    double start; // already on the scale's grid
    // Held as a plain integer and not as ETimeDelta, so that the table can also carry steps
    // outside the enum, such as 5 and -1.
    int32_t step;
    double expected;
};

void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

// Wednesday 1 April 2026, 14:37:20.
const double kNow = at(2026, 4, 1, 14, 37, 20);
// Monday 6 April 2026, 09:15: a first day of the week in Denmark.
const double kMondayNow = at(2026, 4, 6, 9, 15);

class StepTest : public ::testing::TestWithParam<StepCase> {};

// Sets a start, makes one step and checks both what Move returns and what Start reads back
// afterwards. The clock matters to the vpNow cases; the other expected dates follow from the start
// alone.
TEST_P(StepTest, MoveGoesWhereTheStepSays)
{
    const StepCase& c = GetParam();
    ScopedLocale locale(localeOf(c.locale));
    // The case's name picks the clock: a name with "OnMonday" in it runs on Monday 6 April 2026 at
    // 09:15, any other on Wednesday 1 April at 14:37:20. Renaming a case can therefore change its
    // result.
    common::ScopedClock clock(std::make_shared<common::TestClock>(
        std::string(c.name).find("OnMonday") != std::string::npos ? kMondayNow : kNow));
    const IViewPortPtr s = makeScale(c.view);
    s->Start(c.start);
    // Setting a start snaps it, so a case with an off-grid start would step from another date than
    // the table says. The assertion stops such a case before the step is judged.
    ASSERT_EQ(text(s->Start()), text(c.start)) << "the case's start is not on the grid";
    EXPECT_EQ(text(s->Move(static_cast<ETimeDelta>(c.step))), text(c.expected));
    // The result is the stored start, as it stands.
    EXPECT_EQ(text(s->Start()), text(c.expected));
}

// A slow step is 8 hours on the day scale and 3 on the part-day scale, so 01:00 back gives 22:00
// the day before. A fast step goes to a midnight on the day scale and to 07:00 on the part-day
// scale. A start that already stands on that mark goes a whole day: 07:00 forward gives 07:00
// tomorrow, while 04:00 forward gives 07:00 today.
INSTANTIATE_TEST_SUITE_P(
    HourScales, StepTest,
    ::testing::Values(
        StepCase{"Day_FBwd_from_0000_previous_midnight", evpDay, Loc::DK, at(2026, 4, 1), vpFBwd, at(2026, 3, 31)},
        StepCase{"Day_FBwd_from_0800_same_midnight", evpDay, Loc::DK, at(2026, 4, 1, 8), vpFBwd, at(2026, 4, 1)},
        StepCase{"Day_FBwd_from_1600_same_midnight", evpDay, Loc::DK, at(2026, 4, 1, 16), vpFBwd, at(2026, 4, 1)},
        StepCase{"Day_FFwd_from_0000", evpDay, Loc::DK, at(2026, 4, 1), vpFFwd, at(2026, 4, 2)},
        StepCase{"Day_FFwd_from_1600", evpDay, Loc::DK, at(2026, 4, 1, 16), vpFFwd, at(2026, 4, 2)},
        StepCase{"Day_FFwd_across_the_year", evpDay, Loc::DK, at(2026, 12, 31, 8), vpFFwd, at(2027, 1, 1)},
        StepCase{"Day_SBwd", evpDay, Loc::DK, at(2026, 4, 1), vpSBwd, at(2026, 3, 31, 16)},
        StepCase{"Day_SFwd", evpDay, Loc::DK, at(2026, 4, 1, 16), vpSFwd, at(2026, 4, 2)},
        StepCase{"PartDay_FFwd_from_0400_same_day", evpPartDay, Loc::DK, at(2026, 4, 1, 4), vpFFwd, at(2026, 4, 1, 7)},
        StepCase{"PartDay_FFwd_from_0700_next_day", evpPartDay, Loc::DK, at(2026, 4, 1, 7), vpFFwd, at(2026, 4, 2, 7)},
        StepCase{"PartDay_FBwd_from_1000_same_day", evpPartDay, Loc::DK, at(2026, 4, 1, 10), vpFBwd, at(2026, 4, 1, 7)},
        StepCase{"PartDay_FBwd_from_0700_day_before", evpPartDay, Loc::DK, at(2026, 4, 1, 7), vpFBwd, at(2026, 3, 31, 7)},
        StepCase{"PartDay_SBwd", evpPartDay, Loc::DK, at(2026, 4, 1, 1), vpSBwd, at(2026, 3, 31, 22)},
        StepCase{"PartDay_SFwd", evpPartDay, Loc::DK, at(2026, 4, 1, 22), vpSFwd, at(2026, 4, 2, 1)}),
    [](const auto& info) { return std::string(info.param.name); });

// Slow steps are a day on the week scale, a week on the month scale and a month on the two
// longest. Fast steps go to the next or previous first of the month on the month scale and first
// day of the week on the week scale. The result may lie off the scale's own grid: the month scale
// goes from Monday 1 June back to 1 May, a Friday, and keeps it.
INSTANTIATE_TEST_SUITE_P(
    DayScales, StepTest,
    ::testing::Values(
        // Monday 1 June 2026 is the 1st; Monday 30 March 2026 is not.
        StepCase{"Month_FBwd_from_Monday_the_1st", evpMonth, Loc::DK, at(2026, 6, 1), vpFBwd, at(2026, 5, 1)},
        StepCase{"Month_FBwd_from_Monday_not_the_1st", evpMonth, Loc::DK, at(2026, 3, 30), vpFBwd, at(2026, 3, 1)},
        StepCase{"Month_FFwd", evpMonth, Loc::DK, at(2026, 12, 28), vpFFwd, at(2027, 1, 1)},
        StepCase{"Month_SBwd_previous_Monday", evpMonth, Loc::DK, at(2026, 3, 30), vpSBwd, at(2026, 3, 23)},
        StepCase{"Month_SFwd_next_Sunday_US", evpMonth, Loc::US, at(2026, 3, 29), vpSFwd, at(2026, 4, 5)},
        StepCase{"Week_FBwd_from_Thursday_to_Monday", evpWeek, Loc::DK, at(2026, 4, 2), vpFBwd, at(2026, 3, 30)},
        StepCase{"Week_FBwd_from_Monday_a_week_back", evpWeek, Loc::DK, at(2026, 3, 30), vpFBwd, at(2026, 3, 23)},
        StepCase{"Week_FFwd_from_Thursday_to_Monday", evpWeek, Loc::DK, at(2026, 4, 2), vpFFwd, at(2026, 4, 6)},
        StepCase{"Week_FFwd_from_Sunday_US_a_week_on", evpWeek, Loc::US, at(2026, 4, 5), vpFFwd, at(2026, 4, 12)},
        StepCase{"Week_SBwd", evpWeek, Loc::DK, at(2026, 4, 1), vpSBwd, at(2026, 3, 31)},
        StepCase{"Week_SFwd", evpWeek, Loc::DK, at(2026, 4, 1), vpSFwd, at(2026, 4, 2)},
        StepCase{"QuartYear_SBwd_across_the_year", evpQuartYear, Loc::DK, at(2026, 1, 1), vpSBwd, at(2025, 12, 1)},
        StepCase{"HalfYear_SFwd_across_the_year", evpHalfYear, Loc::DK, at(2026, 12, 1), vpSFwd, at(2027, 1, 1)}),
    [](const auto& info) { return std::string(info.param.name); });

// vpNow of every scale on the test clock, Wednesday 1 April 2026 14:37:20.
INSTANTIATE_TEST_SUITE_P(
    Now, StepTest,
    ::testing::Values(
        StepCase{"PartDay", evpPartDay, Loc::DK, at(2026, 1, 1, 1), vpNow, at(2026, 4, 1, 14)},
        StepCase{"Day", evpDay, Loc::DK, at(2026, 1, 1), vpNow, at(2026, 4, 1, 14)},
        StepCase{"Week", evpWeek, Loc::DK, at(2026, 1, 1), vpNow, at(2026, 4, 1)},
        // Today itself, not the first day of its week: nothing snaps after a step.
        StepCase{"Month", evpMonth, Loc::DK, at(2025, 12, 29), vpNow, at(2026, 4, 1)},
        StepCase{"QuartYear_DK", evpQuartYear, Loc::DK, at(2026, 1, 1), vpNow, at(2026, 3, 30)},
        StepCase{"QuartYear_US", evpQuartYear, Loc::US, at(2026, 1, 1), vpNow, at(2026, 3, 29)},
        StepCase{"HalfYear_DK", evpHalfYear, Loc::DK, at(2026, 1, 1), vpNow, at(2026, 3, 30)},
        // On a first day of the week the quarter goes a whole week back.
        StepCase{"QuartYear_OnMonday", evpQuartYear, Loc::DK, at(2026, 1, 1), vpNow, at(2026, 3, 30)},
        StepCase{"Week_OnMonday", evpWeek, Loc::DK, at(2026, 1, 1), vpNow, at(2026, 4, 6)}),
    [](const auto& info) { return std::string(info.param.name); });

// Steps outside 0 to 4 leave the start as it is.
INSTANTIATE_TEST_SUITE_P(
    OutOfRange, StepTest,
    ::testing::Values(
        StepCase{"PartDay_5", evpPartDay, Loc::DK, at(2026, 4, 1, 4), 5, at(2026, 4, 1, 4)},
        StepCase{"Week_5", evpWeek, Loc::DK, at(2026, 4, 2), 5, at(2026, 4, 2)},
        StepCase{"QuartYear_5", evpQuartYear, Loc::DK, at(2026, 4, 1), 5, at(2026, 4, 1)},
        StepCase{"Month_minus_1", evpMonth, Loc::DK, at(2026, 3, 30), -1, at(2026, 3, 30)}),
    [](const auto& info) { return std::string(info.param.name); });

// The fast steps of the quarter and half year from the first of every month of 2026, across the
// year change on both sides.
TEST(FastStepTable, QuarterAndHalfYearFromEveryMonth)
{
    ScopedLocale locale(danish());
    struct Row {
        int qBack[2], qFwd[2], hBack[2], hFwd[2]; // {year, month}
    };
    // Row m - 1 belongs to month m, two rows to a line. The targets are March, June, September and
    // December for the quarter, June and December for the half year. They are not simply the
    // nearest one: from April the quarter goes back to December 2025, past March, and forward to
    // June. From December it goes back to September and forward to March 2027.
    const Row rows[12] = {
        {{2025, 12}, {2026, 3}, {2025, 12}, {2026, 6}},  {{2025, 12}, {2026, 3}, {2025, 12}, {2026, 6}},
        {{2025, 12}, {2026, 6}, {2025, 12}, {2026, 6}},  {{2025, 12}, {2026, 6}, {2025, 12}, {2026, 6}},
        {{2025, 12}, {2026, 6}, {2025, 12}, {2026, 6}},  {{2026, 3}, {2026, 9}, {2025, 12}, {2026, 12}},
        {{2026, 3}, {2026, 9}, {2025, 12}, {2026, 12}},  {{2026, 3}, {2026, 9}, {2025, 12}, {2026, 12}},
        {{2026, 6}, {2026, 12}, {2025, 12}, {2026, 12}}, {{2026, 6}, {2026, 12}, {2025, 12}, {2026, 12}},
        {{2026, 6}, {2026, 12}, {2025, 12}, {2026, 12}}, {{2026, 9}, {2027, 3}, {2026, 6}, {2027, 6}},
    };
    for (int m = 1; m <= 12; ++m) {
        SCOPED_TRACE(m);
        const Row& r = rows[m - 1];
        // Makes a new scale for each step, since Move stores its result and a second step on the
        // same scale would begin from there. The first of a month is already on the grid of both
        // scales, so Start leaves it alone.
        const auto step = [&](EViews view, ETimeDelta d) {
            const IViewPortPtr s = makeScale(view);
            s->Start(at(2026, m, 1));
            return text(s->Move(d));
        };
        EXPECT_EQ(step(evpQuartYear, vpFBwd), text(at(r.qBack[0], r.qBack[1], 1)));
        EXPECT_EQ(step(evpQuartYear, vpFFwd), text(at(r.qFwd[0], r.qFwd[1], 1)));
        EXPECT_EQ(step(evpHalfYear, vpFBwd), text(at(r.hBack[0], r.hBack[1], 1)));
        EXPECT_EQ(step(evpHalfYear, vpFFwd), text(at(r.hFwd[0], r.hFwd[1], 1)));
    }
}

// The manager sets a new start after a step; the scale itself never snaps the step's result.
TEST(StepThenStart, OnlyTheManagersStartSnaps)
{
    // The Danish locale makes Monday the day that the month scale snaps to, and the clock stands
    // on a Wednesday. The two must differ, or a snapped and an unsnapped result would look the
    // same.
    ScopedLocale locale(danish());
    common::ScopedClock clock(std::make_shared<common::TestClock>(kNow));
    Viewports views;
    for (int v = evpMin; v <= evpMax; ++v)
        views.Add(makeScale(static_cast<EViews>(v)));
    views.View(evpMonth);
    EXPECT_EQ(text(views.Move(vpNow)), text(at(2026, 4, 1))); // Wednesday: not snapped
    EXPECT_EQ(text(views.Start()), text(at(2026, 4, 1)));
    // Selecting the view that is already selected still sets the scale's start again from the
    // manager's date, and this time 1 April is snapped to Monday 30 March.
    views.View(evpMonth); // the manager hands the master date again
    EXPECT_EQ(text(views.Start()), text(at(2026, 3, 30)));
}

// ---------------------------------------------------------------------------------------------
// Lines through the real time-window manager.

struct Line {
    char kind; // S(ection), M(ajor), m(inor)
    QString when;
    QString name;
    bool operator==(const Line&) const = default;
};

// Listens to the manager and keeps the lines in the order in which they arrive, so that tests can
// ask for the first and last line of a kind.
class Recorder : public ViewportsEvents {
public:
    std::vector<Line> lines;
    // Tests that enumerate more than once with the same recorder depend on this: without it the
    // lines of the earlier start would still be in the lists that they compare.
    void OnClear() override { lines.clear(); }
    void OnSection(double d, const QString& n) override { lines.push_back({'S', text(d), n}); }
    void OnMajor(double d, const QString& n) override { lines.push_back({'M', text(d), n}); }
    void OnMinor(double d, const QString& n) override { lines.push_back({'m', text(d), n}); }
    std::vector<Line> of(char kind) const
    {
        std::vector<Line> out;
        for (const auto& l : lines)
            if (l.kind == kind)
                out.push_back(l);
        return out;
    }
    // Cuts the text to 16 characters, which leaves out the seconds: "2026-04-01 16:00:00" becomes
    // "2026-04-01 16:00". The helper t() cuts in the same way, so the two can be compared
    // directly.
    QStringList when(char kind) const
    {
        QStringList out;
        for (const auto& l : of(kind))
            out << l.when.left(16);
        return out;
    }
    QStringList names(char kind) const
    {
        QStringList out;
        for (const auto& l : of(kind))
            out << l.name;
        return out;
    }
};

// The six scales in a manager, as the main window holds them.
class EnumerateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The scales go in by ascending enum value, and the number that Add gives back must equal
        // that value, because the tests then select a scale by passing the enum to View.
        for (int v = evpMin; v <= evpMax; ++v)
            ASSERT_EQ(views.Add(makeScale(static_cast<EViews>(v))), v);
        // The texts are given to the manager and not to the scales one by one; the labels that the
        // tests expect show that they reach the scales from there.
        views.Resources(builtInResources());
        views.Events().connect(&rec);
    }
    // The order matters. The view is selected first, so that the start is snapped by the scale
    // under test, and the lines are asked for last, when both are in place. The start passed in
    // may be off the grid.
    void show(EViews view, double start)
    {
        views.View(view);
        views.Start(start);
        views.Enumerate();
    }

    // Declared first, so the Danish locale is in force before the manager is built and is given
    // back after the manager and the recorder are gone.
    ScopedLocale locale{danish()};
    Viewports views;
    Recorder rec;
};

// Takes whole hours only. Lines on the half hour have to be compared through text() and the
// recorder's full time instead.
QString t(int y, int m, int d, int h = 0) { return text(at(y, m, d, h)).left(16); }

TEST_F(EnumerateTest, QuarterFromWednesdayFirstOfApril)
{
    show(evpQuartYear, at(2026, 4, 1));
    EXPECT_EQ(rec.when('S'), (QStringList{t(2026, 4, 1), t(2026, 5, 1), t(2026, 6, 1), t(2026, 7, 1)}));
    const QLocale dk = danish();
    EXPECT_EQ(rec.names('S').first(), dk.monthName(4, QLocale::ShortFormat) + " 2026");
    QStringList mondays, weeks;
    // The majors begin on Monday 30 March, two days before the start, and run to the end of the 93
    // days on 3 July. The last one is therefore 29 June, since 6 July is past the end.
    for (double d = at(2026, 3, 30); d < at(2026, 4, 1) + 93; d += 7) {
        mondays << text(d).left(16);
        // The Monday start and the four-day rule are passed in explicitly, so the expected numbers
        // do not depend on the pinned locale that the labels themselves follow.
        weeks << QString::number(common::DatePart("ww", d, common::vbMonday, common::vbFirstFourDays));
    }
    EXPECT_EQ(rec.when('M'), mondays);
    EXPECT_EQ(rec.names('M'), weeks);
    EXPECT_EQ(rec.names('M').first(), "14");
    EXPECT_TRUE(rec.of('m').empty());
}

TEST_F(EnumerateTest, HalfYearFromJulyRunsIntoJanuary)
{
    // The start snaps to 1 July, and 189 days from there end on 6 January 2027. That is why a
    // seventh section on 1 January and a major on Monday 4 January are still inside.
    show(evpHalfYear, at(2026, 7, 15, 10));
    EXPECT_EQ(rec.when('S'), (QStringList{t(2026, 7, 1), t(2026, 8, 1), t(2026, 9, 1), t(2026, 10, 1),
                                          t(2026, 11, 1), t(2026, 12, 1), t(2027, 1, 1)}));
    // Majors on the Mondays from the week that holds 1 July (a Wednesday).
    EXPECT_EQ(rec.when('M').first(), t(2026, 6, 29));
    EXPECT_EQ(rec.when('M').last(), t(2027, 1, 4));
    EXPECT_EQ(rec.names('M').last(), "1");
    EXPECT_TRUE(rec.of('m').empty());
}

TEST_F(EnumerateTest, DayAt1600HasItsFirstSectionAtTheMidnightBefore)
{
    show(evpDay, at(2026, 4, 1, 16));
    EXPECT_EQ(rec.when('S'), (QStringList{t(2026, 4, 1), t(2026, 4, 2)}));
    EXPECT_EQ(rec.when('M'), (QStringList{t(2026, 4, 1, 16), t(2026, 4, 1, 20), t(2026, 4, 2, 0),
                                          t(2026, 4, 2, 4), t(2026, 4, 2, 8), t(2026, 4, 2, 12)}));
    EXPECT_EQ(rec.names('M').first(), QLocale().toString(QTime(16, 0), QLocale::ShortFormat));
    // The minor lines fill the hours between the 4-hour majors, labelled by their hour.
    QStringList hours;
    for (const auto& l : rec.of('m'))
        hours << l.name;
    // The majors stand at 16, 20, 0, 4, 8 and 12, and the minor lines leave out those hours: 24 -
    // 6 = 18 labels. The end, 16:00 on 2 April, is not part of the interval, so 15 comes last.
    EXPECT_EQ(hours.join(' '), "17 18 19 21 22 23 01 02 03 05 06 07 09 10 11 13 14 15");
    EXPECT_EQ(rec.when('m').first(), t(2026, 4, 1, 17));
    EXPECT_EQ(rec.when('m').last(), t(2026, 4, 2, 15));
}

TEST_F(EnumerateTest, DayAt0800HasItsFirstSectionAtTheStart)
{
    // Here midnight is 8 hours back and the first section moves to the start, while from 16:00 it
    // stays at midnight. The second section is at the next midnight in both cases.
    show(evpDay, at(2026, 4, 1, 8));
    EXPECT_EQ(rec.when('S'), (QStringList{t(2026, 4, 1, 8), t(2026, 4, 2)}));
    EXPECT_EQ(rec.when('M').first(), t(2026, 4, 1, 8));
    EXPECT_EQ(rec.of('M').size(), 6u);
}

TEST_F(EnumerateTest, PartDayLinesFromOneInTheMorning)
{
    show(evpPartDay, at(2026, 4, 1, 1));
    EXPECT_EQ(rec.when('S'), QStringList{t(2026, 4, 1, 1)}); // 1 hour after midnight: the start
    // Ten hours from 01:00 end at 11:00, which is excluded, so the hourly majors run from 01:00 to
    // 10:00. One minor line follows each of them at the half hour, without a label.
    EXPECT_EQ(rec.of('M').size(), 10u);
    EXPECT_EQ(rec.when('M').last(), t(2026, 4, 1, 10));
    ASSERT_EQ(rec.of('m').size(), 10u);
    EXPECT_EQ(rec.of('m').front().when, text(at(2026, 4, 1, 1, 30)));
    EXPECT_EQ(rec.of('m').front().name, "");
    // From 19:00 the midnight before is 19 hours back: the first section stays there.
    show(evpPartDay, at(2026, 4, 1, 19));
    // Ten hours from 19:00 reach 05:00 the next day, so the midnight of 2 April is inside and
    // gives a second section.
    EXPECT_EQ(rec.when('S'), (QStringList{t(2026, 4, 1), t(2026, 4, 2)}));
}

TEST_F(EnumerateTest, WeekStartedOnDaysOneToFourHasItsSectionAtTheStart)
{
    for (int day = 30; day <= 33; ++day) { // Monday 30 March to Thursday 2 April
        // Dates count in days, so adding to 1 March runs over the month's end: day 30 is 30 March
        // and day 33 is 1 March + 32, which is 2 April.
        const double start = at(2026, 3, 1) + day - 1;
        SCOPED_TRACE(text(start).toStdString());
        show(evpWeek, start);
        EXPECT_EQ(rec.when('S'), QStringList{text(start).left(16)});
        EXPECT_EQ(rec.of('M').size(), 7u);
        EXPECT_EQ(rec.when('m').first(), text(start + 0.5).left(16)); // noon
    }
}

TEST_F(EnumerateTest, WeekStartedOnDaysFiveToSevenHasItsSectionAtTheNextWeek)
{
    for (int day = 3; day <= 5; ++day) { // Friday 3 to Sunday 5 April
        SCOPED_TRACE(day);
        // The seven days from Friday 3 April end on 10 April. The Monday before the start gets no
        // section here, and Monday 6 April, the first day of week 15, gives the only one.
        show(evpWeek, at(2026, 4, day));
        ASSERT_EQ(rec.when('S'), QStringList{t(2026, 4, 6)});
        EXPECT_EQ(rec.names('S').first(), "Week 15  2026");
    }
}

TEST_F(EnumerateTest, MonthLinesOnTheWeeksAndDays)
{
    // The given Thursday snaps to Monday 30 March, so the interval of 31 days ends on 30 April and
    // the first line lies before the date passed in.
    show(evpMonth, at(2026, 4, 2));
    EXPECT_EQ(rec.when('S').first(), t(2026, 3, 30));
    EXPECT_EQ(rec.names('S').first(), "Week 14 2026");
    EXPECT_EQ(rec.when('S').size(), 5); // 30 March to 27 April; 4 May is the end (S + 35 > S + 31)
    EXPECT_EQ(rec.when('M'), rec.when('S'));
    EXPECT_EQ(rec.names('M').first(), QLocale().toString(QDate(2026, 3, 30), QLocale::ShortFormat));
    // One minor line for each of the 31 days. The days of the five majors are counted too, unlike
    // on the day scale, where the minor lines skip the majors.
    EXPECT_EQ(rec.of('m').size(), 31u);
}

// The quarter and half year have no minor lines: their first answer lies past the interval.
TEST(MinorLines, QuarterAndHalfYearEndAtTheFirstCall)
{
    for (EViews view : {evpQuartYear, evpHalfYear}) {
        SCOPED_TRACE(scaleName(view));
        const IViewPortPtr s = makeScale(view);
        s->Start(at(2026, 4, 1));
        // Both distances are longer than the interval they belong to, 100 against 93 days and 400
        // against 189. Index n answers start + (n + 1) * step, so even index 0 is past the end.
        const double step = view == evpQuartYear ? 100 : 400;
        double dtg = s->Start();
        // Filled beforehand, so the check for an empty name below proves that the call clears it
        // and does not merely leave it alone.
        QString name = "x";
        EXPECT_EQ(s->EnumMinor(0, dtg, name), at(2026, 4, 1) + step);
        EXPECT_EQ(dtg, at(2026, 4, 1) + step);
        EXPECT_EQ(name, "");
        // An answer at or past start + interval is what ends an enumeration, so the manager draws
        // no line for it.
        EXPECT_GE(s->EnumMinor(0, dtg, name), s->Start() + s->Interval());
        EXPECT_EQ(s->EnumMinor(1, dtg, name), at(2026, 4, 1) + 2 * step);
    }
}

// ---------------------------------------------------------------------------------------------
// Labels.

class LabelTest : public ::testing::TestWithParam<Loc> {};

// "ww" follows the locale's week rule: Denmark counts 1 January 2027 (a Friday) in week 53 of
// 2026, the United States in week 1.
TEST_P(LabelTest, WeekNumbersAtTheYearChange)
{
    ScopedLocale locale(localeOf(GetParam()));
    const IViewPortPtr s = makeScale(evpDay);
    s->LoadResources(builtInResources());
    // Starts at 08:00 are used because the day scale then puts its first section at the start
    // itself, which the check inside confirms. The label is thus made from the very day passed in.
    const auto sectionLabel = [&](double start) {
        s->Start(start);
        double dtg = s->Start();
        QString name;
        s->EnumSection(0, dtg, name);
        EXPECT_EQ(dtg, s->Start());
        return name;
    };
    const QString dec31 = sectionLabel(at(2026, 12, 31, 8));
    const QString jan1 = sectionLabel(at(2027, 1, 1, 8));
    EXPECT_TRUE(dec31.endsWith("2026  week 53")) << dec31.toStdString();
    // The year in the label is the calendar year of the date and not the year that the week
    // belongs to, so Denmark reads 2027 beside week 53.
    EXPECT_TRUE(jan1.endsWith(GetParam() == Loc::DK ? "2027  week 53" : "2027  week 1")) << jan1.toStdString();
}

// The section label of the hour scales opens with the locale's long date; the pattern's own
// blank and the quoted " week " give two blanks before the word.
TEST_P(LabelTest, LongDateSectionLabel)
{
    ScopedLocale locale(localeOf(GetParam()));
    const IViewPortPtr s = makeScale(evpPartDay);
    s->LoadResources(builtInResources());
    s->Start(at(2026, 4, 1, 1));
    double dtg = s->Start();
    QString name;
    s->EnumSection(0, dtg, name);
    EXPECT_EQ(name, QLocale().toString(QDate(2026, 4, 1), QLocale::LongFormat) + "  week 14");
    // The line above builds its expectation with the same Qt call that a label may use, so both
    // would change together. The written-out text also pins the wording itself.
    EXPECT_EQ(name, GetParam() == Loc::DK ? "onsdag den 1. april 2026  week 14"
                                          : "Wednesday, April 1, 2026  week 14");
}

INSTANTIATE_TEST_SUITE_P(Locales, LabelTest, ::testing::Values(Loc::DK, Loc::US),
                         [](const auto& info) { return info.param == Loc::DK ? "Danish" : "UnitedStates"; });

TEST(Labels, TextsOfTheBuiltInTable)
{
    ScopedLocale locale(danish());
    const auto res = builtInResources();
    // The texts are loaded before the label is asked for; a scale without them gives an empty one.
    // The month case passes a Wednesday, which snaps to Monday 30 March and still falls in week
    // 14.
    const auto section = [&](EViews view, double start) {
        const IViewPortPtr s = makeScale(view);
        s->LoadResources(res);
        s->Start(start);
        double dtg = s->Start();
        QString name;
        s->EnumSection(0, dtg, name);
        return name;
    };
    EXPECT_EQ(section(evpMonth, at(2026, 4, 1)), "Week 14 2026");
    EXPECT_EQ(section(evpWeek, at(2026, 4, 1)), "Week 14  2026"); // two blanks before the year

    const IViewPortPtr week = makeScale(evpWeek);
    week->LoadResources(res);
    week->Start(at(2026, 4, 1));
    double dtg = 0;
    QString name;
    // The date passed in is 0, yet the label reads 01 and Wednesday, so the first major is worked
    // out from the scale's start and not from the caller's value.
    week->EnumMajor(0, dtg, name);
    EXPECT_EQ(name, "01 " + danish().dayName(3, QLocale::ShortFormat));

    const char* names[] = {"", "10 Hours", "24 Hours", "1 Week", "1 Month", "1 Quarter", "1/2 Year"};
    for (int v = evpMin; v <= evpMax; ++v) {
        const IViewPortPtr s = makeScale(static_cast<EViews>(v));
        // The name comes from the loaded texts, so it is empty until LoadResources has run.
        EXPECT_EQ(s->Name(), "");
        s->LoadResources(res);
        EXPECT_EQ(s->Name(), names[v]);
    }
}

TEST(Labels, ScaleWithoutTextsHasEmptyNameAndLabels)
{
    ScopedLocale locale(danish());
    const IViewPortPtr s = makeScale(evpDay);
    s->Start(at(2026, 4, 1, 8));
    double dtg = s->Start();
    QString name = "x";
    s->EnumSection(0, dtg, name);
    EXPECT_EQ(name, "");
    // Even the hour number of a minor line, "09" from this start, stays empty as long as no texts
    // are loaded.
    s->EnumMinor(0, dtg, name);
    EXPECT_EQ(name, "");
    EXPECT_EQ(s->Name(), "");
    // A null pointer is refused with the object-not-set error and is not taken as a way to unload
    // the texts.
    EXPECT_EQ(errorOf([&] { s->LoadResources(nullptr); }), com::vbeObjectNotSet);
}

// ---------------------------------------------------------------------------------------------
// Constants.

struct ConstCase {
    EViews view;
    // Lengths and offsets are in days, so 10.0 / 24 is ten hours and 0.5 is twelve.
    double interval;
    double resolution;
    double minor, major, section;
    bool emphasizeMinor;
};

class ConstantsTest : public ::testing::TestWithParam<ConstCase> {};

TEST_P(ConstantsTest, IntervalResolutionOffsetsAndEmphasis)
{
    const ConstCase& c = GetParam();
    const IViewPortPtr s = makeScale(c.view);
    EXPECT_DOUBLE_EQ(s->Interval(), c.interval);
    EXPECT_DOUBLE_EQ(s->Resolution(), c.resolution);
    EXPECT_DOUBLE_EQ(s->ScaleOffset(vpMinor), c.minor);
    EXPECT_DOUBLE_EQ(s->ScaleOffset(vpMajor), c.major);
    EXPECT_DOUBLE_EQ(s->ScaleOffset(vpSection), c.section);
    EXPECT_EQ(s->ScaleOffset(vpNone), 0);
    // Values that no time line has give offset 0 and, in the loop below, no emphasis, instead of
    // an error.
    EXPECT_EQ(s->ScaleOffset(static_cast<ETimeLine>(7)), 0);
    EXPECT_EQ(s->Emphasize(vpMinor), c.emphasizeMinor);
    for (ETimeLine l : {vpNone, vpMajor, vpSection, static_cast<ETimeLine>(-1)})
        EXPECT_FALSE(s->Emphasize(l));
}

// As times, the resolutions run from 1/96 day, a quarter of an hour, over 1/48, half an hour, and
// 0.25, six hours, to a full day on the two longest scales. The minor line is emphasized on the
// week and month scales only.
INSTANTIATE_TEST_SUITE_P(
    Scales, ConstantsTest,
    ::testing::Values(ConstCase{evpPartDay, 10.0 / 24, 1.0 / 96, 0, 0, 5.0 / 24, false},
                      ConstCase{evpDay, 1, 1.0 / 48, 0, 0, 0.5, false},
                      ConstCase{evpWeek, 7, 0.25, 0, 0.5, 3.5, true},
                      ConstCase{evpMonth, 31, 0.5, 0, 0, 3.5, true},
                      ConstCase{evpQuartYear, 93, 1, 0.5, 3.5, 15, false},
                      ConstCase{evpHalfYear, 189, 1, 0, 3.5, 15, false}),
    [](const auto& info) { return std::string(scaleName(info.param.view)); });

// ---------------------------------------------------------------------------------------------
// Errors: nothing wraps silently.

TEST(Errors, OffsetTooLargeOverflows)
{
    ScopedLocale locale(danish());
    for (EViews view : {evpPartDay, evpDay}) {
        SCOPED_TRACE(scaleName(view));
        const IViewPortPtr s = makeScale(view);
        // The year 9000 is needed for the second check: 1,491,308 days are about 4,083 years,
        // which from 2026 would still be a valid date.
        s->Start(at(9000, 4, 1, 8));
        double dtg = s->Start();
        QString name;
        // A section index counts days and is turned into minutes, 1440 to a day, in 32 bits.
        // INT32_MAX / 1440 is 1,491,308, and one more gives 2,147,484,960 minutes, just over the
        // limit of 2,147,483,647.
        EXPECT_EQ(errorOf([&] { s->EnumSection(INT32_MAX / 1440 + 1, dtg, name); }), com::vbeOverflow);
        // Just inside the 32-bit range the minutes are counted, and the date (some 4,000 years
        // on) leaves the platform's range.
        EXPECT_EQ(errorOf([&] { s->EnumSection(INT32_MAX / 1440, dtg, name); }), com::vbeInvalidCall);
    }
    const IViewPortPtr q = makeScale(evpQuartYear);
    double dtg = 0;
    QString name;
    // The index is raised by one and multiplied by the step of 100, so the largest index must end
    // in an overflow error and not in a wrapped date.
    EXPECT_EQ(errorOf([&] { q->EnumMinor(INT32_MAX, dtg, name); }), com::vbeOverflow);
}

TEST(Errors, DatesOutsideTheRangeRaiseFive)
{
    ScopedLocale locale(danish());
    const IViewPortPtr day = makeScale(evpDay);
    day->Start(at(9999, 12, 31, 20));
    EXPECT_EQ(text(day->Start()), text(at(9999, 12, 31, 16)));
    // The next midnight would be 1 January of the year 10000, past the last date of the platform.
    // The error comes before the new start is stored, as the check below shows.
    EXPECT_EQ(errorOf([&] { day->Move(vpFFwd); }), com::vbeInvalidCall);
    EXPECT_EQ(text(day->Start()), text(at(9999, 12, 31, 16))); // a failed step keeps the start

    const IViewPortPtr half = makeScale(evpHalfYear);
    // Snaps to 1 January of the year 100, the first year of the platform's range, so the fast step
    // back would land in December of the year 99.
    half->Start(at(100, 1, 15));
    EXPECT_EQ(errorOf([&] { half->Move(vpFBwd); }), com::vbeInvalidCall);
    EXPECT_EQ(errorOf([&] { half->Start(com::kOleDateMax + 1); }), com::vbeInvalidCall);
    // NaN compares false with any bound, so a range check written as "below the minimum or above
    // the maximum" would let it through. It must raise the same error as a date that is too large.
    EXPECT_EQ(errorOf([&] { half->Start(std::nan("")); }), com::vbeInvalidCall);
}

} // namespace

// Hour lines read hours and minutes, also where the locale's short time has seconds (C, as on
// a machine without a configured language).
TEST(ShortTimeText, HoursAndMinutesInEveryLocale)
{
    const std::pair<QLocale, const char*> cases[] = {
        {QLocale::c(), "14:00"}, {danish(), "14.00"}, {QLocale(QLocale::German, QLocale::Germany), "14:00"}};
    for (const auto& [locale, expected] : cases) {
        // Pinned for one pass of the loop only, so that each case starts from the locale that was
        // in force before the test.
        ScopedLocale scoped{locale};
        EXPECT_EQ(PelmoraShell::ShortTimeText(at(2026, 4, 1, 14)), QString::fromLatin1(expected)) << locale.name().toStdString();
    }
}
