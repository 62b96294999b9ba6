// The printer target on recorded-page printers: the page window and its mapping, clipping of
// lines, boxes and texts, line weights, the choice of printer and the unit conversions.
#include "platform/com/comerror.h"
#include "printer/printer.h"
#include "reports/PrintRenderTarget.h"
#include "reports/tests/reporttesting.h"
#include "platform/com/tests/errorof.h"

#include <QLineF>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <functional>
#include <optional>

namespace {

using PelmoraRpt::PrintRenderTarget;
using printer::DrawOp;

using comtest::errorOf;

// Checks how PrintRenderTarget maps user units through the page window to page twips, and what
// then reaches the printer. A drawing call is mapped, clipped or left out, and recorded by the
// current printer; ops() and opsOf() read the last page back. Line clipping is tested twice, with
// a table of exact results and with random lines compared to exactClip. The last tests install
// backends of their own, for a missing printer and for edges too large for 32 bits.
class PrintTargetTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { rpttest::EnsureApplication(); }

    // The first is A4 at 600 dots per inch, the second Letter at 300, so a change of host shows in
    // both the window size and the line width.
    printer::TestPrinterBackend backend{{rpttest::A4Portrait600(true), rpttest::LetterLandscape300(true)}};
    printer::ScopedPrinterBackend scope{backend};
    // Has to come after scope: the target takes its printer and window from the installed backend
    // when it is created.
    PrintRenderTarget target;

    // Looked up on each call, because Host can change the current printer in the middle of a test.
    // It needs a printer to exist.
    printer::Printer& current() { return *printer::CurrentPrinter(); }
    // The calls of the document's last page (none before the first output).
    std::vector<DrawOp> ops()
    {
        // The calls are returned as a copy, so a result a test holds is not disturbed by later
        // drawing.
        const auto& pages = current().RecordedPages();
        return pages.empty() ? std::vector<DrawOp>{} : pages.back().Ops;
    }
    std::vector<DrawOp> opsOf(DrawOp::Kind kind)
    {
        std::vector<DrawOp> out;
        // Keeps the order of drawing, which lets the tests address results by index.
        for (const DrawOp& op : ops())
            if (op.kind == kind)
                out.push_back(op);
        return out;
    }
};

TEST_F(PrintTargetTest, CreationTakesTheFirstPrinterAndItsPrintableArea)
{
    EXPECT_EQ(current().DeviceName(), QStringLiteral("A4 recorder"));
    // A4 is 11906 x 16838 twips; a quarter inch is not printable on each side.
    EXPECT_EQ(target.WindowLeft(), 0);
    EXPECT_EQ(target.WindowTop(), 0);
    // 720 is the two margins of 360 twips, which leaves 11186.
    EXPECT_EQ(target.WindowWidth(), 11906 - 720);
    EXPECT_EQ(target.WindowHeight(), 16838 - 720);
    EXPECT_EQ(target.ScaleWidth(), 11906 - 720);
    // Width and Height give the whole paper, unlike the window, which covers the printable part.
    EXPECT_EQ(target.Width(), 11906.0f);
    EXPECT_EQ(target.Height(), 16838.0f);
}

TEST_F(PrintTargetTest, WindowResetsTheUserScaleToItsOwnSize)
{
    // The arguments are edges, not sizes: 1000 to 5000 makes a window 4000 wide.
    target.Window(1000, 2000, 5000, 3000);
    EXPECT_EQ(target.ScaleLeft(), 0);
    EXPECT_EQ(target.ScaleTop(), 0);
    EXPECT_EQ(target.ScaleWidth(), 4000);
    EXPECT_EQ(target.ScaleHeight(), 1000);
    EXPECT_EQ(target.MapX(0), 1000);
    EXPECT_EQ(target.MapY(1000), 3000);
    // Unlike Window, this takes a corner and then a width and height. X = 60 is 50 of 100 units
    // in, so it maps to 1000 + 0.5 x 4000 = 3000; y = 45 is 25 of 50 units in, so 2500. Null is
    // the normal result here.
    EXPECT_EQ(target.Scales(10, 20, 100, 50), nullptr);
    EXPECT_FLOAT_EQ(target.MapX(60), 3000);
    EXPECT_FLOAT_EQ(target.MapY(45), 2500);
    // Half units go to the even neighbour.
    target.Window(0.5f, 1.5f, 10.5f, 3.5f);
    EXPECT_EQ(target.WindowLeft(), 0);
    EXPECT_EQ(target.WindowTop(), 2);
    // 0.5 and 10.5 become 0 and 10, while 1.5 and 3.5 become 2 and 4, hence a size of 10 x 2.
    EXPECT_EQ(target.WindowWidth(), 10);
    EXPECT_EQ(target.WindowHeight(), 2);
}

TEST_F(PrintTargetTest, TextPrintsOnlyWhenItFitsTheWindowWhole)
{
    target.Init();
    target.Font(std::make_shared<TravinLib::FontObject>(QStringLiteral("Verdana"), 10));
    // Ten characters at 10 points measure 1200 x 240 twips on this printer.
    target.Window(600, 600, 1800, 840);
    // The text fills the window exactly, so the limit is inclusive; one twip less in width or
    // height, as below, and it is left out.
    EXPECT_EQ(target.Text(0, 0, QStringLiteral("ABCDEFGHIJ")), &target);
    target.Window(600, 600, 1799, 840);
    EXPECT_EQ(target.Text(0, 0, QStringLiteral("ABCDEFGHIJ")), nullptr);
    target.Window(600, 600, 1800, 839);
    EXPECT_EQ(target.Text(0, 0, QStringLiteral("ABCDEFGHIJ")), nullptr);
    target.Window(600, 600, 1800, 840);
    // There is ample room on the right, but starting one unit before the left edge is enough to
    // refuse the text.
    EXPECT_EQ(target.Text(-1, 0, QStringLiteral("A")), nullptr);
    const auto texts = opsOf(DrawOp::Kind::Text);
    // Four texts were tried and one was recorded, so a null result also means that nothing was
    // printed.
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].P0, QPointF(600, 600));
    EXPECT_EQ(texts[0].Text, QStringLiteral("ABCDEFGHIJ"));
    EXPECT_EQ(texts[0].Font.Name, QStringLiteral("Verdana"));
    EXPECT_FLOAT_EQ(target.TextWidth(QStringLiteral("ABCDEFGHIJ")), 1200);
    // The window is still 1200 x 240 twips, now counted as 100 x 10 units, so the same text
    // measures 100 wide and 10 high.
    target.Scales(0, 0, 100, 10);
    EXPECT_FLOAT_EQ(target.TextWidth(QStringLiteral("ABCDEFGHIJ")), 100);
    EXPECT_FLOAT_EQ(target.TextHeight(QStringLiteral("A")), 10);
}

TEST_F(PrintTargetTest, BoxesAreClampedAndThoseBeyondAnEdgeLeftOut)
{
    target.Window(1000, 1000, 2000, 2000);
    target.Box(-500, 200, 500, 800, false);  // partly left of the window
    target.Box(200, 200, 1500, 1500, true);  // over the bottom-right corner
    // This box and the next leave no trace, so the window-sized box drawn last is the third one
    // recorded.
    target.Box(-900, 100, -100, 900, false); // wholly left
    target.Box(100, 1100, 900, 1900, true);  // wholly below
    target.Box(0, 0, 1000, 1000, false);     // the window itself
    const auto boxes = opsOf(DrawOp::Kind::Box);
    ASSERT_EQ(boxes.size(), 3u);
    // X from -500 to 500 is cut to 0 to 500 and moved by the window's 1000; y from 200 to 800 is
    // only moved.
    EXPECT_EQ(boxes[0].P0, QPointF(1000, 1200));
    EXPECT_EQ(boxes[0].P1, QPointF(1500, 1800));
    EXPECT_FALSE(boxes[0].Fill);
    EXPECT_EQ(boxes[1].P0, QPointF(1200, 1200));
    EXPECT_EQ(boxes[1].P1, QPointF(2000, 2000));
    EXPECT_TRUE(boxes[1].Fill);
    EXPECT_EQ(boxes[2].P0, QPointF(1000, 1000));
    EXPECT_EQ(boxes[2].P1, QPointF(2000, 2000));
}

TEST_F(PrintTargetTest, LineWeightCountsThePrintersDots)
{
    // 600 dots per inch: 2.4 twips a dot.
    target.LineWeight(0);
    // Weight 0 still draws one dot but reads back as 0.
    EXPECT_EQ(current().DrawWidth(), 1);
    EXPECT_EQ(target.LineWeight(), 0);
    target.LineWeight(1);
    // The expected widths fit a unit of 15 twips: 15 / 2.4 = 6.25 gives 6 dots, and 30 / 2.4 =
    // 12.5 gives 12, the even neighbour.
    EXPECT_EQ(current().DrawWidth(), 6);
    EXPECT_EQ(target.LineWeight(), 1);
    target.LineWeight(2);
    EXPECT_EQ(current().DrawWidth(), 12);
    EXPECT_EQ(target.LineWeight(), 2);
    // At 15 twips a unit this would be 32775, just past the 16-bit limit of 32767. The refused
    // value leaves the width at 12 dots.
    EXPECT_EQ(errorOf([&] { target.LineWeight(2185); }), com::vbeOverflow);
    EXPECT_EQ(current().DrawWidth(), 12);
    EXPECT_EQ(errorOf([&] { target.DrawStyle(40000); }), com::vbeOverflow);
    // 300 dots per inch: 4.8 twips a dot.
    target.Host(printer::Printers()[1]);
    target.LineWeight(1);
    EXPECT_EQ(current().DrawWidth(), 3);
}

TEST_F(PrintTargetTest, HostWithAnUnknownDeviceKeepsThePrinterAndCopiesItsSettings)
{
    // No printer of the backend has this name, so Host finds no device to switch to and takes over
    // only the settings.
    printer::DeviceInfo elsewhere = rpttest::A4Portrait600();
    elsewhere.DeviceName = QStringLiteral("Elsewhere");
    elsewhere.DuplexModes.clear(); // cannot report a duplex mode: skipped
    auto other = std::make_shared<printer::Printer>(elsewhere);
    other->Orientation(2);
    other->PaperSize(11); // A5
    other->Copies(3);
    other->ColorMode(1);
    auto font = std::make_shared<TravinLib::FontObject>(QStringLiteral("Verdana"), 12);
    other->Font(font);
    // Set to a recognisable value, so the check below can tell that the duplex mode was skipped
    // and not overwritten.
    current().Duplex(3);
    // A small window, to show that Host puts back the full printable area.
    target.Window(10, 10, 20, 20);

    target.Host(other);
    EXPECT_EQ(current().DeviceName(), QStringLiteral("A4 recorder"));
    EXPECT_EQ(current().Orientation(), 2);
    EXPECT_EQ(current().PaperSize(), 11);
    EXPECT_EQ(current().Copies(), 3);
    EXPECT_EQ(current().ColorMode(), 1);
    EXPECT_EQ(current().Duplex(), 3);
    // Compares pointers: both printers share one font object afterwards.
    EXPECT_EQ(current().Font(), font);
    // A5 landscape: 11906 x 8391 twips, less the margins.
    EXPECT_EQ(target.WindowLeft(), 0);
    EXPECT_EQ(target.WindowWidth(), 11906 - 720);
    EXPECT_EQ(target.WindowHeight(), 8391 - 720);
    EXPECT_EQ(target.ScaleWidth(), 11906 - 720);
}

TEST_F(PrintTargetTest, HostChoosesTheDeviceByItsExactName)
{
    target.Host(printer::Printers()[1]);
    EXPECT_EQ(current().DeviceName(), QStringLiteral("Letter recorder"));
    EXPECT_EQ(target.Host(), printer::Printers()[1]);
    // 12240 twips are 8.5 inches, less a margin of 360 on either side.
    EXPECT_EQ(target.WindowWidth(), 12240 - 720);
}

TEST_F(PrintTargetTest, HostRefusesWhatIsNoPrinterBeforeAnythingChanges)
{
    target.Window(10, 20, 30, 40);
    const auto before = printer::CurrentPrinter();
    // A plain object is refused by its type. The window below keeps its place and size, so the
    // check comes before the reset that a change of host brings.
    EXPECT_EQ(errorOf([&] { target.Host(std::make_shared<com::Object>()); }), com::vbeTypeMismatch);
    EXPECT_EQ(printer::CurrentPrinter(), before);
    EXPECT_EQ(target.WindowLeft(), 10);
    EXPECT_EQ(target.WindowWidth(), 20);
}

TEST_F(PrintTargetTest, ScaleConversions)
{
    // 10 / 25.4 x 1440 = 566.93.
    EXPECT_NEAR(target.ScaleX(10, TravinLib::smMillimeters, TravinLib::smTwips), 566.93, 0.01);
    EXPECT_NEAR(target.ScaleY(1, TravinLib::smInches, TravinLib::smPoints), 72, 0.001);
    // A pixel is one dot of the printer: 1440 / 600 = 2.4 twips.
    EXPECT_NEAR(target.ScaleX(1, TravinLib::smPixels, TravinLib::smTwips), 2.4, 0.0001);
    // User units measure against the page window, as the mapping does.
    target.Window(0, 0, 2000, 1000);
    target.Scales(0, 0, 100, 100);
    // Across, a unit is 2000 / 100 = 20 twips; down, it is 1000 / 100 = 10. That is why 50 units
    // give 1000 and 500, and why an inch down is 1440 / 10 = 144 units.
    EXPECT_FLOAT_EQ(target.ScaleX(50, TravinLib::smUser, TravinLib::smTwips), 1000);
    EXPECT_FLOAT_EQ(target.ScaleY(50, TravinLib::smUser, TravinLib::smTwips), 500);
    EXPECT_FLOAT_EQ(target.ScaleX(1000, TravinLib::smTwips, TravinLib::smUser), 50);
    EXPECT_FLOAT_EQ(target.ScaleY(1, TravinLib::smInches, TravinLib::smUser), 144);
    EXPECT_FLOAT_EQ(target.ScaleX(7, TravinLib::smUser, TravinLib::smUser), 7);
    EXPECT_EQ(target.ScaleWidth(), 100); // the user scale is untouched
}

TEST_F(PrintTargetTest, DrawingStateLivesOnThePrinter)
{
    target.ForeColor(0x0000FF);
    target.FillColor(0x00FF00);
    target.FillStyle(TravinLib::fsCross);
    target.DrawStyle(TravinLib::dsDot);
    target.DrawMode(7);
    target.BackColor(0xFFFFFF);
    // Values are read partly from the printer and partly from the target, to show that both see
    // the same state.
    EXPECT_EQ(current().ForeColor(), 0x0000FFu);
    EXPECT_EQ(target.FillColor(), 0x00FF00u);
    EXPECT_EQ(current().FillStyle(), TravinLib::fsCross);
    EXPECT_EQ(target.DrawStyle(), TravinLib::dsDot);
    EXPECT_EQ(target.DrawMode(), 7);
    // The colour set above is not kept; the property still reads 0.
    EXPECT_EQ(target.BackColor(), 0u);
    target.Window(0, 0, 1000, 1000);
    target.Line(0, 0, 100, 100);
    const auto lines = opsOf(DrawOp::Kind::Line);
    ASSERT_EQ(lines.size(), 1u);
    // A recorded call carries the colour and style that were in force when it was drawn.
    EXPECT_EQ(lines[0].ForeColor, 0x0000FFu);
    EXPECT_EQ(lines[0].DrawStyle, TravinLib::dsDot);
}

TEST_F(PrintTargetTest, EllipseAndPictureAreMappedIntoTheWindow)
{
    target.Window(1000, 1000, 3000, 2000);
    target.Scales(0, 0, 100, 100);
    EXPECT_EQ(target.Ellipse(50, 50, 10, 1, 0, static_cast<float>(2 * std::numbers::pi)), &target);
    const auto ellipses = opsOf(DrawOp::Kind::Ellipse);
    ASSERT_EQ(ellipses.size(), 1u);
    // Centre (2000, 1500), radius 10 x 20 twips a unit across.
    EXPECT_EQ(ellipses[0].P0, QPointF(1800, 1300));
    EXPECT_EQ(ellipses[0].P1, QPointF(2200, 1700));
    // Angles from 0 to a full turn count as a closed ellipse, not as an arc.
    EXPECT_FALSE(ellipses[0].IsArc);
    EXPECT_EQ(errorOf([&] { target.Picture(0, 0, 10, 10, nullptr); }), com::vbeObjectNotSet);
}

// --- lines -----------------------------------------------------------------------------------

struct LineCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits or
    // underscores.
    const char* name;
    float x0, y0, x1, y1;
    std::optional<QLineF> drawn; // in the window's page units; nothing when left out
};

// Uses WithParamInterface because PrintTargetTest already brings in testing::Test; TestWithParam
// would add it a second time.
class LineClipping : public PrintTargetTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(LineClipping, DrawsThePartInsideTheWindow)
{
    const LineCase& c = GetParam();
    // With the window at the origin and its default scale, user units equal page units and the
    // table can be compared directly.
    target.Window(0, 0, 100, 100);
    // Line returns the target even when nothing is drawn, unlike Text, so only the recorded calls
    // tell the two outcomes apart.
    EXPECT_EQ(target.Line(c.x0, c.y0, c.x1, c.y1), &target);
    const auto lines = opsOf(DrawOp::Kind::Line);
    if (!c.drawn) {
        EXPECT_TRUE(lines.empty());
        return;
    }
    ASSERT_EQ(lines.size(), 1u);
    // The ends are compared in order: clipping must not swap start and finish.
    EXPECT_EQ(lines[0].P0, c.drawn->p1());
    EXPECT_EQ(lines[0].P1, c.drawn->p2());
}

// Cut points are rounded to whole units. LeavesRight has slope 0.5, so it meets x = 100 at y = 75;
// EndBeyondTwoEdgesLeavesRight reaches 60 + 40 x 60 / 140 = 77.14, stored as 77;
// RoundsHalvesToEven meets x = 0 at 7.5, stored as 8. Lines of which only a single point remains
// are left out, as CutToOnePoint and EndsOnTheEdge show.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineClipping,
    ::testing::Values(
        LineCase{"Inside", 10, 20, 30, 40, QLineF(10, 20, 30, 40)},
        LineCase{"WhollyLeft", -50, 10, -10, 90, std::nullopt},
        LineCase{"WhollyAbove", 10, -50, 90, -10, std::nullopt},
        LineCase{"BeyondTheSameEdgeFarApart", -10, -1000, -20, 1000, std::nullopt},
        LineCase{"EntersFromTheLeft", -50, 50, 50, 50, QLineF(0, 50, 50, 50)},
        LineCase{"CornerToCorner", -10, -10, 110, 110, QLineF(0, 0, 100, 100)},
        LineCase{"CutToOnePoint", -10, 10, 10, -10, std::nullopt},
        LineCase{"BothEndsOnOnePoint", 50, 50, 50, 50, std::nullopt},
        LineCase{"AlongTheTopEdge", 0, 0, 100, 0, QLineF(0, 0, 100, 0)},
        LineCase{"LeavesRight", 50, 50, 150, 100, QLineF(50, 50, 100, 75)},
        LineCase{"EndBeyondTwoEdgesLeavesRight", 60, 60, 200, 120, QLineF(60, 60, 100, 77)},
        LineCase{"CornerEndEntersLeft", -50, -10, 50, 90, QLineF(0, 40, 50, 90)},
        LineCase{"MissesTheCorner", -60, 30, 30, -60, std::nullopt},
        LineCase{"EndsOnTheEdge", -20, 50, 0, 50, std::nullopt},
        LineCase{"RoundsHalvesToEven", -10, 5, 10, 10, QLineF(0, 8, 10, 10)}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

// The exact part of segment a-b inside the rectangle (Liang-Barsky), when it is longer than len.
std::optional<QLineF> exactClip(QPointF a, QPointF b, const QRectF& r)
{
    // The segment is a + t (b - a), and t0 to t1 is the part still inside. For (-50, 50)-(50, 50)
    // and a window of 0 to 100, the left edge gives t = -50 / -100 = 0.5, so the part starts at
    // (0, 50).
    double t0 = 0, t1 = 1;
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    // For each edge, p is the movement towards the outside and q the distance from a to the edge,
    // negative when a is already beyond it.
    const double p[] = {-dx, dx, -dy, dy};
    const double q[] = {a.x() - r.left(), r.right() - a.x(), a.y() - r.top(), r.bottom() - a.y()};
    for (int i = 0; i < 4; ++i) {
        // Parallel to this edge: it is either wholly outside or not limited by it, and dividing by
        // p must be avoided.
        if (p[i] == 0) {
            if (q[i] < 0)
                return std::nullopt;
            continue;
        }
        const double t = q[i] / p[i];
        // A negative p means the segment enters across this edge, which can only raise the start;
        // otherwise it leaves, which can only lower the end.
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
    }
    // Equal values pass, so a segment touching the window at one point returns a line of length 0;
    // the caller does the filtering by length.
    if (t0 > t1)
        return std::nullopt;
    return QLineF(a + t0 * (b - a), a + t1 * (b - a));
}

TEST_F(PrintTargetTest, RandomLinesStayInTheWindowAndOnTheirLine)
{
    // QRectF takes a width and height where Window takes edges; both describe 1000 to 5000 by 2000
    // to 3000.
    const QRectF window(1000, 2000, 4000, 1000);
    target.Window(1000, 2000, 5000, 3000);
    // A fixed seed repeats the same lines on every run, so a failure can be reproduced.
    QRandomGenerator random(20261217);
    int drawnCount = 0;
    for (int i = 0; i < 5000; ++i) {
        const QPointF a(random.bounded(-3000, 9000), random.bounded(-1000, 6000));
        const QPointF b(random.bounded(-3000, 9000), random.bounded(-1000, 6000));
        // Line does not say whether it drew, so the number of recorded calls before and after is
        // compared.
        const auto count = [&] {
            const auto& pages = current().RecordedPages();
            return pages.empty() ? size_t(0) : pages.back().Ops.size();
        };
        const size_t before = count();
        // User units are page units from the window's corner.
        target.Line(a.x() - 1000, a.y() - 2000, b.x() - 1000, b.y() - 2000);
        const bool drawn = count() > before;
        const auto exact = exactClip(a, b, window);
        SCOPED_TRACE(QStringLiteral("(%1, %2)-(%3, %4)").arg(a.x()).arg(a.y()).arg(b.x()).arg(b.y()).toStdString());
        // Only parts longer than 3 units must appear. A shorter one may shrink to a single point
        // by rounding, so both outcomes are accepted.
        if (exact && exact->length() > 3) {
            ASSERT_TRUE(drawn);
        }
        if (!drawn)
            continue;
        ++drawnCount;
        // The reverse must hold without any tolerance: what was drawn has to cross the window.
        ASSERT_TRUE(exact.has_value());
        const DrawOp& op = current().RecordedPages().back().Ops.back();
        ASSERT_EQ(op.kind, DrawOp::Kind::Line);
        const QLineF original(a, b);
        for (const QPointF& end : {op.P0, op.P1}) {
            EXPECT_TRUE(window.contains(end)) << end.x() << "," << end.y();
            // Distance from the original line, at most the rounding of the moves.
            const double cross = std::abs((b.x() - a.x()) * (end.y() - a.y()) - (b.y() - a.y()) * (end.x() - a.x()));
            // The cross product divided by the length is the distance of the end from the original
            // line.
            EXPECT_LE(cross / original.length(), 1.5);
        }
        // And between the original ends: the cut never lengthens the segment.
        const QRectF span = QRectF(a, b).normalized().adjusted(-1, -1, 1, 1);
        EXPECT_TRUE(span.contains(op.P0) && span.contains(op.P1));
    }
    // Keeps the test from passing when hardly any line was drawn and the checks above were
    // skipped.
    EXPECT_GT(drawnCount, 300);
}

// --- no printer ------------------------------------------------------------------------------

TEST(PrintTargetWithoutPrinter, DrawingBeforeAnyWindowDividesByZero)
{
    rpttest::EnsureApplication();
    printer::TestPrinterBackend none;
    // Takes away the PDF device too, so the target is created without a host.
    none.NoDevice = true;
    printer::ScopedPrinterBackend scope(none);
    PrintRenderTarget target;
    EXPECT_EQ(target.Host(), nullptr);
    EXPECT_EQ(target.WindowWidth(), 0);
    // The window and its user scale are 0 wide, and mapping divides by that scale. Converting from
    // user units fails for the same reason.
    EXPECT_EQ(errorOf([&] { target.Line(0, 0, 10, 10); }), com::vbeDivByZero);
    EXPECT_EQ(errorOf([&] { target.Text(0, 0, QStringLiteral("x")); }), com::vbeDivByZero);
    EXPECT_EQ(errorOf([&] { target.Box(0, 0, 10, 10, true); }), com::vbeDivByZero);
    EXPECT_EQ(errorOf([&] { target.ScaleX(1, TravinLib::smUser, TravinLib::smTwips); }), com::vbeDivByZero);
}

TEST(PrintTargetOverflow, WindowEdgesBeyond32BitsOverflow)
{
    rpttest::EnsureApplication();
    printer::TestPrinterBackend backend{{rpttest::A4Portrait600(true)}};
    printer::ScopedPrinterBackend scope(backend);
    PrintRenderTarget target;
    // The width of 2.1e9 still fits in 32 bits, but the right edge at 4.1e9 does not. Window
    // accepts this, and the overflow appears only when OutCode needs that edge; a width of 3.0e9
    // fails in Window itself.
    target.Window(2.0e9f, 0, 2.1e9f + 2.0e9f, 100);
    EXPECT_EQ(errorOf([&] { target.OutCode(0, 0); }), com::vbeOverflow);
    EXPECT_EQ(errorOf([&] { target.Window(0, 0, 3.0e9f, 10); }), com::vbeOverflow);
}

} // namespace
