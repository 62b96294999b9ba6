// The date-time scale: adding and clearing entries, the render pass on a recording target, the
// marker, mouse x on the time axis, and stored properties.
#include "timegrid/datetimeviewctl.h"

#include "timegrid/host/propertybag.h"
#include "timegrid/screenmetrics.h"
#include "timegrid/tests/controltesting.h"

#include <QTest>
#include <gtest/gtest.h>
#include <tuple>

using namespace VarnettaLib;
using namespace VarnettaLib::testing;
using com::Variant;

namespace {

class DateTimeViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureApplication(); }
    void SetUp() override { ctl.resize(100, 40); }
    QStringList captions() const
    {
        QStringList out;
        for (int32_t i = 1; i <= ctl.ScaleCount(); ++i)
            out << ctl.ScaleEntry(i).Caption;
        return out;
    }

    ScopedScreenMetrics metrics{ScreenMetrics{15, 15}};
    DateTimeViewCtl ctl;
};

} // namespace

TEST_F(DateTimeViewTest, AddScaleByKeyReturnsTheCountAndTheKeyRemovesIt)
{
    EXPECT_EQ(ctl.AddScale(1, "a", 3, 0, Variant("s1")), Variant(int32_t(1)));
    EXPECT_EQ(errorOf([&] { ctl.AddScale(2, "b", 3, 0, Variant("s1")); }), com::vbeKeyExists);
    EXPECT_EQ(ctl.ScaleCount(), 1);
    ctl.ClearScale(Variant("s1"));
    EXPECT_EQ(ctl.ScaleCount(), 0);
}

TEST_F(DateTimeViewTest, AddScaleAfterAPositionInsertsAndReturnsThePosition)
{
    ctl.AddScale(1, "A", 3, 0);
    ctl.AddScale(2, "B", 3, 0);
    ctl.AddScale(3, "C", 3, 0);
    EXPECT_EQ(ctl.AddScale(4, "new", 2, 0, Variant(int32_t(1))), Variant(int32_t(1)));
    EXPECT_EQ(captions(), (QStringList{"A", "new", "B", "C"}));
    const xScale& e = ctl.ScaleEntry(2);
    EXPECT_FLOAT_EQ(e.X, 4);
    EXPECT_FLOAT_EQ(e.Width, 2);
    EXPECT_EQ(e.Style, 0);
    EXPECT_EQ(e.Color, 0x80000006u);
}

TEST_F(DateTimeViewTest, AddScaleResults)
{
    // On an empty control a position appends and gives the count.
    EXPECT_EQ(ctl.AddScale(1, "A", 1, 0, Variant(int32_t(5))), Variant(int32_t(1)));
    // Not given, with entries present: appended, and the not-given marker comes back.
    EXPECT_TRUE(ctl.AddScale(2, "B", 1, 0).isMissing());
    // Empty: appended, the count.
    EXPECT_EQ(ctl.AddScale(3, "C", 1, 0, Variant()), Variant(int32_t(3)));
    EXPECT_EQ(errorOf([&] { ctl.AddScale(4, "D", 1, 0, Variant(int32_t(7))); }), com::vbeSubscript);
    EXPECT_EQ(ctl.ScaleCount(), 3);
    EXPECT_EQ(errorOf([&] { ctl.ClearScale(Variant("nope")); }), com::vbeInvalidCall);
    EXPECT_EQ(errorOf([&] { ctl.ClearScale(Variant(int32_t(4))); }), com::vbeSubscript);
    ctl.ClearScale(Variant(int32_t(2)));
    EXPECT_EQ(captions(), (QStringList{"A", "C"}));
    ctl.ClearScale();
    EXPECT_EQ(ctl.ScaleCount(), 0);
    ctl.ClearScale(); // nothing there: nothing happens
    ctl.ClearScale(Variant());
}

class DateTimeViewRender : public DateTimeViewTest {
protected:
    void SetUp() override
    {
        DateTimeViewTest::SetUp();
        target.CharWidth = 0.5f;
        target.LineHeight = 0.25f;
        ctl.ScaleLeft(40000);
        ctl.ScaleWidth(7);
        ctl.Font()->Size(11);
    }
    FontRecordingTarget target;
};

TEST_F(DateTimeViewRender, LevelsPlaceTicksAndCaptions)
{
    ctl.AddScale(40001, "Mon", 3, 0.5f, Variant(), 1, 0x0000FF);
    ctl.AddScale(40001.5f, "12", 2, 0, Variant(), 1, 0x00FF00);
    ctl.AddScale(40003, "1", 1, 0, Variant(), 1, 0xFF0000);
    TravinLib::IRenderTarget* before = nullptr;
    TravinLib::IRenderTarget* after = nullptr;
    QObject::connect(&ctl, &DateTimeViewCtl::BeforeRender, [&](TravinLib::IRenderTarget* t) { before = t; });
    QObject::connect(&ctl, &DateTimeViewCtl::AfterRender, [&](TravinLib::IRenderTarget* t) { after = t; });

    EXPECT_EQ(ctl.Render(&target, 3), &target);
    EXPECT_EQ(before, &target);
    EXPECT_EQ(after, &target);
    EXPECT_EQ(target.calls.front().name, QStringLiteral("Init"));
    EXPECT_EQ(target.calls.back().name, QStringLiteral("Done"));
    const auto scales = target.named("Scales");
    ASSERT_EQ(scales.size(), 1u);
    EXPECT_EQ(scales[0].num, (std::vector<double>{40000, 0, 7, 2}));

    const auto lines = target.named("Line");
    ASSERT_EQ(lines.size(), 2u); // the section's tick and the base line
    EXPECT_EQ(lines[0].num, (std::vector<double>{40001, 0, 40001, 1}));
    EXPECT_EQ(lines[0].foreColor, 0x0000FFu);
    EXPECT_EQ(lines[0].lineWeight, 1);
    EXPECT_EQ(lines[1].num, (std::vector<double>{40000, 1, 40007, 1}));
    EXPECT_EQ(lines[1].foreColor, 0xFF0000u); // no frame: the last entry's colour

    const auto texts = target.named("Text");
    ASSERT_EQ(texts.size(), 3u);
    // Section: hanging from the top, centred on X + Offset, bold, in the control's font size.
    EXPECT_FLOAT_EQ(float(texts[0].num[0]), 40001.5f - 0.75f);
    EXPECT_FLOAT_EQ(float(texts[0].num[1]), 0);
    EXPECT_TRUE(target.fonts[0].bold);
    EXPECT_DOUBLE_EQ(target.fonts[0].size, 11);
    // Major and minor: their bottom on the bottom edge.
    EXPECT_FLOAT_EQ(float(texts[1].num[1]), 1 + (1 - 0.25f));
    EXPECT_FALSE(target.fonts[1].bold);
    EXPECT_FLOAT_EQ(float(texts[1].num[0]), 40001.5f - 0.5f);
    EXPECT_FLOAT_EQ(float(texts[2].num[1]), 1 + (1 - 0.25f));
    EXPECT_FLOAT_EQ(float(texts[2].num[0]), 40003 - 0.25f);
    EXPECT_FALSE(target.Font()->Bold());
    EXPECT_DOUBLE_EQ(target.Font()->Size(), 11); // the size stays
    EXPECT_TRUE(target.named("Box").empty());
}

// Captions are kept whole and apart: one at an edge moves inside, half a blank clear of the frame,
// one whose centre is outside the window is left out, and one that would overprint a caption of
// its half is left out, the majors winning over the minors. (Characters are half a unit wide, a
// blank too.)
struct CaptionCase {
    const char* name;
    std::vector<std::tuple<float, const char*, int32_t>> entries; // X, caption, level
    std::vector<std::pair<const char*, float>> written;          // caption, left x
};

class DateTimeViewCaptions : public DateTimeViewRender, public ::testing::WithParamInterface<CaptionCase> {};

TEST_P(DateTimeViewCaptions, StayWholeInsideAndApart)
{
    for (const auto& [x, caption, level] : GetParam().entries)
        ctl.AddScale(x, QString::fromLatin1(caption), level, 0, Variant(), 1);
    ctl.Render(&target);
    std::vector<std::pair<std::string, float>> written;
    for (const auto& c : target.named("Text")) {
        written.emplace_back(c.text.toStdString(), float(c.num[0]));
        EXPECT_GE(c.num[0], 40000.0) << c.text.toStdString();
        EXPECT_LE(c.num[0] + 0.5 * c.text.size(), 40007.0) << c.text.toStdString();
    }
    std::vector<std::pair<std::string, float>> expected;
    for (const auto& [caption, x] : GetParam().written)
        expected.emplace_back(caption, x);
    EXPECT_EQ(written, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Scale, DateTimeViewCaptions,
    ::testing::Values(
        CaptionCase{"FirstHourAtTheLeftEdge", {{40000, "07:00", 2}, {40005, "09:00", 2}}, {{"07:00", 40000.25f}, {"09:00", 40003.75f}}},
        CaptionCase{"LastHourAtTheRightEdge", {{40007, "14:00", 2}}, {{"14:00", 40004.25f}}},
        CaptionCase{"CentreOutside", {{39999.5f, "06:00", 2}, {40007.5f, "15:00", 1}}, {}},
        CaptionCase{"NeighboursThatWouldOverprint", {{40002, "10:00", 2}, {40003, "11:00", 2}, {40005.5f, "13:00", 2}}, {{"10:00", 40000.75f}, {"13:00", 40004.25f}}},
        CaptionCase{"NeighboursCloserThanABlank", {{40002, "10:00", 2}, {40004, "11", 1}}, {{"10:00", 40000.75f}}},
        CaptionCase{"MinorsBetweenMajors", {{40004, "10", 1}, {40001, "08:00", 2}, {40005.5f, "11", 1}, {40006, "12", 2}}, {{"08:00", 40000.25f}, {"12", 40005.5f}, {"10", 40003.5f}}},
        CaptionCase{"SectionsAtTheTop", {{40000, "Monday", 3}, {40001, "Tuesday", 3}, {40005.25f, "Friday", 3}}, {{"Monday", 40000.25f}, {"Friday", 40003.75f}}}),
    [](const ::testing::TestParamInfo<CaptionCase>& info) { return info.param.name; });

// A day's caption centred in the window spans the next day's start: that tick is not drawn
// through it; a tick clear of every caption is.
TEST_F(DateTimeViewRender, ASectionTickIsNotDrawnThroughAnotherSectionsCaption)
{
    ctl.AddScale(40000, "Friday", 3, 3.5f);
    ctl.AddScale(40004, "Saturday", 3, 3.5f); // its centre lies outside: no caption
    ctl.AddScale(40006.5f, "", 3, 0);
    ctl.Render(&target);
    std::vector<double> ticks;
    for (const auto& l : target.named("Line"))
        if (l.num[1] == 0)
            ticks.push_back(l.num[0]);
    EXPECT_EQ(ticks, (std::vector<double>{40000, 40006.5}));
    ASSERT_EQ(target.named("Text").size(), 1u);
    EXPECT_FLOAT_EQ(float(target.named("Text")[0].num[0]), 40002);
}

TEST_F(DateTimeViewRender, WidthAndLevelArgumentsMakeNoDifference)
{
    ctl.AddScale(40001, "Mon", 3, 0, Variant(), 1);
    ctl.Render(&target, 0);
    const QString first = target.sequence();
    const auto firstTexts = target.named("Text");
    DateTimeViewCtl other;
    other.resize(100, 40);
    other.ScaleLeft(40000);
    other.ScaleWidth(7);
    other.Font()->Size(11);
    other.AddScale(40001, "Mon", 3, 0, Variant(), 7);
    FontRecordingTarget second;
    second.CharWidth = 0.5f;
    second.LineHeight = 0.25f;
    other.Render(&second, 2);
    EXPECT_EQ(second.sequence(), first);
    EXPECT_EQ(second.named("Text")[0].num, firstTexts[0].num);
}

TEST_F(DateTimeViewRender, ABorderDrawsABlackFrameAndABlackBaseLine)
{
    ctl.AddScale(40001, "12", 2, 0, Variant(), 1, 0x00FF00);
    ctl.BorderStyle(1);
    ctl.Render(&target);
    const auto boxes = target.named("Box");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].num, (std::vector<double>{40000, 0, 40007, 2}));
    EXPECT_FALSE(boxes[0].flag);
    EXPECT_EQ(boxes[0].foreColor, 0u);
    EXPECT_EQ(boxes[0].fillStyle, 1);
    EXPECT_EQ(target.named("Line").back().foreColor, 0u);
}

TEST_F(DateTimeViewRender, AFailingTargetEndsThePassWithoutAfterRender)
{
    ctl.AddScale(40001, "Mon", 3, 0);
    ctl.AddScale(40002, "Tue", 3, 0);
    bool after = false;
    QObject::connect(&ctl, &DateTimeViewCtl::AfterRender, [&](TravinLib::IRenderTarget*) { after = true; });
    target.failTextAt = 0;
    EXPECT_EQ(errorOf([&] { ctl.Render(&target); }), com::vbeInvalidCall);
    EXPECT_FALSE(after);
    EXPECT_EQ(target.calls.back().name, QStringLiteral("Done"));
    EXPECT_FALSE(target.Font()->Bold());
}

TEST_F(DateTimeViewTest, MarkerIsCentredOnItsPositionAndRestsOnTheBottomEdge)
{
    ctl.InitProperties();
    ctl.show();
    ctl.ScaleLeft(4);
    ctl.ScaleWidth(10);
    ctl.Render(nullptr); // own window: x 0..10 over 100 px, y 0..2
    ctl.resize(100, 48);
    // Height: the larger of 5 px (0.208) and 2 / 8 (0.25 = 6 px); width the same 6 px across (0.6).
    ctl.Mark(10, 0x0000FF);
    const QRectF r = ctl.MarkerRect();
    EXPECT_NEAR(r.height(), 0.25, 1e-5);
    EXPECT_NEAR(r.width(), 0.6, 1e-5);
    EXPECT_NEAR(r.left() + r.width() / 2, 6, 1e-5);
    EXPECT_NEAR(r.top() + r.height(), 2, 1e-5);
    EXPECT_EQ(ctl.MarkerColor(), 0x0000FFu);

    // The marker shows in the window in its colour, and never on another target.
    const QImage shot = ctl.grab().toImage();
    EXPECT_EQ(shot.pixelColor(60, 45), QColor(255, 0, 0));
    FontRecordingTarget t;
    ctl.Render(&t);
    EXPECT_TRUE(t.named("Ellipse").empty());
}

// In the control's own window the marker rests on the bottom edge; a caption it would cover
// moves beside it, whole. Counted in pixels: as many dark ones as with the marker elsewhere, all
// right of the marker's red.
TEST_F(DateTimeViewTest, ACaptionUnderTheMarkerMovesBesideItWhole)
{
    ctl.InitProperties();
    ctl.BackColor(0xFFFFFF);
    ctl.show();
    ctl.ScaleLeft(0);
    ctl.ScaleWidth(10);
    ctl.resize(200, 96); // a marker 12 px wide, wider than the inset from the edge
    ctl.AddScale(0, "00:00", 2, 0, Variant(), 1, 0);
    struct Ink {
        int dark = 0, firstDark = INT_MAX, lastRed = -1;
    };
    auto ink = [&](float markAt) {
        ctl.Mark(markAt, 0x0000FF);
        ctl.Refresh();
        const QImage shot = ctl.grab().toImage();
        Ink out;
        for (int y = shot.height() / 2 + 2; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                if (c.red() > 200 && c.green() < 60 && c.blue() < 60)
                    out.lastRed = std::max(out.lastRed, x);
                else if (c.lightness() < 128) {
                    ++out.dark;
                    out.firstDark = std::min(out.firstDark, x);
                }
            }
        return out;
    };
    const Ink apart = ink(8);
    const Ink under = ink(0);
    ASSERT_GT(apart.dark, 0);
    ASSERT_GE(under.lastRed, 0);
    EXPECT_EQ(under.dark, apart.dark);
    EXPECT_GT(under.firstDark, under.lastRed);
    EXPECT_LT(apart.firstDark, under.firstDark);

    // On another target the marker is not drawn, so it moves nothing there.
    FontRecordingTarget t;
    t.CharWidth = 0.5f;
    ctl.Render(&t);
    ASSERT_EQ(t.named("Text").size(), 1u);
    EXPECT_FLOAT_EQ(float(t.named("Text")[0].num[0]), 0.25f);
}

TEST_F(DateTimeViewTest, MouseXIsOnTheTimeAxisAndACopy)
{
    ctl.ScaleLeft(40000);
    ctl.ScaleWidth(10);
    ctl.Render(nullptr);
    float seen = 0, seenY = 0;
    QObject::connect(&ctl, &DateTimeViewCtl::MouseDown, [&](int16_t&, int16_t&, float X, float& Y) {
        seen = X;
        seenY = Y;
    });
    QTest::mousePress(&ctl, Qt::LeftButton, Qt::NoModifier, QPoint(25, 10));
    QTest::mouseRelease(&ctl, Qt::LeftButton, Qt::NoModifier, QPoint(25, 10));
    EXPECT_FLOAT_EQ(seen, 40002.5f);
    EXPECT_FLOAT_EQ(seenY, 0.5f);
}

TEST_F(DateTimeViewTest, StoredPropertiesRoundTripAndAThinScaleWidthLoadsAsOne)
{
    host::ControlSite site;
    ctl.SetSite(&site);
    ctl.InitProperties();
    ctl.ScaleLeft(45000);
    ctl.ScaleWidth(0.5f);
    ctl.BorderStyle(1);
    ctl.ForeColor(0x0000FF);
    host::PropertyBag bag;
    ctl.WriteProperties(bag);
    EXPECT_EQ(bag.Names(), (QStringList{"ForeColor", "BackColor", "FillColor", "BorderStyle", "ScaleLeft", "ScaleWidth"}));

    DateTimeViewCtl copy;
    copy.SetSite(&site);
    copy.ReadProperties(bag);
    EXPECT_FLOAT_EQ(copy.ScaleLeft(), 45000);
    EXPECT_FLOAT_EQ(copy.ScaleWidth(), 1);
    EXPECT_EQ(copy.BorderStyle(), 1);
    EXPECT_EQ(copy.ForeColor(), 0x0000FFu);
    EXPECT_EQ(copy.BackColor(), site.AmbientBackColor());
    EXPECT_EQ(copy.Surface().FillStyle(), 1);

    host::PropertyBag empty;
    DateTimeViewCtl fresh;
    fresh.ReadProperties(empty);
    EXPECT_EQ(fresh.ForeColor(), 0x80000007u);
    EXPECT_EQ(fresh.BackColor(), 0x80000004u);
    EXPECT_EQ(fresh.Surface().FillColor(), 0x80000001u);
    EXPECT_FLOAT_EQ(fresh.ScaleWidth(), 1);
    ctl.SetSite(nullptr);
    copy.SetSite(nullptr);
}

TEST_F(DateTimeViewTest, PropertySettersTellTheHostAndEntriesDoNot)
{
    host::ControlSite site;
    ctl.SetSite(&site);
    ctl.AddScale(1, "a", 1, 0);
    ctl.ClearScale();
    ctl.Mark(1, 0);
    EXPECT_TRUE(site.changed.isEmpty());
    ctl.ScaleLeft(1);
    ctl.ScaleWidth(2);
    ctl.BorderStyle(0);
    ctl.BackColor(0);
    ctl.ForeColor(0);
    ctl.Font(std::make_shared<TravinLib::FontObject>());
    ctl.MouseIcon(nullptr);
    ctl.MousePointer(0);
    EXPECT_EQ(site.changed, (QStringList{"ScaleLeft", "ScaleWidth", "BorderStyle", "BackColor", "ForeColor", "Font",
                                         "MouseIcon", "MousePointer"}));
    ctl.SetSite(nullptr);
}
