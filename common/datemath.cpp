#include "common/datemath.h"

#include "platform/com/comerror.h"
#include "platform/com/oledate.h"

#include <QLocale>
#include <cmath>

namespace common {

namespace {

constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kFirstDay = -657434;  // 100-01-01
constexpr int64_t kLastDay = 2958465;   // 9999-12-31
const QString kSource = QStringLiteral("common");

[[noreturn]] void invalid() { com::raiseVb(com::vbeInvalidCall, kSource); }

int64_t floorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

int64_t floorMod(int64_t a, int64_t b) { return a - floorDiv(a, b) * b; }

enum class Unit { Year, Quarter, Month, DayOfYear, Day, Weekday, Week, Hour, Minute, Second };

// A date as its day number and its second of the day, and the calendar date of that day when
// split() gives it (the clock units need no calendar: the recurrences step in them).
struct Moment {
    int64_t day;
    int64_t second;
    int year = 0, month = 0, dom = 0;
};

// Refuses a value outside VB's date range (infinities and NaN too) before any arithmetic on it.
// The day and second come out as com::civilFromOle finds them: the fraction counts forward from
// the day on both sides of the epoch, rounded to the second, a round-up to midnight the next day.
Moment clock(double ole)
{
    // Day -657434 (1 January 100) holds every value down to, not including, -657435.
    if (!(ole > kFirstDay - 1 && ole < kLastDay + 1))
        invalid();
    const double dayPart = std::trunc(ole);
    Moment m{static_cast<int64_t>(dayPart), std::llround(std::fabs(ole - dayPart) * 86400.0)};
    if (m.second >= kSecondsPerDay) {
        m.second -= kSecondsPerDay;
        ++m.day;
    }
    return m;
}

Moment split(double ole)
{
    Moment m = clock(ole);
    com::civilFromDayNumber(m.day, m.year, m.month, m.dom);
    return m;
}

bool calendarUnit(Unit unit) { return unit == Unit::Year || unit == Unit::Quarter || unit == Unit::Month; }

double build(int64_t day, int64_t second)
{
    day += floorDiv(second, kSecondsPerDay);
    second = floorMod(second, kSecondsPerDay);
    if (day < kFirstDay || day > kLastDay)
        invalid();
    // As com::oleFromCivil writes it: the time of day counts forward before the epoch too.
    const double frac = static_cast<double>(second) / 86400.0;
    return day >= 0 ? static_cast<double>(day) + frac : static_cast<double>(day) - frac;
}

int daysInMonth(int year, int month)
{
    return static_cast<int>(com::oleDayNumber(year, month + 1, 1) - com::oleDayNumber(year, month, 1));
}

Unit unitOf(const QString& interval)
{
    // Folded letter by letter, without a lowered copy: a recurrence asks this at every step. Only
    // ASCII letters fold to the names (no other character lowers to one of their letters).
    static constexpr struct {
        char16_t name[5];
        Unit unit;
    } kUnits[] = {{u"yyyy", Unit::Year}, {u"q", Unit::Quarter}, {u"m", Unit::Month}, {u"y", Unit::DayOfYear},
                  {u"d", Unit::Day},     {u"w", Unit::Weekday}, {u"ww", Unit::Week}, {u"h", Unit::Hour},
                  {u"n", Unit::Minute},  {u"s", Unit::Second}};
    const qsizetype n = interval.size();
    if (n >= 1 && n <= 4) {
        char16_t lower[4];
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t c = interval.at(i).unicode();
            lower[i] = c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
        }
        for (const auto& u : kUnits) {
            qsizetype i = 0;
            while (i < n && u.name[i] != 0 && u.name[i] == lower[i])
                ++i;
            if (i == n && u.name[n] == 0)
                return u.unit;
        }
    }
    invalid();
}

int resolveFirstDay(int firstDay)
{
    if (firstDay == vbUseSystemDayOfWeek)
        return systemFirstDayOfWeek();
    if (firstDay < vbSunday || firstDay > vbSaturday)
        invalid();
    return firstDay;
}

int resolveFirstWeek(int firstWeek)
{
    if (firstWeek == vbUseSystem)
        return systemFirstWeekOfYear();
    if (firstWeek < vbFirstJan1 || firstWeek > vbFirstFullWeek)
        invalid();
    return firstWeek;
}

// 0 for Sunday ... 6 for Saturday; day 0 (1899-12-30) was a Saturday.
int sundayIndex(int64_t day) { return static_cast<int>(floorMod(day + 6, 7)); }

// The first day of the week (starting on FirstDay) that holds Day.
int64_t weekStart(int64_t day, int firstDay) { return day - floorMod(sundayIndex(day) - (firstDay - 1), 7); }

int64_t firstWeekStart(int year, int firstDay, int firstWeek)
{
    const int64_t jan1 = com::oleDayNumber(year, 1, 1);
    const int64_t start = weekStart(jan1, firstDay);
    switch (firstWeek) {
    case vbFirstFourDays:
        return 7 - (jan1 - start) >= 4 ? start : start + 7;
    case vbFirstFullWeek:
        return start == jan1 ? start : start + 7;
    default:
        return start;
    }
}

int weekOfYear(const Moment& m, int firstDay, int firstWeek)
{
    int64_t first = firstWeekStart(m.year, firstDay, firstWeek);
    if (m.day < first) {
        first = firstWeekStart(m.year - 1, firstDay, firstWeek);
    } else if (firstWeek != vbFirstJan1) {
        // Under the four-day rule the last days of December may open the next year's week 1.
        const int64_t next = firstWeekStart(m.year + 1, firstDay, firstWeek);
        if (m.day >= next)
            first = next;
    }
    return static_cast<int>((weekStart(m.day, firstDay) - first) / 7 + 1);
}

} // namespace

int systemFirstDayOfWeek()
{
    // Qt numbers Monday 1 ... Sunday 7; VB numbers Sunday 1 ... Saturday 7.
    return static_cast<int>(QLocale().firstDayOfWeek()) % 7 + 1;
}

int systemFirstWeekOfYear()
{
    return systemFirstDayOfWeek() == vbMonday ? vbFirstFourDays : vbFirstJan1;
}

double DateAdd(const QString& interval, double number, double date)
{
    const Unit unit = unitOf(interval);
    const double whole = std::trunc(number);
    // Anything this large leaves the date range in every unit; checking first keeps the integer
    // arithmetic below from overflowing.
    if (!std::isfinite(whole) || std::fabs(whole) > 1e12)
        invalid();
    const int64_t n = static_cast<int64_t>(whole);
    const Moment m = calendarUnit(unit) ? split(date) : clock(date);
    switch (unit) {
    case Unit::Year:
    case Unit::Quarter:
    case Unit::Month: {
        const int64_t perUnit = unit == Unit::Year ? 12 : unit == Unit::Quarter ? 3 : 1;
        if (std::llabs(n) > 200000)
            invalid();
        const int64_t total = int64_t{m.year} * 12 + (m.month - 1) + n * perUnit;
        const int64_t year = floorDiv(total, 12);
        if (year < 100 || year > 9999)
            invalid();
        const int y = static_cast<int>(year);
        const int mo = static_cast<int>(floorMod(total, 12)) + 1;
        const int d = std::min(m.dom, daysInMonth(y, mo));
        return build(com::oleDayNumber(y, mo, d), m.second);
    }
    case Unit::DayOfYear:
    case Unit::Day:
    case Unit::Weekday:
        if (std::llabs(n) > 10000000)
            invalid();
        return build(m.day + n, m.second);
    case Unit::Week:
        if (std::llabs(n) > 10000000)
            invalid();
        return build(m.day + 7 * n, m.second);
    case Unit::Hour:
        return build(m.day, m.second + n * 3600);
    case Unit::Minute:
        return build(m.day, m.second + n * 60);
    case Unit::Second:
        return build(m.day, m.second + n);
    }
    invalid();
}

int64_t DateDiff(const QString& interval, double date1, double date2, int firstDayOfWeek, int firstWeekOfYear)
{
    const Unit unit = unitOf(interval);
    const bool calendar = calendarUnit(unit);
    const Moment a = calendar ? split(date1) : clock(date1);
    const Moment b = calendar ? split(date2) : clock(date2);
    switch (unit) {
    case Unit::Year:
        return b.year - a.year;
    case Unit::Quarter:
        return (int64_t{b.year} * 4 + (b.month - 1) / 3) - (int64_t{a.year} * 4 + (a.month - 1) / 3);
    case Unit::Month:
        return (int64_t{b.year} * 12 + b.month) - (int64_t{a.year} * 12 + a.month);
    case Unit::DayOfYear:
    case Unit::Day:
        return b.day - a.day;
    case Unit::Weekday:
        return (b.day - a.day) / 7; // truncates toward zero
    case Unit::Week: {
        (void)resolveFirstWeek(firstWeekOfYear);
        const int first = resolveFirstDay(firstDayOfWeek);
        return (weekStart(b.day, first) - weekStart(a.day, first)) / 7;
    }
    case Unit::Hour:
    case Unit::Minute:
    case Unit::Second: {
        const int64_t size = unit == Unit::Hour ? 3600 : unit == Unit::Minute ? 60 : 1;
        const int64_t sa = a.day * kSecondsPerDay + a.second;
        const int64_t sb = b.day * kSecondsPerDay + b.second;
        return floorDiv(sb, size) - floorDiv(sa, size);
    }
    }
    invalid();
}

int DatePart(const QString& interval, double date, int firstDayOfWeek, int firstWeekOfYear)
{
    const Unit unit = unitOf(interval);
    const Moment m = split(date);
    switch (unit) {
    case Unit::Year:
        return m.year;
    case Unit::Quarter:
        return (m.month - 1) / 3 + 1;
    case Unit::Month:
        return m.month;
    case Unit::DayOfYear:
        return static_cast<int>(m.day - com::oleDayNumber(m.year, 1, 1)) + 1;
    case Unit::Day:
        return m.dom;
    case Unit::Weekday:
        return Weekday(date, firstDayOfWeek);
    case Unit::Week:
        return weekOfYear(m, resolveFirstDay(firstDayOfWeek), resolveFirstWeek(firstWeekOfYear));
    case Unit::Hour:
        return static_cast<int>(m.second / 3600);
    case Unit::Minute:
        return static_cast<int>(m.second / 60 % 60);
    case Unit::Second:
        return static_cast<int>(m.second % 60);
    }
    invalid();
}

int Weekday(double date, int firstDay)
{
    const int first = resolveFirstDay(firstDay);
    return static_cast<int>(floorMod(sundayIndex(clock(date).day) - (first - 1), 7)) + 1;
}

double DateSerial(int year, int month, int day)
{
    if (year >= 0 && year <= 29)
        year += 2000;
    else if (year >= 30 && year <= 99)
        year += 1900;
    // Bound the carry before it reaches the integer arithmetic; the range check does the rest.
    if (std::abs(month) > 1200000 || std::abs(day) > 40000000)
        invalid();
    const int64_t y = int64_t{year} + floorDiv(int64_t{month} - 1, 12);
    if (y < 0 || y > 10000)
        invalid();
    return build(com::oleDayNumber(year, month, 1) + day - 1, 0);
}

double TimeSerial(int hour, int minute, int second)
{
    return build(0, int64_t{hour} * 3600 + int64_t{minute} * 60 + second);
}

int Year(double date) { return com::civilFromOle(date).year; }
int Month(double date) { return com::civilFromOle(date).month; }
int Day(double date) { return com::civilFromOle(date).day; }
int Hour(double date) { return com::civilFromOle(date).hour; }
int Minute(double date) { return com::civilFromOle(date).minute; }
int Second(double date) { return com::civilFromOle(date).second; }

double DateValue(double date) { return static_cast<double>(clock(date).day); }

} // namespace common
