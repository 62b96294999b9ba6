#include "platform/com/oledate.h"

#include <cmath>

namespace com {

namespace {
// Days from 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's algorithm).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void civilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp + (mp < 10 ? 3 : -9);
    y += m <= 2;
}

constexpr int64_t kEpochFrom1970 = -25569; // 1899-12-30 relative to 1970-01-01
} // namespace

int64_t oleDayNumber(int year, int month, int day)
{
    // Normalise the month so callers may pass month 0 or 13 the way DateSerial allows.
    int64_t y = year + (month - 1) / 12;
    int m = (month - 1) % 12;
    if (m < 0) {
        m += 12;
        --y;
    }
    return daysFromCivil(y, static_cast<unsigned>(m + 1), 1) - kEpochFrom1970 + (day - 1);
}

void civilFromDayNumber(int64_t dayNumber, int& year, int& month, int& day)
{
    int64_t y;
    unsigned m, d;
    civilFromDays(dayNumber + kEpochFrom1970, y, m, d);
    year = static_cast<int>(y);
    month = static_cast<int>(m);
    day = static_cast<int>(d);
}

double oleFromCivil(const CivilDateTime& c)
{
    const int64_t days = oleDayNumber(c.year, c.month, c.day);
    const double time = (c.hour * 3600.0 + c.minute * 60.0 + c.second) / 86400.0;
    const int64_t extraDays = static_cast<int64_t>(std::floor(time));
    const double frac = time - static_cast<double>(extraDays);
    const int64_t d = days + extraDays;
    return d >= 0 ? static_cast<double>(d) + frac : static_cast<double>(d) - frac;
}

CivilDateTime civilFromOle(double ole)
{
    // Safe for any double: outside the range (or not a number) it splits the nearest end of
    // the range. Where a date enters, the range is checked before it gets here.
    // Day -657434 (1 January 100) holds every value down to, not including, -657435.
    if (!(ole > kOleDateMin - 1.0))
        ole = kOleDateMin;
    else if (ole >= 2958466.0)
        ole = 2958465.0 + 86399.0 / 86400.0;
    double dayPart = std::trunc(ole);
    int64_t secs = std::llround(std::fabs(ole - dayPart) * 86400.0);
    int64_t day = static_cast<int64_t>(dayPart);
    // Rounded up to midnight: the next day on either side of the epoch, as the fraction counts
    // forward on both.
    if (secs >= 86400) {
        secs -= 86400;
        ++day;
    }
    // -0.25 lies on day 0 (1899-12-30), like 0.25.
    CivilDateTime c;
    civilFromDayNumber(day, c.year, c.month, c.day);
    c.hour = static_cast<int>(secs / 3600);
    c.minute = static_cast<int>((secs / 60) % 60);
    c.second = static_cast<int>(secs % 60);
    return c;
}

double roundOleToSecond(double ole)
{
    return oleFromCivil(civilFromOle(ole));
}

bool oleDateInRange(double ole)
{
    return ole > kOleDateMin - 1.0 && ole < 2958466.0;
}

} // namespace com
