// Viewports: switching scales on one master date, moving in time, enumerating lines, errors.
#include "timegrid/viewports.h"

#include "common/clock.h"
#include "platform/com/classregistry.h"
#include "platform/com/comerror.h"
#include "timegrid/tests/errorof.h"
#include "timegrid/tests/testscale.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace VarnettaLib;
using VarnettaLib::testing::errorOf;
using VarnettaLib::testing::ole;
using VarnettaLib::testing::TestScale;

namespace {

// One recorded event. The defaulted comparison checks dtg exactly, with no tolerance, so a test
// comparing whole lines needs the scale to reach the very same double that ole() gives.
struct Line {
    char kind; // C(lear), S(ection), M(ajor), m(inor)
    double dtg;
    QString name;
    bool operator==(const Line&) const = default;
};

// Listener that stores the events in arrival order, so a test can check both their content and
// their sequence. It is connected by address, so it has to be alive whenever Enumerate runs.
class Recorder : public ViewportsEvents {
public:
    std::vector<Line> lines;
    // A clear carries no moment or name, so it is stored with 0 and an empty string.
    void OnClear() override { lines.push_back({'C', 0, {}}); }
    void OnSection(double d, const QString& n) override { lines.push_back({'S', d, n}); }
    void OnMajor(double d, const QString& n) override { lines.push_back({'M', d, n}); }
    void OnMinor(double d, const QString& n) override { lines.push_back({'m', d, n}); }
    // Picks out one kind and keeps arrival order, so an index into the result is the line's offset
    // within that kind.
    std::vector<Line> of(char kind) const
    {
        std::vector<Line> out;
        for (const auto& l : lines)
            if (l.kind == kind)
                out.push_back(l);
        return out;
    }
    // Condenses the run to one letter per event. A clear, two sections and one major read "CSM",
    // which lets a test check order and counts in one comparison.
    QString kinds() const
    {
        QString s;
        for (const auto& l : lines)
            s += QLatin1Char(l.kind);
        return s;
    }
};

// A scale whose lines are scripted: each kind steps from the Dtg the previous call left (so the
// carry between calls shows), returns a fixed moment at a chosen offset, or raises.
class ScriptedScale : public IViewPort {
public:
    // Add hands the scale the master date, which replaces this default, so a test has to call
    // Start on the list after selecting the scale.
    double start = 10;
    double interval = 1;
    double majorStep = 0.25;
    // The value -1 switches this and the next two settings off, since the offsets of a run count
    // up from 0.
    int32_t majorEndAt = -1;      // at this offset EnumMajor returns exactly the end
    int32_t majorStallAt = -1;    // from this offset EnumMajor returns the same moment again
    int32_t majorRaiseAt = -1;    // at this offset EnumMajor raises 1001
    bool sections = true;

    double Start() override { return start; }
    // Stores the date as given, without snapping it to a day or week as TestScale does, so the
    // start of the run is exactly the number the test passed.
    void Start(double v) override { start = v; }
    double Interval() override { return interval; }
    double EnumSection(int32_t Offset, double& Dtg, QString& Name) override
    {
        // With sections off, the first call already returns the end, so the section pass finishes
        // without a line. Name stays untouched.
        if (!sections) {
            Dtg = start + interval;
            return Dtg;
        }
        // Offset 0 restarts from start, whatever Dtg held. Later calls add half a day to the Dtg
        // passed in, so with start 10 and interval 1 the moments are 10, 10.5 and 11, the last
        // being the end.
        Dtg = Offset == 0 ? start : Dtg + 0.5;
        Name = QStringLiteral("s%1").arg(Offset);
        return Dtg;
    }
    double EnumMajor(int32_t Offset, double& Dtg, QString& Name) override
    {
        // Checked before Dtg or Name is written, so a raising call leaves both as they were.
        if (Offset == majorRaiseAt)
            com::raiseApp(1001, QStringLiteral("ScriptedScale"), QStringLiteral("scale failed"));
        // The check for a negative setting is needed here because the comparison is "at or after":
        // with -1 alone, every offset would count as stalled. Dtg is returned unchanged, so the
        // moment equals the previous one.
        if (majorStallAt >= 0 && Offset >= majorStallAt) {
            Name = QStringLiteral("stalled");
            return Dtg;
        }
        Dtg = Offset == 0 ? start : Dtg + majorStep;
        Name = QStringLiteral("M%1").arg(Offset);
        // Dtg has already been stepped and stays short of the end when the step is small; the
        // returned value is what says the end is reached. This shows that the caller goes by the
        // result and not by Dtg.
        if (Offset == majorEndAt)
            return start + interval;
        return Dtg;
    }
    double EnumMinor(int32_t Offset, double& Dtg, QString& Name) override
    {
        Dtg = Offset == 0 ? start : Dtg + 0.5;
        Name = QStringLiteral("m%1").arg(Offset);
        return Dtg;
    }
};

class FakeResources : public TravinLib::IResources {
public:
    TravinLib::PicturePtr GetIcon(int32_t) override { return nullptr; }
    TravinLib::PicturePtr GetBitmap(int32_t) override { return nullptr; }
    TravinLib::PicturePtr GetCursor(int32_t) override { return nullptr; }
    // Two distinct texts are enough to show that a scale took its name from the resources: ID
    // 30020 gives "Day", any other ID gives "Week".
    QString GetString(int32_t ID) override { return ID == 30020 ? QStringLiteral("Day") : QStringLiteral("Week"); }
    int32_t LocaleID() override { return 1033; }
};

class ViewportsTest : public ::testing::Test {
protected:
    // The order of the Add calls fixes the positions: the day scale is selected by evpPartDay and
    // the week scale by evpDay. Nothing is selected yet, so a test must set View before it calls
    // Start, Move or Enumerate.
    void SetUp() override
    {
        day = std::make_shared<TestScale>(TestScale::Kind::Day);
        week = std::make_shared<TestScale>(TestScale::Kind::Week);
        vp.Add(day);
        vp.Add(week);
        vp.Events().connect(&rec);
    }
    Viewports vp;
    std::shared_ptr<TestScale> day, week;
    Recorder rec;
};

} // namespace

// Creates the object by its registered name and checks the empty state: no scales, no selection,
// master date 0 and no resources.
TEST(ViewportsCreation, ByProgIdEmpty)
{
    auto vp = com::ClassRegistry::instance().createAs<Viewports>(QStringLiteral("VarnettaLib.Viewports"));
    ASSERT_TRUE(vp);
    EXPECT_EQ(vp->Count(), 0);
    EXPECT_EQ(vp->View(), 0);
    EXPECT_FALSE(vp->IsNow());
    EXPECT_EQ(vp->MasterDate(), 0.0);
    EXPECT_FALSE(vp->Resources());
}

// Add passes the current master date to the new scale at once, which is 0 as long as no Start was
// given. Adding does not select, so View stays 0 even for the first scale.
TEST(ViewportsCreation, AddBeforeAnyStartHandsDateZero)
{
    Viewports vp;
    auto s = std::make_shared<TestScale>(TestScale::Kind::Day);
    EXPECT_EQ(vp.Add(s), 1);
    ASSERT_EQ(s->startsGiven.size(), 1u);
    EXPECT_EQ(s->startsGiven[0], 0.0);
    EXPECT_EQ(vp.View(), 0); // not selected
}

// The null is rejected before the list changes, so Count stays 0.
TEST(ViewportsCreation, AddOfNoScaleIsRefused)
{
    Viewports vp;
    EXPECT_EQ(errorOf([&] { vp.Add(nullptr); }), com::vbeObjectNotSet);
    EXPECT_EQ(vp.Count(), 0);
}

// The base class is usable on its own: its getters return zero or empty values. The enumerators
// must leave the by-reference arguments alone, which is why d and n begin with recognisable
// values.
TEST(ViewportsCreation, DefaultViewPortDoesNothing)
{
    IViewPort v;
    double d = 7.5;
    QString n = QStringLiteral("keep");
    v.Start(12.0);
    v.LoadResources(std::make_shared<FakeResources>());
    EXPECT_EQ(v.Start(), 0.0);
    EXPECT_EQ(v.Name(), QString());
    EXPECT_EQ(v.Interval(), 0.0);
    EXPECT_EQ(v.Resolution(), 0.0);
    EXPECT_EQ(v.ScaleOffset(vpMajor), 0.0);
    EXPECT_EQ(v.Move(vpSFwd), 0.0);
    EXPECT_EQ(v.EnumSection(0, d, n), 0.0);
    EXPECT_EQ(v.EnumMajor(1, d, n), 0.0);
    EXPECT_EQ(v.EnumMinor(2, d, n), 0.0);
    EXPECT_EQ(d, 7.5);
    EXPECT_EQ(n, QStringLiteral("keep"));
    EXPECT_FALSE(v.Emphasize(vpMinor));
}

// Members that need a selected scale, with View still 0.
class ViewportsNoSelection : public ::testing::TestWithParam<std::pair<const char*, std::function<void(Viewports&)>>> {};

// One scale is present but not selected. The single entry in startsGiven is the date from Add; a
// second would mean that the failing call had still reached the scale.
TEST_P(ViewportsNoSelection, FailsWithSubscriptAndChangesNothing)
{
    Viewports vp;
    auto s = std::make_shared<TestScale>(TestScale::Kind::Day);
    vp.Add(s);
    EXPECT_EQ(errorOf([&] { GetParam().second(vp); }), com::vbeSubscript);
    EXPECT_EQ(vp.MasterDate(), 0.0);
    EXPECT_FALSE(vp.IsNow());
    EXPECT_EQ(s->startsGiven.size(), 1u);
}

// Item and Remove fail because of their position, not the missing selection: positions start at 1
// and the list holds one scale, so 0 and 2 are both outside it.
INSTANTIATE_TEST_SUITE_P(
    Members, ViewportsNoSelection,
    ::testing::Values(std::make_pair("Item0", std::function<void(Viewports&)>([](Viewports& v) { v.Item(0); })),
                      std::make_pair("Item2", std::function<void(Viewports&)>([](Viewports& v) { v.Item(2); })),
                      std::make_pair("SelectedItem", std::function<void(Viewports&)>([](Viewports& v) { v.SelectedItem(); })),
                      std::make_pair("StartGet", std::function<void(Viewports&)>([](Viewports& v) { v.Start(); })),
                      std::make_pair("StartLet", std::function<void(Viewports&)>([](Viewports& v) { v.Start(45000.0); })),
                      std::make_pair("Resolution", std::function<void(Viewports&)>([](Viewports& v) { v.Resolution(); })),
                      std::make_pair("ScaleOffset", std::function<void(Viewports&)>([](Viewports& v) { v.ScaleOffset(vpMajor); })),
                      std::make_pair("Interval", std::function<void(Viewports&)>([](Viewports& v) { v.Interval(); })),
                      std::make_pair("Move", std::function<void(Viewports&)>([](Viewports& v) { v.Move(vpSFwd); })),
                      std::make_pair("Enumerate", std::function<void(Viewports&)>([](Viewports& v) { v.Enumerate(); })),
                      std::make_pair("RemoveAt0", std::function<void(Viewports&)>([](Viewports& v) { v.Remove(0); }))),
    [](const auto& info) { return std::string(info.param.first); });

class ViewportsBadView : public ViewportsTest, public ::testing::WithParamInterface<int32_t> {};

// The position is checked before the old selection is given up. Otherwise a failed switch would
// leave View pointing at no scale, and the later Start would fail as well.
TEST_P(ViewportsBadView, IsRefusedBeforeAnythingIsStored)
{
    vp.View(evpPartDay);
    const size_t given = day->startsGiven.size();
    EXPECT_EQ(errorOf([&] { vp.View(GetParam()); }), com::vbeSubscript);
    EXPECT_EQ(vp.View(), evpPartDay);
    EXPECT_EQ(day->startsGiven.size(), given);
    EXPECT_NO_THROW(vp.Start()); // still usable
}

// With two scales the valid positions are 1 and 2. Zero is refused too, although View reads 0
// before the first selection, so a selection cannot be undone this way.
INSTANTIATE_TEST_SUITE_P(Positions, ViewportsBadView, ::testing::Values(0, -1, 3, 7));

TEST_F(ViewportsTest, SwitchingViewsKeepsTheMasterDate)
{
    vp.View(evpPartDay);
    vp.Start(ole(2026, 5, 1, 10, 30));
    // The scale snaps to its eight-hour block, so 10:30 shows from 08:00, while the master date
    // keeps the exact moment.
    EXPECT_DOUBLE_EQ(vp.Start(), ole(2026, 5, 1, 8));
    EXPECT_DOUBLE_EQ(vp.MasterDate(), ole(2026, 5, 1, 10, 30));

    vp.View(evpDay); // the week scale in this list
    // The week scale receives 10:30, not the snapped 08:00 of the day scale. Passing on the
    // snapped start would lose precision with each switch, and the way back below could not return
    // to 10:30.
    EXPECT_EQ(week->startsGiven.back(), ole(2026, 5, 1, 10, 30));
    EXPECT_DOUBLE_EQ(vp.Start(), ole(2026, 4, 27)); // the Monday
    EXPECT_EQ(vp.SelectedItem(), week);

    vp.View(evpPartDay);
    EXPECT_EQ(day->startsGiven.back(), ole(2026, 5, 1, 10, 30));
    EXPECT_DOUBLE_EQ(vp.Start(), ole(2026, 5, 1, 8));
}

TEST_F(ViewportsTest, MovingShiftsTheMasterDateByTheScalesStep)
{
    vp.View(evpPartDay);
    vp.Start(ole(2026, 5, 1, 10, 30));
    // A small step is eight hours: the visible start goes from 08:00 to 16:00, and the master date
    // moves by the same amount, from 10:30 to 18:30.
    EXPECT_DOUBLE_EQ(vp.Move(vpSFwd), ole(2026, 5, 1, 16));
    // Moments are fractions of a day and moving adds to them, so a rounding error is allowed for;
    // 1e-9 of a day is under a tenth of a millisecond.
    EXPECT_NEAR(vp.MasterDate(), ole(2026, 5, 1, 18, 30), 1e-9);
    EXPECT_FALSE(vp.IsNow());

    // A scale moved while selected passes its moment on to the next one.
    vp.View(evpDay);
    EXPECT_NEAR(week->startsGiven.back(), ole(2026, 5, 1, 18, 30), 1e-9);

    vp.View(evpPartDay);
    // The large step depends on where the visible start lies. From 16:00 it goes back 16 hours to
    // midnight, and from midnight a full 24 hours.
    EXPECT_DOUBLE_EQ(vp.Move(vpFBwd), ole(2026, 5, 1)); // back to midnight
    EXPECT_DOUBLE_EQ(vp.Move(vpFBwd), ole(2026, 4, 30)); // already midnight: a day back
    EXPECT_NEAR(vp.MasterDate(), ole(2026, 4, 30, 2, 30), 1e-9); // 18:30 - 16 h - 24 h
}

TEST_F(ViewportsTest, MoveToNowUsesTheClockAndStartClearsIsNow)
{
    // A fixed clock makes the "now" moment predictable. It is pinned before the first Move to now
    // and stays so until the end of the test.
    auto clock = std::make_shared<common::TestClock>(ole(2026, 12, 17, 9, 41));
    common::ScopedClock pin(clock);
    vp.View(evpPartDay);
    vp.Start(ole(2026, 5, 1, 10, 30));

    EXPECT_DOUBLE_EQ(vp.Move(vpNow), ole(2026, 12, 17, 8));
    EXPECT_TRUE(vp.IsNow());
    EXPECT_DOUBLE_EQ(vp.MasterDate(), ole(2026, 12, 17, 9, 41));

    // Switching the scale does not change the moment, so IsNow survives it. A relative move or an
    // explicit Start does change the moment and clears the flag.
    vp.View(evpDay); // leaves IsNow
    EXPECT_TRUE(vp.IsNow());
    vp.Move(vpSBwd);
    EXPECT_FALSE(vp.IsNow());
    vp.Move(vpNow);
    vp.Start(ole(2026, 5, 1));
    EXPECT_FALSE(vp.IsNow());
}

// Two days from 31 Jan 16:00 run to 2 Feb 16:00. That gives 12 majors at four-hour steps and 48
// hourly minors, and the last ones fall at 12:00 and 15:00 because the end itself is left out.
TEST_F(ViewportsTest, EnumeratesTheDayScaleAcrossAMonthBoundary)
{
    day->SetInterval(2);
    vp.View(evpPartDay);
    vp.Start(ole(2026, 1, 31, 20));
    ASSERT_DOUBLE_EQ(vp.Start(), ole(2026, 1, 31, 16));

    // 31 Jan 16:00 is nearer to 1 Feb than to 31 Jan.
    EXPECT_EQ(vp.Enumerate(), static_cast<int32_t>(ole(2026, 2, 1)));

    const QString kinds = rec.kinds();
    // Lines arrive grouped by kind, not by time: the clear, then all sections, all majors and all
    // minors.
    EXPECT_EQ(kinds, QStringLiteral("C") + QString(3, QLatin1Char('S')) + QString(12, QLatin1Char('M')) +
                         QString(48, QLatin1Char('m')));
    const auto sections = rec.of('S');
    ASSERT_EQ(sections.size(), 3u);
    // The first section is midnight of 31 Jan, which lies before the visible start of 16:00: a
    // section names the whole day that the start falls in.
    EXPECT_EQ(sections[0], (Line{'S', ole(2026, 1, 31), QStringLiteral("31 Jan")}));
    EXPECT_EQ(sections[1], (Line{'S', ole(2026, 2, 1), QStringLiteral("1 Feb")}));
    EXPECT_EQ(sections[2], (Line{'S', ole(2026, 2, 2), QStringLiteral("2 Feb")}));
    const auto majors = rec.of('M');
    EXPECT_EQ(majors.front(), (Line{'M', ole(2026, 1, 31, 16), QStringLiteral("16")}));
    EXPECT_EQ(majors[2], (Line{'M', ole(2026, 2, 1, 0), QStringLiteral("00")}));
    EXPECT_EQ(majors.back(), (Line{'M', ole(2026, 2, 2, 12), QStringLiteral("12")}));
    const auto minors = rec.of('m');
    EXPECT_EQ(minors.back(), (Line{'m', ole(2026, 2, 2, 15), QStringLiteral("15")}));
}

// The week begins on Monday 23 Feb, so its seventh day is 1 Mar and the names must cross the month
// end. The 28 minors are four per day.
TEST_F(ViewportsTest, EnumeratesTheWeekScale)
{
    vp.View(evpDay);
    vp.Start(ole(2026, 2, 26, 13)); // a Thursday
    vp.Enumerate();
    const auto sections = rec.of('S');
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].name, QStringLiteral("23 Feb"));
    const auto majors = rec.of('M');
    ASSERT_EQ(majors.size(), 7u);
    EXPECT_EQ(majors[6].name, QStringLiteral("1 Mar"));
    EXPECT_EQ(rec.of('m').size(), 28u);
}

// Both listeners must get the same lines in the same order, including the clear.
TEST_F(ViewportsTest, EveryListenerHearsTheLines)
{
    Recorder second;
    vp.Events().connect(&second);
    vp.View(evpPartDay);
    vp.Start(ole(2026, 3, 2));
    vp.Enumerate();
    EXPECT_FALSE(rec.lines.empty());
    EXPECT_EQ(second.lines, rec.lines);
}

TEST(ViewportsEnumerate, LineAtTheEndIsNotRaised)
{
    Viewports vp;
    Recorder rec;
    vp.Events().connect(&rec);
    auto s = std::make_shared<ScriptedScale>();
    // Stepping by 0.1 leaves Dtg at 10.3 on offset 3, well short of 11, while the call returns
    // exactly 11. Three majors therefore remain: 10, 10.1 and 10.2.
    s->majorEndAt = 3;
    s->majorStep = 0.1;
    vp.Add(s);
    vp.View(1);
    vp.Start(10);
    vp.Enumerate();
    const auto majors = rec.of('M');
    ASSERT_EQ(majors.size(), 3u);
    // The Dtg each call left goes into the next call.
    EXPECT_DOUBLE_EQ(majors[1].dtg, 10.1);
    EXPECT_DOUBLE_EQ(majors[2].dtg, 10.2);
    EXPECT_EQ(majors[2].name, QStringLiteral("M2"));
    EXPECT_EQ(rec.of('S').size(), 2u); // 10 and 10.5; 11 is the end
}

// An empty section pass must not end the whole run. Majors follow at 10, 10.25, 10.5 and 10.75,
// then minors at 10 and 10.5; the moment 11 is the end in both passes.
TEST(ViewportsEnumerate, NoSectionsStillRunsMajorsAndMinors)
{
    Viewports vp;
    Recorder rec;
    vp.Events().connect(&rec);
    auto s = std::make_shared<ScriptedScale>();
    s->sections = false;
    vp.Add(s);
    vp.View(1);
    vp.Start(10);
    vp.Enumerate();
    EXPECT_EQ(rec.kinds(), QStringLiteral("CMMMMmm"));
}

// Lines are raised as they are found, not collected first, so listeners have already heard the
// clear, both sections and majors 0 and 1 when offset 2 raises. The scale's own error number
// reaches the caller.
TEST(ViewportsEnumerate, ScaleErrorPassesThroughAfterTheLinesSoFar)
{
    Viewports vp;
    Recorder rec;
    vp.Events().connect(&rec);
    auto s = std::make_shared<ScriptedScale>();
    s->majorRaiseAt = 2;
    vp.Add(s);
    vp.View(1);
    vp.Start(10);
    EXPECT_EQ(errorOf([&] { vp.Enumerate(); }), com::appErrorNumber(1001));
    EXPECT_EQ(rec.kinds(), QStringLiteral("CSSMM"));
}

// A scale that repeats a moment would never reach the end, so the run has to stop by itself.
// Offset 2 returns 10.25 again, which raises the error, and the repeated line is not passed to
// listeners.
TEST(ViewportsEnumerate, MomentsThatStopGrowingEndTheRunWithAnError)
{
    Viewports vp;
    Recorder rec;
    vp.Events().connect(&rec);
    auto s = std::make_shared<ScriptedScale>();
    s->majorStallAt = 2;
    vp.Add(s);
    vp.View(1);
    vp.Start(10);
    EXPECT_EQ(errorOf([&] { vp.Enumerate(); }), com::vbeInvalidCall);
    EXPECT_EQ(rec.kinds(), QStringLiteral("CSSMM"));
}

class ViewportsEnumerateResult : public ::testing::TestWithParam<std::pair<double, int32_t>> {};

// The result is the visible start rounded to a whole day. ScriptedScale does not snap, so the
// parameter is exactly the value being rounded.
TEST_P(ViewportsEnumerateResult, IsTheNearestDayNumber)
{
    Viewports vp;
    auto s = std::make_shared<ScriptedScale>();
    vp.Add(s);
    vp.View(1);
    vp.Start(GetParam().first);
    EXPECT_EQ(vp.Enumerate(), GetParam().second);
}

// Halves go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4. Rounding halves up would give
// 3 for the first, and cutting off the fraction would give 3 for the second.
INSTANTIATE_TEST_SUITE_P(Starts, ViewportsEnumerateResult,
                         ::testing::Values(std::make_pair(1.6, 2), std::make_pair(2.5, 2), std::make_pair(3.5, 4),
                                           std::make_pair(1.4, 1)));

// Positions start at 1 and close up after each removal, while s keeps its original indexes, so the
// two numberings drift apart as the test goes on.
TEST(ViewportsList, RemoveByObjectAndPosition)
{
    Viewports vp;
    std::vector<std::shared_ptr<TestScale>> s;
    for (int i = 0; i < 4; ++i) {
        s.push_back(std::make_shared<TestScale>(TestScale::Kind::Day));
        vp.Add(s.back());
    }
    vp.Remove(IViewPortPtr(s[2]));
    ASSERT_EQ(vp.Count(), 3);
    EXPECT_EQ(vp.Item(3), s[3]); // the fourth moved up

    // This scale is of the same kind as those in the list but a different object. Removal goes by
    // identity, and an object that is not found is ignored without an error.
    vp.Remove(IViewPortPtr(std::make_shared<TestScale>(TestScale::Kind::Day))); // not among them
    EXPECT_EQ(vp.Count(), 3);

    vp.Remove(1);
    EXPECT_EQ(vp.Item(1), s[1]);
    // Two scales are left, so position 3, valid a moment ago, is now out of range. An unknown
    // position is an error, unlike an unknown object.
    EXPECT_EQ(errorOf([&] { vp.Remove(3); }), com::vbeSubscript);

    std::vector<IViewPortPtr> walked(vp.begin(), vp.end());
    EXPECT_EQ(walked, (std::vector<IViewPortPtr>{s[1], s[3]}));
}

// Setting the resources loads them into the scales present at that moment. One added later stays
// nameless until the resources are set again, even to the same object.
TEST(ViewportsList, ResourcesGoOnlyToScalesPresent)
{
    Viewports vp;
    auto res = std::make_shared<FakeResources>();
    vp.Resources(res); // nobody yet
    auto day = std::make_shared<TestScale>(TestScale::Kind::Day);
    vp.Add(day);
    EXPECT_EQ(day->loadCount, 0); // Add does not hand them on
    EXPECT_EQ(day->Name(), QString());
    EXPECT_EQ(vp.Resources(), res);

    vp.Resources(res);
    EXPECT_EQ(day->loadCount, 1);
    EXPECT_EQ(day->Name(), QStringLiteral("Day"));
}
