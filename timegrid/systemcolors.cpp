/*
 * Checks OLE colour values before converting them, so that a caller gets either a usable QColor or
 * an error, and packs device colours back into RGB.
 */
#include "timegrid/systemcolors.h"

#include "common/olecolor.h"
#include "timegrid/vbnumeric.h"

namespace VarnettaLib {

bool isValidOleColor(OleColor c)
{
    if (c == static_cast<OleColor>(common::kNoColor))
        return false;
    if ((c & common::kSystemColorFlag) == 0)
        return true;
    // Bits 8 to 30 must be clear, so 0x80000100 is refused although its low byte is 0.
    return (c & 0x7FFFFF00u) == 0 && (c & 0xFFu) <= static_cast<OleColor>(common::vbInfoBackground);
}

QColor oleToQColor(OleColor c)
{
    if (!isValidOleColor(c))
        raiseInvalidPropertyValue();
    return common::toQColor(static_cast<common::OleColor>(c));
}

OleColor oleToRgb(OleColor c) { return rgbOf(oleToQColor(c)); }

OleColor rgbOf(const QColor& c) { return static_cast<OleColor>(common::fromQColor(c)); }

} // namespace VarnettaLib
