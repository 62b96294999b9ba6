#pragma once
// The recurrence rules as the rest of the data layer uses them: a rule by kind, the classes'
// registration with the class registry, and the walk over the occurrences that overlap a period
// which the activity listings and the holiday calendar share.
#include "interfaces/IRecurring.h"

#include <cstdint>
#include <functional>

namespace com {
class ClassRegistry;
}

namespace PelmoraData {

// A new rule of kind NewMode (1 daily, 2 weekly, 3 monthly, 4 yearly, 5 Easter); nullptr for any
// other value.
PelmoraInterfaces::IRecurringPtr NewRecurring(int32_t NewMode);

// Registers "PelmoraData.clsRecurDaily" ... "PelmoraData.clsRecurEaster"; called from the data
// library's self-registration.
void RegisterRecurClasses(com::ClassRegistry& registry);

// Most occurrences one walk examines: more than any period the program lists (a daily rule over
// 270 years). A rule whose occurrences do not move forward (an interval of -1 or below) would
// otherwise run through its whole count, which holidays set to 1,000,000.
inline constexpr int32_t kMaxOccurrenceSteps = 100000;

struct OccurrenceWalk {
    int32_t examined = 0;    // occurrence numbers computed
    int32_t overlapping = 0; // occurrences handed to the visitor
    bool truncated = false;  // stopped by the step bound before the rule or the period ended
};

// Walks the occurrences of Rule that overlap the period: from occurrence max(1, Before(DtgStart))
// upwards while the occurrence exists and starts at or before DtgStop, and hands each one that
// starts before DtgStop and ends after DtgStart to Visit(n, T0, T1). Errors of the rule reach the
// caller.
OccurrenceWalk WalkOccurrences(const PelmoraInterfaces::IRecurring& Rule, double DtgStart, double DtgStop,
                               const std::function<void(int32_t n, double T0, double T1)>& Visit,
                               int32_t MaxSteps = kMaxOccurrenceSteps);

} // namespace PelmoraData
