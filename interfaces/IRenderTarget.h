#pragma once
// IRenderTarget: the one drawing contract of the block-view controls. A render pass is handed a
// target and calls only these members, so the same pass draws on a control's own window, on the
// print preview or on the printer. The members keep their slot order. Coordinates are 32-bit
// floats in the target's user units; colours are 32-bit OLE colours (red in the low byte, the
// high bit marking a system colour). Drawing members return the target itself as a plain,
// non-owning pointer; Scales always returns nullptr. A member lets the errors of its surface
// (com::ComError) through unchanged and handles none itself.
//
// Expected calling order: Init, Scales, any mix of state changes and drawing calls, Done.
#include "interfaces/FontObject.h"
#include "interfaces/IResources.h"
#include "platform/com/object.h"

#include <QString>
#include <cstdint>
#include <memory>

namespace TravinLib {

using OleColor = uint32_t;

// Scale modes of ScaleX and ScaleY.
enum EScaleMode : int32_t {
    smUser = 0,
    smTwips = 1,
    smPoints = 2,
    smPixels = 3,
    smCharacters = 4,
    smInches = 5,
    smMillimeters = 6,
    smCentimeters = 7,
};

// FillStyle codes.
enum EFillStyle : int32_t {
    fsSolid = 0,
    fsTransparent = 1,
    fsHorizontalLine = 2,
    fsVerticalLine = 3,
    fsUpwardDiagonal = 4,
    fsDownwardDiagonal = 5,
    fsCross = 6,
    fsDiagonalCross = 7,
};

// DrawStyle codes.
enum EDrawStyle : int32_t {
    dsSolid = 0,
    dsDash = 1,
    dsDot = 2,
    dsDashDot = 3,
    dsDashDotDot = 4,
    dsTransparent = 5,
    dsInsideSolid = 6,
};

// DrawMode 1 to 16 are the sixteen raster operations of a pen; 13 is the ordinary copy.
constexpr int32_t kDrawModeCopyPen = 13;

class IRenderTarget : public virtual com::Object {
public:
    virtual void Init() = 0;                                                                   // 1
    virtual void Done() = 0;                                                                   // 2
    virtual IRenderTarget* Scales(float NewScaleLeft, float NewScaleTop, float NewScaleWidth,
                                  float NewScaleHeight) = 0;                                   // 3
    virtual void ScaleLeft(float v) = 0;                                                       // 4
    virtual float ScaleLeft() = 0;                                                             // 5
    virtual void ScaleWidth(float v) = 0;                                                      // 6
    virtual float ScaleWidth() = 0;                                                            // 7
    virtual void ScaleTop(float v) = 0;                                                        // 8
    virtual float ScaleTop() = 0;                                                              // 9
    virtual void ScaleHeight(float v) = 0;                                                     // 10
    virtual float ScaleHeight() = 0;                                                           // 11
    virtual void Font(const FontObjectPtr& v) = 0;                                             // 12
    virtual FontObjectPtr Font() = 0;                                                          // 13
    virtual void ForeColor(OleColor v) = 0;                                                    // 14
    virtual OleColor ForeColor() = 0;                                                          // 15
    virtual void BackColor(OleColor v) = 0;                                                    // 16
    virtual OleColor BackColor() = 0;                                                          // 17
    virtual void DrawMode(int32_t v) = 0;                                                      // 18
    virtual int32_t DrawMode() = 0;                                                            // 19
    virtual void DrawStyle(int32_t v) = 0;                                                     // 20
    virtual int32_t DrawStyle() = 0;                                                           // 21
    virtual void LineWeight(int16_t v) = 0;                                                    // 22
    virtual int16_t LineWeight() = 0;                                                          // 23
    virtual OleColor FillColor() = 0;                                                          // 24
    virtual void FillColor(OleColor v) = 0;                                                    // 25
    virtual int32_t FillStyle() = 0;                                                           // 26
    virtual void FillStyle(int32_t v) = 0;                                                     // 27
    virtual IRenderTarget* Text(float X, float Y, const QString& Str) = 0;                     // 28
    virtual float TextWidth(const QString& Str) = 0;                                           // 29
    virtual float TextHeight(const QString& Str) = 0;                                          // 30
    virtual float ScaleX(float Size, int32_t FromScale, int32_t ToScale) = 0;                  // 31
    virtual float ScaleY(float Size, int32_t FromScale, int32_t ToScale) = 0;                  // 32
    virtual IRenderTarget* Line(float X0, float Y0, float X1, float Y1) = 0;                   // 33
    virtual IRenderTarget* Box(float X0, float Y0, float X1, float Y1, bool Fill) = 0;         // 34
    virtual IRenderTarget* Ellipse(float X, float Y, float Radius, float Aspect, float ArcBegin,
                                   float ArcEnd) = 0;                                          // 35
    virtual IRenderTarget* Picture(float X0, float Y0, float X1, float Y1,
                                   const PicturePtr& Pict) = 0;                                // 36
};

using IRenderTargetPtr = std::shared_ptr<IRenderTarget>;

} // namespace TravinLib
