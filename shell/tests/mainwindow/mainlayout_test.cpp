// The main window's layout arithmetic: text sizes, the measures and placements of LayoutWindow
// with their room guards, the scroll range, the tool frame, the group caption and the block
// text colour.
#include "shell/mainwindow/mainlayout.h"

#include <gtest/gtest.h>

using namespace PelmoraShell;

namespace {

// One text size case: base is the size before scaling and index picks the factor. In the cases
// below index 1 keeps the base, 2 multiplies it by 1.2 and 3 by 1.4.
struct FontCase {
    const char* name;
    float base;
    int32_t index;
    // The three sizes hang together: Group is 1.2 times and Legend 0.9 times the scaled Message
    // size. Base 10 with index 3 gives Message 10 * 1.4 = 14, Group 16.8 and Legend 12.6.
    MainFonts expected;
};

class FontSizes : public ::testing::TestWithParam<FontCase> {};

TEST_P(FontSizes, MessageGroupAndLegend)
{
    const FontCase& c = GetParam();
    const MainFonts f = MainFontSizes(c.base, c.index);
    EXPECT_FLOAT_EQ(f.Message, c.expected.Message);
    EXPECT_FLOAT_EQ(f.Group, c.expected.Group);
    EXPECT_FLOAT_EQ(f.Legend, c.expected.Legend);
}

INSTANTIATE_TEST_SUITE_P(TextSize, FontSizes,
                         ::testing::Values(FontCase{"Small8", 8, 1, {8, 9.6f, 7.2f}},
                                           FontCase{"Medium8", 8, 2, {9.6f, 11.52f, 8.64f}},
                                           FontCase{"Large10", 10, 3, {14, 16.8f, 12.6f}}),
                         [](const auto& i) { return std::string(i.param.name); });

// The common input of the layout tests; each test changes just the fields it is about.
// ShowTypeLegend is not set here, so it keeps its default, and tests that depend on the legend
// being on or off set it themselves.
MainLayoutInput window(float width, float height)
{
    MainLayoutInput in;
    in.ScaleWidth = width;
    in.ScaleHeight = height;
    in.TextHeight = 200; // RowH 300, BandH 320
    in.ScrollWidth = 240;
    in.OnePixel = 15;
    in.ToolsWidth = 3000;
    in.ToolsHeight = 360;
    in.SecondTabOffset = 600;
    in.TabTop = 0;
    in.TabHeight = 320;
    in.LegendRows = 1;
    in.GridRows = 5;
    in.GridHeight = 1000;
    return in;
}

TEST(MainLayout, MeasuresOfAWindow5000Wide)
{
    const MainLayout L = ComputeMainLayout(window(5000, 4000));
    EXPECT_FLOAT_EQ(L.RowH, 300);
    EXPECT_FLOAT_EQ(L.BandH, 320);
    // The info band lies below the 320 high strip and takes two rows: 320 + 2 * 300 = 920.
    EXPECT_FLOAT_EQ(L.InfoBottom, 920);
    EXPECT_FLOAT_EQ(L.LabelW, 1000);
    EXPECT_FLOAT_EQ(L.LegendColWidth, 500);
    EXPECT_FLOAT_EQ(L.RightEdge, 5000 - 240 - 15);
    // The strip gets what the tool frame leaves: 5000 - 3000 = 2000.
    EXPECT_FLOAT_EQ(L.TabW, 2000);
    // The parts are optional, so this has to be an ASSERT: reading an empty one in the next check
    // would be undefined.
    ASSERT_TRUE(L.tabMenu);
    // The strip's second tab starts at the window's edge and the strip ends at the tool frame.
    EXPECT_EQ(*L.tabMenu, QRectF(-600, 0, 2600, 320));
    ASSERT_TRUE(L.vnwMain && L.vnlMain && L.llbTypes && L.dtvMain && L.fraInfo && L.scrMain);
    // ListBottom is taken from the result here, so these checks only tie the parts to each other;
    // the Legend cases pin its value.
    EXPECT_EQ(*L.vnwMain, QRectF(1000, 920, L.RightEdge - 1000, L.ListBottom - 920));
    EXPECT_EQ(*L.vnlMain, QRectF(0, 920, 1000, L.ListBottom - 920));
    EXPECT_EQ(*L.dtvMain, QRectF(1000, 320, L.RightEdge - 1000, 600));
    EXPECT_EQ(*L.fraInfo, QRectF(0, 320, 1000, 600));
    EXPECT_EQ(*L.llbTypes, QRectF(0, L.ListBottom, 5000, 4000 - L.ListBottom));
    EXPECT_EQ(*L.scrMain, QRectF(L.RightEdge, 320, 240, L.ListBottom - 320));
    // The frame is 40 higher than the strip, so centring puts its top above the window: (320 -
    // 360) / 2 = -20.
    EXPECT_EQ(L.fraTools, QRectF(2000, -20, 3000, 360));
}

// One legend case: each row takes 330, so seven rows take 7 * 330 = 2310. With the legend off the
// height is 0 whatever the row count says.
struct LegendCase {
    const char* name;
    bool shown;
    int32_t rows;
    float legendHeight;
};

class Legend : public ::testing::TestWithParam<LegendCase> {};

TEST_P(Legend, HeightAndListBottom)
{
    MainLayoutInput in = window(5000, 6000);
    in.ShowTypeLegend = GetParam().shown;
    in.LegendRows = GetParam().rows;
    const MainLayout L = ComputeMainLayout(in);
    EXPECT_FLOAT_EQ(L.LegendH, GetParam().legendHeight);
    // The legend sits at the bottom and the list ends where it begins, so seven rows in a window
    // 6000 high leave ListBottom at 3690.
    EXPECT_FLOAT_EQ(L.ListBottom, 6000 - GetParam().legendHeight);
}

INSTANTIATE_TEST_SUITE_P(Types, Legend,
                         ::testing::Values(LegendCase{"SevenRows", true, 7, 2310}, LegendCase{"OneRow", true, 1, 330},
                                           LegendCase{"Off", false, 7, 0}),
                         [](const auto& i) { return std::string(i.param.name); });

// One scroll case: max is the last row that may stand at the top, rows - visible rows + 1, and not
// less than 1. Twelve rows with eight visible give 12 - 8 + 1 = 5; five rows in the same room give
// 1. Half a row does not count as visible, so 2550 still shows eight.
struct ScrollCase {
    const char* name;
    int32_t rows;
    float gridHeight; // of the list area: ListBottom - InfoBottom
    int32_t max;
};

class ScrollRange : public ::testing::TestWithParam<ScrollCase> {};

TEST_P(ScrollRange, FromTheRowsAndTheVisibleRows)
{
    // RowH 300; height = the list area, so ListBottom = InfoBottom (920) + gridHeight.
    MainLayoutInput in = window(5000, 920 + GetParam().gridHeight);
    in.ShowTypeLegend = false;
    in.GridRows = GetParam().rows;
    in.TopRow = 1;
    const MainLayout L = ComputeMainLayout(in);
    EXPECT_EQ(L.ScrollMin, 1);
    EXPECT_EQ(L.ScrollMax, GetParam().max);
    EXPECT_EQ(L.ScrollValue, 1);
}

INSTANTIATE_TEST_SUITE_P(Rows, ScrollRange,
                         ::testing::Values(ScrollCase{"TwelveInEight", 12, 2400, 5},
                                           ScrollCase{"FiveInEight", 5, 2400, 1},
                                           ScrollCase{"TwelveInEightAndAHalf", 12, 2550, 5},
                                           ScrollCase{"EightInEight", 8, 2400, 1}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(MainLayout, RoomGuardsLeaveTheirPartsWhereTheyWere)
{
    // Too low for rows: no grid, no list; legend and scroll bar still fit above the band.
    MainLayoutInput in = window(5000, 900);
    in.ShowTypeLegend = false;
    MainLayout L = ComputeMainLayout(in);
    // At height 900 the list would end above InfoBottom, which is 920, so it has no room.
    EXPECT_FALSE(L.vnwMain);
    EXPECT_FALSE(L.vnlMain);
    EXPECT_TRUE(L.scrMain);
    // Lower than the band: nothing but the strip and the tools.
    L = ComputeMainLayout(window(5000, 300));
    EXPECT_FALSE(L.dtvMain);
    EXPECT_FALSE(L.fraInfo);
    EXPECT_FALSE(L.llbTypes);
    EXPECT_FALSE(L.scrMain);
    // The tools fill the width: no room for the strip.
    in = window(2500, 4000);
    EXPECT_FALSE(ComputeMainLayout(in).tabMenu);
    // ComputeMainLayout keeps the frame at the right edge even when it is wider than the window:
    // 2500 - 3000 = -500. ToolsRect, tested below, stops at the left edge instead.
    EXPECT_EQ(ComputeMainLayout(in).fraTools.left(), -500);
}

TEST(MainLayout, VisibleRowsRoundBothThenTruncate)
{
    EXPECT_EQ(VisibleRows(2400, 300), 8);
    // 2699.6 rounds to 2700 and gives nine rows, where plain truncation would give eight; 2399.4
    // rounds down to 2399 and just misses the eighth row.
    EXPECT_EQ(VisibleRows(2699.6f, 300), 9);
    EXPECT_EQ(VisibleRows(2399.4f, 300), 7);
    // A row height of 0 must give 0 rows rather than a division by zero.
    EXPECT_EQ(VisibleRows(2400, 0), 0);
}

TEST(MainLayout, ToolFrameAtTheRightEdgeCentredOnTheStrip)
{
    // The left edge is 10000 - 3000 = 7000. The top of 50 is (400 - 300) / 2, while the
    // rectangle's height is the last argument, 360.
    EXPECT_EQ(ToolsRect(0, 10000, 3000, 0, 400, 300, 360), QRectF(7000, 50, 3000, 360));
    // A window narrower than the tools: the frame starts at the left edge.
    EXPECT_EQ(ToolsRect(0, 2000, 3000, 0, 400, 300, 360), QRectF(0, 50, 3000, 360));
}

// One caption case. The line feed needs the name to be narrower than the room left, so a name of
// exactly 800 goes without it, just like one of 1200.
struct CaptionCase {
    const char* name;
    float textWidth;
    QString expected;
};

class GroupCaptionCase : public ::testing::TestWithParam<CaptionCase> {};

TEST_P(GroupCaptionCase, LineFeedOnlyWhenTheNameFitsWithAMargin)
{
    // A label 1000 wide with "gM" 200 wide leaves 800 for the name.
    EXPECT_EQ(GroupCaption(QStringLiteral("Sales"), 1000, 200, GetParam().textWidth), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Widths, GroupCaptionCase,
                         ::testing::Values(CaptionCase{"Fits", 500, QStringLiteral("\nSales")},
                                           CaptionCase{"Exactly", 800, QStringLiteral("Sales")},
                                           CaptionCase{"TooWide", 1200, QStringLiteral("Sales")}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(MainLayout, EmptyGroupCaptionIsALineFeed)
{
    // An empty name has width 0 and so counts as fitting; the caption is then the bare line feed
    // and not an empty string.
    EXPECT_EQ(GroupCaption(QString(), 1000, 200, 0), QStringLiteral("\n"));
}

// One colour case; both values hold red in the lowest byte, so 0x000080 is a dark red and 0x00DB03
// has R 3 and G 219. One step less red gives 2*2 + 5*219 = 1099, which is under the limit and
// turns the text white.
struct ColorCase {
    const char* name;
    int32_t fill;
    int32_t text;
};

class TextColor : public ::testing::TestWithParam<ColorCase> {};

TEST_P(TextColor, BlackFrom1101)
{
    EXPECT_EQ(BlockTextColor(GetParam().fill), GetParam().text);
}

// 1101 exactly: R 3, G 219 (2*3 + 5*219 = 1101), B 0.
INSTANTIATE_TEST_SUITE_P(Fills, TextColor,
                         ::testing::Values(ColorCase{"White", 0xFFFFFF, 0}, ColorCase{"DarkRed", 0x000080, 0xFFFFFF},
                                           ColorCase{"Threshold", 0x00DB03, 0},
                                           ColorCase{"JustBelow", 0x00DB02, 0xFFFFFF}),
                         [](const auto& i) { return std::string(i.param.name); });

} // namespace
