#pragma once
// SurfaceTarget: IRenderTarget over a DrawingSurface, with the rules that differ between the three
// block-view controls. The grid and the date-time scale keep an x offset (the left edge of the
// caller's window): their surface always starts at x = 0 and every x that reaches a drawing member
// is reduced by the offset. The label list passes the caller's window to its surface unchanged.
// A control implements the contract by owning a surface and one of these (or deriving from it,
// to change Font as the grid does).
#include "interfaces/IRenderTarget.h"
#include "timegrid/drawingsurface.h"

namespace VarnettaLib {

enum class SurfaceKind {
    Grid,          // offset; Scales always takes the window; Box with Fill paints only FillColor
    DateTimeScale, // as the grid, but Scales with a width or height <= 0 keeps the old window
    LabelList,     // no offset; Box with Fill paints FillColor, then the outline; whole ellipses
};

class SurfaceTarget : public virtual TravinLib::IRenderTarget {
public:
    SurfaceTarget(DrawingSurface& surface, SurfaceKind kind);

    DrawingSurface& Surface() { return m_surface; }
    SurfaceKind Kind() const { return m_kind; }
    // The x offset (always 0 on the label list).
    float Offset() const { return m_offset; }

    void Init() override;
    void Done() override;
    TravinLib::IRenderTarget* Scales(float NewScaleLeft, float NewScaleTop, float NewScaleWidth,
                                     float NewScaleHeight) override;
    void ScaleLeft(float v) override;
    float ScaleLeft() override;
    void ScaleWidth(float v) override;
    float ScaleWidth() override;
    void ScaleTop(float v) override;
    float ScaleTop() override;
    void ScaleHeight(float v) override;
    float ScaleHeight() override;
    void Font(const TravinLib::FontObjectPtr& v) override;
    TravinLib::FontObjectPtr Font() override;
    void ForeColor(TravinLib::OleColor v) override;
    TravinLib::OleColor ForeColor() override;
    void BackColor(TravinLib::OleColor v) override;
    TravinLib::OleColor BackColor() override;
    void DrawMode(int32_t v) override;
    int32_t DrawMode() override;
    void DrawStyle(int32_t v) override;
    int32_t DrawStyle() override;
    void LineWeight(int16_t v) override;
    int16_t LineWeight() override;
    TravinLib::OleColor FillColor() override;
    void FillColor(TravinLib::OleColor v) override;
    int32_t FillStyle() override;
    void FillStyle(int32_t v) override;
    TravinLib::IRenderTarget* Text(float X, float Y, const QString& Str) override;
    float TextWidth(const QString& Str) override;
    float TextHeight(const QString& Str) override;
    float ScaleX(float Size, int32_t FromScale, int32_t ToScale) override;
    float ScaleY(float Size, int32_t FromScale, int32_t ToScale) override;
    TravinLib::IRenderTarget* Line(float X0, float Y0, float X1, float Y1) override;
    TravinLib::IRenderTarget* Box(float X0, float Y0, float X1, float Y1, bool Fill) override;
    TravinLib::IRenderTarget* Ellipse(float X, float Y, float Radius, float Aspect, float ArcBegin,
                                      float ArcEnd) override;
    TravinLib::IRenderTarget* Picture(float X0, float Y0, float X1, float Y1,
                                      const TravinLib::PicturePtr& Pict) override;

private:
    bool hasOffset() const { return m_kind != SurfaceKind::LabelList; }
    float shifted(float x) const { return hasOffset() ? x - m_offset : x; }

    DrawingSurface& m_surface;
    SurfaceKind m_kind;
    float m_offset = 0;
    // The last conversion each way between a LineWeight and a pen width.
    struct WeightConversion {
        int16_t lineWeight = 0;
        int16_t penWidth = 0; // 0: none yet
        float twipsPerPixel = 0;
        bool empty() const { return penWidth == 0; }
    };
    WeightConversion m_weights, m_widths;
};

// Pen width in pixels for a LineWeight (units of 15 twips) at t twips per pixel:
// round(max(1, LineWeight x 15 / t)), halves to even; LineWeight x 15 must fit 16 bits (else 6).
int16_t penWidthForLineWeight(int16_t lineWeight, float twipsPerPixel);
// The LineWeight a pen width stands for: round(width x t / 15), halves to even.
int16_t lineWeightForPenWidth(int16_t penWidth, float twipsPerPixel);

} // namespace VarnettaLib
