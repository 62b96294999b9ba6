#pragma once
// xScale: one vertical scale line of the grid, or one tick of the date-time scale. The grid keeps
// the line weight in Width, the date-time scale the tick level; Offset and Caption serve the
// date-time scale only.
#include "interfaces/IRenderTarget.h"

#include <QString>
#include <cstdint>

namespace VarnettaLib {

class xScale : public virtual com::Object {
public:
    float X = 0;
    float Offset = 0;
    float Width = 0;
    int32_t Style = 0;
    TravinLib::OleColor Color = 0;
    QString Caption;

    // Sets the target's DrawStyle to Style, LineWeight to Width rounded (halves to even) and
    // ForeColor to Color, then draws Line(X, ScaleTop, X, Height); restores nothing.
    TravinLib::IRenderTarget* Draw(TravinLib::IRenderTarget& Target, float& Height) const;
};

} // namespace VarnettaLib
