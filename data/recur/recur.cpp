/*
 * Creates recurrence rules by mode number or registered name and walks a rule's occurrences across
 * a period. The walk relies on the rule for all date arithmetic: Before gives a starting number,
 * then Instance computes each occurrence from it until the rule or the period ends.
 */
#include "data/recur/recur.h"

#include "data/recur/clsRecurEaster.h"
#include "data/recur/clsRecurPeriodic.h"
#include "data/recur/recurmath.h"
#include "platform/com/classregistry.h"

#include <algorithm>
#include <limits>

namespace PelmoraData {

using namespace PelmoraInterfaces;

IRecurringPtr NewRecurring(int32_t NewMode)
{
    switch (NewMode) {
    case ermDaily:
        return std::make_shared<clsRecurDaily>();
    case ermWeekly:
        return std::make_shared<clsRecurWeekly>();
    case ermMonthly:
        return std::make_shared<clsRecurMonthly>();
    case ermYearly:
        return std::make_shared<clsRecurYearly>();
    case ermEaster:
        return std::make_shared<clsRecurEaster>();
    default:
        return nullptr;
    }
}

void RegisterRecurClasses(com::ClassRegistry& registry)
{
    // The rule classes carry no class identifiers of their own; they are made by name.
    registry.registerClass(QStringLiteral("PelmoraData.clsRecurDaily"), QString(),
                           [] { return std::make_shared<clsRecurDaily>(); });
    registry.registerClass(QStringLiteral("PelmoraData.clsRecurWeekly"), QString(),
                           [] { return std::make_shared<clsRecurWeekly>(); });
    registry.registerClass(QStringLiteral("PelmoraData.clsRecurMonthly"), QString(),
                           [] { return std::make_shared<clsRecurMonthly>(); });
    registry.registerClass(QStringLiteral("PelmoraData.clsRecurYearly"), QString(),
                           [] { return std::make_shared<clsRecurYearly>(); });
    registry.registerClass(QStringLiteral("PelmoraData.clsRecurEaster"), QString(),
                           [] { return std::make_shared<clsRecurEaster>(); });
}

OccurrenceWalk WalkOccurrences(const IRecurring& Rule, double DtgStart, double DtgStop,
                               const std::function<void(int32_t, double, double)>& Visit, int32_t MaxSteps)
{
    OccurrenceWalk walk;
    // Raw dates before 1900 do not sort by time: -1.75 is later than -1.25, the same day at 18:00
    // and 06:00.
    const double from = recur::timeKey(DtgStart);
    const double to = recur::timeKey(DtgStop);
    // Before can give zero or less for a period ahead of the first occurrence: a daily step of 1
    // and a stop five days after DtgStart give -5 + 1 = -4, raised to 1.
    int32_t n = std::max(1, Rule.Before(DtgStart));
    for (;;) {
        double t0 = 0;
        double t1 = 0;
        if (Rule.Instance(n, t0, t1) < 1 || recur::timeKey(t0) > to)
            break;
        // Tested only once a further occurrence is known to lie in reach, so a rule that ends
        // after exactly MaxSteps occurrences is not reported as truncated.
        if (walk.examined == MaxSteps) {
            walk.truncated = true;
            break;
        }
        ++walk.examined;
        // Before may start too early, and occurrences that merely touch either bound do not count.
        if (recur::timeKey(t0) < to && recur::timeKey(t1) > from) {
            ++walk.overlapping;
            Visit(n, t0, t1);
        }
        // A count of the largest int32_t never makes Instance return 0, and incrementing n past it
        // would be undefined.
        if (n == std::numeric_limits<int32_t>::max())
            break;
        ++n;
    }
    return walk;
}

} // namespace PelmoraData
