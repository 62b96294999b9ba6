#pragma once
// VB's date functions over OLE automation dates. Intervals are VB's texts: "yyyy" year, "q"
// quarter, "m" month, "y" day of year, "d" day, "w" weekday, "ww" week, "h" hour, "n" minute,
// "s" second (any case). Weekday numbers are VB's: 1 Sunday ... 7 Saturday, 0 the system locale's
// first day. An unknown interval, or a result outside 100-01-01 .. 9999-12-31, raises 5.
// Not covered: the Hijri calendar and VB's string-to-date parsing (see com::CDate).
#include <QString>
#include <cstdint>

namespace common {

enum VbDayOfWeek : int {
    vbUseSystemDayOfWeek = 0,
    vbSunday = 1,
    vbMonday = 2,
    vbTuesday = 3,
    vbWednesday = 4,
    vbThursday = 5,
    vbFriday = 6,
    vbSaturday = 7,
};

enum VbFirstWeekOfYear : int {
    vbUseSystem = 0,
    vbFirstJan1 = 1,      // the week holding 1 January is week 1
    vbFirstFourDays = 2,  // the first week with at least four days in the new year
    vbFirstFullWeek = 3,  // the first week wholly in the new year
};

// Adds Number intervals (the fraction of Number is dropped, toward zero). Months, quarters and
// years keep the day of the month, or take the target month's last day when it has fewer days;
// "y", "d" and "w" add days, "ww" weeks; the time of day is kept except for "h", "n", "s".
double DateAdd(const QString& interval, double number, double date);

// The number of interval boundaries crossed from Date1 to Date2 (negative when Date2 is earlier).
// "yyyy", "q", "m": calendar differences; "y", "d": calendar days, times ignored; "w": whole
// 7-day spans between the two days; "ww": the number of FirstDayOfWeek days after Date1's day up
// to and including Date2's day; "h", "n", "s": boundaries of that unit crossed.
int64_t DateDiff(const QString& interval, double date1, double date2, int firstDayOfWeek = vbSunday,
                 int firstWeekOfYear = vbFirstJan1);

// The given part of a date: "yyyy" the year, "q" 1-4, "m" 1-12, "y" the day of the year, "d" the
// day of the month, "w" the weekday (as Weekday), "ww" the week of the year under the two rules,
// "h", "n", "s". A day before its year's week 1 belongs to the last week of the previous year, and
// a day after its year's last week to week 1 of the next.
int DatePart(const QString& interval, double date, int firstDayOfWeek = vbSunday,
             int firstWeekOfYear = vbFirstJan1);

// 1 for FirstDay, 2 for the day after ... 7.
int Weekday(double date, int firstDay = vbSunday);

// A date from year, month and day. Years 0-29 mean 2000-2029 and 30-99 mean 1930-1999; months and
// days out of range carry into the neighbouring ones (day 0 is the previous month's last day).
double DateSerial(int year, int month, int day);
// A time of day from hours, minutes and seconds; values out of range carry (25 hours is
// 1899-12-31 01:00, -1 hour 1899-12-29 23:00).
double TimeSerial(int hour, int minute, int second);

int Year(double date);
int Month(double date);
int Day(double date);
int Hour(double date);
int Minute(double date);
int Second(double date);

// The calendar day of a date (its time of day dropped).
double DateValue(double date);

// VB's system settings behind vbUseSystemDayOfWeek / vbUseSystem: the locale's first day of the
// week, and the four-day rule where weeks start on Monday, the 1 January rule otherwise.
int systemFirstDayOfWeek();
int systemFirstWeekOfYear();

} // namespace common
