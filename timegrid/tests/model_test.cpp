// The block model: staggering of overlapping blocks, hit tests and their order, captions, the
// grid lines, failures that must leave nothing half-done, and the model's invariants under a long
// random sequence of changes. Drawn on the recording target, so no font metrics are involved.
#include "platform/com/comerror.h"
#include "timegrid/blocks.h"
#include "timegrid/modvarnetta.h"
#include "timegrid/tests/errorof.h"
#include "timegrid/tests/gridownerdouble.h"
#include "timegrid/tests/recordingtarget.h"
#include "timegrid/xscale.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <random>

using namespace VarnettaLib;
using VarnettaLib::testing::GridOwnerDouble;
using VarnettaLib::testing::errorOf;
using VarnettaLib::testing::RecordingTarget;

namespace {

// Keys of a row's list in order.
QStringList rowKeys(const Row& row)
{
    QStringList keys;
    // Follows the links between blocks instead of asking the keyed collection, so a block that is
    // keyed but no longer linked into its row does not show up here.
    for (Block* b = row.FirstBlock().get(); b; b = b->NextBlock().get())
        keys << b->Key();
    return keys;
}

// Keeps the collection's own iteration order, because the hit tests compare that order as well as
// the contents.
QStringList keysOf(const BlockCollection& c)
{
    QStringList keys;
    for (const auto& e : c)
        keys << e.value->Key();
    return keys;
}

// Gives each test a fresh model of three rows with an owner and a target of its own. The owner is
// built from the model, so the model must be declared first; members die in reverse order, which
// means the owner goes before the model it refers to.
class ModelTest : public ::testing::Test {
protected:
    ModelTest() { model.SetRowCount(3); }

    // Text colour 1, fill colour 0x0000FF and fill style 0 are the same for each block made here,
    // and the caption and pen tests compare recorded calls with these values.
    BlockPtr add(const QString& key, int32_t row, float left, float width, const QString& caption = QString())
    {
        return model.AddBlock(key, row, left, width, caption, 0x000001, 0x0000FF, 0);
    }
    // The window is 100 units wide and exactly three rows high. A block's vertical offset is
    // worked out while rendering, so a test that hits staggered blocks has to call this first.
    void render(bool showCaption = false)
    {
        target.Scales(0, 0, 100, 3);
        model.RenderBlocks(target, showCaption);
    }

    Blocks model;
    GridOwnerDouble owner{model};
    RecordingTarget target;
};

} // namespace

// --- staggering ----------------------------------------------------------------------------------

struct StaggerCase {
    const char* name;
    std::vector<std::pair<float, float>> blocks; // (Left, Width) in the order added
    // For the block at place k (from 0) of a group of n, the expected value is 0.4 * (k - n / 2) /
    // n with n / 2 cut to a whole number. Two blocks give -0.2 and 0, four start at 0.4 * -2 / 4 =
    // -0.2, and five start at 0.4 * -2 / 5 = -0.16.
    std::vector<double> offsets;                 // vertical offsets in rows, in the order added
};

class Stagger : public ModelTest, public ::testing::WithParamInterface<StaggerCase> {};

TEST_P(Stagger, OverlappingBlocksAreDrawnStaggered)
{
    const auto& c = GetParam();
    std::vector<BlockPtr> blocks;
    for (size_t i = 0; i < c.blocks.size(); ++i)
        blocks.push_back(add(QString::number(i), 2, c.blocks[i].first, c.blocks[i].second));
    render(); // Resolution: half a pixel at 100 pixels per unit = 0.005
    // Stops here if the tolerance differs, since the two half-pixel cases in the table depend on
    // it and their offsets would then mean nothing.
    ASSERT_FLOAT_EQ(model.Resolution, 0.005f);
    ASSERT_EQ(target.named("Box").size(), c.blocks.size());
    for (size_t i = 0; i < blocks.size(); ++i) {
        EXPECT_NEAR(blocks[i]->VerticalOffset(), c.offsets[i], 1e-6) << "block " << i;
        // Row 2 starts at y = 1 and a box without an offset starts 0.2 below its row's top, hence
        // 1.2. With an offset of -0.2 the box starts right on the row's upper edge, at 1.0.
        EXPECT_FLOAT_EQ(blocks[i]->BoxTop(), static_cast<float>(1.2f + blocks[i]->VerticalOffset()));
    }
    // Every box is drawn at its block's top, 0.6 high, solid, with a pen of weight 1.
    for (const auto& call : target.named("Box")) {
        // A box is recorded as X0, Y0, X1, Y1, so the difference of entries 3 and 1 is its height.
        EXPECT_NEAR(call.num[3] - call.num[1], 0.6, 1e-6);
        EXPECT_FALSE(call.flag);
        EXPECT_EQ(call.drawStyle, 0);
        EXPECT_EQ(call.lineWeight, 1);
    }
}

// A block joins a group only if it starts before the end of the block just ahead of it in row
// order, by more than the resolution. With {0, 10}, {1, 1}, {5, 1} the third lies inside the
// first, but the second ended at 2, so the third starts a group of its own with offset 0. A start
// of 0.994 against an end of 1 overlaps by 0.006 and counts; 0.996 overlaps by 0.004 and does not.
// Offsets go by row order, which is why adding 11 before 10 gives 0 and -0.2.
INSTANTIATE_TEST_SUITE_P(
    Table, Stagger,
    ::testing::Values(
        StaggerCase{"Single", {{10, 2}}, {0}},
        StaggerCase{"TwoOverlapping", {{10, 2}, {11, 2}}, {-0.2, 0}},
        StaggerCase{"TwoTouching", {{10, 2}, {12, 2}}, {0, 0}},
        StaggerCase{"Three", {{0, 3}, {1, 3}, {2, 3}}, {-0.4 / 3, 0, 0.4 / 3}},
        StaggerCase{"Four", {{0, 10}, {1, 10}, {2, 10}, {3, 10}}, {-0.2, -0.1, 0, 0.1}},
        StaggerCase{"Five", {{0, 10}, {1, 10}, {2, 10}, {3, 10}, {4, 10}}, {-0.16, -0.08, 0, 0.08, 0.16}},
        StaggerCase{"OverlapMeasuredAgainstTheLastBlock", {{0, 10}, {1, 1}, {5, 1}}, {-0.2, 0, 0}},
        StaggerCase{"EqualSpansKeepTheirOrder", {{5, 2}, {5, 2}}, {-0.2, 0}},
        StaggerCase{"AddedOutOfOrder", {{11, 2}, {10, 2}}, {0, -0.2}},
        StaggerCase{"GapOfMoreThanHalfAPixelBeforeTheEnd", {{0, 1}, {0.994f, 1}}, {-0.2, 0}},
        StaggerCase{"GapOfLessThanHalfAPixelBeforeTheEnd", {{0, 1}, {0.996f, 1}}, {0, 0}},
        StaggerCase{"TwoGroups", {{0, 2}, {1, 2}, {10, 2}, {11, 2}, {11.5f, 2}}, {-0.2, 0, -0.4 / 3, 0, 0.4 / 3}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModelTest, CurrentBlockIsDrawnLastInItsGroupAndHitWhereItWasDrawn)
{
    const auto a = add("a", 1, 0, 10);
    const auto b = add("b", 1, 1, 10);
    const auto c = add("c", 1, 2, 10);
    // Far from the others, so it forms a second group and shows that drawing the current block
    // last stays within the current block's own group.
    const auto lone = add("lone", 1, 50, 1);
    // At x = 2.5 all three overlap; the latest in row order comes first, so the first press picks c,
    // the second b.
    render();
    // The offsets are -0.1333, 0 and 0.1333, which puts the box tops at 0.0667, 0.2 and 0.3333; y
    // = 0.5 lies inside all three. A second press on the same spot moves on from the current block
    // to the next one in the hit list.
    EXPECT_EQ(model.HitSelect(2.5f, 0.5f), c);
    EXPECT_EQ(model.HitSelect(2.5f, 0.5f), b);
    // Drops the calls of the first pass, which would otherwise be counted among the four boxes
    // expected below.
    target.clear();
    render();
    const auto boxes = target.named("Box");
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_FLOAT_EQ(static_cast<float>(boxes[0].num[0]), 0);  // a
    EXPECT_FLOAT_EQ(static_cast<float>(boxes[1].num[0]), 2);  // c
    EXPECT_FLOAT_EQ(static_cast<float>(boxes[2].num[0]), 1);  // b, the current block, last of its group
    EXPECT_FLOAT_EQ(static_cast<float>(boxes[3].num[0]), 50); // the next group
    EXPECT_NEAR(b->VerticalOffset(), 0, 1e-6); // its own k / n, not the last place's
    // The bottom edge of b, added up in floats as the box is, so the hit relies on the edge being
    // inclusive.
    float y = 0.2f + 0.6f;
    EXPECT_TRUE(b->HitTest(5, y));
    // Between the top of a at 0.0667 and the top of b at 0.2, so only the block drawn higher may
    // answer.
    y = 0.1f;
    EXPECT_FALSE(b->HitTest(5, y));
    EXPECT_TRUE(a->HitTest(5, y)); // a was drawn 0.1333 rows higher
    (void)lone;
}

TEST_F(ModelTest, SelectedBlocksAreDrawnWithAHeavierPenThatIsRestored)
{
    const auto a = add("a", 1, 0, 1);
    add("b", 2, 0, 1);
    a->Selected(true);
    // Differs from both weights the pass draws with, 4 for a selected block and 1 for the other,
    // so a weight left behind afterwards would show.
    target.LineWeight(2);
    render();
    const auto boxes = target.named("Box");
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].lineWeight, 4);
    EXPECT_EQ(boxes[1].lineWeight, 1);
    EXPECT_EQ(target.LineWeight(), 2);
    EXPECT_EQ(boxes[0].fillColor, 0x0000FFu);
}

TEST_F(ModelTest, RowsAboveTheOwnersTopRowAreSkipped)
{
    add("a", 1, 0, 1);
    add("b", 2, 0, 1);
    add("c", 3, 0, 1);
    // The first row to be drawn. The block in row 1 gets no box, and the first recorded box is
    // therefore the one in row 2, whose top is 1.2.
    owner.topRow = 2;
    render();
    const auto boxes = target.named("Box");
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_FLOAT_EQ(static_cast<float>(boxes[0].num[1]), 1.2f);
}

// --- hit tests -----------------------------------------------------------------------------------

TEST_F(ModelTest, HitBlocksFindsTheRowByYAndListsTheLaterBlockFirst)
{
    const auto a = add("a", 1, 10, 2);
    const auto b = add("b", 1, 11, 2);
    const auto c = add("c", 3, 0, 5);
    render(); // a at offset -0.2: its box covers 0 to 0.6
    // Both blocks cover x = 11.5, and y = 0.5 is inside a's 0 to 0.6 as well as b's 0.2 to 0.8.
    // The block later in the row is listed first.
    EXPECT_EQ(keysOf(model.HitBlocks(11.5f, 0.5f)), (QStringList{"b", "a"}));
    EXPECT_EQ(keysOf(model.HitBlocks(10.5f, 0)), (QStringList{"a"})); // Y = 0 is row 1
    EXPECT_TRUE(model.HitBlocks(10.5f, 3).isEmpty());                // Y = the row count
    EXPECT_TRUE(model.HitBlocks(10.5f, -0.01f).isEmpty());
    // Every ordered comparison with NaN is false, so a range check written the wrong way round
    // would let it through to the row lookup.
    EXPECT_TRUE(model.HitBlocks(10.5f, std::nanf("")).isEmpty());
    // The box of c in row 3 covers 2.2 to 2.8. Finding the row is not enough: y = 2.1 is in row 3
    // too, yet it misses the box.
    EXPECT_EQ(keysOf(model.HitBlocks(2, 2.5f)), (QStringList{"c"}));
    EXPECT_TRUE(model.HitBlocks(2, 2.1f).isEmpty()); // above c's box
    (void)a;
    (void)b;
}

struct HitCase {
    const char* name;
    float x;
    float y;
    bool hit;
};

class HitBounds : public ModelTest, public ::testing::WithParamInterface<HitCase> {};

// The edges must be computed in floats. As a double, 10 + 0.1f is about 10.1000000015, while the
// nearest float is about 10.1000003815; a sum kept in double precision would therefore miss the
// press on the right edge.
TEST_P(HitBounds, BoundsAreInclusiveInThirtyTwoBitFloats)
{
    const auto b = add("b", 2, 10, 0.1f);
    render();
    float y = GetParam().y;
    EXPECT_EQ(b->HitTest(GetParam().x, y), GetParam().hit);
    // HitTest is handed a variable for y, and the caller's value must come back unchanged.
    EXPECT_EQ(y, GetParam().y);
}

// Each edge is paired with the next float outside it, the smallest step that can miss, so a
// tolerance in the comparison would fail here. The block is in row 2 without an offset and spans
// 1.2 to 1.8.
INSTANTIATE_TEST_SUITE_P(
    Table, HitBounds,
    ::testing::Values(HitCase{"LeftEdge", 10, 1.5f, true}, HitCase{"BeforeLeft", std::nextafter(10.0f, 0.0f), 1.5f, false},
                      HitCase{"RightEdge", static_cast<float>(10.0f + 0.1f), 1.5f, true},
                      HitCase{"PastRight", std::nextafter(static_cast<float>(10.0f + 0.1f), 11.0f), 1.5f, false},
                      HitCase{"TopEdge", 10.05f, 1.2f, true},
                      HitCase{"AboveTop", 10.05f, std::nextafter(1.2f, 0.0f), false},
                      HitCase{"BottomEdge", 10.05f, static_cast<float>(1.2f + 0.6f), true},
                      HitCase{"BelowBottom", 10.05f, std::nextafter(static_cast<float>(1.2f + 0.6f), 2.0f), false}),
    [](const auto& info) { return std::string(info.param.name); });

// --- captions, bands, grid lines, scale lines ----------------------------------------------------

TEST_F(ModelTest, CaptionLosesCharactersFromItsEndUntilItFits)
{
    const auto b = add("b", 2, 0, 1, "ABCDEFGHIJ");
    const auto hidden = add("hidden", 1, 0, 0.4f, "never");
    // The window starts in the middle of the block, leaving 0.5 to 1 visible, and to the right of
    // the hidden block, which ends at 0.4.
    target.Scales(0.5f, 0, 10, 3);
    // A colour no block has, so the check after the pass proves that the caller's colour was put
    // back and that the caption used the block's own.
    target.ForeColor(0x777777);
    model.RenderBlocks(target, true);
    const auto texts = target.named("Text");
    ASSERT_EQ(texts.size(), 1u); // the box wholly left of the window gets no caption
    EXPECT_EQ(texts[0].text, QStringLiteral("ABCDE")); // 0.5 units at 0.1 a character
    EXPECT_FLOAT_EQ(static_cast<float>(texts[0].num[0]), 0.5f); // at the visible part's left edge
    EXPECT_FLOAT_EQ(static_cast<float>(texts[0].num[1]), b->BoxTop());
    EXPECT_EQ(texts[0].foreColor, 0x000001u);
    EXPECT_EQ(target.ForeColor(), 0x777777u);
    target.clear();
    // Same blocks and window with captions switched off: no text may be drawn at all.
    model.RenderBlocks(target, false);
    EXPECT_TRUE(target.named("Text").empty());
    (void)hidden;
}

TEST_F(ModelTest, CaptionOfANarrowBoxMayBecomeEmpty)
{
    // Half the width of a single character, which takes 0.1, so even "A" does not fit. The text
    // call is still made, with nothing in it.
    add("b", 1, 0, 0.05f, "ABC");
    target.Scales(0, 0, 10, 3);
    model.RenderBlocks(target, true);
    const auto texts = target.named("Text");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, QString());
}

TEST_F(ModelTest, RenderGridDrawsBandsThenALineAboveEveryRowAndBelowTheLast)
{
    model.RowAt(2).RowColor(0x00FF00);
    model.RowAt(2).RowStyle(0);
    // Large values that a float still holds exactly, so the right edge is 40007 with no rounding
    // and the lists below can be compared for equality.
    target.Scales(40000, 0, 7, 3);
    // Bands are drawn with style 5 and the lines with the caller's style, so a 2 on the lines
    // means that the bands cleaned up after themselves.
    target.DrawStyle(2);
    EXPECT_EQ(model.RenderGrid(target), &target);
    const auto boxes = target.named("Box");
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[1].fillColor, 0x00FF00u);
    EXPECT_EQ(boxes[1].fillStyle, 0);
    EXPECT_EQ(boxes[1].drawStyle, 5);
    EXPECT_EQ(boxes[0].fillStyle, 1); // a new row's band is transparent
    // A band fills its whole row over the full window width: row 2 runs from y = 1 to y = 2.
    EXPECT_EQ(std::vector<double>(boxes[1].num.begin(), boxes[1].num.end()), (std::vector<double>{40000, 1, 40007, 2}));
    const auto lines = target.named("Line");
    // Three rows need four lines, at y = 0, 1, 2 and 3.
    ASSERT_EQ(lines.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(lines[i].num, (std::vector<double>{40000, double(i), 40007, double(i)}));
        EXPECT_EQ(lines[i].foreColor, 0u);
        EXPECT_EQ(lines[i].lineWeight, 1);
        EXPECT_EQ(lines[i].drawStyle, 2); // the band restored the caller's DrawStyle
    }
}

TEST(XScale, DrawSetsStyleWeightAndColourAndDrawsDownToHeight)
{
    RecordingTarget target;
    target.Scales(0, 0.5f, 10, 3);
    xScale line;
    line.X = 4;
    // Halfway between 2 and 3; rounding halves upwards would give a weight of 3.
    line.Width = 2.5f; // halves round to even
    line.Style = 2;
    line.Color = 0x123456;
    float height = 3;
    EXPECT_EQ(line.Draw(target, height), &target);
    const auto lines = target.named("Line");
    ASSERT_EQ(lines.size(), 1u);
    // The line starts at the window's top, 0.5, and not at 0, and runs straight down to the height
    // passed in.
    EXPECT_EQ(lines[0].num, (std::vector<double>{4, 0.5, 4, 3}));
    EXPECT_EQ(lines[0].lineWeight, 2);
    EXPECT_EQ(lines[0].drawStyle, 2);
    EXPECT_EQ(lines[0].foreColor, 0x123456u);
    line.Width = 40000;
    // The target takes its line weight as a 16-bit integer, which ends at 32767, so 40000 must
    // raise overflow (6) instead of wrapping to a negative weight.
    EXPECT_EQ(errorOf([&] { line.Draw(target, height); }), 6);
}

// The two zeros compare equal but differ in their sign bit, which makes it visible which argument
// came back. Min(0, -0) gives -0 and Min(-0, 0) gives 0, the second one both times.
TEST(ModVarnetta, MinAndMaxReturnTheSecondArgumentOnATie)
{
    EXPECT_FLOAT_EQ(modVarnetta::Min(1, 2), 1);
    EXPECT_FLOAT_EQ(modVarnetta::Max(1, 2), 2);
    EXPECT_TRUE(std::signbit(modVarnetta::Min(0.0f, -0.0f)));
    EXPECT_FALSE(std::signbit(modVarnetta::Min(-0.0f, 0.0f)));
    EXPECT_TRUE(std::signbit(modVarnetta::Max(0.0f, -0.0f)));
}

// --- maintenance and failures ----------------------------------------------------------------------

TEST_F(ModelTest, LeftAndWidthChangesKeepTheRowSorted)
{
    const auto a = add("a", 1, 5, 1);
    const auto b = add("b", 1, 1, 1);
    const auto c = add("c", 1, 3, 1);
    EXPECT_EQ(rowKeys(model.RowAt(1)), (QStringList{"b", "c", "a"}));
    a->Left(0);
    EXPECT_EQ(rowKeys(model.RowAt(1)), (QStringList{"a", "b", "c"}));
    // Now a and b both start at 0 and the width decides: b, cut to 0.5, goes ahead of a, which is
    // 1 wide. A change of width alone must therefore re-sort the row.
    b->Left(0);
    b->Width(0.5f);
    EXPECT_EQ(rowKeys(model.RowAt(1)), (QStringList{"b", "a", "c"}));
    // Moving to another row has to unlink the block from the old list and link it into the new
    // one; IsConsistent below covers both.
    c->Row(3);
    EXPECT_EQ(c->Row(), 3);
    EXPECT_EQ(rowKeys(model.RowAt(3)), (QStringList{"c"}));
    EXPECT_TRUE(model.IsConsistent());
}

TEST_F(ModelTest, DuplicateKeyLeavesNoGhostBlockInTheRow)
{
    add("k", 1, 0, 1);
    // Keys ignore case, so "K" collides with "k" and raises 457. The second add names another row
    // on purpose: a block linked before its key was refused would be left behind in row 2.
    EXPECT_EQ(errorOf([&] { add("K", 2, 0, 1); }), 457);
    EXPECT_EQ(model.BlockCount(), 1);
    EXPECT_TRUE(rowKeys(model.RowAt(2)).isEmpty());
    EXPECT_TRUE(model.IsConsistent());
}

TEST_F(ModelTest, AddToARowThatDoesNotExistAddsNothing)
{
    // Rows count from 1 to 3 here, so 4 and 0 are the nearest numbers on either side that must
    // raise 9.
    EXPECT_EQ(errorOf([&] { add("k", 4, 0, 1); }), 9);
    EXPECT_EQ(errorOf([&] { add("k", 0, 0, 1); }), 9);
    EXPECT_EQ(model.BlockCount(), 0);
    EXPECT_NO_THROW(add("k", 3, 0, 1)); // the key was never taken
}

TEST_F(ModelTest, MoveToARowThatDoesNotExistLeavesTheBlockWhereItWas)
{
    const auto b = add("b", 2, 0, 1);
    // The target row has to be looked up before the block is unlinked; otherwise the failed move
    // would leave it in no row.
    EXPECT_EQ(errorOf([&] { b->Row(7); }), 9);
    EXPECT_EQ(b->Row(), 2);
    EXPECT_EQ(rowKeys(model.RowAt(2)), (QStringList{"b"}));
    EXPECT_TRUE(model.IsConsistent());
}

TEST_F(ModelTest, FindAndRemoveTakeABlockAKeyOrAPosition)
{
    const auto a = add("a", 1, 0, 1);
    const auto b = add("b", 2, 0, 1);
    add("c", 3, 0, 1);
    // A number is a position counted from 1, a string is a key in any case, and an object is the
    // block itself. An unknown key raises 5, whereas a position outside the collection raises 9.
    EXPECT_EQ(model.FindBlock(com::Variant(int32_t(2))), b);
    EXPECT_EQ(model.FindBlock(com::Variant("A")), a);
    EXPECT_EQ(model.FindBlock(com::Variant(b)), b);
    EXPECT_EQ(errorOf([&] { model.FindBlock(com::Variant("x")); }), 5);
    EXPECT_EQ(errorOf([&] { model.FindBlock(com::Variant(int32_t(4))); }), 9);
    EXPECT_EQ(errorOf([&] { model.RemoveBlock(com::Variant("x")); }), 5);
    EXPECT_EQ(errorOf([&] { model.RemoveBlock(com::Variant(int32_t(0))); }), 9);
    EXPECT_EQ(model.RemoveBlock(com::Variant(b)), b);
    EXPECT_EQ(b->ParentRow(), nullptr);
    // A removed block has no row to ask for its number, so reading Row raises 91 rather than
    // returning a stale value.
    EXPECT_EQ(errorOf([&] { b->Row(); }), 91);
    // Position 1 is still a after b has gone, which leaves c as the only block to enumerate.
    EXPECT_EQ(model.RemoveBlock(com::Variant(int32_t(1))), a);
    EXPECT_EQ(model.BlockCount(), 1);
    EXPECT_TRUE(model.IsConsistent());
    std::vector<QString> keys;
    for (const auto& blk : model.EnumBlocks())
        keys.push_back(blk->Key());
    EXPECT_EQ(keys, std::vector<QString>{"c"});
}

TEST_F(ModelTest, RemovingASelectedCurrentBlockDeselectsItAndClearsTheCurrentBlock)
{
    const auto a = add("a", 1, 0, 1);
    render();
    // Makes a the current block, so that the removal has both a selection and a current item to
    // undo.
    EXPECT_EQ(model.HitSelect(0.5f, 0.5f), a);
    a->Selected(true);
    // Forgets the clicks reported so far; the single "a" expected at the end can then only come
    // from the removal.
    owner.itemClicks.clear();
    model.RemoveBlock(com::Variant("a"));
    EXPECT_FALSE(a->Selected());
    EXPECT_EQ(model.Selection()->Count(), 0);
    EXPECT_EQ(model.Selection()->CurrentItem(), nullptr);
    EXPECT_EQ(owner.itemClicks, QStringList{"a"});
}

TEST_F(ModelTest, BlocksOfARemovedRowStayKeyedButDeselectedSoClearAlwaysWorks)
{
    const auto a = add("a", 3, 0, 1);
    const auto b = add("b", 1, 0, 1);
    a->Selected(true);
    b->Selected(true);
    // Takes row 3 away while a is still in it. The block loses its row and its selection but not
    // its key, so the block count stays at 2 while b remains selected.
    model.SetRowCount(2);
    EXPECT_EQ(model.RowCount(), 2);
    EXPECT_EQ(model.BlockCount(), 2);
    EXPECT_FALSE(a->Selected());
    EXPECT_EQ(a->ParentRow(), nullptr);
    EXPECT_EQ(errorOf([&] { a->Row(); }), 91);
    // Selecting a block without a row fails with 91, and the failure must not leave the flag set.
    EXPECT_EQ(errorOf([&] { a->Selected(true); }), 91);
    EXPECT_FALSE(a->Selected());
    EXPECT_FALSE(model.IsConsistent()); // a block in no row, as a removed row leaves it
    EXPECT_EQ(model.Selection()->Count(), 1);
    // Now b has lost its row as well, so the clear below has to cope with blocks that are in no
    // row at all.
    model.SetRowCount(0);
    EXPECT_EQ(model.RowCount(), 0);
    EXPECT_EQ(model.BlockCount(), 2);
    EXPECT_NO_THROW(model.ClearBlocks());
    EXPECT_EQ(model.BlockCount(), 0);
    EXPECT_EQ(model.Selection()->Count(), 0);
    model.SetRowCount(2);
    EXPECT_EQ(model.RowAt(2).Index(), 2);
    EXPECT_TRUE(model.IsConsistent());
}

TEST_F(ModelTest, ClearBlocksDeselectsRemovesAndEmptiesTheRows)
{
    const auto a = add("a", 1, 0, 1);
    add("b", 2, 0, 1);
    a->Selected(true);
    render();
    // With this press a is selected and current at once; the clear has to report it just once and
    // reset the current item too.
    model.HitSelect(0.5f, 0.5f);
    owner.itemClicks.clear();
    model.ClearBlocks();
    EXPECT_EQ(owner.itemClicks, QStringList{"a"});
    EXPECT_EQ(model.BlockCount(), 0);
    EXPECT_TRUE(rowKeys(model.RowAt(1)).isEmpty());
    EXPECT_EQ(model.Selection()->CurrentItem(), nullptr);
    EXPECT_EQ(a->ParentRow(), nullptr);
    EXPECT_TRUE(model.IsConsistent());
}

TEST_F(ModelTest, BlocksAddedAfterAClearStartFreshAndAHeldBlockKeepsItsState)
{
    // Three overlapping blocks, two of them selected and staggered by the render pass.
    const BlockPtr held = add("held", 1, 0, 2, "Held");
    // Leaves selection flags and offsets other than 0 on some old blocks, so anything carried over
    // into the new ones would be noticed below.
    add("b", 1, 1, 2, "B")->Selected(true);
    add("c", 1, 1.5f, 2, "C")->Selected(true);
    render();
    model.ClearBlocks();

    // Each value given here differs from what the cleared blocks had, apart from the width of 1,
    // which is not checked. The lefts are 0, 10, 20 and 30, so row order equals the order of
    // adding.
    std::vector<BlockPtr> fresh;
    for (int i = 0; i < 4; ++i)
        fresh.push_back(model.AddBlock(QStringLiteral("n%1").arg(i), 2, static_cast<float>(10 * i), 1,
                                       QStringLiteral("New %1").arg(i), 0x0000AA, 0x00BB00, 1));
    for (int i = 0; i < 4; ++i) {
        const BlockPtr& b = fresh[static_cast<size_t>(i)];
        EXPECT_NE(b, held);
        EXPECT_EQ(b->Key(), QStringLiteral("n%1").arg(i));
        EXPECT_EQ(b->Caption(), QStringLiteral("New %1").arg(i));
        EXPECT_FALSE(b->Selected());
        // No render pass has run since these blocks were added, so an offset other than 0 could
        // only be a leftover.
        EXPECT_EQ(b->VerticalOffset(), 0.0f);
        EXPECT_EQ(b->ForeColor(), 0x0000AAu);
        EXPECT_EQ(b->FillColor(), 0x00BB00u);
        EXPECT_EQ(b->FillStyle(), 1);
        EXPECT_EQ(b->Row(), 2);
    }
    EXPECT_EQ(rowKeys(model.RowAt(2)), (QStringList{"n0", "n1", "n2", "n3"}));
    EXPECT_TRUE(rowKeys(model.RowAt(1)).isEmpty());
    // The block the host kept is out of the grid but otherwise as it was.
    EXPECT_EQ(held->Key(), "held");
    EXPECT_EQ(held->Caption(), "Held");
    EXPECT_EQ(held->ParentRow(), nullptr);
    EXPECT_EQ(model.BlockCount(), 4);
    EXPECT_TRUE(model.IsConsistent());
}

// The pointer kept outside the inner scope is the last one to the block. When the model goes, it
// must cut the block loose: a link to the row or to the next block would otherwise point at
// something already destroyed.
TEST(ModelLifetime, BlocksAHostKeepsOutliveTheirGrid)
{
    BlockPtr kept;
    {
        Blocks model;
        GridOwnerDouble owner(model);
        model.SetRowCount(1);
        kept = model.AddBlock("k", 1, 0, 1, "", 0, 0, 0);
        kept->Selected(true);
    }
    EXPECT_EQ(kept->ParentRow(), nullptr);
    EXPECT_FALSE(kept->Selected());
    EXPECT_EQ(kept->NextBlock(), nullptr);
}

// --- invariants under a long random sequence -------------------------------------------------------

TEST(ModelInvariants, HoldAfterEveryStepOfALongRandomSequence)
{
    Blocks model;
    GridOwnerDouble owner(model);
    model.SetRowCount(5);
    RecordingTarget target;
    target.Scales(0, 0, 50, 5);
    // A fixed seed makes a failing step number reproducible with the same standard library.
    std::mt19937 rng(20011);
    std::uniform_int_distribution<int> op(0, 99);
    std::uniform_real_distribution<float> pos(0, 40);
    std::uniform_real_distribution<float> len(0, 6);
    int nextKey = 0;

    // Returns null for an empty model, since a distribution from 1 to 0 is not allowed. The block
    // may also be one in no row, so the operations that need a row test for it themselves.
    auto pick = [&]() -> BlockPtr {
        if (model.BlockCount() == 0)
            return nullptr;
        std::uniform_int_distribution<int32_t> at(1, model.BlockCount());
        return model.FindBlock(com::Variant(at(rng)));
    };
    // Compares the two views of the model, the linked lists of the rows and the keyed collection,
    // in both directions. A failed ASSERT leaves only this lambda, which is why the loop below
    // asks for a fatal failure after calling it.
    auto check = [&](int step) {
        std::map<const Block*, int> seen;
        int32_t linked = 0;
        for (int32_t r = 1; r <= model.RowCount(); ++r) {
            const Row& row = model.RowAt(r);
            ASSERT_EQ(row.Index(), r);
            const Block* prev = nullptr;
            for (const Block* b = row.FirstBlock().get(); b; b = b->NextBlock().get()) {
                ASSERT_EQ(b->ParentRow(), &row) << "step " << step;
                if (prev) {
                    // Equal blocks compare as 0 and may stand next to each other, so only a
                    // positive result means a wrong order.
                    ASSERT_LE(prev->CompareTo(b), 0) << "row " << r << " unsorted at step " << step;
                }
                // The count is compared before it goes up, so a second visit sees 1 and fails.
                // This also ends the walk if the links ever form a ring.
                ASSERT_EQ(seen[b]++, 0) << "block linked twice at step " << step;
                ++linked;
                prev = b;
            }
        }
        int32_t orphans = 0;
        for (const auto& b : model.EnumBlocks()) {
            if (!b->ParentRow()) {
                ++orphans;
            } else {
                ASSERT_EQ(seen.count(b.get()), 1u) << "keyed block missing from the rows at step " << step;
            }
            if (b->Selected()) {
                ASSERT_NE(b->ParentRow(), nullptr) << "selected block in no row at step " << step;
            }
        }
        // Each linked block was counted once and each keyed block without a row once, so a surplus
        // means a block is linked without being keyed. With 5 linked and 2 orphans there must be 7
        // keys.
        ASSERT_EQ(linked + orphans, model.BlockCount()) << "step " << step;
        // Orphans are legal after the grid has shrunk, but the model must then report itself
        // inconsistent, and must not do so otherwise.
        ASSERT_EQ(model.IsConsistent(), orphans == 0) << "step " << step;
        ASSERT_TRUE(model.Selection()->IsConsistent()) << "step " << step;
        for (const auto& b : model.Selection()->NewEnum())
            ASSERT_GE(owner.outlineOf(b->Key()), 0) << "selected block without an outline at step " << step;
    };

    for (int step = 0; step < 4000; ++step) {
        const int o = op(rng);
        const BlockPtr b = pick();
        if (o < 30) {
            // Add, sometimes with a key already present or a row that does not exist.
            const int32_t row = 1 + static_cast<int32_t>(rng() % (model.RowCount() + 1));
            // Values 0 to 2 reuse an existing key to provoke 457, 3 to 5 pass an empty key so that
            // the model makes one, and the rest count upwards. Without any block the first group
            // falls back to the empty key.
            const QString key = (o < 3 && b) ? b->Key() : (o < 6 ? QString() : QString::number(nextKey++));
            const int32_t before = model.BlockCount();
            const int err = errorOf([&] { model.AddBlock(key, row, pos(rng), len(rng), "c", 0, 0, 0); });
            if (err) {
                // A refused add must leave the number of blocks as it was; the check after the
                // step then looks for half-linked remains.
                ASSERT_EQ(model.BlockCount(), before) << "step " << step;
            }
            ASSERT_TRUE(err == 0 || err == 9 || err == 457) << err;
        } else if (o < 38 && b) {
            // Odd draws remove by object and even ones by key, so both lookups run against blocks
            // with and without a row.
            model.RemoveBlock(com::Variant(o % 2 ? com::Variant(b) : com::Variant(b->Key())));
        } else if (o < 55 && b) {
            // Odd draws also move the left edge of a block that is in no row, which has no list to
            // be sorted into.
            if (b->ParentRow() || o % 2)
                b->Left(pos(rng));
        } else if (o < 65 && b) {
            b->Width(len(rng));
        } else if (o < 75 && b && b->ParentRow()) {
            // One more than the row count can come up, so some moves fail with 9; the block must
            // then still report the row it had.
            const int32_t row = 1 + static_cast<int32_t>(rng() % (model.RowCount() + 1));
            const int32_t was = b->Row();
            const int err = errorOf([&] { b->Row(row); });
            ASSERT_EQ(b->Row(), err ? was : row);
        } else if (o < 85 && b && b->ParentRow()) {
            b->Selected(!b->Selected());
        } else if (o < 90) {
            // Rendering first gives the press up-to-date offsets. The y range starts at -1, so
            // some presses land above the grid.
            model.RenderBlocks(target, true);
            model.HitSelect(pos(rng), std::uniform_real_distribution<float>(-1, 6)(rng));
        } else if (o < 92) {
            // Mostly 3 to 9 rows; on every tenth step 0 to 6, so now and then the grid loses all
            // its rows with blocks still in them.
            model.SetRowCount(static_cast<int32_t>(rng() % 7) + (step % 10 ? 3 : 0));
        } else if (o < 93 && step % 7 == 0) {
            // On the steps where this condition fails, a draw of 92 falls through to the next
            // branch and clears out the orphans instead.
            model.ClearBlocks();
        } else if (o < 95 && b) {
            // A host removes the blocks left in no row when it shrinks the grid.
            for (const auto& x : model.EnumBlocks())
                if (!x->ParentRow())
                    model.RemoveBlock(com::Variant(x));
        } else if (b) {
            // Changes the whole selection at once; the check that follows shows whether the rows
            // are still sorted and every selected block still has its outline.
            model.Selection()->Move(0.5f, 1, -0.25f);
        }
        check(step);
        if (::testing::Test::HasFatalFailure())
            return;
    }
}
