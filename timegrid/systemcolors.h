#pragma once
// OLE colours to device colours. A 32-bit OLE colour is either an RGB value (red in the low byte,
// high byte 0) or a system colour: &H80000000 plus an index. System colours come from one fixed
// table (the classic desktop scheme), so drawings and tests do not depend on the desktop theme.
// Any other value (such as -1, "no colour of its own") is not a colour: 380 (invalid property).
#include "interfaces/IRenderTarget.h"

#include <QColor>

namespace VarnettaLib {

using TravinLib::OleColor;

// True for an RGB value or a known system colour.
bool isValidOleColor(OleColor c);
// The device colour; raises 380 for a value that is not a colour.
QColor oleToQColor(OleColor c);
// The RGB form (red in the low byte) of any valid colour; raises 380 otherwise.
OleColor oleToRgb(OleColor c);
// An RGB value of a device colour.
OleColor rgbOf(const QColor& c);

} // namespace VarnettaLib
