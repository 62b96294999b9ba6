/*
 * Converts between OLE date doubles and Qt types through the com layer's civil year-to-second
 * form; the directions that start from Qt first refuse an invalid value with an error.
 */
#include "common/oledatetime.h"

#include "platform/com/comerror.h"
#include "platform/com/oledate.h"

namespace common {

QDateTime toDateTime(double ole)
{
    const com::CivilDateTime c = com::civilFromOle(ole);
    return QDateTime(QDate(c.year, c.month, c.day), QTime(c.hour, c.minute, c.second));
}

double fromDateTime(const QDateTime& dt)
{
    if (!dt.isValid())
        com::raiseVb(com::vbeInvalidCall, QStringLiteral("common.fromDateTime"));
    const QDateTime local = dt.toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    // Half a second or more rounds up, so 23:59:59.500 passes second 60 and comes out as the next
    // day's midnight.
    const int second = t.second() + (t.msec() >= 500 ? 1 : 0); // the civil builder carries a 60
    return com::oleFromCivil({d.year(), d.month(), d.day(), t.hour(), t.minute(), second});
}

double fromDate(const QDate& d)
{
    if (!d.isValid())
        com::raiseVb(com::vbeInvalidCall, QStringLiteral("common.fromDate"));
    return static_cast<double>(com::oleDayNumber(d.year(), d.month(), d.day()));
}

QTime toTime(double ole)
{
    const com::CivilDateTime c = com::civilFromOle(ole);
    return QTime(c.hour, c.minute, c.second);
}

} // namespace common
