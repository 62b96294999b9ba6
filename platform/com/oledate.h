#pragma once
// OLE automation dates: days since 1899-12-30 with the time of day as the fraction. Before the
// epoch the integer part counts days back while the fraction still counts forward from that
// day's midnight (-1.25 is 1899-12-29 06:00). The calendar is proleptic Gregorian.
#include <cstdint>

namespace com {

struct CivilDateTime {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0;
};

// Smallest and largest dates VB accepts: 100-01-01 and 9999-12-31 23:59:59.
constexpr double kOleDateMin = -657434.0;
constexpr double kOleDateMax = 2958465.99999;

// Days since 1899-12-30 of a civil day (any integer year, month normalised by the caller).
int64_t oleDayNumber(int year, int month, int day);
// The civil date of a day number.
void civilFromDayNumber(int64_t dayNumber, int& year, int& month, int& day);

// Builds a date; the time is rounded to whole seconds.
double oleFromCivil(const CivilDateTime& c);
// Splits a date, rounding the time to the nearest second. A value outside VB's range, NaN
// included, splits as the nearest end of the range.
CivilDateTime civilFromOle(double ole);
// Rounds a date to whole seconds, keeping the forward-counting fraction convention.
double roundOleToSecond(double ole);
// True when the value lies in VB's date range: 1 January 100 is the whole of day -657434, down
// to, not including, -657435.
bool oleDateInRange(double ole);

} // namespace com
