#pragma once
// OLE automation dates at the Qt edge. Dates cross every interface as OLE dates (days since
// 1899-12-30, the fraction the time of day counting forward from that day's midnight, also before
// the epoch); Qt code wants QDateTime. Both sides are local wall-clock time: no time-zone shift is
// applied, so a date written in one zone reads back as the same wall-clock value.
#include <QDateTime>

namespace common {

// The local QDateTime of an OLE date, rounded to whole seconds. A wall-clock time that the local
// zone skips (the spring-forward hour) comes back as Qt places it, one hour later.
QDateTime toDateTime(double ole);
// The OLE date of a QDateTime's local wall-clock value, rounded to whole seconds. An invalid
// QDateTime raises 5 (invalid procedure call or argument).
double fromDateTime(const QDateTime& dt);
// The same for a calendar day and a time of day.
double fromDate(const QDate& d);
QTime toTime(double ole);

} // namespace common
