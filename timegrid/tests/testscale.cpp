/*
 * Implements a day or week time scale whose start is snapped to a grid and whose section, major
 * and minor lines are computed from it. Dates become whole hours since OLE day 0, are rounded and
 * stepped as integers, and turn back into day fractions only on output. The start setter does the
 * snapping and Move goes through it, so the enumerators can rely on an aligned start.
 */
#include "timegrid/tests/testscale.h"

#include "common/clock.h"
#include "platform/com/oledate.h"

#include <QDate>
#include <QLocale>
#include <cmath>

namespace VarnettaLib::testing {

double ole(int y, int mo, int d, int h, int mi)
{
    return com::oleFromCivil(com::CivilDateTime{y, mo, d, h, mi, 0});
}

namespace {
// The small tolerance keeps a whole hour stored as a fraction slightly too low, such as 7/24, from
// flooring to the hour before.
int64_t hoursOf(double date) { return static_cast<int64_t>(std::floor(date * 24.0 + 1e-6)); }
double dateOfHours(int64_t hours) { return static_cast<double>(hours) / 24.0; }

QString dayCaption(double date)
{
    const com::CivilDateTime c = com::civilFromOle(date);
    return QLocale::c().toString(QDate(c.year, c.month, c.day), QStringLiteral("d MMM"));
}

// Days since a Monday: day 0 (30 December 1899) was a Saturday.
int64_t weekdayFromMonday(int64_t day) { return ((day + 5) % 7 + 7) % 7; }
} // namespace

TestScale::TestScale(Kind kind) : m_kind(kind), m_interval(kind == Kind::Day ? 1.0 : 7.0) {}

void TestScale::LoadResources(const TravinLib::IResourcesPtr& Res)
{
    ++loadCount;
    if (Res)
        m_name = Res->GetString(m_kind == Kind::Day ? 30020 : 30030);
}

void TestScale::Start(double v)
{
    // Records the date as given, before snapping; steps made by Move land here too.
    startsGiven.push_back(v);
    const int64_t hours = hoursOf(v);
    // Floor, not integer division, keeps dates before day 0 right: hour -5 belongs to day -1, at
    // 19 o'clock.
    const int64_t day = static_cast<int64_t>(std::floor(static_cast<double>(hours) / 24.0));
    // For a day scale 13:00 gives 13 % 8 = 5, so the start drops back to 08:00.
    if (m_kind == Kind::Day)
        m_start = dateOfHours(hours - (hours - day * 24) % 8);
    else
        m_start = static_cast<double>(day - weekdayFromMonday(day));
}

double TestScale::Resolution() { return m_kind == Kind::Day ? 1.0 / 48.0 : 0.25; }

double TestScale::ScaleOffset(ETimeLine TimeLine)
{
    return TimeLine == vpSection ? 0.5 : 0.0;
}

double TestScale::Move(ETimeDelta step)
{
    const double day = std::floor(m_start);
    const double hours = m_kind == Kind::Day ? 8.0 : 24.0 * 7.0;
    switch (step) {
    case vpNow:
        Start(dateOfHours(hoursOf(common::Now())));
        break;
    case vpSBwd:
        Start(m_start - hours / 24.0);
        break;
    case vpSFwd:
        Start(m_start + hours / 24.0);
        break;
    case vpFBwd:
        // From 08:00 this goes to midnight of the same day, and from midnight to the previous one.
        Start(m_kind == Kind::Day ? (m_start == day ? day - 1 : day) : m_start - 28);
        break;
    case vpFFwd:
        Start(m_kind == Kind::Day ? day + 1 : m_start + 28);
        break;
    }
    return m_start;
}

int64_t TestScale::startHour() const { return hoursOf(m_start); }

double TestScale::line(int32_t Offset, int32_t stepHours, double& Dtg, QString& Name, bool hourCaption,
                       int64_t firstHour) const
{
    // Multiplying from the first hour, rather than adding up fractions, keeps rounding errors from
    // accumulating.
    const int64_t h = firstHour + static_cast<int64_t>(Offset) * stepHours;
    Dtg = dateOfHours(h);
    Name = hourCaption ? QStringLiteral("%1").arg(((h % 24) + 24) % 24, 2, 10, QLatin1Char('0')) : dayCaption(Dtg);
    return Dtg;
}

double TestScale::EnumSection(int32_t Offset, double& Dtg, QString& Name)
{
    // Sections begin at midnight, so with a 16:00 start section 0 lies before the start.
    const int64_t first = static_cast<int64_t>(std::floor(m_start)) * 24;
    return line(Offset, m_kind == Kind::Day ? 24 : 24 * 7, Dtg, Name, false, first);
}

double TestScale::EnumMajor(int32_t Offset, double& Dtg, QString& Name)
{
    const int32_t step = m_kind == Kind::Day ? 4 : 24;
    // The double modulo rounds down for negative hours as well: -5 with step 4 gives remainder 3,
    // hence -8.
    const int64_t first = startHour() - ((startHour() % step) + step) % step;
    return line(Offset, step, Dtg, Name, m_kind == Kind::Day, first);
}

double TestScale::EnumMinor(int32_t Offset, double& Dtg, QString& Name)
{
    const int32_t step = m_kind == Kind::Day ? 1 : 6;
    const int64_t first = startHour() - ((startHour() % step) + step) % step;
    return line(Offset, step, Dtg, Name, true, first);
}

bool TestScale::Emphasize(ETimeLine LineType) { return m_kind == Kind::Week && LineType == vpMinor; }

} // namespace VarnettaLib::testing
