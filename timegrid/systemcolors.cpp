#include "timegrid/systemcolors.h"

#include "timegrid/vbnumeric.h"

#include <array>

namespace VarnettaLib {

namespace {
// Indices 0 to 30 of the system colour table, as 0xRRGGBB.
constexpr std::array<uint32_t, 31> kSystemColors = {
    0xD4D0C8, // 0 scroll bar
    0x3A6EA5, // 1 desktop
    0x0A246A, // 2 active title bar
    0x808080, // 3 inactive title bar
    0xD4D0C8, // 4 menu bar
    0xFFFFFF, // 5 window background
    0x000000, // 6 window frame
    0x000000, // 7 menu text
    0x000000, // 8 window text
    0xFFFFFF, // 9 active title bar text
    0xD4D0C8, // 10 active border
    0xD4D0C8, // 11 inactive border
    0x808080, // 12 application workspace
    0x0A246A, // 13 highlight
    0xFFFFFF, // 14 highlight text
    0xD4D0C8, // 15 button face
    0x808080, // 16 button shadow
    0x808080, // 17 grey text
    0x000000, // 18 button text
    0xD4D0C8, // 19 inactive title bar text
    0xFFFFFF, // 20 button highlight
    0x404040, // 21 3D dark shadow
    0xD4D0C8, // 22 3D light
    0x000000, // 23 tool tip text
    0xFFFFE1, // 24 tool tip background
    0xB5B5B5, // 25 (unused index, kept grey)
    0x000080, // 26 hot-tracked item
    0xA6CAF0, // 27 active title gradient
    0xC0C0C0, // 28 inactive title gradient
    0x316AC5, // 29 highlighted menu item
    0xD4D0C8, // 30 menu bar (flat menus)
};
} // namespace

bool isValidOleColor(OleColor c)
{
    if ((c & 0xFF000000u) == 0)
        return true;
    return (c & 0xFFFFFF00u) == 0x80000000u && (c & 0xFFu) < kSystemColors.size();
}

OleColor oleToRgb(OleColor c)
{
    if (!isValidOleColor(c))
        raiseInvalidPropertyValue();
    if ((c & 0x80000000u) == 0)
        return c;
    const uint32_t rgb = kSystemColors[c & 0xFFu];
    return ((rgb >> 16) & 0xFFu) | (rgb & 0xFF00u) | ((rgb & 0xFFu) << 16);
}

QColor oleToQColor(OleColor c)
{
    const OleColor v = oleToRgb(c);
    return QColor(static_cast<int>(v & 0xFFu), static_cast<int>((v >> 8) & 0xFFu), static_cast<int>((v >> 16) & 0xFFu));
}

OleColor rgbOf(const QColor& c)
{
    return static_cast<OleColor>(c.red()) | (static_cast<OleColor>(c.green()) << 8) |
           (static_cast<OleColor>(c.blue()) << 16);
}

} // namespace VarnettaLib
