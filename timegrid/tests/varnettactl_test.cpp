// The time-block grid: its members and their edge cases, the render pass on a recording target
// (phases, levels, frame, scale lines, captions, a nested call, a failing target), the font
// refit, stored properties, design mode, and a sample grid saved as a picture.
#include "timegrid/host/propertybag.h"
#include "timegrid/tests/gridtesting.h"

#include <QDir>
#include <QPainter>
#include <QTest>
#include <cmath>
#include <functional>

using namespace VarnettaLib;
using namespace VarnettaLib::testing;
using com::Variant;

namespace {

// A text Variant is taken as a key and a number as a position, so tests that mean a position build
// the Variant from an int32_t instead.
Variant key(const char* k) { return Variant(QString::fromLatin1(k)); }

// Fails in the n-th call of one drawing member.
class FailingTarget : public RecordingTarget {
public:
    QString failIn = "Box";
    int failAt = 0;
    int seen = 0;
    TravinLib::IRenderTarget* Box(float X0, float Y0, float X1, float Y1, bool Fill) override
    {
        // Raises before the base class records the call, so the failing box is absent from calls.
        // seen moves on with each Box call, and failAt counts from 0, so a target fails in one
        // call at most.
        if (failIn == "Box" && seen++ == failAt)
            com::raiseVb(com::vbeInvalidCall, QStringLiteral("test"));
        return RecordingTarget::Box(X0, Y0, X1, Y1, Fill);
    }
};

// A grid whose surface text grows linearly with the font size: size / 10 user units high, or
// never high enough.
class MeasuredGrid : public VarnettaCtl {
public:
    bool neverFits = false;
    std::vector<double> sizes;
    QString lastName;

protected:
    // Called by the control for each size it tries, so the surface font already has that size when
    // it is read here, and sizes becomes the exact sequence of attempts.
    float SurfaceTextHeight(const QString&) override
    {
        sizes.push_back(Surface().Font()->Size());
        lastName = Surface().Font()->Name();
        return neverFits ? 0.0f : static_cast<float>(Surface().Font()->Size()) / 10.0f;
    }
};

} // namespace

// --- members ---------------------------------------------------------------------------------

TEST_F(GridTest, AddItemWithoutColoursTakesTheControlsColoursAndStyle)
{
    ctl.ForeColor(0x0000FF);
    ctl.FillColor(0x00FF00);
    ctl.Surface().FillStyle(TravinLib::fsSolid);
    const float w = 1;
    const BlockPtr b = ctl.AddItem("a", 1, 101, w, "cap");
    EXPECT_EQ(b->ForeColor(), 0x0000FFu);
    EXPECT_EQ(b->FillColor(), 0x00FF00u);
    EXPECT_EQ(b->FillStyle(), TravinLib::fsSolid);
    const BlockPtr c = ctl.AddItem("c", 1, 103, w, "cap", 0x111111, 0x222222, TravinLib::fsCross);
    EXPECT_EQ(c->ForeColor(), 0x111111u);
    EXPECT_EQ(c->FillColor(), 0x222222u);
    EXPECT_EQ(c->FillStyle(), TravinLib::fsCross);

    // Drawn in those colours: the caption in ForeColor, the box in FillColor and FillStyle.
    ctl.ShowCaption(true);
    RecordingTarget t;
    ctl.Render(&t);
    bool boxSeen = false, textSeen = false;
    for (const auto& call : t.drawing()) {
        // The row bands are boxes as well, so the block's box is picked out by its fill colour.
        if (call.name == "Box" && call.fillColor == 0x00FF00u) {
            boxSeen = true;
            EXPECT_EQ(call.fillStyle, TravinLib::fsSolid);
        }
        if (call.name == "Text" && call.text == "cap" && call.foreColor == 0x0000FFu)
            textSeen = true;
    }
    EXPECT_TRUE(boxSeen);
    EXPECT_TRUE(textSeen);
}

TEST_F(GridTest, ModelErrorsReachTheCaller)
{
    const float w = 1;
    // The kind of mistake decides the number: a row outside 1 to 10 gives a subscript error, an
    // unknown key an invalid call, and a value that does not fit into 16 bits, such as 40000, an
    // overflow.
    EXPECT_EQ(errorOf([&] { ctl.AddItem("a", 11, 101, w); }), com::vbeSubscript);
    ctl.AddItem("a", 1, 101, w);
    EXPECT_EQ(errorOf([&] { ctl.AddItem("a", 1, 101, w); }), com::vbeKeyExists);
    EXPECT_EQ(errorOf([&] { ctl.Item(key("zz")); }), com::vbeInvalidCall);
    EXPECT_EQ(errorOf([&] { ctl.RemoveItem(key("zz")); }), com::vbeInvalidCall);
    EXPECT_EQ(errorOf([&] { ctl.RowColor(0); }), com::vbeSubscript);
    EXPECT_EQ(errorOf([&] { ctl.RowStyle(11, 0); }), com::vbeSubscript);
    EXPECT_EQ(errorOf([&] { ctl.BorderStyle(40000); }), com::vbeOverflow);
    EXPECT_EQ(errorOf([&] { ctl.DrawStyle(-40000); }), com::vbeOverflow);
    // The refused calls must leave the model as it was: of the three adds only the valid one
    // counts.
    EXPECT_EQ(ctl.NewEnum().size(), 1u);
}

TEST_F(GridTest, RemoveItemAndClearReturnNothingAndForgetTheCurrentBlock)
{
    block("a", 1, 101);
    block("b", 2, 104);
    // The click makes the block current and selects it too, so removing it later has to empty both
    // CurrentItem and the selection.
    QTest::mouseClick(&ctl, Qt::LeftButton, Qt::NoModifier, at(102, 0.5f));
    ASSERT_TRUE(ctl.CurrentItem());
    EXPECT_EQ(ctl.CurrentItem()->Key(), "a");
    EXPECT_EQ(ctl.RemoveItem(key("b")), nullptr);
    EXPECT_EQ(ctl.CurrentItem()->Key(), "a"); // another block: the current one stays
    EXPECT_EQ(ctl.RemoveItem(key("a")), nullptr);
    EXPECT_EQ(ctl.CurrentItem(), nullptr);
    EXPECT_EQ(ctl.SelectedItems()->Count(), 0);

    block("c", 1, 101);
    QTest::mouseClick(&ctl, Qt::LeftButton, Qt::NoModifier, at(102, 0.5f));
    ASSERT_TRUE(ctl.CurrentItem());
    ctl.Clear();
    EXPECT_EQ(ctl.CurrentItem(), nullptr);
    EXPECT_TRUE(ctl.NewEnum().empty());
}

struct TopRowCase {
    int32_t rows;
    int32_t value;
    int32_t stored;
};

class TopRowTest : public GridTest, public ::testing::WithParamInterface<TopRowCase> {};

TEST_P(TopRowTest, IsClampedToTheRows)
{
    ctl.Rows(GetParam().rows);
    ctl.TopRow(GetParam().value);
    EXPECT_EQ(ctl.TopRow(), GetParam().stored);
}

// The upper bound is the number of rows and the lower bound is 1. With no rows at all the lower
// bound wins, so 7 becomes 1 and not 0.
INSTANTIATE_TEST_SUITE_P(Grid, TopRowTest,
                         ::testing::Values(TopRowCase{10, 0, 1}, TopRowCase{10, 50, 10}, TopRowCase{10, 5, 5},
                                           TopRowCase{10, -3, 1}, TopRowCase{0, 7, 1}));

TEST_F(GridTest, RowHeightOfZeroOrLessIsRefused)
{
    // NaN is neither below nor equal to 0, so a plain "<= 0" test would let it through; it must be
    // refused all the same.
    for (float bad : {0.0f, -300.0f, std::nanf("")})
        EXPECT_EQ(errorOf([&] { ctl.RowHeight(bad); }), com::vbeInvalidCall) << bad;
    EXPECT_EQ(ctl.RowHeight(), 300.0f);
}

// AddScale and ClearScale: each case starts from lines at 101 ("a"), 102 and 103 ("c").
struct ScaleCase {
    const char* name;
    std::function<void(VarnettaCtl&)> act;
    int error;
    std::vector<float> xs; // the lines afterwards
};

class ScaleLineTest : public GridTest, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(ScaleLineTest, AddAndClear)
{
    ctl.AddScale(101, key("a"));
    ctl.AddScale(102);
    ctl.AddScale(103, key("c"));
    // The lines are read back after an error too, which shows that a refused call changes nothing.
    // Their positions count from 1.
    EXPECT_EQ(errorOf([&] { GetParam().act(ctl); }), GetParam().error);
    std::vector<float> xs;
    for (int32_t i = 1; i <= ctl.ScaleCount(); ++i)
        xs.push_back(ctl.ScaleLine(i).X);
    EXPECT_EQ(xs, GetParam().xs);
}

// The second argument of AddScale is a key if it is text and a position if it is a number:
// position 1 puts 110 behind the first line, giving 101, 110, 102, 103. Keys ignore case, so "A"
// collides with "a". An empty Variant appends. ClearScale without an argument removes all lines;
// an unknown key gives an invalid call, a position out of range a subscript error.
INSTANTIATE_TEST_SUITE_P(
    Grid, ScaleLineTest,
    ::testing::Values(
        ScaleCase{"DuplicateKey", [](VarnettaCtl& c) { c.AddScale(110, key("A")); }, com::vbeKeyExists, {101, 102, 103}},
        ScaleCase{"AfterFirst", [](VarnettaCtl& c) { c.AddScale(110, Variant(int32_t(1))); }, 0, {101, 110, 102, 103}},
        ScaleCase{"NoSuchPosition", [](VarnettaCtl& c) { c.AddScale(110, Variant(int32_t(4))); }, com::vbeSubscript,
                  {101, 102, 103}},
        ScaleCase{"EmptyAppends", [](VarnettaCtl& c) { c.AddScale(110, Variant()); }, 0, {101, 102, 103, 110}},
        ScaleCase{"ClearAll", [](VarnettaCtl& c) { c.ClearScale(); }, 0, {}},
        ScaleCase{"ClearByKey", [](VarnettaCtl& c) { c.ClearScale(key("c")); }, 0, {101, 102}},
        ScaleCase{"ClearByPosition", [](VarnettaCtl& c) { c.ClearScale(Variant(int32_t(2))); }, 0, {101, 103}},
        ScaleCase{"ClearUnknownKey", [](VarnettaCtl& c) { c.ClearScale(key("x")); }, com::vbeInvalidCall,
                  {101, 102, 103}},
        ScaleCase{"ClearNoSuchPosition", [](VarnettaCtl& c) { c.ClearScale(Variant(int32_t(9))); }, com::vbeSubscript,
                  {101, 102, 103}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GridTest, AddScaleAndRenderGiveAnEmptyResult)
{
    EXPECT_TRUE(ctl.AddScale(101).isEmpty());
    EXPECT_TRUE(ctl.AddScale(102, key("k")).isEmpty());
    RecordingTarget t;
    EXPECT_EQ(ctl.Render(&t), nullptr);
    EXPECT_EQ(ctl.Render(), nullptr);
}

// --- render pass -------------------------------------------------------------------------------

TEST_F(GridTest, PassOpensWithTheWindowOfTheRowsAndEndsWithDone)
{
    ctl.TopRow(3);
    RecordingTarget t;
    ctl.Render(&t);
    ASSERT_GE(t.calls.size(), 3u);
    EXPECT_EQ(t.calls[0].name, "Init");
    EXPECT_EQ(t.calls[1].name, "Scales");
    // The numbers are left, top, width and height. TopRow 3 puts the top at 2, as rows are counted
    // from 0 here, and 200 pixels at 15 twips each are the 3000 twips that hold ten rows.
    EXPECT_EQ(t.calls[1].num, (std::vector<double>{100, 2, 10, 10})); // 3000 twips / 300
    EXPECT_EQ(t.calls.back().name, "Done");
    EXPECT_FALSE(ctl.LastRenderError().has_value());
}

struct LevelCase {
    int32_t level;
    int32_t border;
    bool blocks;
};

class RenderLevelTest : public GridTest, public ::testing::WithParamInterface<LevelCase> {};

// The level decides only about the blocks and their captions; row lines and scale lines are drawn
// at level 0 as well, and so is the frame if BorderStyle is not 0.
TEST_P(RenderLevelTest, FrameBandsLinesAndBlocks)
{
    ctl.BorderStyle(GetParam().border);
    ctl.ShowCaption(true);
    ctl.RowColor(2, 0xE0FFE0);
    ctl.RowStyle(2, TravinLib::fsSolid);
    block("a", 1, 101);
    ctl.AddScale(104, Variant(), 2, TravinLib::dsDot, 0x808080);
    RecordingTarget t;
    ctl.Render(&t, GetParam().level);

    const auto boxes = t.named("Box");
    // Frame: the whole window, unfilled, in black.
    const bool framed = !boxes.empty() && boxes[0].num == std::vector<double>{100, 0, 110, 10} && !boxes[0].flag &&
                        boxes[0].foreColor == 0 && boxes[0].fillStyle == TravinLib::fsTransparent;
    EXPECT_EQ(framed, GetParam().border != 0);
    // Eleven row lines, then the scale line down to the last row.
    const auto lines = t.named("Line");
    // Ten rows need eleven lines, so the scale line is the twelfth, at index 11. Another count
    // ends the test here, because that index is read next.
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[11].num, (std::vector<double>{104, 0, 104, 10}));
    EXPECT_EQ(lines[11].drawStyle, TravinLib::dsDot);
    EXPECT_EQ(lines[11].foreColor, 0x808080u);
    EXPECT_EQ(lines[11].lineWeight, 2);
    // The block and its caption only with a level above 0.
    bool blockBox = false;
    // The row bands run over the whole width from 100 to 110, so 101 and 103 as left and right
    // edges fit only the block.
    for (const auto& b : boxes)
        blockBox = blockBox || (b.num[0] == 101 && b.num[2] == 103);
    EXPECT_EQ(blockBox, GetParam().blocks);
    EXPECT_EQ(t.named("Text").size(), GetParam().blocks ? 1u : 0u);
    EXPECT_EQ(t.calls.back().name, "Done");
}

INSTANTIATE_TEST_SUITE_P(Grid, RenderLevelTest,
                         ::testing::Values(LevelCase{0, 0, false}, LevelCase{0, 1, false}, LevelCase{1, 0, true},
                                           LevelCase{1, 1, true}, LevelCase{2, 0, true}));

TEST_F(GridTest, WithoutCaptionsTheBoxesAreDrawnAsWithCaptions)
{
    // a covers 101 to 103 and b 102 to 104 in the same row. How the two are staggered must not
    // depend on whether captions are shown.
    block("a", 1, 101);
    block("b", 1, 102); // overlaps: staggered
    RecordingTarget with, without;
    ctl.ShowCaption(true);
    ctl.Render(&with);
    ctl.ShowCaption(false);
    ctl.Render(&without);
    EXPECT_EQ(without.named("Text").size(), 0u);
    EXPECT_EQ(with.named("Text").size(), 2u);
    const auto bw = with.named("Box"), bo = without.named("Box");
    ASSERT_EQ(bw.size(), bo.size());
    for (size_t i = 0; i < bw.size(); ++i)
        EXPECT_EQ(bw[i].num, bo[i].num);
    // The second box stands lower than the first.
    ASSERT_GE(bo.size(), 2u);
    // Blocks are drawn after the bands and in the order they were added, so the last two boxes are
    // a and b; num[1] is the top edge, which grows downwards.
    EXPECT_GT(bo[bo.size() - 1].num[1], bo[bo.size() - 2].num[1]);
}

TEST_F(GridTest, BeforeRenderComesBetweenGridAndBlocksAndANestedRenderDoesNothing)
{
    block("a", 1, 101);
    RecordingTarget t;
    size_t callsAtBefore = 0, callsAfterNested = 0;
    int before = 0, after = 0;
    // Render and Refresh must return without drawing when called from inside a handler. If they
    // started a pass, BeforeRender would be raised again from its own handler and the calls would
    // never end.
    QObject::connect(&ctl, &VarnettaCtl::BeforeRender, [&](TravinLib::IRenderTarget* target) {
        ++before;
        EXPECT_EQ(target, &t);
        callsAtBefore = t.calls.size();
        ctl.Render(&t);
        ctl.Refresh();
        callsAfterNested = t.calls.size();
    });
    QObject::connect(&ctl, &VarnettaCtl::AfterRender, [&](TravinLib::IRenderTarget*) { ++after; });
    ctl.Render(&t);
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, 1);
    EXPECT_EQ(callsAtBefore, callsAfterNested);
    EXPECT_EQ(t.named("Init").size(), 1u);
    // The row lines are drawn before, the block after.
    size_t lastLine = 0, firstBlockBox = 0;
    // 0 can stand for "not found" because call 0 is Init. The left edge 101 tells the block's box
    // from the row bands, which start at 100.
    for (size_t i = 0; i < t.calls.size(); ++i) {
        if (t.calls[i].name == "Line")
            lastLine = i;
        if (t.calls[i].name == "Box" && t.calls[i].num[0] == 101 && firstBlockBox == 0)
            firstBlockBox = i;
    }
    // callsAtBefore is a count taken during the event, so lower indexes belong to calls made
    // before it.
    EXPECT_LT(lastLine, callsAtBefore);
    EXPECT_GT(firstBlockBox, callsAtBefore);
}

TEST_F(GridTest, AFailingTargetEndsThePassQuietlyWithDoneAndTheNextPassWorks)
{
    block("a", 1, 101);
    FailingTarget t;
    t.failAt = 10; // after the ten row bands, the block's box
    EXPECT_NO_THROW(ctl.Render(&t));
    ASSERT_TRUE(ctl.LastRenderError().has_value());
    EXPECT_EQ(ctl.LastRenderError()->number(), com::vbeInvalidCall);
    // A target that got Init must get Done exactly once, whether or not the pass fails in between.
    EXPECT_EQ(t.calls.back().name, "Done");
    EXPECT_EQ(t.named("Done").size(), 1u);

    RecordingTarget next;
    ctl.Render(&next);
    // A new pass clears the error kept from the one before. Ten row bands and the block make 11
    // boxes.
    EXPECT_FALSE(ctl.LastRenderError().has_value());
    EXPECT_EQ(next.named("Box").size(), 11u);
}

TEST_F(GridTest, AHandlerThatFailsEndsThePassToo)
{
    // This error comes from the host's slot and not from the target; it must end up in
    // LastRenderError as well and not leave Render.
    QObject::connect(&ctl, &VarnettaCtl::BeforeRender,
                     [](TravinLib::IRenderTarget*) { com::raiseVb(com::vbeObjectNotSet, QStringLiteral("host")); });
    RecordingTarget t;
    EXPECT_NO_THROW(ctl.Render(&t));
    ASSERT_TRUE(ctl.LastRenderError().has_value());
    EXPECT_EQ(ctl.LastRenderError()->number(), com::vbeObjectNotSet);
    EXPECT_EQ(t.calls.back().name, "Done");
}

TEST_F(GridTest, EachPhaseStartsFromTheSavedDrawingState)
{
    ctl.ForeColor(0x123456);
    block("a", 1, 101);
    OleColor foreSeenBefore = 0, foreSeenAfter = 0;
    QObject::connect(&ctl, &VarnettaCtl::BeforeRender, [&](TravinLib::IRenderTarget*) {
        // The colour is read inside the event, because after the pass the saved state has been
        // written back and a leftover from an earlier phase would no longer show.
        foreSeenBefore = ctl.Surface().ForeColor();
        ctl.Surface().ForeColor(0x0000FF); // a handler's change lasts only for its phase
    });
    QObject::connect(&ctl, &VarnettaCtl::AfterRender,
                     [&](TravinLib::IRenderTarget*) { foreSeenAfter = ctl.Surface().ForeColor(); });
    ctl.Refresh();
    EXPECT_EQ(foreSeenBefore, 0x123456u); // the frame and row lines drew in black
    EXPECT_EQ(foreSeenAfter, 0x123456u);
    EXPECT_EQ(ctl.Surface().ForeColor(), 0x123456u);
    // A setter of the contract changes the surface only; the next pass writes the copy back.
    ctl.RenderTarget().FillColor(0x00FFFF);
    EXPECT_EQ(ctl.FillColor(), 0x00FFFFu);
    ctl.Refresh();
    EXPECT_EQ(ctl.FillColor(), 0x8000000Fu); // the ambient BackColor of a control without a site
}

TEST_F(GridTest, TheOwnTargetMeasuresFromTheOffsetAndItsFontIsTheCaptionFont)
{
    TravinLib::IRenderTarget& t = ctl.RenderTarget();
    EXPECT_EQ(t.ScaleLeft(), 100.0f);
    auto f = std::make_shared<TravinLib::FontObject>(QStringLiteral("DejaVu Sans"), 12);
    t.Font(f);
    // Font on the render target sets the caption font of the control and shares the object. The
    // surface has a font object of its own that takes over the name, so changing its size in a
    // refit leaves the caption font alone.
    EXPECT_EQ(ctl.Font(), f);
    EXPECT_EQ(t.Font(), f);
    EXPECT_NE(ctl.Surface().Font(), f);
    EXPECT_EQ(ctl.Surface().Font()->Name(), "DejaVu Sans");
}

// --- font refit -----------------------------------------------------------------------------

TEST(GridFontRefit, TakesTheFirstSizeThatReachesThreeFifthsOfARowAndOnlyTheName)
{
    // A widget needs the application object before it is created, and this test has no fixture to
    // see to that.
    ensureApplication();
    MeasuredGrid g;
    auto caption = std::make_shared<TravinLib::FontObject>(QStringLiteral("Caption Face"), 30);
    caption->Bold(true);
    g.Font(caption);
    // Sizes are tried from 2 upwards in steps of 1. At size / 10 they measure 0.2, 0.3, 0.4, 0.5
    // and 0.6 of a row; 0.6 is the first to reach three fifths, so 6 is the last one tried.
    EXPECT_EQ(g.sizes, (std::vector<double>{2, 3, 4, 5, 6}));
    EXPECT_EQ(g.lastName, "Caption Face");
    EXPECT_EQ(g.Surface().Font()->Size(), 6.0);
    EXPECT_FALSE(g.Surface().Font()->Bold());
    EXPECT_EQ(caption->Size(), 30.0); // the caption font itself is left as it was
}

TEST(GridFontRefit, StopsAtItsBoundWhenNothingFits)
{
    ensureApplication();
    MeasuredGrid g;
    g.neverFits = true;
    // Setting the row height starts a refit. As each size measures 0, the search runs from 2 up to
    // kMaxRefitSize, which makes kMaxRefitSize - 1 attempts, and the bound itself is kept.
    g.RowHeight(1e30f);
    EXPECT_EQ(g.sizes.size(), static_cast<size_t>(VarnettaCtl::kMaxRefitSize - 1));
    EXPECT_EQ(g.Surface().Font()->Size(), VarnettaCtl::kMaxRefitSize);
}

// The refit after a first one: it measures again when the face, its style or the height of a
// pixel in rows has changed since, and otherwise gives the size it found without measuring.
struct RefitAgainCase {
    const char* name;
    std::function<void(MeasuredGrid&, TravinLib::FontObject&)> change;
    bool measuresAgain;
};

// GoogleTest finds this function by its argument type and prints the name; without it a failure
// would show the bytes of the struct.
void PrintTo(const RefitAgainCase& c, std::ostream* os) { *os << c.name; }

class GridFontRefitAgain : public ::testing::TestWithParam<RefitAgainCase> {};

TEST_P(GridFontRefitAgain, MeasuresAgainOnlyWhenWhatItMeasuredChanged)
{
    ensureApplication();
    MeasuredGrid g;
    auto caption = std::make_shared<TravinLib::FontObject>(QStringLiteral("Caption Face"), 30);
    g.Font(caption);
    ASSERT_EQ(g.sizes, (std::vector<double>{2, 3, 4, 5, 6}));
    g.sizes.clear();
    g.Surface().Font()->Size(11); // a pass may leave another size behind
    GetParam().change(g, *caption);
    // Setting the same height again changes no value but still runs the refit. The size 11 left on
    // the surface must go back to 6 either way, measured anew or remembered.
    g.RowHeight(g.RowHeight());
    if (GetParam().measuresAgain)
        EXPECT_FALSE(g.sizes.empty());
    else
        EXPECT_TRUE(g.sizes.empty());
    EXPECT_EQ(g.Surface().Font()->Size(), 6.0);
    EXPECT_EQ(g.Surface().Font()->Name(), caption->Name());
}

// Of the caption font only the name counts, so its new size needs no measuring. Bold and Italic
// are set on the surface's own font, the one that is measured. The last case makes the surface
// cover a height of 0.5, so that a pixel stands for another part of a row.
INSTANTIATE_TEST_SUITE_P(
    Table, GridFontRefitAgain,
    ::testing::Values(
        RefitAgainCase{"NothingChanged", [](MeasuredGrid&, TravinLib::FontObject&) {}, false},
        RefitAgainCase{"CaptionSizeOnly", [](MeasuredGrid&, TravinLib::FontObject& c) { c.Size(9); }, false},
        RefitAgainCase{"Face", [](MeasuredGrid&, TravinLib::FontObject& c) { c.Name(QStringLiteral("Other Face")); },
                       true},
        RefitAgainCase{"Bold", [](MeasuredGrid& g, TravinLib::FontObject&) { g.Surface().Font()->Bold(true); }, true},
        RefitAgainCase{"Italic", [](MeasuredGrid& g, TravinLib::FontObject&) { g.Surface().Font()->Italic(true); },
                       true},
        RefitAgainCase{"PixelHeight",
                       [](MeasuredGrid& g, TravinLib::FontObject&) { g.Surface().Scale(0, 0, 10, 0.5f); }, true}),
    [](const ::testing::TestParamInfo<RefitAgainCase>& i) { return std::string(i.param.name); });

// --- stored properties -------------------------------------------------------------------------

TEST_F(GridTest, PropertiesEqualToTheirDefaultsAreNotWritten)
{
    host::ControlSite site;
    site.SetAmbientForeColor(0);
    site.SetAmbientBackColor(0xFFFFFF);
    VarnettaCtl fresh;
    fresh.SetSite(&site);
    fresh.InitProperties();
    host::PropertyBag bag;
    fresh.WriteProperties(bag);
    // Only TopRow: a new control has 0 until the host sets it.
    EXPECT_EQ(bag.Names(), QStringList{"TopRow"});
    EXPECT_EQ(fresh.TopRow(), 0);
    fresh.SetSite(nullptr);
}

TEST_F(GridTest, StoredPropertiesComeBackAsWritten)
{
    host::ControlSite site;
    ctl.SetSite(&site);
    auto font = std::make_shared<TravinLib::FontObject>(QStringLiteral("DejaVu Serif"), 11);
    ctl.ForeColor(0x80000012u); // button text: not lost on the way
    ctl.BackColor(0x00C0C0);
    ctl.FillColor(0); // black: not lost either
    ctl.Surface().FillStyle(TravinLib::fsSolid);
    ctl.DrawStyle(TravinLib::dsDash);
    ctl.BorderStyle(1);
    ctl.Font(font);
    ctl.MousePointer(2);
    ctl.OLEDropMode(1);
    ctl.ScaleLeft(40000);
    ctl.ScaleWidth(7);
    ctl.TopRow(7);
    host::PropertyBag bag;
    ctl.WriteProperties(bag);
    // The names come in the order of writing, so this comparison fixes both which keys are written
    // and their sequence.
    EXPECT_EQ(bag.Names(), (QStringList{"ForeColor", "BackColor", "FillColor", "FillStyle", "DrawStyle", "BorderStyle",
                                        "Font", "MousePointer", "OLEDropMode", "TopRow", "ScaleLeft", "ScaleWidth"}));

    VarnettaCtl back;
    back.SetSite(&site);
    back.ReadProperties(bag);
    EXPECT_EQ(back.ForeColor(), 0x80000012u);
    EXPECT_EQ(back.BackColor(), 0x00C0C0u);
    EXPECT_EQ(back.FillColor(), 0u);
    EXPECT_EQ(back.Surface().FillStyle(), TravinLib::fsSolid);
    EXPECT_EQ(back.DrawStyle(), TravinLib::dsDash);
    EXPECT_EQ(back.BorderStyle(), 1);
    EXPECT_EQ(back.Font()->Name(), "DejaVu Serif");
    EXPECT_EQ(back.Font()->Size(), 11.0);
    // Both sides are brought to the common base type so that the pointers can be compared. The
    // control must hold a font object of its own, or later changes to its font would reach the
    // stored one.
    EXPECT_NE(std::static_pointer_cast<com::Object>(back.Font()), bag.ReadProperty("Font").objectValue());
    EXPECT_EQ(back.MousePointer(), 2);
    EXPECT_EQ(back.OLEDropMode(), 1);
    EXPECT_TRUE(back.acceptDrops());
    EXPECT_EQ(back.ScaleLeft(), 40000.0f);
    EXPECT_EQ(back.ScaleWidth(), 7.0f);
    EXPECT_EQ(back.TopRow(), 1); // stored as 7, but the rows come later
    // The saved drawing state was taken at the end: a pass keeps the loaded colours.
    back.resize(100, 100);
    // A pass writes the saved drawing state back to the surface; colours loaded without updating
    // that copy would be lost here.
    back.Refresh();
    EXPECT_EQ(back.FillColor(), 0u);
    EXPECT_EQ(back.ForeColor(), 0x80000012u);
    // site is a local variable and is destroyed before ctl, which belongs to the fixture, so the
    // control has to be detached first.
    ctl.SetSite(nullptr);
    back.SetSite(nullptr);
}

TEST_F(GridTest, AKeyThatFailsIsSkippedAndTheOthersGoOn)
{
    host::PropertyBag bag;
    bag.Put("BackColor", Variant(int32_t(0x00C0C0)));
    bag.Put("DrawStyle", Variant(QStringLiteral("dotted"))); // not a number
    bag.Put("BorderStyle", Variant(int32_t(1)));
    bag.Put("MousePointer", Variant(int32_t(2)));
    bag.Put("ScaleWidth", Variant(5.0f));
    bag.FailOn("BorderStyle");
    VarnettaCtl back;
    // Two kinds of failure meet here: DrawStyle holds text that is no number, and the bag itself
    // fails on BorderStyle. Both properties keep their defaults, while MousePointer and ScaleWidth
    // must still arrive.
    back.ReadProperties(bag);
    EXPECT_EQ(back.BackColor(), 0x00C0C0u);
    EXPECT_EQ(back.DrawStyle(), TravinLib::dsSolid);
    EXPECT_EQ(back.BorderStyle(), 0);
    EXPECT_EQ(back.MousePointer(), 2);
    EXPECT_EQ(back.ScaleWidth(), 5.0f);

    // Writing: the failing key is left out, the next ones are written.
    ctl.BorderStyle(1);
    ctl.MousePointer(3);
    host::PropertyBag out;
    out.FailOn("BorderStyle");
    ctl.WriteProperties(out);
    EXPECT_FALSE(out.Contains("BorderStyle"));
    EXPECT_TRUE(out.Contains("MousePointer"));
    EXPECT_TRUE(out.Contains("ScaleWidth"));
}

TEST_F(GridTest, SettersTellTheHostWhichPropertyChanged)
{
    host::ControlSite site;
    ctl.SetSite(&site);
    // Drops whatever attaching the site may have reported, so the list holds the messages of the
    // setters alone.
    site.changed.clear();
    ctl.RowHeight(200);
    ctl.ScaleLeft(1);
    ctl.ScaleWidth(2);
    ctl.BorderStyle(1);
    ctl.BackColor(1);
    ctl.ForeColor(1);
    ctl.FillColor(1);
    ctl.DrawStyle(1);
    ctl.Font(std::make_shared<TravinLib::FontObject>());
    ctl.MouseIcon(nullptr);
    ctl.MousePointer(1);
    ctl.OLEDropMode(1);
    EXPECT_EQ(site.changed, (QStringList{"RowHeight", "ScaleLeft", "ScaleWidth", "BorderStyle", "BackColor", "ForeColor",
                                         "FillColor", "DrawStyle", "Font", "MouseIcon", "MousePointer",
                                         "OLEDropMode"}));
    ctl.SetSite(nullptr);
}

// --- design mode, extender -------------------------------------------------------------------

TEST_F(GridTest, AtDesignTimeTheDisplayNameIsShownAndAmbientChangesRedraw)
{
    host::ControlSite site;
    site.SetDisplayName(QStringLiteral("grdBlocks"));
    ctl.SetSite(&site);
    ctl.show(); // delivers the pending resize, which redraws
    int passes = 0;
    QObject::connect(&ctl, &VarnettaCtl::AfterRender, [&](TravinLib::IRenderTarget*) { ++passes; });

    site.SetAmbientBackColor(0xFFFFFF); // run time: nothing
    EXPECT_EQ(passes, 0);
    (void)ctl.grab();
    ASSERT_EQ(passes, 0);
    // Both pictures are brought to one format, so that only their pixels can make them differ. At
    // run time the control shows its surface image with nothing written on top.
    EXPECT_EQ(ctl.grab().toImage().convertToFormat(QImage::Format_RGB32),
              ctl.Surface().Image().convertToFormat(QImage::Format_RGB32));

    // Switching the mode is itself an ambient change and arrives when design time already holds,
    // so it counts as the first pass.
    site.SetUserMode(false); // an ambient change at design time redraws
    EXPECT_EQ(passes, 1);
    site.SetAmbientForeColor(0);
    EXPECT_EQ(passes, 2);
    const QImage shown = ctl.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage image = ctl.Surface().Image().convertToFormat(QImage::Format_RGB32);
    // The name is written at the top left corner; the rest shows the grid unchanged.
    EXPECT_NE(shown.copy(0, 0, 120, 20), image.copy(0, 0, 120, 20));
    EXPECT_EQ(shown.copy(200, 100, 200, 100), image.copy(200, 100, 200, 100));
    ctl.SetSite(nullptr);
}

TEST_F(GridTest, ExtenderPropertiesAreInTwips)
{
    // 15 twips make a pixel: 1500 / 15 = 100 and 4500 / 15 = 300. Height with a capital is in
    // twips, the widget's own height in pixels.
    ctl.Height(1500);
    ctl.Width(4500);
    EXPECT_EQ(ctl.height(), 100);
    EXPECT_EQ(ctl.width(), 300);
    EXPECT_EQ(ctl.Height(), 1500.0f);
    ctl.ToolTipText(QStringLiteral("Activities"));
    EXPECT_EQ(ctl.toolTip(), "Activities");
    // The pass after the resize sees the new height: 1500 twips of 300 are 5 rows.
    RecordingTarget t;
    ctl.Render(&t);
    EXPECT_EQ(t.calls[1].num[3], 5.0);
}

TEST_F(GridTest, ResizingRedrawsWithoutBlocks)
{
    ctl.show();
    block("a", 1, 101);
    ctl.FillColor(0x0000FF);
    const float w = 2;
    ctl.AddItem("r", 2, 101, w, QString(), -1, 0x0000FF, TravinLib::fsSolid);
    ctl.Refresh();
    const QPoint inside = at(102, 1.5f);
    EXPECT_EQ(ctl.Surface().Image().pixelColor(inside).rgb() & 0xFFFFFF, 0xFF0000u); // red, BGR order
    // inside is pixel (80, 30). With 420 pixels for 10 units that is still about 101.9, within
    // block r from 101 to 103, so the red is gone only because a resize draws no blocks.
    ctl.resize(420, 200);
    EXPECT_NE(ctl.Surface().Image().pixelColor(inside).rgb() & 0xFFFFFF, 0xFF0000u);
    // Level 0 on the control itself leaves the blocks out too; Refresh brings them back.
    ctl.resize(400, 200);
    ctl.Refresh();
    EXPECT_EQ(ctl.Surface().Image().pixelColor(inside).rgb() & 0xFFFFFF, 0xFF0000u);
    ctl.Render(nullptr, 0);
    EXPECT_NE(ctl.Surface().Image().pixelColor(inside).rgb() & 0xFFFFFF, 0xFF0000u);
    ctl.Refresh();
    EXPECT_EQ(ctl.Surface().Image().pixelColor(inside).rgb() & 0xFFFFFF, 0xFF0000u);
}

TEST(GridSurfaceText, AWidthMeasuredBeforeIsMeasuredAgainAfterTheFontChanges)
{
    ensureApplication();
    DrawingSurface s;
    auto f = std::make_shared<TravinLib::FontObject>(QStringLiteral("DejaVu Sans"), 8);
    s.Font(f);
    const float small = s.TextWidth(QStringLiteral("Meeting"));
    EXPECT_EQ(s.TextWidth(QStringLiteral("Meeting")), small);
    // The surface gets no new Font call, so it has to notice the changed size by itself the next
    // time it measures.
    f->Size(16); // the same object, changed
    EXPECT_GT(s.TextWidth(QStringLiteral("Meeting")), small);
    f->Size(8);
    EXPECT_EQ(s.TextWidth(QStringLiteral("Meeting")), small);
}

// --- a picture of a sample grid ------------------------------------------------------------------

TEST_F(GridTest, SampleGridIsSavedAsAPicture)
{
    ctl.BackColor(0xFFFFFF);
    ctl.BorderStyle(1);
    ctl.ShowCaption(true);
    ctl.Font(std::make_shared<TravinLib::FontObject>(QStringLiteral("DejaVu Sans"), 8));
    ctl.RowColor(2, 0xE0FFE0);
    ctl.RowStyle(2, TravinLib::fsSolid);
    ctl.RowColor(5, 0xF0E0E0);
    ctl.RowStyle(5, TravinLib::fsSolid);
    // The steps are whole numbers, which float holds exactly, so the loop reaches 110 and adds
    // eleven lines.
    for (float x = 100; x <= 110; x += 1)
        ctl.AddScale(x, Variant(), 1, TravinLib::dsDot, 0xA0A0A0);
    ctl.AddScale(105, Variant(), 2, TravinLib::dsSolid, 0x0000C0);
    const float w2 = 2, w3 = 3, w1 = 1.5f;
    // The first three blocks overlap in row 1: 100.5 to 102.5, 101.5 to 104.5 and 102 to 103.5.
    // All three share the stretch from 102 to 102.5, so the picture shows a stagger of three.
    ctl.AddItem("m1", 1, 100.5f, w2, "Meeting", 0, 0xFFC080, TravinLib::fsSolid);
    ctl.AddItem("m2", 1, 101.5f, w3, "Review", 0, 0x80C0FF, TravinLib::fsSolid);
    ctl.AddItem("m3", 1, 102.0f, w1, "Call", 0, 0xC0FFC0, TravinLib::fsSolid);
    ctl.AddItem("t1", 2, 103, w3, "Travel", 0xFFFFFF, 0x804000, TravinLib::fsSolid);
    ctl.AddItem("h1", 4, 100, w3, "Holiday", 0, 0x00C0FF, TravinLib::fsDiagonalCross);
    ctl.AddItem("s1", 6, 106, w2, "Seminar", 0, 0xFF80FF, TravinLib::fsSolid);
    ctl.AddItem("s2", 6, 107, w2, "Lunch", 0, 0x80FFFF, TravinLib::fsSolid);
    ctl.Refresh();
    ASSERT_FALSE(ctl.LastRenderError().has_value());

    const QImage& img = ctl.Surface().Image();
    const QString path = QDir(QCoreApplication::applicationDirPath()).filePath("timegrid-grid.png");
    ASSERT_TRUE(img.save(path)) << path.toStdString();
    // The band of row 2 where no block lies, the travel block, and a row line.
    EXPECT_EQ(img.pixelColor(at(101, 1.1f)).rgb() & 0xFFFFFF, 0xE0FFE0u);
    // The fill 0x804000 has blue in its highest byte, so it reads 0x004080 as red, green, blue;
    // the band colour 0xE0FFE0 is the same both ways. The point lies just inside the right edge of
    // the block at 106.
    EXPECT_EQ(img.pixelColor(at(105.9f, 1.3f)).rgb() & 0xFFFFFF, 0x004080u);
    // y 3.0 is the line between rows 3 and 4, and x 109.3 lies between the scale lines at 109 and
    // 110, where no block covers it.
    EXPECT_EQ(img.pixelColor(at(109.3f, 3.0f)).rgb() & 0xFFFFFF, 0x000000u);
}
