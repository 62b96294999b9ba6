/*
 * Draws lines, boxes, ellipses, arcs, pictures and text into an in-memory RGB32 image, taking
 * coordinates in the units of an adjustable window and turning them into device pixels by way of
 * twips. Setters only check and store state; each drawing call passes what it needs on to a
 * painter that is opened at first need and kept open, with its mode, pen, brush and font
 * remembered so that only changes reach it. Plain upright or level lines and simple boxes skip the
 * painter's drawing and go straight into the pixels. Code that replaces, refills or hands out the
 * image has to end the painter first, and code that changes the window, its mode or the image size
 * has to drop the cached unit factors through windowChanged.
 */
#include "timegrid/drawingsurface.h"

#include "common/olecolor.h"
#include "interfaces/ScaleUnits.h"
#include "timegrid/systemcolors.h"
#include "timegrid/vbnumeric.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace VarnettaLib {

namespace {

QPainter::CompositionMode compositionFor(int16_t drawMode)
{
    // The sixteen raster operations of a pen, in their platform order.
    switch (drawMode) {
    case 1: return QPainter::RasterOp_ClearDestination;            // black
    case 2: return QPainter::RasterOp_NotSourceAndNotDestination;  // not (pen or dest)
    case 3: return QPainter::RasterOp_NotSourceAndDestination;     // dest and not pen
    case 4: return QPainter::RasterOp_NotSource;                   // not pen
    case 5: return QPainter::RasterOp_SourceAndNotDestination;     // pen and not dest
    case 6: return QPainter::RasterOp_NotDestination;              // invert
    case 7: return QPainter::RasterOp_SourceXorDestination;        // xor pen
    case 8: return QPainter::RasterOp_NotSourceOrNotDestination;   // not (pen and dest)
    case 9: return QPainter::RasterOp_SourceAndDestination;        // mask pen
    case 10: return QPainter::RasterOp_NotSourceXorDestination;    // not xor pen
    case 11: return QPainter::CompositionMode_Destination;         // no operation
    case 12: return QPainter::RasterOp_NotSourceOrDestination;     // merge not pen
    case 14: return QPainter::RasterOp_SourceOrNotDestination;     // merge pen not
    case 15: return QPainter::RasterOp_SourceOrDestination;        // merge pen
    case 16: return QPainter::RasterOp_SetDestination;             // white
    default: return QPainter::CompositionMode_SourceOver;          // 13: copy pen
    }
}

Qt::PenStyle penFor(int16_t drawStyle, int16_t width)
{
    // Broken lines exist only for one-pixel pens, as on the platform's pens.
    if (drawStyle == TravinLib::dsTransparent)
        return Qt::NoPen;
    // Tested after the transparent style, so a wide transparent pen still draws nothing. A dashed
    // pen of width 2 comes out solid, which solidLine relies on.
    if (width > 1)
        return Qt::SolidLine;
    switch (drawStyle) {
    case TravinLib::dsDash: return Qt::DashLine;
    case TravinLib::dsDot: return Qt::DotLine;
    case TravinLib::dsDashDot: return Qt::DashDotLine;
    case TravinLib::dsDashDotDot: return Qt::DashDotDotLine;
    default: return Qt::SolidLine;
    }
}

QFont qfontOf(const TravinLib::FontObject& f)
{
    QFont q(f.Name());
    // Qt rejects point sizes of zero or less, so such a font gets 8.25 points.
    q.setPointSizeF(f.Size() > 0 ? f.Size() : 8.25);
    q.setBold(f.Bold());
    q.setItalic(f.Italic());
    q.setUnderline(f.Underline());
    q.setStrikeOut(f.Strikethrough());
    return q;
}

// Rounds halves upwards on both sides of zero: 2.5 gives 3 and -1.5 gives -1. Rounding halves away
// from zero would space pixels unevenly around the origin.
int devicePixel(double v) { return static_cast<int>(std::floor(v + 0.5)); }

// Device coordinates written straight into the image stay within this distance of its origin;
// farther ones are left to the painter.
constexpr int kDirectLimit = 1 << 15;

bool withinDirectLimit(int a, int b, int c, int d)
{
    // The limit itself, 32768, still counts as within. It also leaves ample room for the one-pixel
    // offsets that solidLine and solidBox add to these values.
    return std::max({std::abs(a), std::abs(b), std::abs(c), std::abs(d)}) <= kDirectLimit;
}

// What the painter writes into an RGB32 image for a colour, when the colour is opaque. An RGB
// value needs no palette.
std::optional<QRgb> opaquePixel(OleColor c)
{
    // Red sits in the lowest byte here, the reverse of QRgb: 0x00FF8000 becomes red 0, green 0x80,
    // blue 0xFF.
    if ((c & common::kSystemColorFlag) == 0)
        return qRgb(static_cast<int>(c & 0xFFu), static_cast<int>((c >> 8) & 0xFFu), static_cast<int>((c >> 16) & 0xFFu));
    const QColor q = oleToQColor(c);
    // A translucent colour has to be blended with what is there, which a plain pixel write cannot
    // do, so the empty result sends the caller to the painter.
    if (q.alpha() != 255)
        return std::nullopt;
    return q.rgb();
}

} // namespace

Qt::BrushStyle brushFor(int32_t fillStyle)
{
    switch (fillStyle) {
    case TravinLib::fsSolid: return Qt::SolidPattern;
    case TravinLib::fsHorizontalLine: return Qt::HorPattern;
    case TravinLib::fsVerticalLine: return Qt::VerPattern;
    case TravinLib::fsUpwardDiagonal: return Qt::BDiagPattern;
    case TravinLib::fsDownwardDiagonal: return Qt::FDiagPattern;
    case TravinLib::fsCross: return Qt::CrossPattern;
    case TravinLib::fsDiagonalCross: return Qt::DiagCrossPattern;
    // The transparent style ends up here as well and paints no inside.
    default: return Qt::NoBrush;
    }
}

SavedDrawingState SavedDrawingState::of(const DrawingSurface& s)
{
    // Only these six values are kept. Draw width, font, window and print position are not, so code
    // that changes them has to put them back itself.
    return SavedDrawingState{s.BackColor(), s.ForeColor(), s.FillColor(), s.FillStyle(), s.DrawStyle(), s.DrawMode()};
}

void SavedDrawingState::restoreTo(DrawingSurface& s) const
{
    // Goes through the checking setters and leaves the painter alone; the next draw notices the
    // difference by comparing states.
    s.BackColor(BackColor);
    s.ForeColor(ForeColor);
    s.FillColor(FillColor);
    s.FillStyle(FillStyle);
    s.DrawStyle(DrawStyle);
    s.DrawMode(DrawMode);
}

DrawingSurface::DrawingSurface(ScreenMetrics metrics)
    : m_metrics(metrics), m_font(std::make_shared<TravinLib::FontObject>())
{
    // Written as a negated comparison so that NaN is caught along with zero and negative values.
    // One bad axis replaces both, because the two are divisors throughout.
    if (!(m_metrics.TwipsPerPixelX > 0) || !(m_metrics.TwipsPerPixelY > 0))
        m_metrics = ScreenMetrics{};
    // Fonts are measured against this one-pixel image, which has the resolution of the real one,
    // so text can be measured even while the surface has no pixels.
    m_metricsDevice = makeImage(QSize(1, 1));
    applyWindowForMode();
}

DrawingSurface::~DrawingSurface() = default;

QImage DrawingSurface::makeImage(QSize size) const
{
    // An empty size gives a null image, which the drawing methods test for before they open a
    // painter.
    QImage img(size, QImage::Format_RGB32);
    if (img.isNull())
        return img;
    // A twip is 1/1440 inch, so 15 twips per pixel mean 96 dots per inch and 96 / 0.0254, rounded
    // to 3780, dots per metre. Point sizes of fonts turn into pixels through this value.
    img.setDotsPerMeterX(static_cast<int>(std::lround(1440.0 / m_metrics.TwipsPerPixelX / 0.0254)));
    img.setDotsPerMeterY(static_cast<int>(std::lround(1440.0 / m_metrics.TwipsPerPixelY / 0.0254)));
    img.fill(oleToQColor(m_backColor));
    return img;
}

void DrawingSurface::Resize(QSize pixels)
{
    // Negative sizes count as empty.
    pixels = pixels.expandedTo(QSize(0, 0));
    if (pixels == m_image.size())
        return;
    // The painter is open on the image about to be replaced, so it must end before that image
    // goes.
    endPainter();
    QImage next = makeImage(pixels);
    if (!next.isNull() && !m_image.isNull()) {
        // The old picture stays at the top left and new area keeps the back colour. This local
        // painter ends with the block, before the image is shared by the assignment below.
        QPainter p(&next);
        p.drawImage(0, 0, m_image);
    }
    m_image = next;
    // In user mode the window keeps its numbers and stretches over the new pixels: a width of 10
    // on 100 pixels of 15 twips is 150 twips per unit, on 200 pixels it is 300. The cached factors
    // would otherwise still describe the old size.
    windowChanged();
    applyWindowForMode();
}

void DrawingSurface::AutoRedraw(bool v)
{
    m_autoRedraw = v;
    // The pass is over: what it drew goes into the image now.
    if (!v)
        endPainter();
}

void DrawingSurface::Cls()
{
    endPainter();
    if (!m_image.isNull())
        m_image.fill(oleToQColor(m_backColor));
    // Printing starts again at the window's own top left corner, which in user mode need not be 0,
    // 0.
    m_currentX = m_left;
    m_currentY = m_top;
}

// --- user window -----------------------------------------------------------------------------

double DrawingSurface::unitTwips(int32_t mode, bool horizontal) const
{
    // User mode stands for the surface's current units, whatever its mode is. This does not
    // recurse without end, because in user mode the factor is computed from the window and not
    // through this method.
    if (mode == TravinLib::smUser)
        return horizontal ? twipsPerUnitX() : twipsPerUnitY();
    const auto twips = TravinLib::TwipsPerScaleUnit(mode, horizontal, m_metrics.TwipsPerPixelX, m_metrics.TwipsPerPixelY);
    // A mode without a known twip size is reported as an error, so callers can divide by the
    // result.
    if (!twips)
        com::raiseVb(com::vbeInvalidCall, QStringLiteral("VarnettaLib"));
    return *twips;
}

double DrawingSurface::computeTwipsPerUnitX() const
{
    // The result is cached until windowChanged drops it. In user mode the width is the divisor,
    // which is why Scale refuses zero; a negative width gives a negative factor and so a mirrored
    // axis.
    if (m_scaleMode != TravinLib::smUser)
        m_twipsPerUnitX = unitTwips(m_scaleMode, true);
    else // a surface without pixels still converts as if it had one, so nothing divides by zero
        m_twipsPerUnitX = std::max(1, m_image.width()) * static_cast<double>(m_metrics.TwipsPerPixelX) / m_width;
    return *m_twipsPerUnitX;
}

double DrawingSurface::computeTwipsPerUnitY() const
{
    if (m_scaleMode != TravinLib::smUser)
        m_twipsPerUnitY = unitTwips(m_scaleMode, false);
    else
        m_twipsPerUnitY = std::max(1, m_image.height()) * static_cast<double>(m_metrics.TwipsPerPixelY) / m_height;
    return *m_twipsPerUnitY;
}

void DrawingSurface::windowChanged()
{
    // Needed after a change of mode, window size or image size. Without it, later draws would go
    // on converting with the old factors.
    m_twipsPerUnitX.reset();
    m_twipsPerUnitY.reset();
}

void DrawingSurface::applyWindowForMode()
{
    // A user window belongs to the caller and survives a resize. In the other modes the window
    // follows the pixels: 200 pixels of 15 twips are 3000 twips, so a unit of 20 twips gives a
    // width of 150.
    if (m_scaleMode == TravinLib::smUser)
        return;
    m_left = 0;
    m_top = 0;
    m_width = static_cast<float>(m_image.width() * static_cast<double>(m_metrics.TwipsPerPixelX) /
                                 unitTwips(m_scaleMode, true));
    m_height = static_cast<float>(m_image.height() * static_cast<double>(m_metrics.TwipsPerPixelY) /
                                  unitTwips(m_scaleMode, false));
}

void DrawingSurface::Scale(float left, float top, float width, float height)
{
    // Width and height become divisors, so zero, infinity and NaN are refused before anything is
    // stored. Negative values pass and reverse the axis.
    if (width == 0 || height == 0 || !std::isfinite(width) || !std::isfinite(height))
        raiseInvalidPropertyValue();
    m_scaleMode = TravinLib::smUser;
    m_left = left;
    m_top = top;
    m_width = width;
    m_height = height;
    windowChanged();
}

// Setting one edge turns the surface to user mode and keeps the other three values. A surface
// without pixels has a width or height of 0 in the other modes, which Scale would refuse, so 1
// stands in for it. The value being set gets no such substitute.
void DrawingSurface::ScaleLeft(float v) { Scale(v, m_top, m_width == 0 ? 1 : m_width, m_height == 0 ? 1 : m_height); }
void DrawingSurface::ScaleTop(float v) { Scale(m_left, v, m_width == 0 ? 1 : m_width, m_height == 0 ? 1 : m_height); }
void DrawingSurface::ScaleWidth(float v) { Scale(m_left, m_top, v, m_height == 0 ? 1 : m_height); }
void DrawingSurface::ScaleHeight(float v) { Scale(m_left, m_top, m_width == 0 ? 1 : m_width, v); }

void DrawingSurface::ScaleMode(int16_t v)
{
    if (v < TravinLib::smUser || v > TravinLib::smCentimeters)
        raiseInvalidPropertyValue();
    m_scaleMode = v;
    windowChanged();
    // Each mode except the user one restarts the window at 0, 0 in its own units.
    applyWindowForMode();
}

float DrawingSurface::ScaleX(float size, int32_t fromScale, int32_t toScale) const
{
    // Converts a length, not a position, so the window's left edge plays no part. A length of 1 in
    // units of 1440 twips is 72 in units of 20 twips.
    return static_cast<float>(size * unitTwips(fromScale, true) / unitTwips(toScale, true));
}

float DrawingSurface::ScaleY(float size, int32_t fromScale, int32_t toScale) const
{
    return static_cast<float>(size * unitTwips(fromScale, false) / unitTwips(toScale, false));
}

double DrawingSurface::DeviceX(float x) const { return deviceX(x); }

double DrawingSurface::DeviceY(float y) const { return deviceY(y); }

// --- drawing state ---------------------------------------------------------------------------

void DrawingSurface::ForeColor(OleColor v)
{
    if (!isValidOleColor(v))
        raiseInvalidPropertyValue();
    m_foreColor = v;
}

void DrawingSurface::BackColor(OleColor v)
{
    if (!isValidOleColor(v))
        raiseInvalidPropertyValue();
    // Pixels already there keep their colour; the new one shows with the next Cls or in the area a
    // Resize adds.
    m_backColor = v;
}

void DrawingSurface::FillColor(OleColor v)
{
    if (!isValidOleColor(v))
        raiseInvalidPropertyValue();
    m_fillColor = v;
}

void DrawingSurface::FillStyle(int16_t v)
{
    if (v < TravinLib::fsSolid || v > TravinLib::fsDiagonalCross)
        raiseInvalidPropertyValue();
    m_fillStyle = v;
}

void DrawingSurface::DrawStyle(int16_t v)
{
    if (v < TravinLib::dsSolid || v > TravinLib::dsInsideSolid)
        raiseInvalidPropertyValue();
    m_drawStyle = v;
}

void DrawingSurface::DrawMode(int16_t v)
{
    // These are the numbers compositionFor maps to raster operations.
    if (v < 1 || v > 16)
        raiseInvalidPropertyValue();
    m_drawMode = v;
}

void DrawingSurface::DrawWidth(int16_t v)
{
    if (v < 1)
        raiseInvalidPropertyValue();
    m_drawWidth = v;
}

void DrawingSurface::Font(const TravinLib::FontObjectPtr& v)
{
    if (!v)
        com::raiseVb(com::vbeObjectNotSet, QStringLiteral("VarnettaLib"));
    // The font object is shared, not copied. Later changes to its properties are picked up by
    // currentQFont, which compares them each time text is measured or printed.
    m_font = v;
}

// --- drawing ---------------------------------------------------------------------------------

QPainter& DrawingSurface::painter()
{
    // Callers test for a null image first, since a painter cannot be opened on one. The remembered
    // state is reset together with the painter because a new one starts with its own defaults; -1
    // equals no draw mode, so the first use always sets the mode.
    if (!m_painter) {
        m_painter = std::make_unique<QPainter>(&m_image);
        m_painter->setRenderHint(QPainter::Antialiasing, false);
        m_painter->setBackgroundMode(Qt::TransparentMode);
        m_painterPen = PenState{};
        m_painterBrush = BrushState{};
        m_painterMode = -1;
        m_painterHasFont = false;
    }
    return *m_painter;
}

void DrawingSurface::endPainter() const
{
    if (m_painter)
        m_painter.reset();
}

const QImage& DrawingSurface::Image() const
{
    // Ends the painter so that its work is in the image and none is open on it while the caller
    // reads or copies it.
    endPainter();
    return m_image;
}

void DrawingSurface::useComposition(QPainter& p)
{
    if (m_painterMode == m_drawMode)
        return;
    p.setCompositionMode(compositionFor(m_drawMode));
    m_painterMode = m_drawMode;
}

void DrawingSurface::usePen(QPainter& p, bool withPen)
{
    // The first number tells the kinds apart: 0 no pen, 1 a line pen, 2 the text pen of
    // useTextPen. Without it a text pen of the same colour could pass for a line pen and lose
    // width and style.
    const PenState want = withPen ? PenState{1, m_foreColor, m_drawWidth, m_drawStyle} : PenState{0};
    if (want == m_painterPen)
        return;
    if (withPen) {
        QPen pen(oleToQColor(m_foreColor));
        pen.setWidth(m_drawWidth);
        pen.setStyle(penFor(m_drawStyle, m_drawWidth));
        // Mitred joins give wide box outlines square corners.
        pen.setJoinStyle(Qt::MiterJoin);
        p.setPen(pen);
    } else {
        p.setPen(Qt::NoPen);
    }
    m_painterPen = want;
}

void DrawingSurface::useTextPen(QPainter& p)
{
    const PenState want{2, m_foreColor};
    if (want == m_painterPen)
        return;
    p.setPen(oleToQColor(m_foreColor));
    m_painterPen = want;
}

void DrawingSurface::useBrush(QPainter& p, bool withBrush)
{
    // With a transparent fill the colour is left out of the compared state, so changing it then
    // costs the painter nothing.
    const bool brush = withBrush && m_fillStyle != TravinLib::fsTransparent;
    const BrushState want = brush ? BrushState{1, m_fillColor, m_fillStyle} : BrushState{0};
    if (want == m_painterBrush)
        return;
    if (brush)
        p.setBrush(QBrush(oleToQColor(m_fillColor), brushFor(m_fillStyle)));
    else
        p.setBrush(Qt::NoBrush);
    m_painterBrush = want;
}

QRect DrawingSurface::deviceBox(float x0, float y0, float x1, float y1) const
{
    int ix0 = devicePixel(deviceX(x0)), ix1 = devicePixel(deviceX(x1));
    int iy0 = devicePixel(deviceY(y0)), iy1 = devicePixel(deviceY(y1));
    // Corners may come in any order, and a window with a negative size reverses them too.
    if (ix0 > ix1)
        std::swap(ix0, ix1);
    if (iy0 > iy1)
        std::swap(iy0, iy1);
    // Both corners belong to this rectangle: from 2 to 5 it covers four pixels.
    return QRect(QPoint(ix0, iy0), QPoint(ix1, iy1));
}

void DrawingSurface::DrawLine(float x0, float y0, float x1, float y1)
{
    // The print position moves to the end point even when nothing can be drawn. The same holds for
    // the boxes below.
    m_currentX = x1;
    m_currentY = y1;
    if (m_image.isNull() || m_drawStyle == TravinLib::dsTransparent)
        return;
    const QPoint from(devicePixel(deviceX(x0)), devicePixel(deviceY(y0)));
    const QPoint to(devicePixel(deviceX(x1)), devicePixel(deviceY(y1)));
    if (solidLine(from.x(), from.y(), to.x(), to.y()))
        return;
    QPainter& p = painter();
    useComposition(p);
    usePen(p, true);
    p.drawLine(from, to);
}

bool DrawingSurface::solidLine(int x0, int y0, int x1, int y1)
{
    // The grid's row and scale lines: straight across or down, one or two pixels wide, solid,
    // copied over what is there. Written as the toolkit draws them: a one-pixel line covers both
    // end points; a two-pixel one also the column (or row) before it and one pixel before its
    // start. Anything else goes through the painter.
    const bool thin = m_drawWidth == 1 && (m_drawStyle == TravinLib::dsSolid || m_drawStyle == TravinLib::dsInsideSolid);
    const bool twoPixels = m_drawWidth == 2; // every visible style is solid at this width
    // A two-pixel line whose ends fall on the same pixel is left to the painter, as are slanting
    // lines, other raster operations and far coordinates.
    if ((!thin && !twoPixels) || (x0 != x1 && y0 != y1) || (twoPixels && x0 == x1 && y0 == y1) ||
        m_drawMode != TravinLib::kDrawModeCopyPen || m_image.format() != QImage::Format_RGB32 ||
        !withinDirectLimit(x0, y0, x1, y1))
        return false;
    const std::optional<QRgb> c = opaquePixel(m_foreColor);
    if (!c)
        return false;
    if (x0 > x1)
        std::swap(x0, x1);
    if (y0 > y1)
        std::swap(y0, y1);
    // With two pixels, a vertical line at x 10 from y 5 to 20 fills columns 9 to 10 and rows 4 to
    // 20; a horizontal one at y 10 from x 5 to 20 fills columns 4 to 20 and rows 9 to 10. The ends
    // are sorted first so that the extra pixel lies before the smaller one.
    const Pixels px = pixels();
    if (thin)
        px.fill(x0, y0, x1, y1, *c);
    else if (x0 == x1)
        px.fill(x0 - 1, y0 - 1, x0, y1, *c);
    else
        px.fill(x0 - 1, y0 - 1, x1, y0, *c);
    return true;
}

DrawingSurface::Pixels DrawingSurface::pixels()
{
    painter(); // the image is detached for drawing once, when the painter opens
    // Holds a bare pointer into the image, so it is taken anew for each draw and must not be kept
    // across a Resize.
    return Pixels{m_image.bits(), m_image.bytesPerLine(), m_image.width(), m_image.height()};
}

void DrawingSurface::Pixels::fill(int x0, int y0, int x1, int y1, QRgb c) const
{
    // Both ends are inclusive and are cut to the image. A range that is empty or wholly outside
    // writes nothing, which solidBox relies on for boxes too narrow to have an inside.
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, width - 1);
    y1 = std::min(y1, height - 1);
    if (x0 > x1)
        return;
    for (int y = y0; y <= y1; ++y) {
        // The stride counts bytes, so the row is found before the cast to pixels.
        QRgb* row = reinterpret_cast<QRgb*>(bits + y * stride);
        std::fill(row + x0, row + x1 + 1, c);
    }
}

void DrawingSurface::FillBox(float x0, float y0, float x1, float y1, OleColor color)
{
    const QColor c = oleToQColor(color);
    m_currentX = x1;
    m_currentY = y1;
    if (m_image.isNull())
        return;
    // Only the given colour and the draw mode matter here; the surface's pen, fill colour and fill
    // style are not used.
    const QRect box = deviceBox(x0, y0, x1, y1);
    if (m_drawMode == TravinLib::kDrawModeCopyPen && c.alpha() == 255 && m_image.format() == QImage::Format_RGB32 &&
        withinDirectLimit(box.left(), box.top(), box.right(), box.bottom())) {
        pixels().fill(box.left(), box.top(), box.right(), box.bottom(), c.rgb());
        return;
    }
    QPainter& p = painter();
    useComposition(p);
    p.fillRect(box, c);
}

void DrawingSurface::DrawBox(float x0, float y0, float x1, float y1)
{
    m_currentX = x1;
    m_currentY = y1;
    if (m_image.isNull())
        return;
    const QRect box = deviceBox(x0, y0, x1, y1);
    int ix0 = box.left(), ix1 = box.right();
    int iy0 = box.top(), iy1 = box.bottom();
    const bool pen = m_drawStyle != TravinLib::dsTransparent;
    // Also true when there is nothing to draw, so no painter is opened for an invisible box.
    if (solidBox(ix0, iy0, ix1, iy1, pen))
        return;
    QPainter& p = painter();
    useComposition(p);
    usePen(p, pen);
    useBrush(p, true);
    // Without a pen the painter fills the rectangle itself, so the full inclusive box is passed.
    if (!pen) {
        p.drawRect(box);
        return;
    }
    // For width 3, a box from 10 to 20 shrinks to 11 to 19, and the pen centred there covers 10 to
    // 12 and 18 to 20. For width 4 it becomes 12 to 19, because an even pen reaches one pixel
    // further before its line than after it. The lower bound keeps small boxes from turning inside
    // out.
    if (m_drawStyle == TravinLib::dsInsideSolid && m_drawWidth > 1) {
        // The whole line lies inside the rectangle.
        const int inset = m_drawWidth / 2;
        ix0 += inset;
        iy0 += inset;
        ix1 = std::max(ix0, ix1 - (m_drawWidth - 1 - inset));
        iy1 = std::max(iy0, iy1 - (m_drawWidth - 1 - inset));
    }
    // An outline reaches one pixel past the rectangle's width, so the width is the plain
    // difference: from 2 to 10 it is 8, and the outline lies on columns 2 and 10.
    p.drawRect(QRect(ix0, iy0, ix1 - ix0, iy1 - iy0));
}

bool DrawingSurface::solidBox(int x0, int y0, int x1, int y1, bool pen)
{
    // A box without outline and fill draws nothing, whatever the raster operation.
    if (!pen && m_fillStyle == TravinLib::fsTransparent)
        return true;
    // The common boxes of a pass (a block: thin solid outline, solid or no fill; a row band: no
    // outline), copied over what is there, are written straight into the image's pixels exactly
    // as the toolkit draws them: the outline on columns x0 and x1 and rows y0 and y1, the inside
    // between them, a box of a single point not at all; without an outline the fill covers both
    // edges. Anything else goes through the painter.
    const bool fill = m_fillStyle == TravinLib::fsSolid;
    const bool thinPen = m_drawWidth == 1 && (m_drawStyle == TravinLib::dsSolid || m_drawStyle == TravinLib::dsInsideSolid);
    if ((pen && !thinPen) || m_drawMode != TravinLib::kDrawModeCopyPen || (!fill && m_fillStyle != TravinLib::fsTransparent) ||
        m_image.format() != QImage::Format_RGB32 || !withinDirectLimit(x0, y0, x1, y1))
        return false;
    // What lies beyond the image's top, right and bottom edges is cut as the toolkit cuts it; but
    // it leaves out a corner of some outlines cut by the left edge, so those boxes are left to it.
    if (x0 < 0)
        return false;
    std::optional<QRgb> line, inside;
    if (pen && !(line = opaquePixel(m_foreColor)))
        return false;
    if (fill && !(inside = opaquePixel(m_fillColor)))
        return false;

    // All refusals come before this point, so the painter never takes over a half-drawn box.
    const Pixels px = pixels();
    if (!pen) {
        // The inside colour is set here, because a box with neither pen nor fill has already
        // returned.
        px.fill(x0, y0, x1, y1, *inside);
        return true;
    }
    if (x0 == x1 && y0 == y1)
        return true;
    // An outline from 2 to 10 leaves 3 to 9 for the inside. The two rows below take the corners,
    // so the side columns start one pixel further in.
    if (fill)
        px.fill(x0 + 1, y0 + 1, x1 - 1, y1 - 1, *inside);
    px.fill(x0, y0, x1, y0, *line);
    px.fill(x0, y1, x1, y1, *line);
    px.fill(x0, y0 + 1, x0, y1 - 1, *line);
    px.fill(x1, y0 + 1, x1, y1 - 1, *line);
    return true;
}

namespace {
QRectF ellipseRect(double cx, double cy, double radiusPx, float aspect)
{
    // Aspect below 1 flattens the horizontal radius; above 1 the radius is the vertical one.
    double rx = std::fabs(radiusPx), ry = rx;
    // Radius 10 with aspect 0.5 gives 10 across and 5 down; with aspect 2 it gives 5 across and 10
    // down. The larger radius is always the given one for aspects from 0 upwards.
    if (aspect < 1)
        ry = rx * std::fabs(aspect);
    else if (aspect > 1)
        rx = ry / aspect;
    return QRectF(cx - rx, cy - ry, 2 * rx, 2 * ry);
}
} // namespace

void DrawingSurface::DrawEllipse(float x, float y, float radius, float aspect)
{
    m_currentX = x;
    m_currentY = y;
    if (m_image.isNull())
        return;
    QPainter& p = painter();
    useComposition(p);
    usePen(p, m_drawStyle != TravinLib::dsTransparent);
    useBrush(p, true);
    // The radius is measured in horizontal units for both directions, so a circle stays round even
    // when the window's units differ in width and height.
    const double r = radius * twipsPerUnitX() / m_metrics.TwipsPerPixelX;
    p.drawEllipse(ellipseRect(DeviceX(x), DeviceY(y), r, aspect));
}

void DrawingSurface::DrawArc(float x, float y, float radius, float aspect, float arcBegin, float arcEnd)
{
    m_currentX = x;
    m_currentY = y;
    if (m_image.isNull() || m_drawStyle == TravinLib::dsTransparent)
        return;
    QPainter& p = painter();
    useComposition(p);
    usePen(p, true);
    useBrush(p, false);
    const double r = radius * twipsPerUnitX() / m_metrics.TwipsPerPixelX;
    double span = static_cast<double>(arcEnd) - arcBegin;
    // An arc runs counterclockwise from begin to end. From 3π/2 to π/2 the difference is -π, and
    // adding a full turn makes it π, the half that passes through angle 0.
    if (span < 0)
        span += 2 * std::numbers::pi;
    // Qt counts arc angles in sixteenths of a degree, so π/2 becomes 1440.
    const auto sixteenths = [](double rad) { return static_cast<int>(std::lround(rad * 180.0 / std::numbers::pi * 16.0)); };
    p.drawArc(ellipseRect(DeviceX(x), DeviceY(y), r, aspect), sixteenths(arcBegin), sixteenths(span));
}

void DrawingSurface::DrawPicture(float left, float top, float width, float height, const TravinLib::PicturePtr& pict)
{
    if (!pict)
        com::raiseVb(com::vbeObjectNotSet, QStringLiteral("VarnettaLib"));
    // Decoded on each call, and before the test for an empty surface, so an unreadable picture
    // raises its error even when there is nothing to draw on.
    const QImage img = QImage::fromData(pict->data());
    if (img.isNull())
        throw com::ComError(481, QStringLiteral("VarnettaLib"), QStringLiteral("Invalid picture"));
    if (m_image.isNull())
        return;
    const double x0 = DeviceX(left), y0 = DeviceY(top);
    const double x1 = DeviceX(left + width), y1 = DeviceY(top + height);
    QPainter& p = painter();
    useComposition(p);
    // A reversed axis would give a negative width or height. Normalizing swaps the edges, so the
    // picture is placed correctly but not mirrored.
    p.drawImage(QRectF(QPointF(x0, y0), QPointF(x1, y1)).normalized(), img);
}

void DrawingSurface::Print(const QString& text)
{
    // Has to come first even for an empty text, because it refreshes the ascent and height used
    // below.
    const QFont& f = currentQFont();
    // An empty text only moves the print position.
    if (!m_image.isNull() && !text.isEmpty()) {
        QPainter& p = painter();
        useComposition(p);
        // The generation rises with each rebuilt font, so the painter gets the font again only
        // after such a change or when it is new.
        if (!m_painterHasFont || m_painterFont != m_fontGeneration) {
            p.setFont(f);
            m_painterFont = m_fontGeneration;
            m_painterHasFont = true;
        }
        useTextPen(p);
        // The painter takes the baseline while the print position is the top of the line, hence
        // the added ascent.
        p.drawText(QPointF(deviceX(m_currentX), deviceY(m_currentY) + m_fontAscent), text);
    }
    // As after a printed line: the next one starts below, at the window's left edge.
    m_currentY = static_cast<float>(m_currentY + m_fontHeight * m_metrics.TwipsPerPixelY / twipsPerUnitY());
    m_currentX = m_left;
}

bool DrawingSurface::FontKey::sameAs(const TravinLib::FontObject& f)
{
    if (size != f.Size() || bold != f.Bold() || italic != f.Italic() || underline != f.Underline() ||
        strikethrough != f.Strikethrough())
        return false;
    // Names are compared by their characters only when the object was given another copy of one.
    if (name.constData() == f.Name().constData())
        return true;
    if (name != f.Name())
        return false;
    // Taking over the object's copy lets the next call succeed on the pointer test. Equal pointers
    // are proof enough because QString copies on write: while this key holds the buffer, a changed
    // name gets another one.
    name = f.Name();
    return true;
}

const QFont& DrawingSurface::currentQFont() const
{
    const TravinLib::FontObject& f = *m_font;
    if (!m_fontMetrics || !m_fontKey.sameAs(f)) {
        m_fontKey = FontKey{f.Name(), f.Size(), f.Bold(), f.Italic(), f.Underline(), f.Strikethrough()};
        m_qfont = qfontOf(f);
        // Measured at the surface's resolution, so widths agree with what Print draws.
        m_fontMetrics.emplace(m_qfont, &m_metricsDevice);
        m_fontHeight = m_fontMetrics->height();
        m_fontAscent = m_fontMetrics->ascent();
        // Remembered widths belong to the old font. In the table of single characters, -1 marks
        // one not yet measured.
        m_advances.clear();
        m_characterAdvances.fill(-1);
        ++m_fontGeneration;
    }
    return m_qfont;
}

const QFontMetricsF& DrawingSurface::currentMetrics() const
{
    currentQFont();
    return *m_fontMetrics;
}

float DrawingSurface::TextWidth(const QString& text) const
{
    // Both tables hold widths in pixels, not in window units, so a change of window leaves them
    // valid and only a change of font clears them.
    const QFontMetricsF& fm = currentMetrics();
    qreal advance;
    if (text.size() == 1 && text.front().unicode() < m_characterAdvances.size()) {
        // Captions that do not fit are measured by their first character first.
        qreal& known = m_characterAdvances[text.front().unicode()];
        if (known < 0)
            known = fm.horizontalAdvance(text);
        advance = known;
    } else {
        constexpr qsizetype kMaxRemembered = 4096;
        auto it = m_advances.constFind(text);
        if (it == m_advances.constEnd()) {
            // A full table is emptied as a whole, which bounds its memory; this comes before the
            // insertion so that the new iterator stays valid.
            if (m_advances.size() >= kMaxRemembered)
                m_advances.clear();
            it = m_advances.insert(text, fm.horizontalAdvance(text));
        }
        advance = *it;
    }
    // A text of 30 pixels at 15 twips each is 450 twips, or 3 units when a unit is 150 twips.
    return static_cast<float>(advance * m_metrics.TwipsPerPixelX / twipsPerUnitX());
}

float DrawingSurface::TextHeight(const QString& text) const
{
    currentQFont();
    // An empty text counts as one line, and a trailing line break adds another.
    const auto lines = std::max<qsizetype>(1, text.count(QLatin1Char('\n')) + 1);
    return static_cast<float>(lines * m_fontHeight * m_metrics.TwipsPerPixelY / twipsPerUnitY());
}

} // namespace VarnettaLib
