// The two holiday factories and the Easter date: holidays are ordinary recurrence rules, one
// whole day every year from the first Gregorian Easter on.
#include "data/resources/resources.h"

#include "data/recur/clsRecurEaster.h"
#include "data/recur/clsRecurPeriodic.h"
#include "platform/com/oledate.h"

#include <memory>

namespace PelmoraData {

namespace {
constexpr int32_t kHolidayCount = 1000000;
} // namespace

namespace {
// A rule from FirstYear on; with a LastYear it ends after that year.
int32_t holidayCount(int32_t FirstYear, int32_t LastYear)
{
    if (LastYear == 0)
        return kHolidayCount;
    return LastYear >= FirstYear ? LastYear - FirstYear + 1 : 0;
}
} // namespace

PelmoraInterfaces::IRecurringPtr Resources::HolidayByDate(int32_t Month, int32_t Day, int32_t FirstYear,
                                                          int32_t LastYear)
{
    auto rule = std::make_shared<clsRecurYearly>();
    const double start = static_cast<double>(com::oleDayNumber(FirstYear, Month, Day));
    rule->setDtgStart(start);
    rule->setDtgStop(start + 1);
    rule->setCount(holidayCount(FirstYear, LastYear));
    rule->setInterval(0);
    return rule;
}

PelmoraInterfaces::IRecurringPtr Resources::HolidayByEaster(int32_t Offset, int32_t FirstYear, int32_t LastYear)
{
    auto rule = std::make_shared<clsRecurEaster>();
    rule->setEasterCount(holidayCount(FirstYear, LastYear));
    rule->setEasterIval(0);
    const double start = clsRecurEaster::Easter(FirstYear) + Offset;
    rule->setDtgStart(start); // sets EasterOffs to Offset
    rule->setDtgStop(start + 1);
    return rule;
}

double Resources::Easter(int32_t Y)
{
    return clsRecurEaster::Easter(Y);
}

} // namespace PelmoraData
