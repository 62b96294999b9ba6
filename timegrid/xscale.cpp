/*
 * Draws one vertical scale line after setting the target's pen state; a Width of 2.5 gives weight
 * 2.
 */
#include "timegrid/xscale.h"

#include "timegrid/vbnumeric.h"

namespace VarnettaLib {

TravinLib::IRenderTarget* xScale::Draw(TravinLib::IRenderTarget& Target, float& Height) const
{
    Target.DrawStyle(Style);
    Target.LineWeight(toInteger(Width));
    Target.ForeColor(Color);
    return Target.Line(X, Target.ScaleTop(), X, Height);
}

} // namespace VarnettaLib
