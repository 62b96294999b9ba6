/*
 * Forwards rendering calls to a DrawingSurface, moving x from the caller's window to the surface's
 * own on the way. Scales or ScaleLeft records the offset first; Text, Line, Box, Ellipse and
 * Picture then subtract it through shifted, so the window has to be set before drawing. Colours,
 * font and styles are held by the surface, while this class keeps the offset and the last weight
 * conversion each way.
 */
#include "timegrid/surfacetarget.h"

#include "timegrid/vbnumeric.h"

#include <algorithm>
#include <numbers>

namespace VarnettaLib {

int16_t penWidthForLineWeight(int16_t lineWeight, float twipsPerPixel)
{
    // The product is narrowed before the division, so the limit on the weight does not depend on
    // the resolution: 2184 gives 32760 and fits, 2185 gives 32775 and raises error 6.
    const int16_t twips = narrowToInteger(static_cast<int32_t>(lineWeight) * 15);
    // The floor of 1 gives a zero or negative weight one pixel, and leaves pen width 0 free to
    // mark an empty WeightConversion. At 6 twips per pixel a weight of 3 gives 45 / 6 = 7.5,
    // rounded to 8.
    return toInteger(std::max(1.0, static_cast<double>(twips) / twipsPerPixel));
}

int16_t lineWeightForPenWidth(int16_t penWidth, float twipsPerPixel)
{
    // Not an exact inverse: at 15 twips per pixel a weight of 0 becomes pen width 1, which reads
    // back as weight 1.
    return toInteger(static_cast<double>(penWidth) * twipsPerPixel / 15.0);
}

SurfaceTarget::SurfaceTarget(DrawingSurface& surface, SurfaceKind kind) : m_surface(surface), m_kind(kind) {}

void SurfaceTarget::Init()
{
    m_surface.AutoRedraw(true);
    m_surface.Cls();
}

void SurfaceTarget::Done() { m_surface.AutoRedraw(false); }

TravinLib::IRenderTarget* SurfaceTarget::Scales(float L, float T, float W, float H)
{
    switch (m_kind) {
    case SurfaceKind::Grid:
        m_offset = L;
        m_surface.Scale(0, T, W, H);
        break;
    case SurfaceKind::DateTimeScale:
        m_offset = L;
        // L is already stored here, so a refused size still shifts later drawing by the new
        // offset.
        if (W > 0 && H > 0)
            m_surface.Scale(0, T, W, H);
        break;
    case SurfaceKind::LabelList:
        m_surface.Scale(L, T, W, H);
        break;
    }
    return nullptr;
}

void SurfaceTarget::ScaleLeft(float v)
{
    if (hasOffset()) {
        m_offset = v;
        // The surface stays at 0 so that shifted x values land in its window; the getter returns
        // m_offset, so callers read back what they set.
        m_surface.ScaleLeft(0);
    } else {
        m_surface.ScaleLeft(v);
    }
}

float SurfaceTarget::ScaleLeft() { return hasOffset() ? m_offset : m_surface.ScaleLeft(); }
void SurfaceTarget::ScaleWidth(float v) { m_surface.ScaleWidth(v); }
float SurfaceTarget::ScaleWidth() { return m_surface.ScaleWidth(); }
void SurfaceTarget::ScaleTop(float v) { m_surface.ScaleTop(v); }
float SurfaceTarget::ScaleTop() { return m_surface.ScaleTop(); }
void SurfaceTarget::ScaleHeight(float v) { m_surface.ScaleHeight(v); }
float SurfaceTarget::ScaleHeight() { return m_surface.ScaleHeight(); }
void SurfaceTarget::Font(const TravinLib::FontObjectPtr& v) { m_surface.Font(v); }
TravinLib::FontObjectPtr SurfaceTarget::Font() { return m_surface.Font(); }
void SurfaceTarget::ForeColor(TravinLib::OleColor v) { m_surface.ForeColor(v); }
TravinLib::OleColor SurfaceTarget::ForeColor() { return m_surface.ForeColor(); }
void SurfaceTarget::BackColor(TravinLib::OleColor v) { m_surface.BackColor(v); }
TravinLib::OleColor SurfaceTarget::BackColor() { return m_surface.BackColor(); }
void SurfaceTarget::DrawMode(int32_t v) { m_surface.DrawMode(narrowToInteger(v)); }
int32_t SurfaceTarget::DrawMode() { return m_surface.DrawMode(); }
void SurfaceTarget::DrawStyle(int32_t v) { m_surface.DrawStyle(narrowToInteger(v)); }
int32_t SurfaceTarget::DrawStyle() { return m_surface.DrawStyle(); }

void SurfaceTarget::LineWeight(int16_t v)
{
    // A pass switches between the same two or three weights for every block.
    const float t = m_surface.Metrics().TwipsPerPixelX;
    // The resolution is part of the cache key, because the same weight needs another pen width
    // when it changes.
    if (m_weights.empty() || v != m_weights.lineWeight || t != m_weights.twipsPerPixel)
        m_weights = WeightConversion{v, penWidthForLineWeight(v, t), t};
    m_surface.DrawWidth(m_weights.penWidth);
}

int16_t SurfaceTarget::LineWeight()
{
    const float t = m_surface.Metrics().TwipsPerPixelX;
    const int16_t width = m_surface.DrawWidth();
    if (m_widths.empty() || width != m_widths.penWidth || t != m_widths.twipsPerPixel)
        m_widths = WeightConversion{lineWeightForPenWidth(width, t), width, t};
    return m_widths.lineWeight;
}

TravinLib::OleColor SurfaceTarget::FillColor() { return m_surface.FillColor(); }
void SurfaceTarget::FillColor(TravinLib::OleColor v) { m_surface.FillColor(v); }
int32_t SurfaceTarget::FillStyle() { return m_surface.FillStyle(); }
void SurfaceTarget::FillStyle(int32_t v) { m_surface.FillStyle(narrowToInteger(v)); }

TravinLib::IRenderTarget* SurfaceTarget::Text(float X, float Y, const QString& Str)
{
    m_surface.CurrentX(shifted(X));
    m_surface.CurrentY(Y);
    m_surface.Print(Str);
    return this;
}

float SurfaceTarget::TextWidth(const QString& Str) { return m_surface.TextWidth(Str); }
float SurfaceTarget::TextHeight(const QString& Str) { return m_surface.TextHeight(Str); }
float SurfaceTarget::ScaleX(float Size, int32_t FromScale, int32_t ToScale) { return m_surface.ScaleX(Size, FromScale, ToScale); }
float SurfaceTarget::ScaleY(float Size, int32_t FromScale, int32_t ToScale) { return m_surface.ScaleY(Size, FromScale, ToScale); }

TravinLib::IRenderTarget* SurfaceTarget::Line(float X0, float Y0, float X1, float Y1)
{
    m_surface.DrawLine(shifted(X0), Y0, shifted(X1), Y1);
    return this;
}

TravinLib::IRenderTarget* SurfaceTarget::Box(float X0, float Y0, float X1, float Y1, bool Fill)
{
    // Clipping is done in surface coordinates, after the shift. With offset 40000 and a window 7
    // wide, a box from 39998 to 40003 becomes -2 to 3 and is cut to 0 to 3; one from 40008 to
    // 40010 becomes 8 to 7 and is dropped. A box passed in with zero width inside the window is
    // still drawn.
    const float ox0 = shifted(X0), ox1 = shifted(X1);
    const float left = m_surface.ScaleLeft(), top = m_surface.ScaleTop();
    const float right = left + m_surface.ScaleWidth(), bottom = top + m_surface.ScaleHeight();
    const float x0 = std::max(ox0, left), y0 = std::max(Y0, top);
    const float x1 = std::min(ox1, right), y1 = std::min(Y1, bottom);
    // A box wholly outside the window would come out of the clipping inverted, or squeezed onto
    // the window's edge; it draws nothing.
    if (x0 > x1 || y0 > y1 || (x0 == x1 && ox0 < ox1) || (y0 == y1 && Y0 < Y1))
        return this;
    if (Fill)
        m_surface.FillBox(x0, y0, x1, y1, m_surface.FillColor());
    if (!Fill || m_kind == SurfaceKind::LabelList)
        m_surface.DrawBox(x0, y0, x1, y1);
    return this;
}

TravinLib::IRenderTarget* SurfaceTarget::Ellipse(float X, float Y, float Radius, float Aspect, float ArcBegin,
                                                 float ArcEnd)
{
    // The end angle must equal 2 pi rounded to float exactly; a nearby value such as 6.28 is drawn
    // as an arc.
    const bool whole = m_kind == SurfaceKind::LabelList && ArcBegin == 0 &&
                       ArcEnd == static_cast<float>(2 * std::numbers::pi);
    if (whole)
        m_surface.DrawEllipse(shifted(X), Y, Radius, Aspect);
    else
        m_surface.DrawArc(shifted(X), Y, Radius, Aspect, ArcBegin, ArcEnd);
    return this;
}

TravinLib::IRenderTarget* SurfaceTarget::Picture(float X0, float Y0, float X1, float Y1,
                                                 const TravinLib::PicturePtr& Pict)
{
    // Width and height are differences, so the offset cancels out and only the left edge is
    // shifted.
    m_surface.DrawPicture(shifted(X0), Y0, X1 - X0, Y1 - Y0, Pict);
    return this;
}

} // namespace VarnettaLib
