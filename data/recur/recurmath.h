#pragma once
// Arithmetic shared by the rule classes (private to this folder): checked 32-bit steps and
// durations kept in whole seconds, so that an occurrence keeps the first one's length also
// before 1900, where an OLE date's fraction counts forward from a negative day number.
#include <QString>
#include <cmath>
#include <cstdint>

namespace PelmoraData::recur {

// Source of the errors the rules raise themselves.
const QString& source();

// Raises overflow (6) for a value that is no date (NaN, or outside 100-01-01 .. 9999-12-31).
void checkDate(double date);

// Interval + 1 in 32-bit arithmetic; overflow (6) when it does not fit.
int32_t step(int32_t interval);

// Step × (Instance − 1) in 32-bit arithmetic; overflow (6) when it does not fit.
int32_t unitsFromFirst(int32_t step, int32_t instance);

// a + b in 32-bit arithmetic; overflow (6) when it does not fit.
int32_t add32(int32_t a, int32_t b);

// Whole seconds from one date to another (negative when the second lies earlier).
int64_t secondsBetween(double from, double to);
// A date moved by whole seconds; invalid call (5) when it leaves the date range.
double addSeconds(double date, int64_t seconds);

// A number that orders dates in time. OLE dates before 1899-12-30 count their days backwards but
// their time of day forwards (-1.25 is 06:00, -1.5 is 12:00 of the same day), so they do not
// compare as plain numbers.
inline double timeKey(double date)
{
    if (date >= 0)
        return date;
    const double day = std::trunc(date);
    return day + (day - date);
}

// T moved back by Seconds into Out; clamped to the last date when it lies beyond the range, and
// false when it lies before the first date.
bool movedBack(double T, int64_t seconds, double& out);

} // namespace PelmoraData::recur
