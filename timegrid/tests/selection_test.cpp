// The selection: choosing the current block among stacked hits, outlines bound to selected
// blocks (reuse, growth, placement, Move), Clear and the errors of Item, Include and Exclude.
#include "platform/com/comerror.h"
#include "timegrid/blocks.h"
#include "timegrid/screenmetrics.h"
#include "timegrid/tests/errorof.h"
#include "timegrid/tests/gridownerdouble.h"
#include "timegrid/tests/recordingtarget.h"

#include <functional>
#include <gtest/gtest.h>
#include <limits>

using namespace VarnettaLib;
using VarnettaLib::testing::GridOwnerDouble;
using VarnettaLib::testing::errorOf;
using VarnettaLib::testing::RecordingTarget;

namespace {

// Drives the selection through a real block model: three blocks overlap in row 1, and an owner
// double holds the outlines and logs the item clicks. A press goes through HitSelect, which
// gathers the hit blocks and leaves the choice of the current one to the selection. Setting
// Selected on a block binds a free outline to it by key, and deselecting empties that outline's
// tag again. The constructor renders the model once, and a test that moves a block renders again
// before it presses. Being current and being selected are separate states.
class SelectionTest : public ::testing::Test {
protected:
    SelectionTest()
    {
        // The blocks span 0 to 10, 1 to 11 and 2 to 12, so x = 2.5 lies in all three. The window
        // is 3 units high for three rows, which puts y = 0.5 in row 1.
        model.SetRowCount(3);
        a = add("a", 1, 0, 10);
        b = add("b", 1, 1, 10);
        c = add("c", 1, 2, 10);
        target.Scales(0, 0, 100, 3);
        model.RenderBlocks(target, false);
    }
    BlockPtr add(const QString& key, int32_t row, float left, float width)
    {
        return model.AddBlock(key, row, left, width, QString(), 0, 0, 0);
    }
    Selection& sel() { return *model.Selection(); }

    // Members are built in this order, so the 15 twips per pixel are in force before the model and
    // the owner exist, and are taken back last.
    ScopedScreenMetrics metrics{ScreenMetrics{15, 15}};
    Blocks model;
    GridOwnerDouble owner{model};
    RecordingTarget target;
    BlockPtr a, b, c;
};

} // namespace

// Each press moves on to the hit after the current block and wraps at the end of the list: c, b,
// a, then c again.
TEST_F(SelectionTest, RepeatedPressesStepThroughTheStackedBlocks)
{
    // At x = 2.5 all three are hit, ordered c, b, a.
    EXPECT_EQ(model.HitSelect(2.5f, 0.5f), c);
    EXPECT_EQ(model.HitSelect(2.5f, 0.5f), b);
    EXPECT_EQ(model.HitSelect(2.5f, 0.5f), a);
    EXPECT_EQ(model.HitSelect(2.5f, 0.5f), c);
    // A press where only b is hit (b ends at 11, c is moved away) makes b current.
    c->Left(20);
    model.RenderBlocks(target, false);
    // At x = 10.5, a has ended at 10 and c now starts at 20, which leaves b alone under the press.
    EXPECT_EQ(model.HitSelect(10.5f, 0.5f), b);
    EXPECT_EQ(sel().CurrentItem(), b);
    EXPECT_EQ(sel().Count(), 0); // choosing does not select
}

TEST_F(SelectionTest, ChooseCurrentWrapsAndStartsAgainForAnUnknownCurrent)
{
    BlockCollection hits;
    hits.Add(c, "c");
    hits.Add(b, "b");
    hits.Add(a, "a");
    EXPECT_EQ(sel().ChooseCurrent(hits), c);
    EXPECT_EQ(sel().ChooseCurrent(hits), b);
    // The current block is b, which this collection does not hold, so the choice starts again at
    // the first entry. With one entry, the next call wraps back to it.
    BlockCollection other;
    other.Add(a, "a");
    EXPECT_EQ(sel().ChooseCurrent(other), a);
    EXPECT_EQ(sel().ChooseCurrent(other), a);
}

TEST_F(SelectionTest, APressOnEmptySpaceDeselectsEverythingAndLeavesNoCurrentBlock)
{
    a->Selected(true);
    b->Selected(true);
    // This press makes c current, so the later check for no current block has something to undo.
    // The click log is emptied afterwards to leave just the clicks of the deselection.
    model.HitSelect(2.5f, 0.5f);
    owner.itemClicks.clear();
    EXPECT_EQ(model.HitSelect(60, 0.5f), nullptr);
    EXPECT_EQ(sel().Count(), 0);
    EXPECT_EQ(sel().CurrentItem(), nullptr);
    EXPECT_FALSE(a->Selected());
    EXPECT_EQ(owner.itemClicks, (QStringList{"b", "a"}));
}

// The blocks are selected in the order a, c, b and leave in reverse. Unlike a press on empty
// space, Clear does not touch the current block, which stays c from the press.
TEST_F(SelectionTest, ClearDeselectsTheLastFirstAndKeepsTheCurrentBlock)
{
    model.HitSelect(2.5f, 0.5f);
    a->Selected(true);
    c->Selected(true);
    b->Selected(true);
    owner.itemClicks.clear();
    sel().Clear();
    EXPECT_EQ(owner.itemClicks, (QStringList{"b", "c", "a"}));
    EXPECT_EQ(sel().Count(), 0);
    EXPECT_EQ(sel().CurrentItem(), c);
    // A free outline is one with an empty tag, and it must be hidden too, or IsConsistent would
    // report it.
    for (int32_t i = 0; i < owner.outlines.OutlineCount(); ++i) {
        EXPECT_TRUE(owner.outlines.OutlineAt(i).Tag.isEmpty());
        EXPECT_FALSE(owner.outlines.OutlineAt(i).Visible);
    }
}

TEST_F(SelectionTest, ClearEndsEvenWithoutAGridToExcludeTheBlocks)
{
    a->Selected(true);
    b->Selected(true);
    // With no owner there are no outlines to release, yet Clear still has to empty the list and
    // reset the blocks' own flags instead of waiting for the count to fall.
    model.Owner(nullptr);
    sel().Clear();
    EXPECT_EQ(sel().Count(), 0);
    EXPECT_FALSE(a->Selected());
    model.Owner(&owner);
}

TEST_F(SelectionTest, SelectingBindsAnOutlineOverTheRowBandWithABorderOfFortyFiveTwips)
{
    owner.scaleLeft = 0.5f;
    b->Selected(true);
    EXPECT_TRUE(sel().IsConsistent());
    const int32_t i = owner.outlineOf("b");
    ASSERT_EQ(i, 0); // element 0 exists from the start
    const Outline& o = owner.outlines.OutlineAt(i);
    // Left is the block's 1 less the grid's ScaleLeft of 0.5. Top is row 1 less 1, as outline rows
    // count from 0. The border is 45 / 15 = 3 pixels.
    EXPECT_FLOAT_EQ(o.Left, 0.5f);
    EXPECT_FLOAT_EQ(o.Top, 0);
    EXPECT_FLOAT_EQ(o.Width, 10);
    EXPECT_FLOAT_EQ(o.Height, 1);
    EXPECT_EQ(o.BorderWidth, 3);
    EXPECT_EQ(o.FillStyle, 1);
    EXPECT_FALSE(o.Visible); // shown only while a drag runs
    owner.dragging = true;
    a->Selected(true);
    EXPECT_TRUE(owner.outlines.OutlineAt(owner.outlineOf("a")).Visible);
    // Positions count from 1 in the order of selection, so b, selected first, is item 1. Keys are
    // found regardless of case: "A" gives a.
    EXPECT_EQ(sel().Item(com::Variant(int32_t(1))), b);
    EXPECT_EQ(sel().Item(com::Variant("A")), a);
    EXPECT_EQ(sel().Item(com::Variant(a)), a);
}

TEST(SelectionBorder, FollowsTheScreensTwipsPerPixel)
{
    ScopedScreenMetrics metrics{ScreenMetrics{12, 12}};
    Blocks model;
    GridOwnerDouble owner(model);
    model.SetRowCount(1);
    model.AddBlock("k", 1, 0, 1, "", 0, 0, 0)->Selected(true);
    EXPECT_EQ(owner.outlines.OutlineAt(0).BorderWidth, 4); // 45 / 12 = 3.75
}

TEST_F(SelectionTest, TheFourthSelectedBlockCreatesOutlineThreeAndFreedOutlinesAreReused)
{
    const auto d = add("d", 2, 0, 1);
    a->Selected(true);
    b->Selected(true);
    c->Selected(true);
    EXPECT_EQ(owner.outlines.OutlineCount(), 3);
    d->Selected(true);
    EXPECT_EQ(owner.outlines.OutlineCount(), 4);
    EXPECT_EQ(owner.outlineOf("d"), 3);
    // Shown by hand, as no drag is running; otherwise the check that freeing hides the outline
    // would pass without any work done.
    owner.outlines.OutlineAt(1).Visible = true;
    b->Selected(false);
    EXPECT_TRUE(owner.outlines.OutlineAt(1).Tag.isEmpty());
    EXPECT_FALSE(owner.outlines.OutlineAt(1).Visible);
    b->Selected(true); // the freed outline is taken again
    EXPECT_EQ(owner.outlineOf("b"), 1);
    EXPECT_EQ(owner.outlines.OutlineCount(), 4);
    EXPECT_TRUE(sel().IsConsistent());
}

// A repeated value must stop before Include or Exclude, which raise an error for a block already
// selected or not selected.
TEST_F(SelectionTest, SettingTheSameValueAgainDoesNothing)
{
    a->Selected(true);
    owner.itemClicks.clear();
    a->Selected(true);
    b->Selected(false);
    EXPECT_TRUE(owner.itemClicks.isEmpty());
    EXPECT_EQ(sel().Count(), 1);
}

TEST_F(SelectionTest, IncludeOfASelectedBlockFailsBeforeBindingAnOutline)
{
    a->Selected(true);
    const int32_t count = owner.outlines.OutlineCount();
    EXPECT_EQ(errorOf([&] { sel().Include(a); }), 457);
    // Counts the outlines tagged "a". It would reach 2 if Include took an outline before it
    // noticed the duplicate.
    int bound = 0;
    for (int32_t i = 0; i < owner.outlines.OutlineCount(); ++i)
        bound += owner.outlines.OutlineAt(i).Tag == "a";
    EXPECT_EQ(bound, 1);
    EXPECT_EQ(owner.outlines.OutlineCount(), count);
    EXPECT_EQ(sel().Count(), 1);
}

TEST_F(SelectionTest, ItemAndExcludeOfWhatIsNotSelectedFail)
{
    a->Selected(true);
    // A key or block that is not selected gives 5, while a position past the end gives 9. None of
    // the failures changes the selection.
    EXPECT_EQ(errorOf([&] { sel().Item(com::Variant("b")); }), 5);
    EXPECT_EQ(errorOf([&] { sel().Item(com::Variant(int32_t(2))); }), 9);
    EXPECT_EQ(errorOf([&] { sel().Exclude(com::Variant(b)); }), 5);
    EXPECT_EQ(sel().Count(), 1);
}

struct MoveCase {
    const char* name;
    float shiftX;
    int32_t shiftRow;
    float shiftWidth;
    float left, top, width; // of b's outline (b: Left 1, Width 10, row 1; ScaleLeft 0.5)
};

class SelectionMove : public SelectionTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(SelectionMove, PlacesEveryBoundOutlineAndLeavesTheBlocksAlone)
{
    const auto& m = GetParam();
    owner.scaleLeft = 0.5f;
    b->Selected(true);
    c->Selected(true);
    sel().FillStyle(0);
    sel().FillColor(0x00FF00);
    // Move returns the number of outlines it placed. It also carries the selection's fill style
    // and colour over to them, while the blocks keep their own position.
    EXPECT_EQ(sel().Move(m.shiftX, m.shiftRow, m.shiftWidth), 2);
    const Outline& o = owner.outlines.OutlineAt(owner.outlineOf("b"));
    EXPECT_FLOAT_EQ(o.Left, m.left);
    EXPECT_FLOAT_EQ(o.Top, m.top);
    EXPECT_FLOAT_EQ(o.Width, m.width);
    EXPECT_FLOAT_EQ(o.Height, 1);
    EXPECT_EQ(o.FillStyle, 0);
    EXPECT_EQ(o.FillColor, 0x00FF00u);
    EXPECT_FALSE(o.Visible);
    EXPECT_FLOAT_EQ(b->Left(), 1);
    EXPECT_FLOAT_EQ(b->Width(), 10);
    EXPECT_EQ(b->Row(), 1);
    // PlaceOutline puts it back onto the block.
    Outline back = o;
    sel().PlaceOutline(back);
    EXPECT_FLOAT_EQ(back.Left, 0.5f);
    EXPECT_FLOAT_EQ(back.Top, 0);
    EXPECT_FLOAT_EQ(back.Width, 10);
}

INSTANTIATE_TEST_SUITE_P(Table, SelectionMove,
                         ::testing::Values(MoveCase{"None", 0, 0, 0, 0.5f, 0, 10},
                                           MoveCase{"OneUnitRight", 1, 0, 0, 1.5f, 0, 10},
                                           MoveCase{"TwoRowsDown", 0, 2, 0, 0.5f, 2, 10},
                                           MoveCase{"RowUpOutOfTheGrid", 0, -1, 0, 0.5f, -1, 10},
                                           MoveCase{"Wider", -1, 0, 3, -0.5f, 0, 13},
                                           MoveCase{"EndsSwapped", 0, 0, -13, -2.5f, 0, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// The width becomes 2 - 3 = -1. The outline then runs from 5 - 1 = 4 to 5, so its width stays
// positive.
TEST_F(SelectionTest, MoveOfABlockOfWidthTwoByMinusThreeSwapsTheEnds)
{
    const auto d = add("d", 2, 5, 2);
    d->Selected(true);
    EXPECT_EQ(sel().Move(0, 0, -3), 1);
    const Outline& o = owner.outlines.OutlineAt(owner.outlineOf("d"));
    EXPECT_FLOAT_EQ(o.Left, 4); // from Left - 1 to Left
    EXPECT_FLOAT_EQ(o.Width, 1);
    EXPECT_FLOAT_EQ(o.Top, 1);
}

TEST_F(SelectionTest, MoveBeyondTheThirtyTwoBitRowRangeOverflows)
{
    a->Selected(true);
    EXPECT_EQ(errorOf([&] { sel().Move(0, std::numeric_limits<int32_t>::max(), 0); }), 0); // row 1 + max - 1 fits
    EXPECT_EQ(errorOf([&] { sel().Move(0, std::numeric_limits<int32_t>::min(), 0); }), 0);
    const auto d = add("d", 3, 0, 1);
    d->Selected(true);
    // a's outline comes first and is moved; d's row 3 + max - 1 does not fit.
    EXPECT_EQ(errorOf([&] { sel().Move(2, std::numeric_limits<int32_t>::max(), 0); }), 6);
    // The outlines are placed one after another, so a's has already moved from 0 to 2 when d's row
    // overflows; the failure does not take that back.
    EXPECT_FLOAT_EQ(owner.outlines.OutlineAt(owner.outlineOf("a")).Left, 2);
    // The setter accepts a value beyond 16 bits. The overflow shows when Move hands it to an
    // outline.
    sel().FillStyle(40000);
    EXPECT_EQ(errorOf([&] { sel().Move(0, 0, 0); }), 6);
}

TEST_F(SelectionTest, HitAnyLooksOnlyAtSelectedBlocks)
{
    // A variable instead of a literal, so the test can check that HitAny leaves the y it was given
    // unchanged.
    float y = 0.5f;
    EXPECT_FALSE(sel().HitAny(2.5f, y));
    b->Selected(true);
    EXPECT_TRUE(sel().HitAny(2.5f, y));
    EXPECT_FALSE(sel().HitAny(60, y));
    EXPECT_FLOAT_EQ(y, 0.5f);
}

TEST_F(SelectionTest, AVisibleOutlineThatNamesNoItemIsInconsistent)
{
    EXPECT_TRUE(sel().IsConsistent());
    // No block is selected, so this outline's tag is empty and showing it breaks the rule that a
    // visible outline names a selected item.
    owner.outlines.OutlineAt(2).Visible = true;
    EXPECT_FALSE(sel().IsConsistent());
    owner.outlines.OutlineAt(2).Visible = false;
    EXPECT_TRUE(sel().IsConsistent());
    EXPECT_EQ(sel().Parent(), &owner);
}
