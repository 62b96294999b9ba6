#pragma once
// OLE colours at the Qt edge. A colour crosses interfaces as a 32-bit value: with the high bit
// clear it is RGB with red in the low byte (&H0000FF is red); with the high bit set it names a
// system colour whose index (0 to &H18, the classic Windows list) is in the low byte, taken here
// from the palette role that plays the same part. -1 (&HFFFFFFFF) is "no colour of its own": it
// maps to an invalid QColor and an invalid QColor maps back to -1, so callers test isValid() and
// fall back to their own default. Alpha is not carried; the byte above blue is ignored on reading.
#include <QColor>
#include <QPalette>
#include <cstdint>

namespace common {

using OleColor = int32_t;

constexpr OleColor kNoColor = -1;
constexpr uint32_t kSystemColorFlag = 0x80000000u;

// System colour indices.
enum SystemColor : int {
    vbScrollBars = 0x00,
    vbDesktop = 0x01,
    vbActiveTitleBar = 0x02,
    vbInactiveTitleBar = 0x03,
    vbMenuBar = 0x04,
    vbWindowBackground = 0x05,
    vbWindowFrame = 0x06,
    vbMenuText = 0x07,
    vbWindowText = 0x08,
    vbTitleBarText = 0x09,
    vbActiveBorder = 0x0A,
    vbInactiveBorder = 0x0B,
    vbApplicationWorkspace = 0x0C,
    vbHighlight = 0x0D,
    vbHighlightText = 0x0E,
    vbButtonFace = 0x0F,
    vbButtonShadow = 0x10,
    vbGrayText = 0x11,
    vbButtonText = 0x12,
    vbInactiveCaptionText = 0x13,
    vb3DHighlight = 0x14,
    vb3DDKShadow = 0x15,
    vb3DLight = 0x16,
    vbInfoText = 0x17,
    vbInfoBackground = 0x18,
};

// &H80000000 or'ed with the index (&H80000012 is the button text).
constexpr OleColor systemColor(int index) { return static_cast<OleColor>(kSystemColorFlag | static_cast<uint32_t>(index)); }
constexpr OleColor RGB(int red, int green, int blue)
{
    return static_cast<OleColor>((red & 0xFF) | ((green & 0xFF) << 8) | ((blue & 0xFF) << 16));
}
constexpr bool isSystemColor(OleColor c) { return c != kNoColor && (static_cast<uint32_t>(c) & kSystemColorFlag); }

// The palette role and colour group behind a system colour index; raises 5 for an index beyond
// the table.
void systemColorRole(int index, QPalette::ColorGroup& group, QPalette::ColorRole& role);

// The QColor of an OLE colour. System colours come from Palette (the application's palette when
// none is given). A system colour with an unknown index, or with bits set between the flag and
// the index, raises 5.
QColor toQColor(OleColor color);
QColor toQColor(OleColor color, const QPalette& palette);
// The RGB OLE colour of a QColor (never a system colour); an invalid QColor gives -1.
OleColor fromQColor(const QColor& color);

} // namespace common
