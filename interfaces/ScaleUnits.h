#pragma once
// Twips in one unit of each fixed scale mode, shared by every drawing surface: 1 twips, 2 points,
// 3 pixels, 4 characters (120 x 240 twips), 5 inches, 6 millimetres, 7 centimetres. A pixel is
// the surface's own (a printer's pixel is its dot, not the screen's). Mode 0, the user scale, and
// numbers that are no scale mode have no fixed size: nothing.
#include <cstdint>
#include <optional>

namespace TravinLib {

inline std::optional<double> TwipsPerScaleUnit(int32_t mode, bool horizontal, double twipsPerPixelX,
                                               double twipsPerPixelY)
{
    switch (mode) {
    case 1: return 1.0;
    case 2: return 20.0;
    case 3: return horizontal ? twipsPerPixelX : twipsPerPixelY;
    case 4: return horizontal ? 120.0 : 240.0;
    case 5: return 1440.0;
    case 6: return 1440.0 / 25.4;
    case 7: return 1440.0 / 2.54;
    default: return std::nullopt;
    }
}

} // namespace TravinLib
