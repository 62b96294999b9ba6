#include "data/recur/clsRecurPeriodic.h"

#include "common/datemath.h"
#include "data/recur/recurmath.h"
#include "platform/com/comerror.h"

#include <algorithm>

namespace PelmoraData {

using namespace PelmoraInterfaces;

namespace {

// DateAdd/DateDiff interval of each mode.
const QString& unitOf(int32_t mode)
{
    static const QString day = QStringLiteral("d");
    static const QString week = QStringLiteral("ww");
    static const QString month = QStringLiteral("m");
    static const QString year = QStringLiteral("yyyy");
    switch (mode) {
    case ermDaily:
        return day;
    case ermWeekly:
        return week;
    case ermMonthly:
        return month;
    default:
        return year;
    }
}

} // namespace

clsRecurPeriodic::clsRecurPeriodic(int32_t mode, int32_t defaultCount) : m_mode(mode), m_count(defaultCount) {}

void clsRecurPeriodic::setDtgStart(double NewDtgStart)
{
    m_dtgStart = NewDtgStart;
    m_lengthKnown = false;
    m_dirty = true;
}

void clsRecurPeriodic::setDtgStop(double NewDtgStop)
{
    m_dtgStop = NewDtgStop;
    m_lengthKnown = false;
    m_dirty = true;
}

int64_t clsRecurPeriodic::lengthSeconds() const
{
    if (!m_lengthKnown) {
        recur::checkDate(m_dtgStart);
        recur::checkDate(m_dtgStop);
        m_length = recur::secondsBetween(m_dtgStart, m_dtgStop);
        m_lengthKnown = true;
    }
    return m_length;
}

void clsRecurPeriodic::setInterval(int32_t NewIval)
{
    m_interval = NewIval;
    m_dirty = true;
}

void clsRecurPeriodic::setCount(int32_t NewCount)
{
    m_count = NewCount;
    m_dirty = true;
}

bool clsRecurPeriodic::Dirty()
{
    const bool was = m_dirty;
    m_dirty = false;
    return was;
}

int32_t clsRecurPeriodic::Instance(int32_t Instance, double& T0, double& T1) const
{
    if (Instance > m_count)
        return 0;
    const int64_t length = lengthSeconds();
    const int32_t k = recur::unitsFromFirst(recur::step(m_interval), Instance);
    const double start = common::DateAdd(unitOf(m_mode), k, m_dtgStart);
    // The stop keeps the first occurrence's length, counted in seconds so that dates before
    // 1900 (negative day numbers with a forward fraction) come out right too.
    const double stop = recur::addSeconds(start, length);
    T0 = start;
    T1 = stop;
    return 1;
}

int32_t clsRecurPeriodic::Before(double T) const
{
    recur::checkDate(T);
    const int64_t length = std::max<int64_t>(0, lengthSeconds());
    const int32_t p = recur::step(m_interval);
    if (p == 0)
        com::raiseVb(com::vbeDivByZero, recur::source());
    const QString& unit = unitOf(m_mode);
    // Counted from the first occurrence's stop: every occurrence before the result ends before T.
    int64_t before = common::DateDiff(unit, m_dtgStop, T) / p + 1;

    // Months and years are not of equal length, so the count from the stop can pass over an
    // occurrence that still runs at T: one clamped to a month's end (30 January 20:00-04:00
    // gives 28 February 20:00 - 1 March 04:00), or one longer than its month. Counting from the
    // start to T less the length cannot: an occurrence that starts in an earlier month (year)
    // than T - length ends before T.
    if ((m_mode == ermMonthly || m_mode == ermYearly) && p > 0) {
        double from = 0;
        if (!recur::movedBack(T, length, from))
            before = std::min<int64_t>(before, 1);
        else
            before = std::min(before, common::DateDiff(unit, m_dtgStart, from) / p + 1);
    }
    return static_cast<int32_t>(before);
}

} // namespace PelmoraData
