#pragma once
// OLE colours on the drawing surface. A 32-bit OLE colour is an RGB value (red in the low byte)
// or a system colour (&H80000000 plus an index), which the shared colour helpers take from the
// application's palette. A value that is no colour (-1, "no colour of its own", or an unknown
// system index) is refused when it is set, with the invalid-property error 380, as the surface's
// colour properties always refused it.
#include "interfaces/IRenderTarget.h"

#include <QColor>

namespace VarnettaLib {

using TravinLib::OleColor;

// True for an RGB value or a known system colour.
bool isValidOleColor(OleColor c);
// The device colour; raises 380 for a value that is not a colour.
QColor oleToQColor(OleColor c);
// The RGB form (red in the low byte) of a valid colour; raises 380 otherwise.
OleColor oleToRgb(OleColor c);
// The RGB value of a device colour.
OleColor rgbOf(const QColor& c);

} // namespace VarnettaLib
