// The holiday painter: bands on the date scale by level, in the calendar's order, and the name
// of the holiday under the pointer; with a test calendar of any levels and with a language
// pack's resources built from the data layer's holiday factories.
#include "shell/mainwindow/clsHollydays.h"
#include "shell/modPelmoraShell.h"

#include "data/resources/resources.h"
#include "platform/com/comerror.h"
#include "platform/com/oledate.h"
#include "timegrid/tests/recordingtarget.h"
#include "platform/com/tests/errorof.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace PelmoraShell;
using VarnettaLib::testing::RecordedCall;
using VarnettaLib::testing::RecordingTarget;

namespace {

// Exercises the holiday painter's Render and Name calls with a fixed time window, a recording
// drawing target and whatever calendar the case puts in State().Resources. Positions are day
// numbers: a case gives holidays as absolute days, and expects the painter to report or draw them
// as days from the window's start. prepare has to run before Render, because the checks compare
// the boxes and the fill colour left behind with the scale and colours it sets. The later cases
// swap the test calendar for the data layer's resources, then for resources without a calendar and
// for none at all.
double day(int y, int m, int d)
{
    // The result is a whole number of days, so fractions added to it are times of day: kMonday +
    // 0.5 is Monday noon.
    return static_cast<double>(com::oleDayNumber(y, m, d));
}

// Monday 8 January 2024, the start of the week view of most cases.
const double kMonday = day(2024, 1, 8);
// Differs from kFillBefore and from the colours of levels 1 and 2, so a check can tell a fill that
// was set from one that was left alone.
constexpr TravinLib::OleColor kBack = 0xF0F0F0u;
constexpr TravinLib::OleColor kFillBefore = 0x123456u;

// One calendar entry, from t0 to t1 in day numbers; a one-day holiday has t1 = t0 + 1.
struct Holiday {
    double t0, t1;
    QString name;
    int32_t level;
};

// A string table with a holiday calendar of its own: every holiday that overlaps the period,
// in the order given.
class TestCalendar : public TravinLib::IResources, public TravinLib::ICalendar {
public:
    explicit TestCalendar(std::vector<Holiday> holidays) : m_holidays(std::move(holidays)) {}
    TravinLib::PicturePtr GetIcon(int32_t) override { return nullptr; }
    TravinLib::PicturePtr GetBitmap(int32_t) override { return nullptr; }
    TravinLib::PicturePtr GetCursor(int32_t) override { return nullptr; }
    QString GetString(int32_t) override { return QString(); }
    int32_t LocaleID() override { return 1033; }

    // Keeps the period, rewinds to the first entry and lets GetNext do the search, so an empty
    // list or one without a match already returns false here.
    bool GetFirst(double DtgStart, double DtgStop, double& T0, double& T1, QString& Name, int32_t& Level) override
    {
        m_start = DtgStart;
        m_stop = DtgStop;
        m_next = 0;
        ++walks;
        return GetNext(T0, T1, Name, Level);
    }
    // Goes on from where the last call stopped, within the period given to GetFirst. When nothing
    // is left it returns false and does not touch the output arguments.
    bool GetNext(double& T0, double& T1, QString& Name, int32_t& Level) override
    {
        while (m_next < m_holidays.size()) {
            // The index moves on before the overlap test, so a skipped entry is not looked at
            // again and the loop ends.
            const Holiday& h = m_holidays[m_next++];
            // Strict on both sides: a holiday that ends just where the period starts, or starts
            // just where it ends, is not delivered. For a period from kMonday to kMonday + 7, one
            // that starts at kMonday + 9 is skipped.
            if (h.t0 < m_stop && h.t1 > m_start) {
                T0 = h.t0;
                T1 = h.t1;
                Name = h.name;
                Level = h.level;
                return true;
            }
        }
        return false;
    }
    double Easter(int32_t) override { return 0; }
    bool IsLeapYear(int32_t) override { return false; }

    // Counts GetFirst calls only, so one pass through the calendar counts once however many
    // holidays it yields.
    int walks = 0;

private:
    std::vector<Holiday> m_holidays;
    double m_start = 0, m_stop = 0;
    // The calendar has a single position, so a second GetFirst restarts a walk that is still going
    // on.
    size_t m_next = 0;
};

// Resources that serve texts only.
class TextsOnly : public TravinLib::IResources {
public:
    TravinLib::PicturePtr GetIcon(int32_t) override { return nullptr; }
    TravinLib::PicturePtr GetBitmap(int32_t) override { return nullptr; }
    TravinLib::PicturePtr GetCursor(int32_t) override { return nullptr; }
    QString GetString(int32_t) override { return QString(); }
    int32_t LocaleID() override { return 1033; }
};

// A time window that stays where it is put.
class FixedView : public VarnettaLib::IViewPort {
public:
    FixedView(double start, double interval) : m_start(start), m_interval(interval) {}
    double Start() override { return m_start; }
    double Interval() override { return m_interval; }

private:
    double m_start, m_interval;
};

// The date scale's user scale: X in days of the window, Y 0 at the top to 2 at the bottom.
void prepare(RecordingTarget& t, float width)
{
    t.Scales(0, 0, width, 2);
    t.BackColor(kBack);
    t.FillColor(kFillBefore);
    // Drops the set-up calls from the record but keeps the colours, so what is recorded afterwards
    // comes from the painter alone.
    t.clear();
}

// An expected box: its left and right edge in days from the window's start, and its fill.
struct Band {
    double x0, x1;
    TravinLib::OleColor color;
};

// The bands stand in the order they must be drawn, and their number is the number of boxes
// expected.
struct RenderCase {
    const char* name;
    std::vector<Holiday> holidays;
    std::vector<Band> bands;
};

class HolidayBands : public ::testing::TestWithParam<RenderCase> {};

TEST_P(HolidayBands, OneFilledBoxOverTheLowerHalfPerHolidayAndTheBackgroundColourAfter)
{
    const RenderCase& c = GetParam();
    ScopedShellState state;
    State().Resources = std::make_shared<TestCalendar>(c.holidays);
    RecordingTarget target;
    prepare(target, 7);
    FixedView week(kMonday, 7);

    clsHollydays().Render(target, week);

    const std::vector<RecordedCall> boxes = target.named("Box");
    // Must stop the test on a mismatch, since the loop below uses the same index for both vectors.
    ASSERT_EQ(boxes.size(), c.bands.size()) << target.sequence().toStdString();
    for (size_t i = 0; i < boxes.size(); ++i) {
        SCOPED_TRACE(i);
        const RecordedCall& b = boxes[i];
        // The edge is a small difference between large day numbers, hence a tolerance rather than
        // equality.
        EXPECT_NEAR(b.num[0], c.bands[i].x0, 1e-6);
        EXPECT_DOUBLE_EQ(b.num[1], 1); // ScaleTop + ScaleHeight / 2
        EXPECT_NEAR(b.num[2], c.bands[i].x1, 1e-6);
        EXPECT_DOUBLE_EQ(b.num[3], 2); // ScaleTop + ScaleHeight
        EXPECT_TRUE(b.flag);
        EXPECT_EQ(b.fillColor, c.bands[i].color);
    }
    // The painter leaves the background colour as the fill, not the kFillBefore that was set
    // earlier, even when it drew nothing.
    EXPECT_EQ(target.FillColor(), kBack);
    // Nothing but boxes is drawn.
    EXPECT_EQ(target.drawing().size(), boxes.size());
}

const double kWed = kMonday + 2;

// Colours hold blue in the high byte, so 0xFFDDDD is pale blue and 0xDDDDFF pale red. Bands are
// not cut at the window: a start 1.5 days before it gives x0 = -1.5. Level 0 still draws a box. An
// unknown level sets no colour: level 7 comes first and keeps kFillBefore, while level -3 follows
// a level 1 and keeps its pale blue.
INSTANTIATE_TEST_SUITE_P(
    Hollydays, HolidayBands,
    ::testing::Values(
        RenderCase{"OneDayLevel1OnTheThirdDay", {{kWed, kWed + 1, "Day of the Test", 1}}, {{2, 3, 0xFFDDDDu}}},
        RenderCase{"Level2IsPaleRed", {{kWed, kWed + 1, "Pack day", 2}}, {{2, 3, 0xDDDDFFu}}},
        RenderCase{"StartsBeforeTheWindow", {{kMonday - 1.5, kMonday + 0.5, "Long weekend", 1}}, {{-1.5, 0.5, 0xFFDDDDu}}},
        RenderCase{"OverlappingInTheCalendarsOrder",
                   {{kMonday + 3, kMonday + 5, "Later listed first", 2}, {kMonday + 1, kMonday + 4, "Earlier", 1}},
                   {{3, 5, 0xDDDDFFu}, {1, 4, 0xFFDDDDu}}},
        RenderCase{"Level0InTheBackgroundColour", {{kWed, kWed + 1, "Quiet day", 0}}, {{2, 3, kBack}}},
        RenderCase{"OtherLevelsKeepTheFillInUse",
                   {{kMonday, kMonday + 1, "Odd first", 7}, {kWed, kWed + 1, "Pale blue", 1}, {kWed + 1, kWed + 2, "Odd", -3}},
                   {{0, 1, kFillBefore}, {2, 3, 0xFFDDDDu}, {3, 4, 0xFFDDDDu}}},
        RenderCase{"NoHolidaysPaintNothing", {}, {}},
        RenderCase{"OutsideTheWindowPaintNothing", {{kMonday + 9, kMonday + 10, "Next week", 1}}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct NameCase {
    const char* name;
    float x;
    const char* expected;
};

class HolidayName : public ::testing::TestWithParam<NameCase> {};

// The list is out of date order on purpose: Weekend begins earliest but stands last, and Parade
// lies within Festival, so the answer shows that list order decides.
TEST_P(HolidayName, FirstHolidayInTheCalendarsOrderHoldingThePosition)
{
    ScopedShellState state;
    State().Resources = std::make_shared<TestCalendar>(std::vector<Holiday>{
        {kMonday + 1, kMonday + 3, "Festival", 2},
        {kMonday + 2, kMonday + 2.5, "Parade", 1},
        {kMonday - 2, kMonday + 0.25, "Weekend", 1},
    });
    FixedView week(kMonday, 7);
    EXPECT_EQ(clsHollydays().Name(GetParam().x, week), QString::fromUtf8(GetParam().expected));
}

// Both ends belong to the holiday: 1.0 and 3.0 give Festival, and 0.25 is the very end of Weekend.
// 2.25 lies in Festival (1 to 3) and Parade (2 to 2.5), and the first listed wins. 0.5 falls after
// Weekend and before Festival, so the name is empty.
INSTANTIATE_TEST_SUITE_P(Hollydays, HolidayName,
                         ::testing::Values(NameCase{"Inside", 1.5f, "Festival"},
                                           NameCase{"InsideBothGivesTheFirst", 2.25f, "Festival"},
                                           NameCase{"ExactlyAtTheEnd", 3.0f, "Festival"},
                                           NameCase{"ExactlyAtTheStart", 1.0f, "Festival"},
                                           NameCase{"BeganBeforeTheWindow", 0.25f, "Weekend"},
                                           NameCase{"Between", 0.5f, ""}, NameCase{"AfterAll", 6.0f, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Hollydays, EachCallWalksTheCalendarOnceAndACalendarWithoutHolidaysNamesNothing)
{
    ScopedShellState state;
    // Held under its own type so that walks can be read after the painter has used it through
    // State().
    auto cal = std::make_shared<TestCalendar>(std::vector<Holiday>{});
    State().Resources = cal;
    FixedView week(kMonday, 7);
    RecordingTarget target;
    prepare(target, 7);
    clsHollydays painter;
    painter.Render(target, week);
    EXPECT_EQ(painter.Name(2, week), "");
    // One walk for Render and one for Name.
    EXPECT_EQ(cal->walks, 2);
    EXPECT_TRUE(target.drawing().empty());
    EXPECT_EQ(target.FillColor(), kBack);
}

// ---- Resources of a language pack: level 2 for every entry, the table's order.

PelmoraData::HolidayTable boxingThenChristmas(PelmoraData::Resources& res)
{
    PelmoraData::HolidayTable t;
    // Added before the earlier date, so the table's order can be told from the order of the days.
    t.Add(QStringLiteral("Boxing Day"), res.HolidayByDate(12, 26));
    t.Add(QStringLiteral("Christmas Day"), res.HolidayByDate(12, 25));
    return t;
}

TEST(Hollydays, PackResourcesPaintTheirHolidaysPaleRedAndNameTheFirstInTheirTable)
{
    ScopedShellState state;
    State().Resources = std::make_shared<PelmoraData::Resources>(QString::fromLatin1(PelmoraData::kBuiltInResourceRoot),
                                                                 &boxingThenChristmas);
    // Starting on 25 December puts Christmas Day at 0 to 1 and Boxing Day at 1 to 2.
    FixedView week(day(2023, 12, 25), 7); // a Monday
    RecordingTarget target;
    prepare(target, 7);
    clsHollydays painter;
    painter.Render(target, week);
    const std::vector<RecordedCall> boxes = target.named("Box");
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_DOUBLE_EQ(boxes[0].num[0], 1); // Boxing Day, listed first
    EXPECT_DOUBLE_EQ(boxes[0].num[2], 2);
    EXPECT_DOUBLE_EQ(boxes[1].num[0], 0);
    EXPECT_DOUBLE_EQ(boxes[1].num[2], 1);
    for (const RecordedCall& b : boxes)
        EXPECT_EQ(b.fillColor, kHolidayLevel2Color);
    EXPECT_EQ(target.FillColor(), kBack);

    EXPECT_EQ(painter.Name(0.5f, week), "Christmas Day");
    EXPECT_EQ(painter.Name(1.0f, week), "Boxing Day"); // the end of one and the start of the other
    EXPECT_EQ(painter.Name(3.0f, week), "");
}

// These resources do have a calendar, only an empty one, so both calls succeed, unlike with
// TextsOnly below.
TEST(Hollydays, TheDataLayersBuiltInResourcesHaveNoHolidays)
{
    ScopedShellState state;
    State().Resources = std::make_shared<PelmoraData::Resources>();
    FixedView week(day(2023, 12, 25), 7);
    RecordingTarget target;
    prepare(target, 7);
    clsHollydays painter;
    painter.Render(target, week);
    EXPECT_TRUE(target.drawing().empty());
    EXPECT_EQ(painter.Name(0.5f, week), "");
}

// ---- Failures reach the caller and leave the target alone.

using comtest::errorOf;

TEST(Hollydays, ResourcesWithoutACalendarFailWith13AndNoResourcesWith91)
{
    ScopedShellState state;
    FixedView week(kMonday, 7);
    RecordingTarget target;
    prepare(target, 7);
    clsHollydays painter;

    State().Resources = std::make_shared<TextsOnly>();
    EXPECT_EQ(errorOf([&] { painter.Render(target, week); }), com::vbeTypeMismatch);
    EXPECT_EQ(errorOf([&] { painter.Name(1, week); }), com::vbeTypeMismatch);
    State().Resources.reset();
    EXPECT_EQ(errorOf([&] { painter.Render(target, week); }), com::vbeObjectNotSet);
    // Looks at every recorded call, not just drawing: the error has to come before the painter
    // touches the target.
    EXPECT_TRUE(target.calls.empty()) << target.sequence().toStdString();
    // A successful Render would have left kBack here, even without holidays.
    EXPECT_EQ(target.FillColor(), kFillBefore);
}

} // namespace
