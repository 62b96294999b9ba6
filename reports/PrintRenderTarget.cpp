/*
 * Maps report coordinates through a page window into twips, converts the twips into the printer's
 * own user scale and passes the drawing on to the printer. The window and the user scale are kept
 * here, while the printer is looked up again at each call. Window also resets the user scale to
 * one unit per twip, so a scale of the caller's own has to be set after it. Rounding and
 * whole-number arithmetic go through helpers that raise an error on overflow or division by zero,
 * so a window not yet set shows up as an error at the first mapping.
 */
#include "reports/PrintRenderTarget.h"

#include "platform/com/comerror.h"
#include "platform/com/variant.h"
#include "printer/printer.h"
#include "reports/modPelmoraReport.h"

#include <cmath>
#include <numbers>

namespace PelmoraRpt {

namespace {

const QString kSource = QString::fromLatin1(kAppTitle);

[[noreturn]] void overflow() { com::raiseVb(com::vbeOverflow, kSource); }
[[noreturn]] void divisionByZero() { com::raiseVb(com::vbeDivByZero, kSource); }

// [v]: the nearest whole number, halves to the even one; outside 32 bits raises 6.
int32_t whole(double v)
{
    const double r = com::roundHalfEven(v);
    // The test is written as a negated range so that a NaN, which fails both comparisons, also
    // raises the overflow. Casting a value outside the range to int32_t would be undefined.
    if (!(r >= -2147483648.0 && r <= 2147483647.0))
        overflow();
    return static_cast<int32_t>(r);
}

int16_t narrow16(int32_t v)
{
    if (v < -32768 || v > 32767)
        overflow();
    return static_cast<int16_t>(v);
}

int32_t add32(int32_t a, int32_t b)
{
    // Signed overflow is undefined in C++, so the builtin does the sum and reports whether it
    // fitted. The two helpers below work the same way.
    int32_t r = 0;
    if (__builtin_add_overflow(a, b, &r))
        overflow();
    return r;
}

int32_t sub32(int32_t a, int32_t b)
{
    int32_t r = 0;
    if (__builtin_sub_overflow(a, b, &r))
        overflow();
    return r;
}

int32_t mul32(int32_t a, int32_t b)
{
    int32_t r = 0;
    if (__builtin_mul_overflow(a, b, &r))
        overflow();
    return r;
}

double divide(double a, double b)
{
    // Floating-point division by zero would quietly give infinity or NaN, which would then travel
    // on into the coordinates.
    if (b == 0)
        divisionByZero();
    return a / b;
}

} // namespace

PrintRenderTarget::PrintRenderTarget()
{
    if (const printer::PrinterPtr first = FirstPrinter())
        Host(first);
}

PrintRenderTarget::PrintRenderTarget(std::shared_ptr<printer::Printer> fixed) : m_fixed(std::move(fixed))
{
    // A null pointer leaves the window empty, and the target then works on the printer in use.
    if (m_fixed) {
        const float left = m_fixed->ScaleLeft(), top = m_fixed->ScaleTop();
        Window(left, top, left + m_fixed->ScaleWidth(), top + m_fixed->ScaleHeight());
    }
}

// Use the reference within one operation and do not store it. Without a fixed printer the next
// call may find another one in use.
printer::Printer& PrintRenderTarget::printer() const
{
    if (m_fixed)
        return *m_fixed;
    const printer::PrinterPtr p = printer::CurrentPrinter();
    if (!p)
        throw com::ComError(482, kSource, QStringLiteral("Printer error: no printer is installed"));
    return *p;
}

// This reports the printer in use even when the target draws on a fixed one.
com::ObjectPtr PrintRenderTarget::Host() const { return printer::CurrentPrinter(); }

void PrintRenderTarget::Host(const com::ObjectPtr& NewHost)
{
    if (!NewHost)
        com::raiseVb(com::vbeObjectNotSet, kSource);
    // Both checks come before the first change, so a wrong argument leaves the printer in use, its
    // settings and the window as they were.
    const printer::PrinterPtr source = std::dynamic_pointer_cast<printer::Printer>(NewHost);
    if (!source)
        com::raiseVb(com::vbeTypeMismatch, kSource);

    // The match is by name and not by pointer, since NewHost may be an object that is not in the
    // list itself.
    const QString name = source->DeviceName();
    for (const printer::PrinterPtr& p : printer::Printers())
        if (p->DeviceName() == name) {
            printer::SetCurrentPrinter(p);
            break;
        }

    // With a fixed printer this is that printer and not the one just chosen, so the settings and
    // the window below go to the fixed one.
    printer::Printer& target = printer();
    // Just ComError is swallowed; any other exception leaves Host. Reading the source is inside
    // the step too, so a source without colour, whose getter raises 483, loses that one setting
    // and the copy goes on.
    const auto attempt = [](auto&& step) {
        try {
            step();
        } catch (const com::ComError&) {
            // A setting this device cannot take is skipped; the next one is still tried.
        }
    };
    attempt([&] { target.Copies(source->Copies()); });
    attempt([&] { target.Font(source->Font()); });
    attempt([&] { if (const int32_t v = source->ColorMode()) target.ColorMode(v); });
    attempt([&] { if (const int32_t v = source->Duplex()) target.Duplex(v); });
    attempt([&] { if (const int32_t v = source->Orientation()) target.Orientation(v); });
    attempt([&] { if (const int32_t v = source->PaperBin()) target.PaperBin(v); });
    attempt([&] { if (const int32_t v = source->PaperSize()) target.PaperSize(v); });
    attempt([&] { if (const int32_t v = source->PrintQuality()) target.PrintQuality(v); });

    // The area is read after the settings are copied, because orientation and paper size change
    // it: turning an A4 page to landscape swaps its width and height.
    const float left = target.ScaleLeft(), top = target.ScaleTop();
    Window(left, top, left + target.ScaleWidth(), top + target.ScaleHeight());
}

// --- page window -----------------------------------------------------------------------------

int32_t PrintRenderTarget::windowRight() const { return add32(m_windowLeft, m_windowWidth); }
int32_t PrintRenderTarget::windowBottom() const { return add32(m_windowTop, m_windowHeight); }

float PrintRenderTarget::MapX(float X) const
{
    // With a window starting at 500 and 10000 wide and a user scale from 0 to 100, X = 25 gives
    // 500 + 25 * 10000 / 100 = 3000. The work is done in double so that the product does not lose
    // digits before the division.
    return static_cast<float>(m_windowLeft + divide((static_cast<double>(X) - m_scaleLeft) * m_windowWidth, m_scaleWidth));
}

float PrintRenderTarget::MapY(float Y) const
{
    return static_cast<float>(m_windowTop + divide((static_cast<double>(Y) - m_scaleTop) * m_windowHeight, m_scaleHeight));
}

QPoint PrintRenderTarget::OutCode(int32_t x, int32_t y) const
{
    // With a window from 500 to 10500, x = 10500 gives 0 and x = 10501 gives 1. Y grows downwards,
    // so -1 in the second part means above the window.
    const int32_t right = windowRight(), bottom = windowBottom();
    const int h = x < m_windowLeft ? -1 : (x > right ? 1 : 0);
    const int v = y < m_windowTop ? -1 : (y > bottom ? 1 : 0);
    return QPoint(h, v);
}

// Page twips per user unit across and down; a window not yet set divides by zero.
double PrintRenderTarget::windowToTwipsX() const { return divide(m_windowWidth, m_scaleWidth); }
double PrintRenderTarget::windowToTwipsY() const { return divide(m_windowHeight, m_scaleHeight); }

// --- IPrinterDevice --------------------------------------------------------------------------

void PrintRenderTarget::BeginDoc() { printer().BackgroundTransparent(true); }
void PrintRenderTarget::EndDoc() { printer().EndDoc(); }
void PrintRenderTarget::KillDoc() { printer().KillDoc(); }

void PrintRenderTarget::NewPage()
{
    printer::Printer& p = printer();
    p.NewPage();
    // BeginDoc sets this for the first page; setting it again here makes it hold for the pages
    // that follow.
    p.BackgroundTransparent(true);
}

int32_t PrintRenderTarget::Page() { return printer().Page(); }
float PrintRenderTarget::Width() { return static_cast<float>(printer().Width()); }
float PrintRenderTarget::Height() { return static_cast<float>(printer().Height()); }

void PrintRenderTarget::Window(float X0, float Y0, float X1, float Y1)
{
    // The four values are worked out before the first is stored, so an overflow leaves the old
    // window whole. The width is rounded from the difference and not from the two edges: 0.4 to
    // 10.6 gives a width of 10, although the edges alone would round to 0 and 11.
    const int32_t left = whole(X0), width = whole(X1 - X0);
    const int32_t top = whole(Y0), height = whole(Y1 - Y0);
    m_windowLeft = left;
    m_windowWidth = width;
    m_windowTop = top;
    m_windowHeight = height;
    // User units now start at the window's corner and equal twips, until Scales or one of the
    // scale setters changes that.
    m_scaleLeft = 0;
    m_scaleTop = 0;
    m_scaleWidth = static_cast<float>(width);
    m_scaleHeight = static_cast<float>(height);
}

// --- IRenderTarget ---------------------------------------------------------------------------

void PrintRenderTarget::Init() { printer().ScaleMode(TravinLib::smTwips); }

void PrintRenderTarget::Done() {}

// The values are stored unchecked, so a zero width or height raises the division error at the next
// mapping. The result is nullptr, so a further call cannot be chained to this one.
TravinLib::IRenderTarget* PrintRenderTarget::Scales(float NewScaleLeft, float NewScaleTop, float NewScaleWidth,
                                                    float NewScaleHeight)
{
    m_scaleLeft = NewScaleLeft;
    m_scaleTop = NewScaleTop;
    m_scaleWidth = NewScaleWidth;
    m_scaleHeight = NewScaleHeight;
    return nullptr;
}

void PrintRenderTarget::Font(const TravinLib::FontObjectPtr& v) { printer().Font(v); }
TravinLib::FontObjectPtr PrintRenderTarget::Font() { return printer().Font(); }
void PrintRenderTarget::ForeColor(TravinLib::OleColor v) { printer().ForeColor(v); }
TravinLib::OleColor PrintRenderTarget::ForeColor() { return printer().ForeColor(); }
// The drawing contract passes 32 bits and the printer takes 16. A value that does not fit raises
// an overflow instead of being cut to another mode.
void PrintRenderTarget::DrawMode(int32_t v) { printer().DrawMode(narrow16(v)); }
int32_t PrintRenderTarget::DrawMode() { return printer().DrawMode(); }
void PrintRenderTarget::DrawStyle(int32_t v) { printer().DrawStyle(narrow16(v)); }
int32_t PrintRenderTarget::DrawStyle() { return printer().DrawStyle(); }
TravinLib::OleColor PrintRenderTarget::FillColor() { return printer().FillColor(); }
void PrintRenderTarget::FillColor(TravinLib::OleColor v) { printer().FillColor(v); }
int32_t PrintRenderTarget::FillStyle() { return printer().FillStyle(); }
void PrintRenderTarget::FillStyle(int32_t v) { printer().FillStyle(narrow16(v)); }

void PrintRenderTarget::LineWeight(int16_t v)
{
    // The weight counts screen pixels of 15 twips; the printer's pen counts its own dots.
    const int16_t twips = narrow16(static_cast<int32_t>(v) * 15);
    // A weight of 2 is 30 twips; with 4.8 twips to a dot that is 6.25, so the pen gets 6 dots. A
    // weight above 2184 raises an overflow, as 2185 * 15 no longer fits in 16 bits.
    printer::Printer& p = printer();
    // At least one dot is kept, so a weight of 0 still draws the thinnest line.
    const double dots = std::max(divide(twips, p.TwipsPerPixelX()), 1.0);
    p.DrawWidth(narrow16(whole(dots)));
}

int16_t PrintRenderTarget::LineWeight()
{
    printer::Printer& p = printer();
    // This turns the setter's sum round, and the rounding hides the loss: 6 dots of 4.8 twips are
    // 28.8 twips, or 1.92, which reads back as 2.
    return narrow16(whole(p.TwipsPerPixelX() * p.DrawWidth() / 15.0));
}

float PrintRenderTarget::TextWidth(const QString& Str)
{
    printer::Printer& p = printer();
    // The printer measures in its own user scale, so the width goes to twips first and from there
    // to this target's units. In a window of 10000 twips with a scale width of 100, a text of 300
    // twips is 3 units wide.
    const double twips = p.ScaleX(p.TextWidth(Str), TravinLib::smUser, TravinLib::smTwips);
    return static_cast<float>(divide(twips * m_scaleWidth, m_windowWidth));
}

float PrintRenderTarget::TextHeight(const QString& Str)
{
    printer::Printer& p = printer();
    const double twips = p.ScaleY(p.TextHeight(Str), TravinLib::smUser, TravinLib::smTwips);
    return static_cast<float>(divide(twips * m_scaleHeight, m_windowHeight));
}

// User units (mode 0) are measured against the page window, as the mapping and the text extents
// are; the other modes are the printer's own conversions.
float PrintRenderTarget::ScaleX(float Size, int32_t FromScale, int32_t ToScale)
{
    // This converts a length and not a position, so the left edges of window and scale play no
    // part. Twips are the middle step whenever user units stand on either side.
    double twips = 0;
    if (FromScale == TravinLib::smUser) {
        twips = Size * windowToTwipsX();
    } else {
        printer::Printer& p = printer();
        // With no user units on either side the page window is not consulted, so this path also
        // works while the window is empty.
        if (ToScale != TravinLib::smUser)
            return p.ScaleX(Size, FromScale, ToScale);
        twips = p.ScaleX(Size, FromScale, TravinLib::smTwips);
    }
    if (ToScale == TravinLib::smUser)
        return static_cast<float>(divide(twips * m_scaleWidth, m_windowWidth));
    return printer().ScaleX(static_cast<float>(twips), TravinLib::smTwips, ToScale);
}

float PrintRenderTarget::ScaleY(float Size, int32_t FromScale, int32_t ToScale)
{
    // The same three paths as in ScaleX, with the heights of window and scale in place of the
    // widths.
    double twips = 0;
    if (FromScale == TravinLib::smUser) {
        twips = Size * windowToTwipsY();
    } else {
        printer::Printer& p = printer();
        if (ToScale != TravinLib::smUser)
            return p.ScaleY(Size, FromScale, ToScale);
        twips = p.ScaleY(Size, FromScale, TravinLib::smTwips);
    }
    if (ToScale == TravinLib::smUser)
        return static_cast<float>(divide(twips * m_scaleHeight, m_windowHeight));
    return printer().ScaleY(static_cast<float>(twips), TravinLib::smTwips, ToScale);
}

TravinLib::IRenderTarget* PrintRenderTarget::Text(float X, float Y, const QString& Str)
{
    // A text is drawn whole or not at all. Both its top left and its bottom right corner must lie
    // in the window; otherwise nothing is printed and the result is nullptr.
    const float x = MapX(X), y = MapY(Y);
    if (OutCode(whole(x), whole(y)) != QPoint(0, 0))
        return nullptr;
    printer::Printer& p = printer();
    const double w = p.ScaleX(p.TextWidth(Str), TravinLib::smUser, TravinLib::smTwips);
    const double h = p.ScaleY(p.TextHeight(Str), TravinLib::smUser, TravinLib::smTwips);
    if (OutCode(whole(x + w), whole(y + h)) != QPoint(0, 0))
        return nullptr;
    // Print starts at the printer's current position, so both coordinates have to be set first, in
    // the printer's units and not in this target's.
    p.CurrentX(p.ScaleX(x, TravinLib::smTwips, TravinLib::smUser));
    p.CurrentY(p.ScaleY(y, TravinLib::smTwips, TravinLib::smUser));
    p.BackgroundTransparent(true);
    p.Print(Str);
    return this;
}

TravinLib::IRenderTarget* PrintRenderTarget::Line(float X0, float Y0, float X1, float Y1)
{
    int32_t xa = whole(MapX(X0)), ya = whole(MapY(Y0));
    int32_t xb = whole(MapX(X1)), yb = whole(MapY(Y1));
    const int32_t left = m_windowLeft, right = windowRight();
    const int32_t top = m_windowTop, bottom = windowBottom();
    // Cohen-Sutherland: an outside end moves onto the edge its code names along the line through
    // the two current ends, and the codes are worked out again after every move. Each move puts
    // one end on an edge, so four moves at most can remain useful.
    for (int moves = 0;; ++moves) {
        const QPoint a = OutCode(xa, ya), b = OutCode(xb, yb);
        if (a == QPoint(0, 0) && b == QPoint(0, 0))
            break;
        // A product of 1 means that both ends lie beyond the same edge, so no part of the line can
        // be seen; ends on opposite sides give -1 and go on. The limit of 8 ends the loop should
        // rounding keep an end outside.
        if (a.x() * b.x() >= 1 || a.y() * b.y() >= 1 || moves >= 8)
            return this;
        if (a.x() != 0) {
            const int32_t xe = a.x() < 0 ? left : right;
            // With left at 0, the line from (-50, 0) to (50, 100) gives 100 * 50 / 100 + 0 = 50,
            // so the first end moves to (0, 50). The divisor is not zero, because ends with the
            // same x would have had the same code and been turned away above. The product has to
            // fit in 32 bits: 50000 by 50000 raises an overflow.
            ya = whole(static_cast<double>(mul32(sub32(yb, ya), sub32(xe, xa))) / sub32(xb, xa) + ya);
            xa = xe;
        } else if (a.y() != 0) {
            const int32_t ye = a.y() < 0 ? top : bottom;
            xa = whole(static_cast<double>(mul32(sub32(ye, ya), sub32(xb, xa))) / sub32(yb, ya) + xa);
            ya = ye;
        } else if (b.x() != 0) {
            const int32_t xe = b.x() < 0 ? left : right;
            // The second end is moved with itself as the origin. Both differences change sign
            // together, so the slope is the same as above.
            yb = whole(static_cast<double>(mul32(sub32(xe, xb), sub32(ya, yb))) / sub32(xa, xb) + yb);
            xb = xe;
        } else {
            const int32_t ye = b.y() < 0 ? top : bottom;
            xb = whole(static_cast<double>(mul32(sub32(xa, xb), sub32(ye, yb))) / sub32(ya, yb) + xb);
            yb = ye;
        }
    }
    // An end clipped onto the other, or a line without length from the start, draws nothing.
    if (xa == xb && ya == yb)
        return this;
    printer::Printer& p = printer();
    p.Line(p.ScaleX(xa, TravinLib::smTwips, TravinLib::smUser), p.ScaleY(ya, TravinLib::smTwips, TravinLib::smUser),
           p.ScaleX(xb, TravinLib::smTwips, TravinLib::smUser), p.ScaleY(yb, TravinLib::smTwips, TravinLib::smUser));
    return this;
}

TravinLib::IRenderTarget* PrintRenderTarget::Box(float X0, float Y0, float X1, float Y1, bool Fill)
{
    // The corners may come in any order: the test below rejects a box just when both lie beyond
    // the same edge.
    const float x0 = MapX(X0), x1 = MapX(X1), y0 = MapY(Y0), y1 = MapY(Y1);
    const float left = static_cast<float>(m_windowLeft), right = static_cast<float>(windowRight());
    const float top = static_cast<float>(m_windowTop), bottom = static_cast<float>(windowBottom());
    // A box wholly beyond one edge would only leave a stray mark on that edge.
    if ((x0 < left && x1 < left) || (x0 > right && x1 > right) || (y0 < top && y1 < top) ||
        (y0 > bottom && y1 > bottom))
        return this;
    // A box that is partly outside is cut by moving its corners onto the window's edges, so its
    // outline then runs along that edge.
    const auto clampX = [&](float x) { return Min(Max(x, left), right); };
    const auto clampY = [&](float y) { return Min(Max(y, top), bottom); };
    printer::Printer& p = printer();
    p.Box(p.ScaleX(clampX(x0), TravinLib::smTwips, TravinLib::smUser), p.ScaleY(clampY(y0), TravinLib::smTwips, TravinLib::smUser),
          p.ScaleX(clampX(x1), TravinLib::smTwips, TravinLib::smUser), p.ScaleY(clampY(y1), TravinLib::smTwips, TravinLib::smUser),
          Fill);
    return this;
}

TravinLib::IRenderTarget* PrintRenderTarget::Ellipse(float X, float Y, float Radius, float Aspect, float ArcBegin,
                                                     float ArcEnd)
{
    const float x = MapX(X), y = MapY(Y);
    // The radius follows the horizontal scale alone, and Aspect is handed on unchanged. The figure
    // is mapped but not cut at the window, so the caller has to keep it inside.
    const double radius = Radius * windowToTwipsX();
    printer::Printer& p = printer();
    const float px = p.ScaleX(x, TravinLib::smTwips, TravinLib::smUser);
    const float py = p.ScaleY(y, TravinLib::smTwips, TravinLib::smUser);
    const float pr = p.ScaleX(static_cast<float>(radius), TravinLib::smTwips, TravinLib::smUser);
    // The full circle is recognised by exact comparison, so the caller has to pass 0 and the float
    // nearest to two pi. Other angles go to the printer as an arc.
    if (ArcBegin == 0 && ArcEnd == static_cast<float>(2 * std::numbers::pi))
        p.Circle(px, py, pr, Aspect);
    else
        p.Circle(px, py, pr, Aspect, ArcBegin, ArcEnd);
    return this;
}

TravinLib::IRenderTarget* PrintRenderTarget::Picture(float X0, float Y0, float X1, float Y1,
                                                     const TravinLib::PicturePtr& Pict)
{
    // The size is the difference of the mapped corners, so corners given in reverse order yield a
    // negative size. The picture is not cut at the window.
    const float x0 = MapX(X0), y0 = MapY(Y0), x1 = MapX(X1), y1 = MapY(Y1);
    printer::Printer& p = printer();
    p.PaintPicture(Pict, p.ScaleX(x0, TravinLib::smTwips, TravinLib::smUser), p.ScaleY(y0, TravinLib::smTwips, TravinLib::smUser),
                   p.ScaleX(x1 - x0, TravinLib::smTwips, TravinLib::smUser), p.ScaleY(y1 - y0, TravinLib::smTwips, TravinLib::smUser));
    return this;
}

} // namespace PelmoraRpt
