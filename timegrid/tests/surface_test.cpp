// The controls' drawing surface: offsets, clipping and fill rules on a real image, line weights,
// overflow and invalid values, scale modes and conversions with injected screen metrics.
#include "platform/com/comerror.h"
#include "timegrid/drawingsurface.h"
#include "timegrid/surfacetarget.h"
#include "timegrid/systemcolors.h"
#include "timegrid/tests/errorof.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <functional>
#include <gtest/gtest.h>
#include <numbers>
#include <string>

using namespace VarnettaLib;
using VarnettaLib::testing::errorOf;

namespace {

// Checks the drawing surface and the target that draws on it, by reading back pixels of a real
// image. The target turns calls in user units into surface calls, taking off a horizontal offset
// for the grid and the date-time scale, while the label list hands its window straight on. Pixel
// tests draw the same shape once on the surface and once with QPainter and compare the two images.
// The rest checks state, errors and unit conversions with given screen metrics, so the results do
// not depend on the real screen.
constexpr OleColor kWhite = 0xFFFFFF;
// Colours keep red in the low byte and blue in the high one, the reverse of the usual RRGGBB
// notation.
constexpr OleColor kRed = 0x0000FF;
constexpr OleColor kGreen = 0x00FF00;
constexpr OleColor kBlue = 0xFF0000;

class SurfaceTest : public ::testing::Test {
protected:
    // Fonts and the palette need a QGuiApplication, and a process may have just one, hence the
    // test for an existing instance. QGuiApplication keeps references to argc and argv, so these
    // are static and live as long as it does.
    static void SetUpTestSuite()
    {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "timegrid_surface_tests";
            static char* argv[] = {name, nullptr};
            static QGuiApplication app(argc, argv);
        }
    }

    // A surface of 70 x 100 pixels at 15 twips per pixel, white, drawing in red on solid fills.
    void SetUp() override
    {
        // With the window of 7 x 10 units that most tests set, this size gives 10 pixels per unit
        // both ways: x = 3 is column 30.
        surface.Resize(QSize(70, 100));
        surface.BackColor(kWhite);
        surface.ForeColor(kRed);
    }

    // rgbOf puts the pixel into the byte order of the colour constants, so the two can be compared
    // directly.
    OleColor pixel(int x, int y) const { return rgbOf(surface.Image().pixelColor(x, y)); }
    // Counts over the whole image, which lets a test prove that nothing was painted elsewhere, not
    // just that one pixel is right.
    int countOf(OleColor c) const
    {
        int n = 0;
        const QImage& img = surface.Image();
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += rgbOf(img.pixelColor(x, y)) == c ? 1 : 0;
        return n;
    }
    // Counts down one column. Along a vertical line this gives its length, across a horizontal one
    // its thickness.
    int columnCount(int x, OleColor c) const
    {
        int n = 0;
        for (int y = 0; y < surface.Image().height(); ++y)
            n += pixel(x, y) == c ? 1 : 0;
        return n;
    }

    DrawingSurface surface{ScreenMetrics{15, 15}};
};

} // namespace

// --- offsets and windows ---------------------------------------------------------------------

class SurfaceOffset : public SurfaceTest, public ::testing::WithParamInterface<SurfaceKind> {};

// The three kinds must draw the same pixels although they keep the window's left edge in different
// places: grid and date-time scale as an offset beside a surface window that starts at 0, the
// label list in the surface itself.
TEST_P(SurfaceOffset, ScalesThenLineDrawsAtThePartOfTheWindow)
{
    SurfaceTarget target(surface, GetParam());
    target.Init();
    EXPECT_EQ(target.Scales(40000, 0, 7, 10), nullptr);
    EXPECT_EQ(target.Line(40003, 0, 40003, 10), &target);
    // x = 3 of the window 0..7 is pixel column 30 of 70; the column is drawn over its height.
    EXPECT_GE(columnCount(30, kRed), 99);
    // The whole image holds no more red than this column, so the line is one pixel wide and
    // nothing strays.
    EXPECT_EQ(countOf(kRed), columnCount(30, kRed));
    EXPECT_FLOAT_EQ(target.ScaleLeft(), 40000);
    EXPECT_FLOAT_EQ(target.ScaleWidth(), 7);
    if (GetParam() == SurfaceKind::LabelList) {
        EXPECT_FLOAT_EQ(surface.ScaleLeft(), 40000);
        EXPECT_FLOAT_EQ(target.Offset(), 0);
    } else {
        EXPECT_FLOAT_EQ(surface.ScaleLeft(), 0); // the surface's own window starts at 0
        EXPECT_FLOAT_EQ(target.Offset(), 40000);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, SurfaceOffset,
                         ::testing::Values(SurfaceKind::Grid, SurfaceKind::DateTimeScale, SurfaceKind::LabelList),
                         [](const auto& info) {
                             // The names become part of the test names, which must be unique and
                             // made of letters, digits or underscores.
                             switch (info.param) {
                             case SurfaceKind::Grid: return std::string("Grid");
                             case SurfaceKind::DateTimeScale: return std::string("DateTimeScale");
                             default: return std::string("LabelList");
                             }
                         });

TEST_F(SurfaceTest, ScaleLeftSetterMovesTheOffsetAndKeepsTheSurfaceAtZero)
{
    SurfaceTarget grid(surface, SurfaceKind::Grid);
    grid.Scales(10, 0, 7, 10);
    // The new left edge replaces the offset of 10 and is not added to it. The surface's own window
    // does not move.
    grid.ScaleLeft(20);
    EXPECT_FLOAT_EQ(grid.ScaleLeft(), 20);
    EXPECT_FLOAT_EQ(surface.ScaleLeft(), 0);
    grid.Init();
    grid.Text(21, 0, QString()); // the text position is reduced by the offset
    EXPECT_FLOAT_EQ(surface.CurrentX(), 0); // after a printed line it returns to the left edge
}

// For the date-time scale a width of 0 or a negative height leaves the whole window as it was,
// here 7 wide from top 1. The left edge is still taken, because it lives in the offset and not in
// the surface's window.
TEST_F(SurfaceTest, DateTimeScaleKeepsItsWindowWhenScalesHasNoSize)
{
    SurfaceTarget scale(surface, SurfaceKind::DateTimeScale);
    scale.Scales(0, 1, 7, 10);
    scale.Scales(5, 0, 0, 10);
    EXPECT_FLOAT_EQ(scale.ScaleWidth(), 7);
    EXPECT_FLOAT_EQ(scale.ScaleTop(), 1);
    EXPECT_FLOAT_EQ(scale.ScaleLeft(), 5); // the offset still follows
    scale.Scales(6, 0, 7, -1);
    EXPECT_FLOAT_EQ(scale.ScaleHeight(), 10);
}

TEST_F(SurfaceTest, OtherSurfacesPassAZeroWidthOnToTheSurfaceWhichRefusesIt)
{
    SurfaceTarget grid(surface, SurfaceKind::Grid);
    SurfaceTarget list(surface, SurfaceKind::LabelList);
    // Unlike the date-time scale, these kinds do not filter the size, so the surface's error 380
    // reaches the caller. Just a size of zero is refused; a negative height flips the window.
    EXPECT_EQ(errorOf([&] { grid.Scales(0, 0, 0, 10); }), 380);
    EXPECT_EQ(errorOf([&] { list.Scales(0, 0, 7, 0); }), 380);
    list.Scales(0, 0, 7, -10); // a flipped window is a window
    EXPECT_FLOAT_EQ(list.ScaleHeight(), -10);
}

// --- Box: clipping and fills -------------------------------------------------------------------

TEST_F(SurfaceTest, BoxBeyondTheWindowIsCutAndItsOutlineLiesOnTheEdge)
{
    SurfaceTarget grid(surface, SurfaceKind::Grid);
    grid.Init();
    grid.Scales(100, 0, 7, 10);
    grid.FillStyle(1);
    // Less the offset of 100 the box runs from -5 to 3. Its left side is cut to 0, so the outline
    // is drawn in column 0 instead of being lost outside the image.
    grid.Box(95, 2, 103, 4, false); // starts 5 units left of the window
    EXPECT_EQ(pixel(0, 30), kRed);  // left edge of the outline on the window's edge
    EXPECT_EQ(pixel(30, 30), kRed); // right edge at x = 3
    EXPECT_EQ(pixel(15, 20), kRed); // top edge
    EXPECT_EQ(pixel(15, 30), kWhite); // transparent inside
    grid.Box(104, 8, 120, 30, false); // beyond the right and bottom edges
    EXPECT_EQ(pixel(40, 90), kRed);
    EXPECT_EQ(pixel(69, 80), kRed);   // the top edge runs to the window's right edge
    EXPECT_EQ(pixel(69, 90), kWhite); // whose line, at x = 7, lies just past the last column
}

TEST_F(SurfaceTest, BoxWhollyOutsideTheWindowDrawsNothing)
{
    SurfaceTarget grid(surface, SurfaceKind::Grid);
    grid.Init();
    grid.Scales(100, 0, 7, 10);
    grid.FillColor(kGreen);
    grid.FillStyle(0);
    grid.Box(90, 1, 99, 3, false);    // left of the window
    grid.Box(90, 1, 100, 3, false);   // ends exactly on the left edge
    grid.Box(108, 1, 120, 3, true);   // right of the window
    grid.Box(101, -5, 103, -1, false); // above
    grid.Box(101, 11, 103, 12, true);  // below
    // All 7000 pixels are still white, so neither an outline nor a fill came from the five boxes,
    // including the one that just touches the left edge.
    EXPECT_EQ(countOf(kWhite), 70 * 100);
    // Having no width is not the same as lying outside: x = 1 is within the window, so the outline
    // appears as a line.
    grid.Box(101, 1, 101, 3, false); // a box of no width inside the window is still drawn
    EXPECT_GT(countOf(kRed), 0);
}

TEST_F(SurfaceTest, FilledBoxOnTheGridPaintsFillColorOnly)
{
    SurfaceTarget grid(surface, SurfaceKind::Grid);
    grid.Init();
    grid.Scales(0, 0, 7, 10);
    grid.FillColor(kGreen);
    // With Fill set, the grid paints the box in the fill colour and draws no outline, even though
    // the fill style is still the transparent one it starts with. Both edges belong to the box:
    // columns 10 to 30 are 21 pixels, so the area is 21 x 21.
    grid.Box(1, 1, 3, 3, true);
    EXPECT_EQ(pixel(10, 10), kGreen);
    EXPECT_EQ(pixel(30, 30), kGreen);
    EXPECT_EQ(pixel(20, 20), kGreen);
    EXPECT_EQ(countOf(kRed), 0);
    EXPECT_EQ(countOf(kGreen), 21 * 21);
}

TEST_F(SurfaceTest, BoxCornersGivenInEitherOrderCoverTheSamePixels)
{
    SurfaceTarget grid(surface, SurfaceKind::Grid);
    grid.Init();
    grid.Scales(0, 0, 7, 10);
    // The corners come in reverse, from 3 down to 1. Without sorting, the size would be negative
    // or the far edge would be off by one pixel.
    surface.FillBox(3, 3, 1, 1, kGreen);
    EXPECT_EQ(countOf(kGreen), 21 * 21);
    EXPECT_EQ(pixel(10, 10), kGreen);
    EXPECT_EQ(pixel(30, 30), kGreen);
    surface.DrawBox(3, 1, 1, 3);
    EXPECT_EQ(pixel(10, 20), kRed);
    EXPECT_EQ(pixel(30, 20), kRed);
    EXPECT_EQ(pixel(20, 10), kRed);
    EXPECT_EQ(pixel(20, 30), kRed);
    // The outline lies on column 30 itself; one column further must still be untouched.
    EXPECT_EQ(pixel(31, 20), kWhite);
}

// The same call as on the grid, but here the outline follows the fill and lies over its edge
// pixels. The order matters: a fill painted last would cover the red.
TEST_F(SurfaceTest, FilledBoxOnTheLabelListPaintsFillColorThenTheOutline)
{
    SurfaceTarget list(surface, SurfaceKind::LabelList);
    list.Init();
    list.Scales(0, 0, 7, 10);
    list.FillColor(kGreen);
    list.Box(1, 1, 3, 3, true);
    EXPECT_EQ(pixel(10, 10), kRed);
    EXPECT_EQ(pixel(30, 20), kRed);
    EXPECT_EQ(pixel(20, 20), kGreen);
}

TEST_F(SurfaceTest, OutlinedBoxFillsItsInsideByFillStyle)
{
    SurfaceTarget grid(surface, SurfaceKind::Grid);
    grid.Init();
    grid.Scales(0, 0, 7, 10);
    grid.FillColor(kGreen);
    grid.FillStyle(0);
    grid.Box(1, 1, 3, 3, false);
    EXPECT_EQ(pixel(10, 10), kRed);
    EXPECT_EQ(pixel(20, 20), kGreen);
    grid.FillStyle(2); // horizontal lines: some inside pixels stay white
    grid.Box(4, 1, 6, 3, false);
    int green = 0, white = 0;
    // Column 50 runs through the middle of the box, and rows 11 to 29 leave out the outline at 10
    // and 30. A solid fill would give no white here and a transparent one no green.
    for (int y = 11; y < 30; ++y) {
        green += pixel(50, y) == kGreen;
        white += pixel(50, y) == kWhite;
    }
    EXPECT_GT(green, 0);
    EXPECT_GT(white, 0);
    // Without an outline the fill has to reach the box's edge as well, which is why the pixel at
    // column 10 is blue and not white.
    grid.DrawStyle(5); // no outline
    grid.FillStyle(0);
    grid.FillColor(kBlue);
    grid.Box(1, 5, 3, 7, false);
    EXPECT_EQ(pixel(10, 50), kBlue);
    EXPECT_EQ(pixel(20, 60), kBlue);
}

// Init starts a pass by switching AutoRedraw on and clearing to the back colour; Done switches it
// off and leaves the image alone. The second Init shows that a new pass keeps nothing of the old
// one.
TEST_F(SurfaceTest, InitClearsWithBackColorAndDoneKeepsThePass)
{
    SurfaceTarget grid(surface, SurfaceKind::Grid);
    grid.Init();
    grid.Scales(0, 0, 7, 10);
    grid.Line(1, 1, 6, 1);
    grid.Done();
    EXPECT_FALSE(surface.AutoRedraw());
    EXPECT_GT(countOf(kRed), 0); // the finished pass stays in the persistent image
    grid.BackColor(kBlue);
    grid.Init();
    EXPECT_TRUE(surface.AutoRedraw());
    EXPECT_EQ(countOf(kBlue), 70 * 100);
}

// State changes between the calls of one pass, so drawing that is delayed or batched, or a pen or
// brush that is kept too long, would show up here as a wrong colour in an earlier or later shape.
TEST_F(SurfaceTest, EachPrimitiveOfAPassDrawsWithTheStateSetJustBeforeIt)
{
    SurfaceTarget grid(surface, SurfaceKind::Grid);
    grid.Init();
    grid.Scales(0, 0, 7, 10);
    grid.FillStyle(0);
    grid.FillColor(kGreen);
    grid.Box(1, 1, 3, 3, false);
    grid.ForeColor(kBlue);
    grid.FillColor(kRed);
    grid.Box(4, 1, 6, 3, false);
    grid.FillStyle(1); // transparent: the inside stays as it was
    // The outline is blue from the ForeColor set for the box before, while the transparent inside
    // stays white although the fill colour is red.
    grid.Box(1, 4, 3, 6, false);
    grid.FillStyle(0);
    grid.DrawStyle(5); // no outline
    grid.FillColor(kBlue);
    grid.Box(4, 4, 6, 6, false);
    grid.DrawStyle(0);
    grid.ForeColor(kGreen);
    grid.Text(1, 7, "MMMM");
    EXPECT_EQ(pixel(10, 20), kRed);
    EXPECT_EQ(pixel(20, 20), kGreen);
    EXPECT_EQ(pixel(40, 20), kBlue);
    EXPECT_EQ(pixel(50, 20), kRed);
    EXPECT_EQ(pixel(10, 50), kBlue);
    EXPECT_EQ(pixel(20, 50), kWhite);
    EXPECT_EQ(pixel(40, 50), kBlue);
    EXPECT_EQ(pixel(50, 50), kBlue);
    // Smoothed letter edges mix with the background, so the test asks for some pure green pixels
    // and not for an exact number.
    int green = 0;
    for (int y = 70; y < 100; ++y)
        for (int x = 10; x < 70; ++x)
            green += pixel(x, y) == kGreen;
    EXPECT_GT(green, 0);

    // A bigger font set between two texts writes the second one bigger.
    auto rows = [&](int fromX, int toX) {
        int top = 100, bottom = -1;
        for (int y = 0; y < 100; ++y)
            for (int x = fromX; x < toX; ++x)
                if (pixel(x, y) == kRed) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        return bottom - top;
    };
    grid.Init();
    grid.ForeColor(kRed);
    grid.Text(0, 0, "H");
    // Font hands out the object that the target itself uses. Changing its size is enough, and the
    // font is not set again before the next text.
    auto font = grid.Font();
    font->Size(font->Size() * 3);
    grid.Text(3, 0, "H");
    EXPECT_GT(rows(30, 70), rows(0, 30) * 2);
}

namespace {

// Pixels where the surface's image differs from the toolkit's, the first few reported.
int differingPixels(const QImage& drawn, const QImage& expected, const std::string& what)
{
    // The counter goes up just where two pixels differ, and the first four are reported with their
    // values. The count goes on after that, so the result is the full number.
    int differ = 0;
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x)
            if (drawn.pixel(x, y) != expected.pixel(x, y) && ++differ < 5)
                ADD_FAILURE() << what << ": pixel " << x << ", " << y << ": " << std::hex << drawn.pixel(x, y)
                              << " instead of " << expected.pixel(x, y) << std::dec;
    return differ;
}

// The toolkit's pen for a line of the surface's state.
QPen toolkitPen(OleColor color, int16_t drawStyle, int16_t drawWidth)
{
    QPen pen(oleToQColor(color));
    pen.setWidth(drawWidth);
    // Dots and dashes apply to a pen one pixel wide. A wider pen is solid whatever the draw style,
    // as the case "TwoPixelsWideDotted" checks.
    Qt::PenStyle style = Qt::SolidLine;
    if (drawWidth == 1 && drawStyle == TravinLib::dsDot)
        style = Qt::DotLine;
    else if (drawWidth == 1 && drawStyle == TravinLib::dsDash)
        style = Qt::DashLine;
    pen.setStyle(style);
    // QPen bevels its corners by default, which would cut the corner pixels of a box drawn with a
    // wide pen.
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

// Boxes given in device pixels (the surface in twips at 15 per pixel), against the toolkit's own
// drawRect of the same rectangle with the same pen and brush.
struct BoxCase {
    const char* name;
    // The corners may come in either order; drawToolkitBox sorts them for the expected picture,
    // while the surface gets them as written.
    int x0, y0, x1, y1;
    int16_t fillStyle;
    int16_t drawStyle;
    int16_t drawWidth;
    int16_t drawMode = TravinLib::kDrawModeCopyPen;
    OleColor fillColor = kGreen;
};

// The toolkit's own drawing of a box of the surface's state, corners in device pixels. Without an
// outline the inside covers both edges.
void drawToolkitBox(QPainter& p, const BoxCase& c)
{
    if (c.drawStyle == TravinLib::dsTransparent)
        p.setPen(Qt::NoPen);
    else
        p.setPen(toolkitPen(kRed, c.drawStyle, c.drawWidth));
    p.setBrush(QBrush(oleToQColor(c.fillColor), brushFor(c.fillStyle)));
    // Draw mode 6 inverts what is already there. The other mode in the table simply paints over
    // it.
    p.setCompositionMode(c.drawMode == 6 ? QPainter::RasterOp_NotDestination : QPainter::CompositionMode_SourceOver);
    const int x0 = std::min(c.x0, c.x1), x1 = std::max(c.x0, c.x1);
    const int y0 = std::min(c.y0, c.y1), y1 = std::max(c.y0, c.y1);
    // QPainter's outline lands one pixel past the QRect's last column, so for 10 to 30 a width of
    // 20 puts the right edge on column 30. With no pen that extra pixel is missing, and the
    // rectangle built from two points is 21 wide to cover the same columns.
    if (c.drawStyle == TravinLib::dsTransparent)
        p.drawRect(QRect(QPoint(x0, y0), QPoint(x1, y1)));
    else
        p.drawRect(QRect(x0, y0, x1 - x0, y1 - y0));
}

// Draws every span from (x0, y0) to (x1, y1) whose ends reach two pixels past a W x H image's
// edges (with Ordered only those with x0 <= x1 and y0 <= y1) on the surface and with the toolkit,
// and counts the spans whose pixels differ; after four it stops comparing.
int spansDiffering(DrawingSurface& small, int W, int H, bool Ordered, const std::string& what,
                   const std::function<void(QPainter&, int, int, int, int)>& draw)
{
    int failed = 0;
    for (int x0 = -2; x0 < W + 2; ++x0)
        for (int x1 = Ordered ? x0 : -2; x1 < W + 2; ++x1)
            for (int y0 = -2; y0 < H + 2; ++y0)
                for (int y1 = Ordered ? y0 : -2; y1 < H + 2; ++y1) {
                    // Each failing span reports up to four pixels, so a general fault would
                    // otherwise flood the output with thousands of messages.
                    if (failed > 3)
                        return failed;
                    // The surface is reused for speed, so the previous span must be wiped or it
                    // would show up as a difference.
                    small.Cls();
                    QImage expected(W, H, QImage::Format_RGB32);
                    expected.fill(oleToQColor(kWhite));
                    {
                        QPainter p(&expected);
                        // The callback draws twice: on the surface it has captured and on the
                        // painter given to it. The inner block ends the painter before the images
                        // are compared.
                        draw(p, x0, y0, x1, y1);
                    }
                    const std::string span = what + " from " + std::to_string(x0) + ", " + std::to_string(y0) +
                                             " to " + std::to_string(x1) + ", " + std::to_string(y1);
                    // A span counts once, however many of its pixels differ.
                    failed += differingPixels(small.Image(), expected, span) > 0 ? 1 : 0;
                }
    return failed;
}

// A device pixel in the surface's twips.
float twipsAt(int v) { return static_cast<float>(v * 15); }

} // namespace

class SurfaceBoxPixels : public SurfaceTest, public ::testing::WithParamInterface<BoxCase> {};

// The surface and the painter start from the same picture, white with a blue area on rows 0 to 30,
// and then get the same box. Any rounding of edges, pen placement or clipping that differs fails
// pixel by pixel.
TEST_P(SurfaceBoxPixels, MatchTheToolkitsRectangle)
{
    const BoxCase& c = GetParam();
    // In twips at 15 per pixel, a multiple of 15 falls exactly on a pixel, so the expected corners
    // are whole numbers.
    surface.ScaleMode(TravinLib::smTwips);
    surface.Cls();
    surface.FillColor(c.fillColor);
    surface.FillStyle(c.fillStyle);
    surface.DrawStyle(c.drawStyle);
    surface.DrawWidth(c.drawWidth);
    // Something under the box, so that what a transparent inside leaves shows.
    surface.FillBox(0, 0, 69 * 15, 30 * 15, kBlue);
    // Set after the blue area is painted, so that an inverting mode acts on the tested box alone
    // and has something to invert.
    surface.DrawMode(c.drawMode);
    surface.DrawBox(twipsAt(c.x0), twipsAt(c.y0), twipsAt(c.x1), twipsAt(c.y1));

    QImage expected(70, 100, QImage::Format_RGB32);
    expected.fill(oleToQColor(kWhite));
    {
        QPainter p(&expected);
        // The surface's FillBox to 69 * 15 and 30 * 15 includes its far edges, hence the rectangle
        // from point to point, which includes column 69 and row 30.
        p.fillRect(QRect(QPoint(0, 0), QPoint(69, 30)), oleToQColor(kBlue));
        drawToolkitBox(p, c);
    }
    EXPECT_EQ(differingPixels(surface.Image(), expected, c.name), 0);
}

// After the name come the corners, fill style, draw style and pen width, then optionally draw mode
// and fill colour. The cases gather where edges go wrong: boxes of one row, one column or one
// point, each side of the image crossed or just touched, and coordinates past the 16-bit range
// such as 40000. A system colour must give the same fill on both sides, as both resolve it through
// the palette.
INSTANTIATE_TEST_SUITE_P(
    Cases, SurfaceBoxPixels,
    ::testing::Values(BoxCase{"Filled", 10, 10, 30, 20, 0, 0, 1}, BoxCase{"Hollow", 10, 10, 30, 20, 1, 0, 1},
                      BoxCase{"CornersReversed", 30, 20, 10, 10, 0, 0, 1}, BoxCase{"OnePixelApart", 5, 5, 6, 6, 0, 0, 1},
                      BoxCase{"OneColumnApart", 5, 5, 6, 40, 0, 0, 1}, BoxCase{"OneRowApart", 5, 5, 40, 6, 0, 0, 1},
                      BoxCase{"Flat", 5, 5, 40, 5, 0, 0, 1}, BoxCase{"Point", 5, 5, 5, 5, 0, 0, 1},
                      BoxCase{"OverTheTopLeft", -5, -3, 8, 9, 0, 0, 1},
                      BoxCase{"OverTheBottomRight", 60, 90, 80, 110, 0, 0, 1},
                      BoxCase{"WholeImageAndMore", -1, -1, 70, 100, 0, 0, 1},
                      BoxCase{"EdgesOnTheImageBorder", 0, 0, 69, 99, 0, 0, 1},
                      BoxCase{"InsideSolidThin", 10, 10, 30, 20, 0, 6, 1}, BoxCase{"Dotted", 10, 10, 30, 20, 0, 2, 1},
                      BoxCase{"Hatched", 10, 10, 30, 20, 2, 0, 1}, BoxCase{"WidePen", 10, 10, 30, 20, 0, 0, 4},
                      BoxCase{"OneColumn", 5, 5, 5, 40, 0, 0, 1}, BoxCase{"OneColumnHollow", 5, 5, 5, 40, 1, 0, 1},
                      BoxCase{"OneRowHollow", 5, 5, 40, 5, 1, 0, 1}, BoxCase{"PointHollow", 5, 5, 5, 5, 1, 0, 1},
                      BoxCase{"OneColumnOnTheRightEdge", 69, 5, 69, 40, 0, 0, 1},
                      BoxCase{"OverTheRight", 50, 10, 70, 20, 0, 0, 1}, BoxCase{"OverTheTop", 10, -10, 30, 20, 0, 0, 1},
                      BoxCase{"OverTheBottom", 10, 80, 30, 120, 1, 0, 1}, BoxCase{"OverTheLeft", -1, 10, 30, 20, 0, 0, 1},
                      BoxCase{"FarOverTheRight", 10, 10, 5000, 20, 0, 0, 1},
                      BoxCase{"BeyondTheDirectLimit", 10, 10, 40000, 20, 0, 0, 1},
                      BoxCase{"WhollyRightOfTheImage", 75, 10, 90, 20, 0, 0, 1},
                      BoxCase{"NoOutlineFilled", 10, 10, 30, 20, 0, 5, 1},
                      BoxCase{"NoOutlineOverTheEdges", -5, -5, 80, 120, 0, 5, 1},
                      BoxCase{"NoOutlinePoint", 5, 5, 5, 5, 0, 5, 1},
                      BoxCase{"NoOutlineNoFill", 10, 10, 30, 20, 1, 5, 1},
                      BoxCase{"NoOutlineNoFillInverting", 10, 10, 30, 20, 1, 5, 1, 6},
                      BoxCase{"Inverting", 10, 10, 30, 20, 0, 0, 1, 6},
                      BoxCase{"SystemColourInside", 10, 10, 30, 20, 0, 0, 1, TravinLib::kDrawModeCopyPen, 0x80000005u}),
    [](const auto& info) { return std::string(info.param.name); });


// Lines given in device pixels (the surface in twips at 15 per pixel), against the toolkit's own
// drawLine with the same pen, over something already drawn.
struct LineCase {
    const char* name;
    // The ends are kept in the order given, so the "Backwards" cases really draw from right to
    // left or from bottom to top.
    int x0, y0, x1, y1;
    int16_t drawStyle;
    int16_t drawWidth;
    OleColor color = kRed;
};

class SurfaceLinePixels : public SurfaceTest, public ::testing::WithParamInterface<LineCase> {};

// The blue area ends at row 30, so a line going down the image crosses from blue to white, and one
// along a border shows that its neighbours are untouched.
TEST_P(SurfaceLinePixels, MatchTheToolkitsLine)
{
    const LineCase& c = GetParam();
    surface.ScaleMode(TravinLib::smTwips);
    surface.Cls();
    surface.ForeColor(c.color);
    surface.DrawStyle(c.drawStyle);
    surface.DrawWidth(c.drawWidth);
    surface.FillBox(0, 0, 69 * 15, 30 * 15, kBlue);
    surface.DrawLine(twipsAt(c.x0), twipsAt(c.y0), twipsAt(c.x1), twipsAt(c.y1));

    QImage expected(70, 100, QImage::Format_RGB32);
    expected.fill(oleToQColor(kWhite));
    {
        QPainter p(&expected);
        p.fillRect(QRect(QPoint(0, 0), QPoint(69, 30)), oleToQColor(kBlue));
        p.setPen(toolkitPen(c.color, c.drawStyle, c.drawWidth));
        // Drawn from point to point without sorting or shortening, so the table also fixes whether
        // the last pixel belongs to the line and on which side of the coordinates a two pixel pen
        // lies.
        p.drawLine(QPoint(c.x0, c.y0), QPoint(c.x1, c.y1));
    }
    EXPECT_EQ(differingPixels(surface.Image(), expected, c.name), 0);
}

// The cases run along and just beyond the image's borders, where clipping must not shift or
// shorten what stays visible. Widths 2 and 3 stand beside each other because an even pen cannot be
// centred on a pixel column.
INSTANTIATE_TEST_SUITE_P(
    Cases, SurfaceLinePixels,
    ::testing::Values(
        LineCase{"Across", 10, 20, 50, 20, 0, 1}, LineCase{"Down", 20, 10, 20, 80, 0, 1},
        LineCase{"AcrossBackwards", 50, 20, 10, 20, 0, 1}, LineCase{"DownBackwards", 20, 80, 20, 10, 0, 1},
        LineCase{"Point", 15, 15, 15, 15, 0, 1}, LineCase{"TwoPixels", 15, 15, 16, 15, 0, 1},
        LineCase{"OnTheImageBorder", 0, 99, 69, 99, 0, 1}, LineCase{"DownTheLastColumn", 69, 0, 69, 99, 0, 1},
        LineCase{"OverTheLeftAndRight", -5, 40, 75, 40, 0, 1}, LineCase{"OverTheTopAndBottom", 30, -5, 30, 105, 0, 1},
        LineCase{"EndingOneBeyondTheRight", 0, 40, 70, 40, 0, 1}, LineCase{"BelowTheImage", 0, 100, 69, 100, 0, 1},
        LineCase{"LeftOfTheImage", -1, 0, -1, 99, 0, 1}, LineCase{"FarBeyondBothEdges", -5000, 50, 5000, 50, 0, 1},
        LineCase{"BeyondTheDirectLimit", -40000, 50, 40000, 50, 0, 1},
        LineCase{"InsideSolid", 10, 20, 50, 20, 6, 1}, LineCase{"Dotted", 10, 20, 50, 20, 2, 1},
        LineCase{"Dashed", 20, 10, 20, 80, 1, 1}, LineCase{"Slanted", 10, 10, 50, 40, 0, 1},
        LineCase{"SystemColour", 10, 50, 50, 50, 0, 1, 0x80000006u},
        LineCase{"TwoPixelsWideAcross", 10, 20, 50, 20, 0, 2}, LineCase{"TwoPixelsWideDown", 20, 10, 20, 80, 0, 2},
        LineCase{"TwoPixelsWideBackwards", 20, 80, 20, 10, 0, 2}, LineCase{"TwoPixelsWidePoint", 15, 15, 15, 15, 0, 2},
        LineCase{"TwoPixelsWideOnTheFirstColumn", 0, 0, 0, 99, 0, 2},
        LineCase{"TwoPixelsWideOverTheEdges", -3, 0, 72, 0, 0, 2},
        LineCase{"TwoPixelsWideDotted", 20, 10, 20, 80, 2, 2}, LineCase{"ThreePixelsWide", 20, 10, 20, 80, 0, 3}),
    [](const auto& info) { return std::string(info.param.name); });

// Every straight line around a small image, one and two pixels wide: the same pixels as the
// toolkit's, also where the image's edges cut it.
TEST_F(SurfaceTest, EveryStraightLineAroundASmallImageMatchesTheToolkit)
{
    constexpr int kW = 12, kH = 10;
    // This surface is still in its starting mode, twips that follow its size, so twipsAt fits
    // without a call to ScaleMode.
    DrawingSurface small{ScreenMetrics{15, 15}};
    small.Resize(QSize(kW, kH));
    small.BackColor(kWhite);
    small.ForeColor(kRed);
    int failed = 0;
    // Ends from -2 to 13 across and -2 to 11 down make 16 x 16 x 14 x 14 = 50176 spans for each
    // width, of which 6496 are straight. A small image keeps this affordable while still crossing
    // each border.
    for (int16_t width = 1; width <= 2; ++width) {
        small.DrawWidth(width);
        // Passing false for Ordered also draws each line backwards, which matters for where a two
        // pixel pen falls.
        failed += spansDiffering(small, kW, kH, false, "width " + std::to_string(width),
                                 [&](QPainter& p, int x0, int y0, int x1, int y1) {
                                     if (x0 != x1 && y0 != y1)
                                         return; // not straight: both stay blank
                                     small.DrawLine(twipsAt(x0), twipsAt(y0), twipsAt(x1), twipsAt(y1));
                                     p.setPen(toolkitPen(kRed, TravinLib::dsSolid, width));
                                     p.drawLine(QPoint(x0, y0), QPoint(x1, y1));
                                 });
    }
    EXPECT_EQ(failed, 0);
}

// Every box around a small image, with and without outline and fill: the same pixels as the
// toolkit's, also where the image's edges cut it; a filled box of the grid likewise.
TEST_F(SurfaceTest, EveryBoxAroundASmallImageMatchesTheToolkit)
{
    constexpr int kW = 8, kH = 6;
    DrawingSurface small{ScreenMetrics{15, 15}};
    small.Resize(QSize(kW, kH));
    small.BackColor(kWhite);
    small.ForeColor(kRed);
    small.FillColor(kGreen);
    int failed = 0;
    // Kinds 0 and 1 have an outline, with and without a fill; kinds 2 and 3 are the same without
    // an outline, so kind 3 must leave the image blank. Kind 4 goes through FillBox instead of
    // DrawBox.
    for (int kind = 0; kind < 5; ++kind) {
        const bool filledBox = kind == 4;
        const int16_t fillStyle = kind % 2 == 0 ? TravinLib::fsSolid : TravinLib::fsTransparent;
        const int16_t drawStyle = kind < 2 ? TravinLib::dsSolid : TravinLib::dsTransparent;
        small.FillStyle(fillStyle);
        small.DrawStyle(drawStyle);
        // Ordered corners are enough here and cut the work to 78 x 55 = 4290 boxes for each kind.
        // Reversed corners have their own case in the table.
        failed += spansDiffering(small, kW, kH, true, "kind " + std::to_string(kind),
                                 [&](QPainter& p, int x0, int y0, int x1, int y1) {
                                     if (filledBox) {
                                         small.FillBox(twipsAt(x0), twipsAt(y0), twipsAt(x1), twipsAt(y1), kGreen);
                                         p.fillRect(QRect(QPoint(x0, y0), QPoint(x1, y1)), oleToQColor(kGreen));
                                     } else {
                                         small.DrawBox(twipsAt(x0), twipsAt(y0), twipsAt(x1), twipsAt(y1));
                                         // The case's fill colour is left at its default, green,
                                         // which has to match the FillColor set on the small
                                         // surface above.
                                         drawToolkitBox(p, BoxCase{"", x0, y0, x1, y1, fillStyle, drawStyle, 1});
                                     }
                                 });
    }
    EXPECT_EQ(failed, 0);
}

TEST_F(SurfaceTest, AnImageReadDuringAPassKeepsWhatItShowedWhileThePassGoesOn)
{
    SurfaceTarget grid(surface, SurfaceKind::Grid);
    grid.Init();
    grid.Scales(0, 0, 7, 10);
    grid.FillStyle(0);
    grid.FillColor(kGreen);
    grid.Box(1, 1, 3, 3, false);
    // Copying a QImage shares its pixels until one side is changed. The surface must therefore not
    // go on painting into the shared memory, or the second box would appear in this older copy.
    const QImage before = surface.Image();
    grid.Box(4, 1, 6, 3, false);
    EXPECT_EQ(rgbOf(before.pixelColor(20, 20)), kGreen);
    EXPECT_EQ(rgbOf(before.pixelColor(50, 20)), kWhite);
    EXPECT_EQ(pixel(50, 20), kGreen);
    // Resizing in the middle of a pass keeps what was drawn and goes on drawing.
    surface.Resize(QSize(80, 100));
    // The window is still 7 units wide on 80 pixels, so a unit is now about 11.4 pixels across.
    // The box covers roughly columns 11 to 34, and the pixel at 20, 60 lies inside it.
    grid.Box(1, 5, 3, 7, false);
    EXPECT_EQ(pixel(50, 20), kGreen);
    EXPECT_EQ(pixel(20, 60), kGreen);
    grid.Done();
    EXPECT_EQ(pixel(20, 60), kGreen);
}

TEST_F(SurfaceTest, EllipseIsAnArcOnTheGridAndWholeOnTheLabelList)
{
    const float twoPi = static_cast<float>(2 * std::numbers::pi);
    SurfaceTarget grid(surface, SurfaceKind::Grid);
    grid.Init();
    grid.Scales(10, 0, 7, 10);
    grid.FillColor(kGreen);
    grid.FillStyle(0);
    // The centre is at 13.5 - 10 = 3.5 units, column 35, and the radius of 2 units reaches column
    // 55. The solid fill style is set on purpose: on the grid even a full turn is drawn as an open
    // arc and not filled.
    EXPECT_EQ(grid.Ellipse(13.5f, 5, 2, 1, 0, twoPi), &grid);
    EXPECT_EQ(pixel(35, 50), kWhite); // an arc has no inside
    EXPECT_EQ(pixel(55, 50), kRed);   // its rightmost point, 2 units from the centre
    SurfaceTarget list(surface, SurfaceKind::LabelList);
    // Init is not called for the list, so it draws on the same picture. The centre, white until
    // now, turns green because the label list draws a closed ellipse that takes the fill.
    list.Scales(0, 0, 7, 10);
    list.Ellipse(3.5f, 5, 2, 1, 0, twoPi);
    EXPECT_EQ(pixel(35, 50), kGreen);
}

TEST_F(SurfaceTest, PictureIsStretchedIntoTheRectangleLessTheOffset)
{
    // A picture of 2 x 2 pixels, encoded as PNG in memory so the test needs no image file. QColor
    // takes red, green, blue, so this is the blue of kBlue.
    QImage img(2, 2, QImage::Format_RGB32);
    img.fill(QColor(0, 0, 255));
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    auto pict = std::make_shared<TravinLib::Picture>(TravinLib::Picture::Kind::Bitmap, 1, png);
    SurfaceTarget grid(surface, SurfaceKind::Grid);
    grid.Init();
    grid.Scales(100, 0, 7, 10);
    // Less the offset of 100 the rectangle is 1 to 3, or pixels 10 to 30 both ways. A picture
    // drawn at its own size would miss the pixel at 20, 20.
    EXPECT_EQ(grid.Picture(101, 1, 103, 3, pict), &grid);
    EXPECT_EQ(pixel(20, 20), kBlue);
    EXPECT_EQ(pixel(35, 20), kWhite);
    // A null picture raises error 91 instead of being skipped silently.
    EXPECT_EQ(errorOf([&] { grid.Picture(101, 1, 103, 3, nullptr); }), 91);
}

TEST_F(SurfaceTest, DrawModeTurnsTheSameLineIntoARasterOperation)
{
    SurfaceTarget grid(surface, SurfaceKind::Grid);
    grid.Init();
    grid.Scales(0, 0, 7, 10);
    grid.DrawMode(6); // invert the destination
    grid.Line(1, 1, 6, 1);
    // White inverted is black. The pen is red, so a plain copying line would have given red here.
    EXPECT_EQ(pixel(30, 10), 0u);
    grid.DrawMode(11); // no operation
    grid.ForeColor(kBlue);
    grid.Line(1, 2, 6, 2);
    EXPECT_EQ(pixel(30, 20), kWhite);
}

TEST_F(SurfaceTest, SavedStateUndoesWhatAPassChangedThroughTheContract)
{
    SurfaceTarget grid(surface, SurfaceKind::Grid);
    // Differs from the fill style a surface starts with, which is 1. The check for 0 at the end
    // thus proves that the saved value returns, and not just a default.
    grid.FillStyle(0);
    const SavedDrawingState saved = SavedDrawingState::of(surface);
    grid.ForeColor(kBlue);
    grid.BackColor(kGreen);
    grid.FillColor(kGreen);
    grid.FillStyle(3);
    grid.DrawStyle(2);
    grid.DrawMode(7);
    // The changes went through the target and are undone on the surface, which works because the
    // target keeps these values in the surface and not in itself.
    saved.restoreTo(surface);
    EXPECT_EQ(grid.ForeColor(), kRed);
    EXPECT_EQ(grid.BackColor(), kWhite);
    EXPECT_EQ(grid.FillColor(), 0u);
    EXPECT_EQ(grid.FillStyle(), 0);
    EXPECT_EQ(grid.DrawStyle(), 0);
    EXPECT_EQ(grid.DrawMode(), 13);
}

// --- LineWeight ------------------------------------------------------------------------------

struct LineWeightCase {
    // A weight counts steps of 15 twips, so the pen is weight x 15 / twipsPerPixel pixels wide, at
    // least 1. At 12 twips per pixel a weight of 3 gives 45 / 12 = 3.75, so 4 pixels.
    const char* name;
    float twipsPerPixel;
    int16_t lineWeight;
    int expectedPixels; // 0: overflow
    int16_t readBack;
};

class SurfaceLineWeight : public SurfaceTest, public ::testing::WithParamInterface<LineWeightCase> {};

TEST_P(SurfaceLineWeight, PenWidthIsRoundedFromTwipsAndReadBack)
{
    const auto& c = GetParam();
    DrawingSurface s{ScreenMetrics{c.twipsPerPixel, c.twipsPerPixel}};
    SurfaceTarget t(s, SurfaceKind::Grid);
    if (c.expectedPixels == 0) {
        // The weight in twips has to fit 16 bits: 2184 x 15 = 32760 does, 2185 x 15 = 32775 does
        // not, and neither does the negative counterpart. The pen keeps its width of 1.
        EXPECT_EQ(errorOf([&] { t.LineWeight(c.lineWeight); }), 6);
        EXPECT_EQ(s.DrawWidth(), 1);
        return;
    }
    t.LineWeight(c.lineWeight);
    EXPECT_EQ(s.DrawWidth(), c.expectedPixels);
    // Reading converts the pen's whole pixels back, not the weight that was set. At 12 twips per
    // pixel, 4 pixels are 48 twips, and 48 / 15 = 3.2 gives 3. Weights 0 and -3 read back as 1 for
    // the same reason.
    EXPECT_EQ(t.LineWeight(), c.readBack);
}

// "HalfRoundsToEven" is 2 x 15 / 12 = 2.5, which goes to 2; rounding halves up would give 3.
INSTANTIATE_TEST_SUITE_P(Cases, SurfaceLineWeight,
                         ::testing::Values(LineWeightCase{"One", 15, 1, 1, 1}, LineWeightCase{"Four", 15, 4, 4, 4},
                                           LineWeightCase{"ZeroGivesOnePixel", 15, 0, 1, 1},
                                           LineWeightCase{"NegativeGivesOnePixel", 15, -3, 1, 1},
                                           LineWeightCase{"Largest", 15, 2184, 2184, 2184},
                                           LineWeightCase{"PastLargest", 15, 2185, 0, 0},
                                           LineWeightCase{"NegativePastRange", 15, -2185, 0, 0},
                                           LineWeightCase{"OneAtTwelve", 12, 1, 1, 1},
                                           LineWeightCase{"HalfRoundsToEven", 12, 2, 2, 2},
                                           LineWeightCase{"ThreeAtTwelve", 12, 3, 4, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SurfaceTest, WidePenDrawsWiderLines)
{
    SurfaceTarget grid(surface, SurfaceKind::Grid);
    grid.Init();
    grid.Scales(0, 0, 7, 10);
    grid.LineWeight(4);
    grid.Line(1, 5, 6, 5);
    // Column 30 cuts across the horizontal line, so the number of red pixels in it is the
    // thickness of the pen.
    EXPECT_EQ(columnCount(30, kRed), 4);
}

// --- narrowing and invalid values --------------------------------------------------------------

struct OverflowCase {
    const char* name;
    // The call to make on a fresh target. Holding it as a function lets setters with different
    // argument types share one table.
    std::function<void(SurfaceTarget&)> call;
    int error;
};

class SurfaceOverflow : public SurfaceTest, public ::testing::WithParamInterface<OverflowCase> {};

// A refused value must leave no trace: the modes still have their starting values and the fore
// colour is the red from SetUp. Each setter therefore has to check before it stores.
TEST_P(SurfaceOverflow, RaisesAndKeepsTheOldValue)
{
    SurfaceTarget t(surface, SurfaceKind::Grid);
    EXPECT_EQ(errorOf([&] { GetParam().call(t); }), GetParam().error);
    EXPECT_EQ(t.DrawMode(), 13);
    EXPECT_EQ(t.DrawStyle(), 0);
    EXPECT_EQ(t.FillStyle(), 1);
    EXPECT_EQ(t.ForeColor(), kRed);
}

// Two kinds of failure are kept apart. A value such as 40000 does not fit 16 bits and gives 6,
// before its meaning is looked at. A value that fits but names nothing, like draw mode 0 or 17,
// gives 380. A missing font and an unknown scale mode have errors of their own.
INSTANTIATE_TEST_SUITE_P(
    Cases, SurfaceOverflow,
    ::testing::Values(OverflowCase{"DrawModeTooLarge", [](auto& t) { t.DrawMode(40000); }, 6},
                      OverflowCase{"DrawStyleTooLarge", [](auto& t) { t.DrawStyle(40000); }, 6},
                      OverflowCase{"FillStyleTooLarge", [](auto& t) { t.FillStyle(40000); }, 6},
                      OverflowCase{"FillStyleTooSmall", [](auto& t) { t.FillStyle(-40000); }, 6},
                      OverflowCase{"DrawModeZero", [](auto& t) { t.DrawMode(0); }, 380},
                      OverflowCase{"DrawModeSeventeen", [](auto& t) { t.DrawMode(17); }, 380},
                      OverflowCase{"DrawStyleSeven", [](auto& t) { t.DrawStyle(7); }, 380},
                      OverflowCase{"FillStyleEight", [](auto& t) { t.FillStyle(8); }, 380},
                      OverflowCase{"ColourMinusOne", [](auto& t) { t.ForeColor(0xFFFFFFFFu); }, 380},
                      OverflowCase{"UnknownSystemColour", [](auto& t) { t.ForeColor(0x80000019u); }, 380},
                      OverflowCase{"NoFont", [](auto& t) { t.Font(nullptr); }, 91},
                      OverflowCase{"UnknownScaleMode", [](auto& t) { t.ScaleX(1, 8, 0); }, 5}),
    [](const auto& info) { return std::string(info.param.name); });

// --- scale modes and conversions ---------------------------------------------------------------

TEST_F(SurfaceTest, StartsInTwipsThatFollowTheSizeUntilAScaleIsSet)
{
    DrawingSurface s{ScreenMetrics{15, 15}};
    s.Resize(QSize(100, 50));
    EXPECT_EQ(s.ScaleMode(), 1);
    // 100 pixels x 15 twips are 1500, and 50 x 15 are 750. In this mode the window is worked out
    // again at each change of size.
    EXPECT_FLOAT_EQ(s.ScaleWidth(), 1500);
    EXPECT_FLOAT_EQ(s.ScaleHeight(), 750);
    s.Resize(QSize(200, 50));
    EXPECT_FLOAT_EQ(s.ScaleWidth(), 3000);
    // Setting one side is enough to turn the window into a user scale, mode 0. The width keeps the
    // 3000 it had at that moment and no longer follows the size.
    s.ScaleHeight(1);
    EXPECT_EQ(s.ScaleMode(), 0);
    EXPECT_FLOAT_EQ(s.ScaleWidth(), 3000);
    s.Resize(QSize(400, 100));
    EXPECT_FLOAT_EQ(s.ScaleWidth(), 3000); // a user window stays as set
    EXPECT_FLOAT_EQ(s.ScaleHeight(), 1);
    // Choosing a fixed mode drops the user window: the width is now counted in pixels, 400.
    s.ScaleMode(3);
    EXPECT_FLOAT_EQ(s.ScaleWidth(), 400);
    EXPECT_FLOAT_EQ(s.ScaleLeft(), 0);
}

// Converts size from one scale mode to another; vertical picks ScaleY instead of ScaleX. The mode
// numbers are those of the target's calls, with 0 for user units, 1 for twips and 3 for pixels.
struct ConversionCase {
    const char* name;
    float twipsPerPixel;
    bool vertical;
    float size;
    int32_t from;
    int32_t to;
    float expected;
};

class SurfaceConversion : public SurfaceTest, public ::testing::WithParamInterface<ConversionCase> {};

TEST_P(SurfaceConversion, ConvertsThroughTwips)
{
    const auto& c = GetParam();
    DrawingSurface s{ScreenMetrics{c.twipsPerPixel, c.twipsPerPixel}};
    s.Resize(QSize(70, 100));
    SurfaceTarget t(s, SurfaceKind::Grid);
    // Sizes are lengths and not positions, so the left edge of 40000 must have no influence on the
    // results.
    t.Scales(40000, 0, 7, 10); // 10 pixels per x unit, 10 per y unit
    const float got = c.vertical ? t.ScaleY(c.size, c.from, c.to) : t.ScaleX(c.size, c.from, c.to);
    EXPECT_FLOAT_EQ(got, c.expected);
}

// Half a pixel is 7.5 twips, and a user unit is 10 pixels or 150 twips, which gives 0.05. At 12
// twips per pixel both numbers shrink alike, 6 / 120, so the result stays the same. Characters are
// the one unit here that differs by axis: 120 twips across, 240 down.
INSTANTIATE_TEST_SUITE_P(
    Cases, SurfaceConversion,
    ::testing::Values(ConversionCase{"HalfPixelInUserUnits", 15, false, 0.5f, 3, 0, 0.05f},
                      ConversionCase{"UserUnitsToPixels", 15, false, 2, 0, 3, 20},
                      ConversionCase{"VerticalUserUnitsToPixels", 15, true, 0.25f, 0, 3, 2.5f},
                      ConversionCase{"PixelsToTwips", 15, false, 10, 3, 1, 150},
                      ConversionCase{"PixelsToTwipsAtTwelve", 12, false, 10, 3, 1, 120},
                      ConversionCase{"HalfPixelAtTwelve", 12, false, 0.5f, 3, 0, 0.05f},
                      ConversionCase{"InchToTwips", 15, false, 1, 5, 1, 1440},
                      ConversionCase{"PointsToTwips", 15, false, 3, 2, 1, 60},
                      ConversionCase{"CharacterAcross", 15, false, 1, 4, 1, 120},
                      ConversionCase{"CharacterDown", 15, true, 1, 4, 1, 240},
                      ConversionCase{"CentimetreToMillimetres", 15, false, 1, 7, 6, 10},
                      ConversionCase{"TwipsToInches", 15, true, 720, 1, 5, 0.5f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SurfaceTest, TextExtentsFollowTheUserUnitsAndTheSharedFont)
{
    SurfaceTarget t(surface, SurfaceKind::Grid);
    // The window has 1050 x 1500 units on 70 x 100 pixels, so one user unit equals one twip and
    // the measured sizes can be read as twips.
    t.Scales(0, 0, 70 * 15, 100 * 15); // twips, as a user window
    const float wTwips = t.TextWidth("Caption");
    const float hTwips = t.TextHeight("gM");
    ASSERT_GT(wTwips, 0);
    ASSERT_GT(hTwips, 0);
    t.Scales(0, 0, 7, 10);
    // Now 7 units span the same 1050 twips, so a unit is 150 twips and the same text measures
    // 1/150 of the number before.
    EXPECT_NEAR(t.TextWidth("Caption"), wTwips / 150, 1e-4);
    EXPECT_NEAR(t.TextHeight("gM"), hTwips / 150, 1e-4);
    // The font object is read again at every call: a change made through it shows at once.
    auto font = t.Font();
    font->Size(font->Size() * 4);
    // Four times the font size need not give exactly four times the height, so the test asks for
    // more than double.
    EXPECT_GT(t.TextHeight("gM"), hTwips / 150 * 2);
}

// Texts of one character are measured apart from longer ones (a crowded grid asks for the first
// character of every caption): the same widths, and a change of the font shows at once.
TEST_F(SurfaceTest, OneCharacterIsMeasuredInTheCurrentFontLikeAnyText)
{
    SurfaceTarget t(surface, SurfaceKind::Grid);
    t.Scales(0, 0, 70 * 15, 100 * 15);
    const float w = t.TextWidth("W");
    const float i = t.TextWidth("i");
    EXPECT_GT(w, i);
    // Pairs are measured on the path for longer texts. The tolerance of one twip allows for
    // rounding, not for a different font.
    EXPECT_NEAR(t.TextWidth("WW"), 2 * w, 1.0f);
    EXPECT_FLOAT_EQ(t.TextWidth("W"), w);
    // U+03A9 lies outside Latin-1, so this covers a character that a table of 256 widths could not
    // hold.
    const float omega = t.TextWidth(QString(QChar(0x03A9)));
    EXPECT_GT(omega, 0);
    auto font = t.Font();
    font->Size(font->Size() * 3);
    EXPECT_GT(t.TextWidth("W"), 2 * w);
    EXPECT_GT(t.TextWidth(QString(QChar(0x03A9))), 2 * omega);
    font->Size(font->Size() / 3);
    // Back at the first size the width must be the same again, so nothing measured at the larger
    // size may be left behind.
    EXPECT_FLOAT_EQ(t.TextWidth("W"), w);
    // The window's units count too.
    t.Scales(0, 0, 7, 10);
    EXPECT_NEAR(t.TextWidth("W"), w / 150, 1e-4);
}

TEST_F(SurfaceTest, TextIsWrittenInForeColorAtItsTopLeftCorner)
{
    SurfaceTarget grid(surface, SurfaceKind::Grid);
    grid.Init();
    grid.Scales(100, 0, 7, 10);
    EXPECT_EQ(grid.Text(103, 5, "MMMM"), &grid);
    const QImage& img = surface.Image();
    // Both start beyond the last column and row, so the first pixel found replaces them, and an
    // empty image fails the upper limit on minX.
    int minX = 70, minY = 100;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (rgbOf(img.pixelColor(x, y)) != kWhite) {
                minX = std::min(minX, x);
                minY = std::min(minY, y);
            }
    // 103 - 100 = 3 units is column 30, and row 50 is the top of the text. A glyph may start a
    // little inside its box, hence up to 3 pixels to the right, but no pixel may lie left of or
    // above the corner.
    EXPECT_GE(minX, 30);
    EXPECT_LE(minX, 33);
    EXPECT_GE(minY, 50);
}

// --- system colours ------------------------------------------------------------------------------

TEST_F(SurfaceTest, SystemColoursComeFromThePaletteAndWhatIsNoColourIsRefused)
{
    // The expected colours are read from the running palette and not written as numbers, so the
    // test holds under any desktop theme.
    const QPalette pal = QGuiApplication::palette();
    EXPECT_EQ(oleToQColor(0x80000012u), pal.color(QPalette::Active, QPalette::ButtonText));
    EXPECT_EQ(oleToQColor(0x80000018u), pal.color(QPalette::Active, QPalette::ToolTipBase));
    EXPECT_EQ(oleToRgb(0x00123456u), 0x00123456u);
    EXPECT_EQ(oleToQColor(0x0000FFu), QColor(255, 0, 0));
    // A plain colour has a top byte of 0. With 0x80 at the top the low byte is a palette index:
    // 0x18 is accepted and 0x19 is not, and 0x80010005 fails because of the bit set in between.
    EXPECT_FALSE(isValidOleColor(0xFFFFFFFFu));
    EXPECT_FALSE(isValidOleColor(0x80000019u));
    EXPECT_FALSE(isValidOleColor(0x80010005u));
    EXPECT_EQ(errorOf([] { oleToRgb(0xFFFFFFFFu); }), 380);
    // A system colour draws as the palette's colour.
    SurfaceTarget grid(surface, SurfaceKind::Grid);
    // The colour is stored as a system colour and resolved when Init clears the image, so what is
    // read back is the palette's Base colour.
    grid.BackColor(0x80000005u);
    grid.Init();
    EXPECT_EQ(surface.Image().pixelColor(5, 5), pal.color(QPalette::Active, QPalette::Base));
}
