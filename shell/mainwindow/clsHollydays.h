#pragma once
// clsHollydays: the holiday bands of the main window's date scale and the name of the holiday
// under the pointer. The holidays come from the program's Resources, which also serve the
// country's holiday calendar (ICalendar); the class keeps nothing between calls. Positions on the
// target are days since the time window's start. Failures of the calendar or the target reach
// the caller; nothing is handled here.
#include "interfaces/IRenderTarget.h"
#include "timegrid/iviewport.h"

#include <QString>

namespace PelmoraShell {

// Band colours by holiday level (OLE colours, &HBBGGRR).
inline constexpr TravinLib::OleColor kHolidayLevel1Color = 0xFFDDDDu; // pale blue
inline constexpr TravinLib::OleColor kHolidayLevel2Color = 0xDDDDFFu; // pale red

class clsHollydays {
public:
    // Paints a band over the lower half of Target for every holiday of View's time window, in
    // the calendar's order; leaves the target's fill colour at its background colour. Resources
    // without a calendar raise 13, no Resources at all 91.
    void Render(TravinLib::IRenderTarget& Target, VarnettaLib::IViewPort& View);
    // The name of the first holiday, in the calendar's order, whose span holds View.Start + X
    // (both ends included); "" when none does.
    QString Name(float X, VarnettaLib::IViewPort& View);
};

} // namespace PelmoraShell
