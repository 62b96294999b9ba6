/*
 * Computes where a calendar view starts, how far it spans and where its section, major and minor
 * lines fall, for six scales from ten hours to half a year. Start or Move sets m_start, and the
 * Enum methods count lines from it by Offset. Their labels come from the formats LoadResources
 * fetched or from the locale. On the Day scale EnumMajor and EnumMinor continue from the Dtg
 * passed in, so a caller must begin at Offset 0, go up one by one and hand back the previous Dtg.
 */
#include "shell/mainwindow/timescales.h"

#include "common/clock.h"
#include "common/datemath.h"
#include "common/format.h"
#include "platform/com/comerror.h"
#include "platform/com/oledate.h"
#include "shell/modPelmoraShell.h"

#include <QDate>
#include <QLocale>
#include <QRegularExpression>
#include <QTime>
#include <cmath>
#include <mutex>

namespace PelmoraShell {

using VarnettaLib::ETimeDelta;
using VarnettaLib::ETimeLine;

namespace {

const QString& kSource = kAppTitle;

// The constants of one scale: its text ids and spans in days.
struct ScaleRow {
    int32_t nameId; // the section format and the line format follow it
    double interval;
    double resolution;
    double offsetMinor;
    double offsetMajor;
    double offsetSection;
    bool emphasizeMinor;
};

const ScaleRow& rowOf(clsViewScale::Kind kind)
{
    // The rows must stand in the order of Kind's values, because the kind is used as the index
    // without a check. Spans are fractions of a day: 1.0 / 96 is 15 minutes.
    static const ScaleRow rows[] = {
        {30010, 10.0 / 24, 1.0 / 96, 0, 0, 5.0 / 24, false},   // 10 hours
        // The hour labels of the minor lines stand on their lines, as the majors' do.
        {30020, 1, 1.0 / 48, 0, 0, 0.5, false},                // 24 hours
        {30030, 7, 0.25, 0, 0.5, 3.5, true},                   // week
        {30040, 31, 0.5, 0, 0, 3.5, true},                     // month
        {30050, 93, 1, 0.5, 3.5, 15, false},                   // quarter
        {30060, 189, 1, 0, 3.5, 15, false},                    // half year
    };
    return rows[static_cast<int>(kind)];
}

// Whole-number arithmetic in 32 bits, as the scales' counts are Longs: overflow raises 6
// instead of wrapping.
int32_t checked(int64_t v)
{
    // The test must come before the narrowing cast. 1440 * 2000000 = 2880000000 fits in 64 bits
    // but exceeds INT32_MAX, so it raises the error.
    if (v < INT32_MIN || v > INT32_MAX)
        com::raiseVb(com::vbeOverflow, kSource);
    return static_cast<int32_t>(v);
}
// One operand is widened first; a plain a * b would overflow in 32 bits before checked could see
// it.
int32_t lmul(int32_t a, int32_t b) { return checked(int64_t{a} * b); }
int32_t ladd(int32_t a, int32_t b) { return checked(int64_t{a} + b); }

// The terms of the scale rules.
double D(double x) { return common::DateValue(x); }
int H(double x) { return common::Hour(x); }
int Y(double x) { return common::Year(x); }
int M(double x) { return common::Month(x); }
// The day's number in the week, 1 on the system's first weekday. Hence x + 1 - W(x) is the start
// of x's week and x + 8 - W(x) the start of the next.
int W(double x) { return common::Weekday(x, common::vbUseSystemDayOfWeek); }
// Callers pass months outside 1 to 12 and rely on DateSerial to carry them into the neighbouring
// year: month 0 is the December before, month 13 the January after.
double firstOfMonth(int y, int m) { return common::DateSerial(y, m, 1); }
double addMinutes(double x, int32_t n) { return common::DateAdd(QStringLiteral("n"), n, x); }
double addHours(double x, int32_t n) { return common::DateAdd(QStringLiteral("h"), n, x); }
double addDays(double x, int32_t n) { return common::DateAdd(QStringLiteral("d"), n, x); }
// Counts from a to b, so the result is negative when b is earlier; the limits of hourScaleSection
// depend on that sign.
int64_t hoursBetween(double a, double b) { return common::DateDiff(QStringLiteral("h"), a, b); }
int64_t daysBetween(double a, double b) { return common::DateDiff(QStringLiteral("d"), a, b); }

QDate qDateOf(double date)
{
    const com::CivilDateTime c = com::civilFromOle(date);
    return QDate(c.year, c.month, c.day);
}

QTime qTimeOf(double date)
{
    const com::CivilDateTime c = com::civilFromOle(date);
    return QTime(c.hour, c.minute, c.second);
}

// The formatter learns the locale's long date once, for the section labels of the day scales.
void addLongDateToken()
{
    static std::once_flag once;
    // The formatter is one shared instance and each scale's constructor comes through here, so the
    // flag keeps the token from being added again.
    std::call_once(once, [] {
        common::DateFormatter::instance().addToken(
            QStringLiteral("dddddd"), [](const common::DateFormatter::Context& c) {
                return QLocale().toString(QDate(c.civil.year, c.civil.month, c.civil.day),
                                          QLocale::LongFormat);
            });
    });
}

// The section line of the two hour scales: the midnights from the one before S on, where the
// first is S itself when that midnight lies less than Limit hours back.
double hourScaleSection(double s, int32_t offset, int64_t limit)
{
    // The minute taken off makes a start at exactly midnight yield the midnight before it at
    // Offset 0 and the start itself at Offset 1. With a limit of -18, a start at 10:00 is 10 hours
    // past midnight and is returned itself, while one at 19:00 yields its midnight.
    const double dtg = D(addMinutes(s, ladd(lmul(1440, offset), -1)));
    if (offset == 0 && hoursBetween(s, dtg) > limit)
        return s;
    return dtg;
}

// The first days of the weeks from the week that holds S on.
double weekStarts(double s, int32_t offset)
{
    // With Monday as first day and S a Wednesday, W is 3: Offset 0 goes back 2 days to Monday,
    // Offset 1 goes 5 days on to the next.
    return addDays(s, ladd(lmul(7, offset), 1 - W(s)));
}

} // namespace

QString ShortTimeText(double date)
{
    // The lines are hours and minutes; some locales (C, for one) put seconds in the short format.
    static const QRegularExpression seconds(QStringLiteral("[:.]ss?"));
    const QLocale locale;
    // Only the seconds and their separator go, so "h:mm:ss AP" becomes "h:mm AP" and the rest of
    // the locale's pattern stays.
    return locale.toString(qTimeOf(date), locale.timeFormat(QLocale::ShortFormat).remove(seconds));
}

QString ShortDateText(double date) { return QLocale().toString(qDateOf(date), QLocale::ShortFormat); }

clsViewScale::clsViewScale(Kind kind) : m_kind(kind) { addLongDateToken(); }

void clsViewScale::LoadResources(const TravinLib::IResourcesPtr& Res)
{
    if (!Res)
        com::raiseVb(com::vbeObjectNotSet, kSource);
    // The three texts have consecutive ids: for the week 30030 is the name, 30031 the section
    // format and 30032 the line format.
    const int32_t id = rowOf(m_kind).nameId;
    m_name = Res->GetString(id);
    m_sectionFormat = Res->GetString(id + 1);
    m_lineFormat = Res->GetString(id + 2);
}

QString clsViewScale::label(double date, const QString& pattern) const
{
    // A scale whose texts were never loaded has nothing to format with.
    if (pattern.isEmpty())
        return QString();
    return common::FormatDate(date, pattern, common::vbUseSystemDayOfWeek, common::vbUseSystem);
}

void clsViewScale::Start(double v)
{
    // Checked before any date arithmetic, so a refused value leaves m_start as it was.
    if (!std::isfinite(v) || !com::oleDateInRange(v))
        com::raiseVb(com::vbeInvalidCall, kSource);
    switch (m_kind) {
    case Kind::PartDay:
        // Whole-number division snaps to 1:00, 4:00, 7:00 and so on to 22:00, a grid that Move's
        // three-hour steps keep. 14:30 gives 4 * 3 + 1, so 13:00.
        m_start = addHours(D(v), (H(v) / 3) * 3 + 1);
        break;
    case Kind::Day:
        // Snaps down to 0:00, 8:00 or 16:00.
        m_start = addHours(D(v), (H(v) / 8) * 8);
        break;
    case Kind::Week:
        m_start = D(v);
        break;
    case Kind::Month:
        m_start = addDays(D(v), 1 - W(v));
        break;
    case Kind::QuartYear:
    case Kind::HalfYear:
        m_start = firstOfMonth(Y(v), M(v));
        break;
    }
}

double clsViewScale::Interval() { return rowOf(m_kind).interval; }

double clsViewScale::Resolution() { return rowOf(m_kind).resolution; }

double clsViewScale::ScaleOffset(ETimeLine TimeLine)
{
    const ScaleRow& row = rowOf(m_kind);
    switch (TimeLine) {
    case VarnettaLib::vpMinor: return row.offsetMinor;
    case VarnettaLib::vpMajor: return row.offsetMajor;
    case VarnettaLib::vpSection: return row.offsetSection;
    default: return 0;
    }
}

bool clsViewScale::Emphasize(ETimeLine LineType)
{
    return LineType == VarnettaLib::vpMinor && rowOf(m_kind).emphasizeMinor;
}

double clsViewScale::Move(ETimeDelta step)
{
    // A step outside the known range moves nothing and returns the current start.
    if (step < VarnettaLib::vpFBwd || step > VarnettaLib::vpFFwd)
        return m_start;
    const double s = m_start;
    const double now = common::Now();
    const double today = common::Date();
    double r = s;
    switch (m_kind) {
    case Kind::PartDay:
    case Kind::Day: {
        const bool part = m_kind == Kind::PartDay;
        switch (step) {
        case VarnettaLib::vpFBwd:
            // PartDay goes back to the last 7:00 before S: 13:00 less 7:05 is 5:55 the same day,
            // so 7:00 that day, while 7:00 falls to 23:55 and so to 7:00 the day before. Day goes
            // to the last midnight before S; adding 23:59 rather than a full day makes a start at
            // midnight move back a whole day.
            r = part ? addHours(D(addMinutes(s, -(7 * 60 + 5))), 7) : addDays(D(addMinutes(s, 23 * 60 + 59)), -1);
            break;
        case VarnettaLib::vpSBwd: r = addHours(s, part ? -3 : -8); break;
        case VarnettaLib::vpNow: r = addHours(today, H(now)); break;
        case VarnettaLib::vpSFwd: r = addHours(s, part ? 3 : 8); break;
        case VarnettaLib::vpFFwd:
            // The next 7:00 after S: 4:00 plus 17:05 is 21:05, so 7:00 that day; 7:00 plus 17:05
            // passes midnight, so 7:00 the day after.
            r = part ? addHours(D(addMinutes(s, 17 * 60 + 5)), 7) : addDays(D(s), 1);
            break;
        }
        break;
    }
    case Kind::Week:
        switch (step) {
        // Taking the weekday of the day before S makes the step at least one day. With Monday
        // first, a Wednesday goes back 2 days to Monday and a Monday goes back 7.
        case VarnettaLib::vpFBwd: r = addDays(D(s), -W(addDays(s, -1))); break;
        case VarnettaLib::vpSBwd: r = addDays(D(s), -1); break;
        case VarnettaLib::vpNow: r = today; break;
        case VarnettaLib::vpSFwd: r = addDays(D(s), 1); break;
        case VarnettaLib::vpFFwd: r = addDays(D(s), 8 - W(s)); break;
        }
        break;
    case Kind::Month:
        switch (step) {
        case VarnettaLib::vpFBwd: {
            // Starting from the day before, 10 May goes to 1 May, but 1 May goes on to 1 April.
            const double before = addDays(s, -1);
            r = firstOfMonth(Y(before), M(before));
            break;
        }
        case VarnettaLib::vpSBwd: r = addDays(D(s), -W(addDays(s, -1))); break;
        case VarnettaLib::vpNow: r = today; break;
        case VarnettaLib::vpSFwd: r = addDays(D(s), 8 - W(s)); break;
        case VarnettaLib::vpFFwd: r = firstOfMonth(Y(s), M(s) + 1); break;
        }
        break;
    case Kind::QuartYear:
    case Kind::HalfYear: {
        const int span = m_kind == Kind::QuartYear ? 3 : 6;
        const int y = Y(s);
        const int m = M(s);
        switch (step) {
        // Lands on months that are multiples of span. For the quarter, March gives month 0, the
        // December before.
        case VarnettaLib::vpFBwd: r = firstOfMonth(y, ((m - span) / span) * span); break;
        case VarnettaLib::vpSBwd: r = firstOfMonth(y, m - 1); break;
        // Lands on the start of a week, 1 to 7 days before today, and not on the first of a month.
        case VarnettaLib::vpNow: r = addDays(today, -W(addDays(now, -1))); break;
        case VarnettaLib::vpSFwd: r = firstOfMonth(y, m + 1); break;
        // For the quarter, May gives 8 / 3 * 3 = 6, June, and December gives 15, March of the next
        // year.
        case VarnettaLib::vpFFwd: r = firstOfMonth(y, ((m + span) / span) * span); break;
        }
        break;
    }
    }
    m_start = r;
    return r;
}

double clsViewScale::EnumSection(int32_t Offset, double& Dtg, QString& Name)
{
    const double s = m_start;
    switch (m_kind) {
    case Kind::PartDay: Dtg = hourScaleSection(s, Offset, -18); break;
    case Kind::Day: Dtg = hourScaleSection(s, Offset, -10); break;
    case Kind::Week: {
        const double next = addDays(s, ladd(lmul(7, Offset), 8 - W(s)));
        Dtg = Offset == 0 && daysBetween(s, next) > 3 ? s : next;
        break;
    }
    case Kind::Month: Dtg = weekStarts(s, Offset); break;
    case Kind::QuartYear:
    // Offset may push the month past 12; firstOfMonth carries it into the following year.
    case Kind::HalfYear: Dtg = firstOfMonth(Y(s), ladd(M(s), Offset)); break;
    }
    Name = label(Dtg, m_sectionFormat);
    return Dtg;
}

double clsViewScale::EnumMajor(int32_t Offset, double& Dtg, QString& Name)
{
    const double s = m_start;
    switch (m_kind) {
    case Kind::PartDay:
        Dtg = addHours(s, Offset);
        Name = ShortTimeText(Dtg);
        break;
    case Kind::Day:
        if (Offset == 0) {
            const double day = D(s);
            // Rounds down to a multiple of four hours from midnight, so the first line can lie
            // before the start: 10:00 gives 8:00.
            Dtg = addHours(day, static_cast<int32_t>((hoursBetween(day, s) / 4) * 4));
        } else {
            // Continues from the caller's previous line, so Offset serves only to tell the first
            // call from the rest.
            Dtg = addHours(Dtg, 4);
        }
        Name = ShortTimeText(Dtg);
        break;
    case Kind::Week:
        Dtg = addDays(s, Offset);
        Name = label(Dtg, m_lineFormat);
        break;
    case Kind::Month:
        Dtg = weekStarts(s, Offset);
        Name = ShortDateText(Dtg);
        break;
    case Kind::QuartYear:
    case Kind::HalfYear:
        Dtg = weekStarts(s, Offset);
        Name = label(Dtg, m_lineFormat);
        break;
    }
    return Dtg;
}

double clsViewScale::EnumMinor(int32_t Offset, double& Dtg, QString& Name)
{
    const double s = m_start;
    // Cleared first because only the Day scale labels its minor lines.
    Name.clear();
    switch (m_kind) {
    // The half hours between the hourly majors: a start at 7:00 gives 7:30, 8:30 and so on.
    case Kind::PartDay: Dtg = addMinutes(s, ladd(lmul(60, Offset), 30)); break;
    case Kind::Day: {
        // The hours between the 4-hour majors: one hour on, or two to step over a major.
        const double from = Offset == 0 ? s : Dtg;
        // From 8:00 the lines fall at 9, 10 and 11; 11 % 4 is 3, so the next is 13:00 and the
        // major at 12:00 is not drawn twice.
        Dtg = addHours(from, H(from) % 4 == 3 ? 2 : 1);
        Name = label(Dtg, m_lineFormat);
        break;
    }
    // Twelve hours past each day line, which is noon when the view starts at midnight.
    case Kind::Week: Dtg = addHours(s, ladd(lmul(24, Offset), 12)); break;
    case Kind::Month: Dtg = addDays(s, Offset); break;
    // No minor lines: a date past the interval ends the manager's walk at once.
    case Kind::QuartYear: Dtg = addDays(s, lmul(100, ladd(Offset, 1))); break;
    case Kind::HalfYear: Dtg = addDays(s, lmul(400, ladd(Offset, 1))); break;
    }
    return Dtg;
}

} // namespace PelmoraShell
