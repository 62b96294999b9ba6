/*
 * Does checked 32-bit arithmetic by computing in 64 bits and narrowing through one range check,
 * and moves dates by whole seconds through the date library. The seconds helpers count from date
 * zero, which lets a date be shifted as a plain integer and split into days afterwards.
 */
#include "data/recur/recurmath.h"

#include "common/datemath.h"
#include "platform/com/comerror.h"
#include "platform/com/oledate.h"

#include <cmath>
#include <limits>

namespace PelmoraData::recur {

namespace {
const QString kSeconds = QStringLiteral("s");
constexpr int64_t kSecondsPerDay = 86400;

int32_t fit32(int64_t v)
{
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        com::raiseVb(com::vbeOverflow, source());
    return static_cast<int32_t>(v);
}
} // namespace

const QString& source()
{
    static const QString s = QStringLiteral("PelmoraData");
    return s;
}

void checkDate(double date)
{
    if (!com::oleDateInRange(date))
        com::raiseVb(com::vbeOverflow, source());
}

int32_t step(int32_t interval) { return fit32(int64_t{interval} + 1); }

int32_t unitsFromFirst(int32_t step, int32_t instance)
{
    // The subtraction is checked by itself, so the smallest 32-bit instance raises overflow even
    // when the step is 0.
    const int64_t back = fit32(int64_t{instance} - 1);
    return fit32(int64_t{step} * back);
}

int32_t add32(int32_t a, int32_t b) { return fit32(int64_t{a} + b); }

int64_t secondsBetween(double from, double to) { return common::DateDiff(kSeconds, from, to); }

double addSeconds(double date, int64_t seconds) { return common::DateAdd(kSeconds, static_cast<double>(seconds), date); }

bool movedBack(double T, int64_t seconds, double& out)
{
    // Day numbers of the range ends: 100-01-01 and 9999-12-31.
    const int64_t firstDay = com::oleDayNumber(100, 1, 1);
    const int64_t lastDay = com::oleDayNumber(9999, 12, 31);
    const int64_t t = secondsBetween(0.0, T) - seconds;
    // Rounds down, not toward zero: t = -1 gives day -1, where plain division would give day 0.
    const int64_t day = t >= 0 ? t / kSecondsPerDay : -((-t + kSecondsPerDay - 1) / kSecondsPerDay);
    if (day < firstDay)
        return false;
    if (day > lastDay) {
        // The clamped result is 23:59:59 on the last day.
        out = common::DateAdd(kSeconds, static_cast<double>(kSecondsPerDay - 1), static_cast<double>(lastDay));
        return true;
    }
    out = addSeconds(0.0, t);
    return true;
}

} // namespace PelmoraData::recur
