#pragma once
// ICalendar: the holidays of a period, one at a time. A walk is started with GetFirst and
// continued with GetNext; the walk state lives in the object, so two interleaved walks on the
// same object disturb each other and each caller starts its own with GetFirst. Dates are OLE
// automation dates.
#include "platform/com/object.h"

#include <QString>
#include <cstdint>
#include <memory>

namespace TravinLib {

class ICalendar : public virtual com::Object {
public:
    // Starts a walk over the holidays that overlap [DtgStart, DtgStop] and gives the first one.
    virtual bool GetFirst(double DtgStart, double DtgStop, double& T0, double& T1, QString& Name,
                          int32_t& Level) = 0;
    // The next holiday of the walk; false when none is left.
    virtual bool GetNext(double& T0, double& T1, QString& Name, int32_t& Level) = 0;
    // Easter Sunday of year Y, at midnight.
    virtual double Easter(int32_t Y) = 0;
    // True when year Y has a 29 February.
    virtual bool IsLeapYear(int32_t Y) = 0;
};

using ICalendarPtr = std::shared_ptr<ICalendar>;

} // namespace TravinLib
