// The label list: list maintenance, marks, hit tests and rows of the three layouts, the render
// pass on a recording target, mouse selection with its event order, and stored properties.
#include "timegrid/labellistctl.h"

#include "timegrid/host/propertybag.h"
#include "timegrid/screenmetrics.h"
#include "timegrid/tests/controltesting.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace VarnettaLib;
using namespace VarnettaLib::testing;
using com::Variant;

namespace {

// Label members take a Variant: a number addresses a label by its place, counted from 1, and a
// string by its key. These two helpers make the choice visible in the tests.
Variant pos(int32_t i) { return Variant(i); }
Variant key(const char* k) { return Variant(QString::fromLatin1(k)); }

// Base of all the fixtures below: an empty list on a surface of 100 x 200 units with fixed screen
// metrics, so that positions can be worked out by hand.
class LabelListTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureApplication(); }
    void SetUp() override
    {
        ctl.resize(100, 200);
        ctl.Surface().Scale(0, 0, 100, 200); // one user unit per pixel
    }
    void addLabels(int n)
    {
        // Index 0 appends, so label i stands at place i with the caption "Li" and the key "ki".
        for (int i = 1; i <= n; ++i)
            ctl.AddItem(QStringLiteral("L%1").arg(i), 0, QStringLiteral("k%1").arg(i));
    }
    QStringList captions() const
    {
        QStringList out;
        for (int32_t i = 1; i <= ctl.ItemCount(); ++i)
            out << ctl.Caption(pos(i));
        return out;
    }

    // Declared before the control, so the metrics are in force before it is constructed and until
    // after it is destroyed.
    ScopedScreenMetrics metrics{ScreenMetrics{15, 15}};
    LabelListCtl ctl;
};

} // namespace

// --- list maintenance --------------------------------------------------------------------------

TEST_F(LabelListTest, InsertingMovesTheLabelsBehindAndRenumbersThem)
{
    ctl.AddItem("A", 0, "a");
    ctl.AddItem("B", 0, "b");
    ctl.AddItem("C", 0, "c");
    // AddItem returns the place the label really got. B moves from 2 to 3 and C from 3 to 4.
    EXPECT_EQ(ctl.AddItem("X", 2, "x"), 2);
    EXPECT_EQ(captions(), (QStringList{"A", "X", "B", "C"}));
    EXPECT_EQ(ctl.NewIndex(), 2);
    EXPECT_EQ(ctl.RowIndex("b"), 3);
    // Going from place to key and back shows that the key lookup was renumbered together with the
    // list.
    for (int32_t i = 1; i <= 4; ++i)
        EXPECT_EQ(ctl.RowIndex(ctl.ItemKey(i)), i);
    // A new label starts with these colours, no mark and no selection. Key and place address the
    // same label.
    EXPECT_EQ(ctl.RowForeColor(key("x")), 0x80000007u);
    EXPECT_EQ(ctl.RowFillColor(pos(2)), 0x80000004u);
    EXPECT_EQ(ctl.RowFillStyle(pos(2)), 0);
    EXPECT_EQ(ctl.MarkSize(pos(2)), 0.0f);
    EXPECT_FALSE(ctl.Selected(pos(2)));
}

TEST_F(LabelListTest, AnIndexBeyondTheEndAppendsAndReportsTheRealPlace)
{
    addLabels(2);
    // Index 9 in a list of two appends, and both the result and NewIndex give 3, not the 9 asked
    // for.
    EXPECT_EQ(ctl.AddItem("Z", 9, "z"), 3);
    EXPECT_EQ(ctl.NewIndex(), 3);
    EXPECT_EQ(ctl.RowIndex("z"), 3);
}

TEST_F(LabelListTest, RemovingRenumbersAndClearEmpties)
{
    addLabels(4);
    ctl.RemoveItem(pos(2));
    EXPECT_EQ(captions(), (QStringList{"L1", "L3", "L4"}));
    // Keys stay with their labels while places close up: k3 goes from 3 to 2 and k4 from 4 to 3,
    // then to 2 once k1 is gone.
    EXPECT_EQ(ctl.RowIndex("k3"), 2);
    EXPECT_EQ(ctl.RowIndex("k4"), 3);
    ctl.RemoveItem(key("k1"));
    EXPECT_EQ(ctl.RowIndex("k4"), 2);
    ctl.Clear();
    EXPECT_EQ(ctl.ItemCount(), 0);
}

TEST_F(LabelListTest, GeneratedKeysDifferAndBadArgumentsChangeNothing)
{
    ctl.AddItem("A");
    ctl.AddItem("B");
    // Labels added without a key get one of their own, neither empty nor shared.
    EXPECT_NE(ctl.ItemKey(1), ctl.ItemKey(2));
    EXPECT_FALSE(ctl.ItemKey(1).isEmpty());
    ctl.AddItem("C", 0, "c");
    // The key has to be checked before the label goes in: count and NewIndex stay at 3, although
    // index 1 was free to use.
    EXPECT_EQ(errorOf([&] { ctl.AddItem("D", 1, "c"); }), com::vbeKeyExists);
    EXPECT_EQ(ctl.ItemCount(), 3);
    EXPECT_EQ(ctl.NewIndex(), 3);
    // Two kinds of error are kept apart: a place outside 1 to the count raises vbeSubscript, and
    // an unknown key raises vbeInvalidCall.
    EXPECT_EQ(errorOf([&] { ctl.Caption(pos(4)); }), com::vbeSubscript);
    EXPECT_EQ(errorOf([&] { ctl.Caption(pos(0), "x"); }), com::vbeSubscript);
    EXPECT_EQ(errorOf([&] { ctl.RemoveItem(key("nope")); }), com::vbeInvalidCall);
    EXPECT_EQ(errorOf([&] { ctl.RowIndex("nope"); }), com::vbeInvalidCall);
    EXPECT_EQ(errorOf([&] { ctl.Mark(pos(9), 1, 0); }), com::vbeSubscript);
    EXPECT_EQ(ctl.ItemCount(), 3);
}

// One mark as given and as expected: the size passed in, the size stored after clamping to 0..1,
// and whether the shape is a box rather than a circle. A stored size of 0 draws nothing, whatever
// the shape.
struct MarkCase {
    const char* name;
    float size;
    bool oval;
    float stored;
    bool box;
};

class LabelListMark : public LabelListTest, public ::testing::WithParamInterface<MarkCase> {};

TEST_P(LabelListMark, SizeIsClampedAndOvalChoosesTheShape)
{
    addLabels(1);
    ctl.Mark(pos(1), GetParam().size, 0x0000FF, GetParam().oval);
    EXPECT_FLOAT_EQ(ctl.MarkSize(pos(1)), GetParam().stored);
    EXPECT_EQ(ctl.MarkColor(key("k1")), 0x0000FFu);
    FontRecordingTarget t;
    t.Scales(0, 0, 100, 200);
    ctl.RowHeight(20);
    ctl.ColWidth(100);
    ctl.Style(2);
    // Fixes the mark cell at 10 x 8 units, so the result does not depend on the fonts of the
    // machine.
    ctl.OverrideMarkCell(10, 8);
    ctl.Render(&t);
    const bool drawn = GetParam().stored > 0;
    EXPECT_EQ(t.named("Ellipse").size(), (drawn && !GetParam().box) ? 1u : 0u);
    // The vertical list outlines the cell with a box of its own, hence the 1 that is expected even
    // for a circle or no mark.
    EXPECT_EQ(t.named("Box").size(), 1u + ((drawn && GetParam().box) ? 1u : 0u));
}

// 1.7 is stored as 1 and -0.3 as 0, while 0.6 stays as it is in both shapes.
INSTANTIATE_TEST_SUITE_P(Table, LabelListMark,
                         ::testing::Values(MarkCase{"AboveOneCircle", 1.7f, true, 1, false},
                                           MarkCase{"BelowZeroBox", -0.3f, false, 0, true},
                                           MarkCase{"FractionBox", 0.6f, false, 0.6f, true},
                                           MarkCase{"FractionCircle", 0.6f, true, 0.6f, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- hit tests and rows ------------------------------------------------------------------------

struct HitCase {
    const char* name;
    // Style 1 is a single row of columns, 2 a vertical list with one label per row, and 3 columns
    // that wrap into rows. Other values have no layout and hit nothing.
    int32_t style;
    float colWidth, rowHeight;
    int32_t topLabel, labels;
    float x, y;
    // The place of the label that is hit, or 0 for none.
    int32_t item;
};

class LabelListHit : public LabelListTest, public ::testing::WithParamInterface<HitCase> {};

TEST_P(LabelListHit, ItemAt)
{
    const auto& c = GetParam();
    // The surface is 100 x 200 units, which sets how many columns fit in the wrapping layout and
    // how wide a column may be.
    addLabels(c.labels);
    ctl.Style(c.style);
    ctl.ColWidth(c.colWidth);
    ctl.RowHeight(c.rowHeight);
    ctl.TopLabel(c.topLabel);
    EXPECT_EQ(ctl.ItemAt(c.x, c.y), c.item);
}

// Vertical: y = 25 with rows of 10 is the third visible row, and with label 3 on top that is label
// 5, or none in a list of four. Wrapping: three columns of 30 fit in 100, so (65, 15) is the third
// column of the second row, 3 + 3 = 6. The cases with no width or height check that a size of 0
// gives 0 instead of a division by it.
INSTANTIATE_TEST_SUITE_P(
    Table, LabelListHit,
    ::testing::Values(
        HitCase{"VerticalFromTopLabel", 2, 30, 10, 3, 6, 5, 25, 5}, HitCase{"VerticalTooFewLabels", 2, 30, 10, 3, 4, 5, 25, 0},
        HitCase{"VerticalNarrowColumn", 2, 5, 10, 3, 6, 5, 25, 0}, HitCase{"VerticalLeftOfTheList", 2, 30, 10, 3, 6, -1, 25, 0},
        HitCase{"VerticalNoRowHeight", 2, 30, 0, 1, 6, 5, 25, 0}, HitCase{"VerticalTinyRowHeight", 2, 30, 0.4f, 1, 6, 5, 25, 0},
        HitCase{"WrappingColumns", 3, 30, 10, 1, 7, 65, 15, 6}, HitCase{"WrappingBeyondTheLast", 3, 30, 10, 1, 7, 65, 25, 0},
        HitCase{"WrappingRightOfTheSurface", 3, 30, 10, 1, 7, 101, 5, 0},
        HitCase{"WrappingNoColumnWidth", 3, 0, 10, 1, 7, 5, 5, 0}, HitCase{"WrappingNoRowHeight", 3, 30, 0, 1, 7, 5, 5, 0},
        HitCase{"RowOfColumns", 1, 20, 10, 1, 5, 45, 5, 3}, HitCase{"RowOfColumnsBelow", 1, 20, 10, 1, 5, 45, 10, 0},
        HitCase{"RowOfColumnsHalfRoundsToEven", 1, 20, 10, 1, 5, 30, 5, 2},
        HitCase{"RowOfColumnsNoWidth", 1, 0, 10, 1, 5, 45, 5, 0},
        HitCase{"RowOfColumnsFarLeftIsNoLabel", 1, 20, 10, 1, 5, -45, 5, 0},
        HitCase{"OtherStyle", 4, 20, 10, 1, 5, 5, 5, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// What Rows gives for a layout: 1 for the single row, the number of labels for the vertical list,
// and the rows needed for the wrapping columns.
struct RowsCase {
    const char* name;
    int32_t style;
    float colWidth;
    int32_t labels;
    int32_t rows;
};

class LabelListRows : public LabelListTest, public ::testing::WithParamInterface<RowsCase> {};

TEST_P(LabelListRows, Rows)
{
    addLabels(GetParam().labels);
    ctl.Style(GetParam().style);
    ctl.ColWidth(GetParam().colWidth);
    EXPECT_EQ(ctl.Rows(), GetParam().rows);
}

// Wrapping seven labels into three columns needs 3 rows, the last one with a single label. Eight
// labels in four columns of 25 fill exactly 2, with no empty row added. Without a column width the
// answer is 1.
INSTANTIATE_TEST_SUITE_P(Table, LabelListRows,
                         ::testing::Values(RowsCase{"One", 1, 30, 7, 1}, RowsCase{"PerLabel", 2, 30, 7, 7},
                                           RowsCase{"Wrapping", 3, 30, 7, 3}, RowsCase{"WrappingNoWidth", 3, 0, 7, 1},
                                           RowsCase{"WrappingExact", 3, 25, 8, 2}, RowsCase{"Other", 0, 30, 7, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LabelListTest, RowsAfterTheSurfaceShrankBelowHalfAColumn)
{
    addLabels(3);
    ctl.Style(3);
    ctl.ColWidth(100);
    // The surface shrinks after ColWidth is set, because the setter would have lowered the width
    // to 40. This is how the column count can reach 0, and neither Rows nor ItemAt may divide by
    // it.
    ctl.Surface().Scale(0, 0, 40, 200); // 40 / 100 + 0.5 has no whole column
    EXPECT_EQ(ctl.Rows(), 0);
    EXPECT_EQ(ctl.ItemAt(5, 5), 0);
}

TEST_F(LabelListTest, ColWidthIsLoweredToTheSurfaceWidth)
{
    // Compared with the surface, which is 100 units wide here; a smaller width is taken as given.
    ctl.ColWidth(150);
    EXPECT_FLOAT_EQ(ctl.ColWidth(), 100);
    ctl.ColWidth(40);
    EXPECT_FLOAT_EQ(ctl.ColWidth(), 40);
}

// --- render pass -------------------------------------------------------------------------------

class LabelListRender : public LabelListTest {
protected:
    void SetUp() override
    {
        // The base has to run first, since it sizes the control and sets its scale. The font
        // measures below are fixed as well: 5 units per character and 8 per line.
        LabelListTest::SetUp();
        ctl.OverrideMarkCell(10, 8);
        target.CharWidth = 5;
        target.LineHeight = 8;
        target.PixelsPerUnitX = 1;
    }
    // The left and top of each text drawn, in drawing order.
    std::vector<std::pair<double, double>> textPositions() const
    {
        std::vector<std::pair<double, double>> out;
        for (const auto& c : target.named("Text"))
            out.emplace_back(c.num[0], c.num[1]);
        return out;
    }
    FontRecordingTarget target;
};

TEST_F(LabelListRender, VerticalListStopsATenthOfAStepBeforeTheBottom)
{
    addLabels(6);
    ctl.Style(2);
    ctl.ColWidth(60);
    ctl.RowHeight(40 * 15); // twips: the vertical step is RowHeight x target height / own height in twips
    target.Scales(0, 0, 100, 100);
    // The record has to be empty here, since the check below expects Init to be the first call of
    // the pass.
    target.clear();
    // own height 200 px = 3000 twips; RowHeight clamped to 100; step = 100 x 100 / 3000
    ctl.Render(&target);
    EXPECT_EQ(target.calls.front().name, QStringLiteral("Init"));
    EXPECT_EQ(target.calls.back().name, QStringLiteral("Done"));
    const float step = 100.0f * 100.0f / 3000.0f;
    const auto texts = textPositions();
    // Cells start at 0, 3.33, 6.67 ... the pass stops once the next start + step/10 passes 100.
    ASSERT_EQ(texts.size(), 6u);
    // The step sets where a row starts, but the caption is centred in the full clamped height of
    // 100: 3.33 + 46 = 49.33.
    EXPECT_NEAR(texts[1].second, step + (100 - 8) / 2.0, 1e-3);
    const auto boxes = target.named("Box");
    ASSERT_EQ(boxes.size(), 6u);
    EXPECT_FALSE(boxes[0].flag);
    EXPECT_EQ(boxes[0].foreColor, 0u);
    EXPECT_EQ(boxes[0].fillColor, 0x80000004u);
    // Left, top, right and bottom of the first cell: ColWidth across and the clamped RowHeight
    // down, so cells overlap when the step is smaller.
    EXPECT_EQ(boxes[0].num, (std::vector<double>{0, 0, 60, 100}));
    // The clamp holds for the pass only.
    EXPECT_FLOAT_EQ(ctl.RowHeight(), 600);
}

TEST_F(LabelListRender, VerticalListStopsWhenTheNextRowWouldNotShow)
{
    addLabels(6);
    ctl.Style(2);
    ctl.ColWidth(60);
    ctl.RowHeight(20);
    // The control's own height is part of the step, and 100 pixels at 15 twips give the 1500 used
    // below.
    ctl.resize(100, 100);
    ctl.Surface().Scale(0, 0, 100, 100);
    target.Scales(0, 0, 100, 3000); // step = 20 x 3000 / 1500 = 40
    ctl.Render(&target);
    // Cells at 0, 40, ..., 2960 would all fit: six labels. With a height of 110 only three.
    EXPECT_EQ(target.named("Text").size(), 6u);
    target.clear();
    target.Scales(0, 0, 100, 110); // step = 20 x 110 / 1500 = 1.4667; RowHeight 20
    ctl.Render(&target);
    EXPECT_EQ(target.named("Text").size(), 6u);
    target.clear();
    // The step is only 0.024 here, so all six rows start within the first 0.12 units and none
    // reaches the bottom.
    target.Scales(0, 0, 100, 6); // step = 6 x 6 / 1500 (RowHeight clamped to 6)
    ctl.Render(&target);
    EXPECT_EQ(target.named("Text").size(), 6u);
}

TEST_F(LabelListRender, RowOfColumnsStopsBeforeTheRightEdge)
{
    addLabels(6);
    ctl.Style(1);
    ctl.ColWidth(30);
    ctl.RowHeight(10);
    target.Scales(0, 0, 100, 10);
    ctl.Render(&target);
    // Starts 0, 30, 60, 90: 90 + 3 > 100 is false, so the fourth is drawn; 120 stops.
    const auto texts = textPositions();
    ASSERT_EQ(texts.size(), 4u);
    // The fourth column starts at 90, and its caption follows the mark cell of 10 units.
    EXPECT_DOUBLE_EQ(texts[3].first, 100);
    EXPECT_TRUE(target.named("Box").empty()); // cells are outlined only in the vertical list
    target.clear();
    target.Scales(0, 0, 88, 10); // 60 + 3 > 88 false, 90 > 88: three
    ctl.Render(&target);
    EXPECT_EQ(target.named("Text").size(), 3u);
}

TEST_F(LabelListRender, WrappingColumnsStartANewRowAndTestTheBottomFirst)
{
    addLabels(9);
    ctl.Style(3);
    ctl.ColWidth(30);
    ctl.RowHeight(10);
    target.Scales(0, 0, 70, 15);
    ctl.Render(&target);
    // Columns at 0, 30, 60 (90 + 3 > 70 wraps); rows at 0, 10, 20: the row at 20 lies below 15
    // but its first label is drawn, then the pass stops.
    const auto texts = textPositions();
    // Three labels in each of two full rows and one in the third. Captions start 10 units into
    // their column, so the third label's text is at 60 + 10 = 70.
    ASSERT_EQ(texts.size(), 7u);
    const double dy = (10 - 8) / 2.0;
    EXPECT_EQ(texts[2], std::make_pair(70.0, dy));
    EXPECT_EQ(texts[3], std::make_pair(10.0, 10 + dy));
    EXPECT_EQ(texts[4], std::make_pair(40.0, 10 + dy));
    EXPECT_EQ(texts[6], std::make_pair(10.0, 20 + dy));
}

TEST_F(LabelListRender, TopLabelIsClampedAndStored)
{
    addLabels(3);
    ctl.Style(2);
    ctl.ColWidth(60);
    ctl.RowHeight(10);
    target.Scales(0, 0, 100, 1000);
    // The setter keeps a value that is out of range; the render pass corrects it and writes it
    // back. So 0 becomes 1, and 9 becomes 3, the last label.
    ctl.TopLabel(0);
    ctl.Render(&target);
    EXPECT_EQ(ctl.TopLabel(), 1);
    EXPECT_EQ(target.named("Text").front().text, QStringLiteral("L1"));
    target.clear();
    ctl.TopLabel(9);
    ctl.Render(&target);
    EXPECT_EQ(ctl.TopLabel(), 3);
    ASSERT_EQ(target.named("Text").size(), 1u);
    ctl.Clear();
    ctl.Render(&target);
    // An empty list goes back to 1, not to 0, so the first label added later is the top one.
    EXPECT_EQ(ctl.TopLabel(), 1);
}

TEST_F(LabelListRender, MarksAreCentredInTheMarkCell)
{
    addLabels(2);
    ctl.Style(1);
    ctl.ColWidth(40);
    ctl.RowHeight(20);
    // Half of the 10 wide mark cell is 5, centred from 2.5 to 7.5. Half of the 20 high row is 10,
    // centred from 5 to 15. The height follows the row, not the 8 of the mark cell.
    ctl.Mark(pos(1), 0.5f, 0x00FF00, false);
    // 0.2 of 10 would be only 2 units across, so the smallest size of 4 pixels applies. The centre
    // is the middle of the second column's mark cell, 40 + 5 = 45.
    ctl.Mark(pos(2), 0.2f, 0x0000FF, true);
    target.Scales(0, 0, 100, 20);
    ctl.Render(&target);
    const auto boxes = target.named("Box");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].num, (std::vector<double>{2.5, 5, 7.5, 15}));
    EXPECT_TRUE(boxes[0].flag);
    EXPECT_EQ(boxes[0].fillColor, 0x00FF00u);
    EXPECT_EQ(boxes[0].fillStyle, 0);
    const auto ellipses = target.named("Ellipse");
    ASSERT_EQ(ellipses.size(), 1u);
    // r = max(4 pixels = 4 units, 0.2 x 10) / 2 = 2
    EXPECT_EQ(ellipses[0].num, (std::vector<double>{45, 10, 2, 1, 0, double(6.2831855f)}));
    EXPECT_EQ(ellipses[0].fillColor, 0x0000FFu);
}

TEST_F(LabelListRender, CaptionsAreClippedAndSelectedOnesUnderlined)
{
    ctl.AddItem("ABCDEFGH", 0, "a", 0x111111);
    ctl.AddItem("XY", 0, "b");
    ctl.Style(1);
    ctl.ColWidth(30); // 20 units for the caption: four characters
    ctl.RowHeight(10);
    // x = 35 lies in the second column, which runs from 30 to 60.
    QTest::mouseClick(&ctl, Qt::LeftButton, Qt::NoModifier, QPoint(35, 5)); // selects label 2
    ASSERT_TRUE(ctl.Selected(pos(2)));
    ctl.OverrideMarkCell(10, 8); // the redraw of the click measured the real font
    target.Scales(0, 0, 100, 10);
    ctl.Render(&target);
    ASSERT_EQ(target.fonts.size(), 2u);
    // 20 units at 5 per character leave room for four; the rest is cut off without any sign of it.
    EXPECT_EQ(target.fonts[0].text, QStringLiteral("ABCD"));
    EXPECT_FALSE(target.fonts[0].underline);
    EXPECT_EQ(target.fonts[1].text, QStringLiteral("XY"));
    EXPECT_TRUE(target.fonts[1].underline);
    // The target holds the same font object as the control, as the last check shows, so an
    // underline left on would spread to every caption drawn later.
    EXPECT_FALSE(ctl.Font()->Underline()); // switched off again
    EXPECT_EQ(target.named("Text")[0].foreColor, 0x111111u);
    EXPECT_EQ(target.Font(), ctl.Font());

    target.clear();
    // The fonts are recorded in a list of their own, so they are cleared separately.
    target.fonts.clear();
    ctl.ColWidth(14); // 4 units: less than one character
    ctl.Render(&target);
    EXPECT_EQ(target.fonts[0].text, QString());
}

TEST_F(LabelListRender, AFailingTargetStillEndsThePass)
{
    addLabels(3);
    ctl.Style(2);
    ctl.ColWidth(60);
    ctl.RowHeight(10);
    target.Scales(0, 0, 100, 1000);
    target.failTextAt = 1;
    // The error still reaches the caller, but only after the pass has been closed with Done and
    // the underline switched off.
    EXPECT_EQ(errorOf([&] { ctl.Render(&target); }), com::vbeInvalidCall);
    EXPECT_EQ(target.calls.back().name, QStringLiteral("Done"));
    EXPECT_FALSE(ctl.Font()->Underline());
}

TEST_F(LabelListRender, DesignModeWritesTheDisplayNameInTheRememberedColour)
{
    host::ControlSite site;
    site.SetDisplayName("LabelList1");
    // Out of user mode the control draws only its display name, in its own fore colour, instead of
    // the list.
    site.SetUserMode(false);
    ctl.SetSite(&site);
    ctl.ForeColor(0x123456);
    target.Scales(0, 0, 100, 100);
    ctl.Render(&target);
    const auto texts = target.named("Text");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, QStringLiteral("LabelList1"));
    EXPECT_EQ(texts[0].foreColor, 0x123456u);
    // The site is a local that ends before the control does, so it has to be detached first. The
    // later tests with a site do the same.
    ctl.SetSite(nullptr);
}

// --- mouse ---------------------------------------------------------------------------------------

class LabelListMouse : public LabelListTest {
protected:
    void SetUp() override
    {
        // The base scale of one unit per pixel, together with rows of 10 and label 1 on top, is
        // what lets click work out its position.
        LabelListTest::SetUp();
        addLabels(5);
        ctl.Style(2);
        ctl.ColWidth(100);
        ctl.RowHeight(10);
        ctl.TopLabel(1);
        // All handlers write to one list, so tests check the order of the events as well as their
        // number.
        QObject::connect(&ctl, &LabelListCtl::MouseDown, [this](int16_t&, int16_t&, float&, float&) { events << "MouseDown"; });
        QObject::connect(&ctl, &LabelListCtl::MouseUp, [this](int16_t&, int16_t&, float&, float&) { events << "MouseUp"; });
        QObject::connect(&ctl, &LabelListCtl::Click, [this] { events << "Click"; });
        QObject::connect(&ctl, &LabelListCtl::ItemClick, [this](int32_t i) { events << QStringLiteral("ItemClick(%1)").arg(i); });
        QObject::connect(&ctl, &LabelListCtl::DblClick, [this] { events << "DblClick"; });
        QObject::connect(&ctl, &LabelListCtl::ItemDblClick, [this](int32_t i) { events << QStringLiteral("ItemDblClick(%1)").arg(i); });
    }
    void click(int label, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // The middle of the label's row: label 2 covers 10 to 20 and is clicked at 15.
        QTest::mouseClick(&ctl, Qt::LeftButton, mods, QPoint(20, label * 10 - 5));
    }
    // The places of the selected labels in ascending order, whatever the order of the clicks.
    QList<int> selected() const
    {
        QList<int> out;
        for (int32_t i = 1; i <= ctl.ItemCount(); ++i)
            if (ctl.Selected(pos(i)))
                out << i;
        return out;
    }
    QStringList events;
};

TEST_F(LabelListMouse, PlainAndCtrlClicksSelectAndToggle)
{
    click(2);
    EXPECT_EQ(events, (QStringList{"MouseDown", "MouseUp", "Click", "ItemClick(2)"}));
    EXPECT_EQ(selected(), (QList<int>{2}));
    // With Ctrl the click toggles only the label hit and leaves label 2 selected; the same click
    // again takes 4 out.
    click(4, Qt::ControlModifier);
    EXPECT_EQ(selected(), (QList<int>{2, 4}));
    click(4, Qt::ControlModifier);
    EXPECT_EQ(selected(), (QList<int>{2}));
    events.clear();
    // y = 150 is past the five rows, which end at 50. A plain click there clears the selection and
    // raises Click, but no ItemClick.
    QTest::mouseClick(&ctl, Qt::LeftButton, Qt::NoModifier, QPoint(20, 150)); // below the last
    EXPECT_EQ(selected(), QList<int>{});
    EXPECT_EQ(events, (QStringList{"MouseDown", "MouseUp", "Click"}));
}

TEST_F(LabelListMouse, CtrlPressOnNoLabelForgetsTheLabelClickedBefore)
{
    click(3);
    events.clear();
    // The selection stays because of Ctrl, but label 3 must not be reported: an ItemClick(3) here
    // would come from the label remembered from the earlier press.
    QTest::mouseClick(&ctl, Qt::LeftButton, Qt::ControlModifier, QPoint(20, 150));
    EXPECT_EQ(selected(), (QList<int>{3}));
    EXPECT_EQ(events, (QStringList{"MouseDown", "MouseUp", "Click"}));
}

TEST_F(LabelListMouse, DoubleClickReportsTheCurrentLabel)
{
    // What the window system sends: press, release, double-click, release.
    QTest::mouseClick(&ctl, Qt::LeftButton, Qt::NoModifier, QPoint(20, 15));
    // The second press arrives as a double-click, so there is no second MouseDown, and the release
    // after it raises only MouseUp, without another Click or ItemClick.
    QTest::mouseDClick(&ctl, Qt::LeftButton, Qt::NoModifier, QPoint(20, 15));
    QTest::mouseRelease(&ctl, Qt::LeftButton, Qt::NoModifier, QPoint(20, 15));
    EXPECT_EQ(events, (QStringList{"MouseDown", "MouseUp", "Click", "ItemClick(2)", "DblClick", "ItemDblClick(2)",
                                   "MouseUp"}));
}

TEST_F(LabelListMouse, PressOnAListWithoutRowHeightHitsNothing)
{
    // A height of 0 must not be divided by. The mouse events still come, but no label is hit or
    // selected.
    ctl.RowHeight(0);
    click(2);
    EXPECT_EQ(selected(), QList<int>{});
    EXPECT_EQ(events, (QStringList{"MouseDown", "MouseUp", "Click"}));
}

TEST_F(LabelListMouse, MouseArgumentsAreInTheControlsScale)
{
    // No expected value is -1, so a handler that was never called fails the checks.
    float seenX = -1, seenY = -1;
    int16_t seenShift = -1, seenButton = -1;
    QObject::connect(&ctl, &LabelListCtl::MouseDown, [&](int16_t& b, int16_t& s, float& x, float& y) {
        seenButton = b, seenShift = s, seenX = x, seenY = y;
    });
    // 100 pixels make 50 units, so x = 40 becomes 20, and 200 pixels make 1 unit, so y = 100
    // becomes 0.5.
    ctl.Surface().Scale(0, 0, 50, 1); // half a unit per pixel across, 0..1 down
    QTest::mousePress(&ctl, Qt::RightButton, Qt::ShiftModifier, QPoint(40, 100));
    EXPECT_FLOAT_EQ(seenX, 20);
    EXPECT_FLOAT_EQ(seenY, 0.5f);
    EXPECT_EQ(seenButton, 2);
    EXPECT_EQ(seenShift, 1);
    QTest::mouseRelease(&ctl, Qt::RightButton, Qt::ShiftModifier, QPoint(40, 100));
}

// --- stored properties ---------------------------------------------------------------------------

TEST_F(LabelListTest, InitPropertiesTakesTheAmbientValues)
{
    host::ControlSite site;
    site.SetAmbientForeColor(0x010203);
    site.SetAmbientBackColor(0x040506);
    ctl.SetSite(&site);
    ctl.InitProperties();
    EXPECT_EQ(ctl.ForeColor(), 0x010203u);
    EXPECT_EQ(ctl.BackColor(), 0x040506u);
    EXPECT_EQ(ctl.BorderStyle(), 0);
    EXPECT_FLOAT_EQ(ctl.Surface().ScaleTop(), 0);
    // InitProperties sets its own vertical scale from 0 to 1, replacing the 200 units of the
    // fixture.
    EXPECT_FLOAT_EQ(ctl.Surface().ScaleHeight(), 1);
    EXPECT_NE(ctl.Font(), site.AmbientFont()); // its own copy
    EXPECT_EQ(ctl.Font()->Name(), site.AmbientFont()->Name());
    // The mark cell has been measured by now, without any render pass.
    EXPECT_GT(ctl.MarkCellWidth(), 0);
    ctl.SetSite(nullptr);
}

TEST_F(LabelListTest, StoredPropertiesComeBackAsSaved)
{
    host::ControlSite site;
    ctl.SetSite(&site);
    ctl.InitProperties();
    // InitProperties has just reset the scale, so it is set again before the sizes; ColWidth would
    // otherwise be limited by the wrong surface.
    ctl.Surface().Scale(0, 0, 100, 200);
    ctl.Style(3);
    ctl.ColWidth(30);
    ctl.RowHeight(12);
    ctl.TopLabel(2);
    // Still expected in the bag, so the default it is compared with when written is not the
    // ambient colour. Font is absent from the names, as a value equal to its default is left out.
    ctl.ForeColor(site.AmbientForeColor()); // equal to the ambient value
    ctl.BackColor(0x00FFFF);
    ctl.BorderStyle(0);
    ctl.MousePointer(2);
    site.changed.clear();
    host::PropertyBag bag;
    ctl.WriteProperties(bag);
    EXPECT_EQ(bag.Names(), (QStringList{"Style", "ColWidth", "RowHeight", "TopLabel", "ForeColor", "BackColor",
                                        "BorderStyle", "MousePointer"}));

    LabelListCtl copy;
    copy.resize(100, 200);
    // The copy needs the same surface before it reads, because a stored ColWidth is lowered to the
    // surface width on loading too.
    copy.Surface().Scale(0, 0, 100, 200);
    copy.SetSite(&site);
    copy.ReadProperties(bag);
    EXPECT_EQ(copy.Style(), 3);
    EXPECT_FLOAT_EQ(copy.ColWidth(), 30);
    EXPECT_FLOAT_EQ(copy.RowHeight(), 12);
    EXPECT_EQ(copy.TopLabel(), 2);
    EXPECT_EQ(copy.ForeColor(), site.AmbientForeColor());
    EXPECT_EQ(copy.BackColor(), 0x00FFFFu);
    EXPECT_EQ(copy.BorderStyle(), 0);
    EXPECT_EQ(copy.MousePointer(), 2);
    EXPECT_EQ(copy.Font()->Name(), ctl.Font()->Name());
    ctl.SetSite(nullptr);
}

TEST_F(LabelListTest, LoadingUsesTheReadDefaultsAndSkipsBadValues)
{
    host::PropertyBag bag;
    bag.Put("ColWidth", Variant(500.0f)); // wider than the surface: lowered
    bag.Put("TopLabel", Variant(QStringLiteral("not a number")));
    // One entry that raises and one that is no number: loading must pass over both, keep the
    // present values and go on with the rest.
    bag.FailOn("Style");
    ctl.TopLabel(7);
    ctl.Style(1);
    ctl.ReadProperties(bag);
    EXPECT_FLOAT_EQ(ctl.ColWidth(), 100);
    EXPECT_EQ(ctl.TopLabel(), 7); // skipped
    EXPECT_EQ(ctl.Style(), 1);    // skipped
    EXPECT_EQ(ctl.ForeColor(), 0x80000007u);
    EXPECT_EQ(ctl.BackColor(), 0x80000004u);
    // An absent border style loads as 1, while InitProperties sets 0. The two defaults differ, so
    // a stored 0 has to be written out.
    EXPECT_EQ(ctl.BorderStyle(), 1);
    EXPECT_FLOAT_EQ(ctl.RowHeight(), 200); // the surface's ScaleHeight
}

TEST_F(LabelListTest, SettersTellTheHostAndLabelMembersDoNot)
{
    host::ControlSite site;
    ctl.SetSite(&site);
    addLabels(2);
    ctl.Mark(pos(1), 0.5f, 0);
    ctl.TopLabel(2);
    ctl.Style(1);
    // Adding or marking labels, TopLabel and Style must not tell the host that a property changed.
    EXPECT_TRUE(site.changed.isEmpty());
    ctl.RowHeight(3);
    ctl.ColWidth(4);
    ctl.BorderStyle(1);
    ctl.ForeColor(1);
    ctl.BackColor(2);
    ctl.Font(std::make_shared<TravinLib::FontObject>());
    ctl.MousePointer(1);
    ctl.OLEDropMode(1);
    // Each setter reports its own name once, in the order of the calls.
    EXPECT_EQ(site.changed, (QStringList{"RowHeight", "ColWidth", "BorderStyle", "ForeColor", "BackColor", "Font",
                                         "MousePointer", "OLEDropMode"}));
    ctl.SetSite(nullptr);
}
