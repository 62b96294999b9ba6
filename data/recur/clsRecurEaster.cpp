#include "data/recur/clsRecurEaster.h"

#include "common/datemath.h"
#include "data/recur/recurmath.h"
#include "platform/com/comerror.h"
#include "platform/com/variant.h"

#include <algorithm>
#include <limits>

namespace PelmoraData {

namespace {
const QString kDay = QStringLiteral("d");
constexpr int64_t kSecondsPerDay = 86400;

int64_t timeOfDaySeconds(double date)
{
    return int64_t{common::Hour(date)} * 3600 + int64_t{common::Minute(date)} * 60 + common::Second(date);
}
} // namespace

double clsRecurEaster::Easter(int32_t Y)
{
    // Gregorian computus; "/" truncates toward zero as the integer division it stands for.
    const int32_t G = Y % 19;
    const int32_t C = Y / 100;
    const int32_t H = (C - C / 4 - (8 * C + 13) / 25 + 19 * G + 15) % 30;
    const int32_t I = H - (H / 28) * (1 - (H / 28) * (29 / (H + 1)) * ((21 - G) / 11));
    // Y + Y / 4 is the one sum that can leave 32 bits.
    const int32_t J = static_cast<int32_t>(
        (recur::add32(Y, Y / 4) + int64_t{I} + 2 - C + C / 4) % 7);
    const int32_t L = I - J;
    const int32_t month = 3 + (L + 40) / 44;
    const int32_t day = L + 28 - 31 * (month / 4);
    // The date is built from 16-bit year, month and day.
    if (Y < std::numeric_limits<int16_t>::min() || Y > std::numeric_limits<int16_t>::max())
        com::raiseVb(com::vbeOverflow, recur::source());
    return common::DateSerial(Y, month, day);
}

void clsRecurEaster::setDtgStart(double NewDtgStart)
{
    recur::checkDate(NewDtgStart);
    const int32_t year = common::Year(NewDtgStart);
    if (year < kFirstEasterYear)
        com::raiseApp(kErrEasterBefore1583, recur::source(), QString());
    // Whole days from Easter Sunday to the start's date: the time of day stays with the start,
    // so an activity at 13:00 on Easter Monday stays on Easter Monday at 13:00.
    m_offset = static_cast<int32_t>(common::DateDiff(kDay, Easter(year), NewDtgStart));
    m_dtgStart = NewDtgStart;
    m_dirty = true;
}

void clsRecurEaster::setDtgStop(double NewDtgStop)
{
    m_dtgStop = NewDtgStop;
    m_dirty = true;
}

bool clsRecurEaster::Dirty()
{
    const bool was = m_dirty;
    m_dirty = false;
    return was;
}

int32_t clsRecurEaster::Instance(int32_t Instance, double& T0, double& T1) const
{
    if (Instance > m_count)
        return 0;
    recur::checkDate(m_dtgStart);
    recur::checkDate(m_dtgStop);
    const int32_t k = recur::unitsFromFirst(recur::step(m_interval), Instance);
    const int32_t year = recur::add32(common::Year(m_dtgStart), k);
    const double start = recur::addSeconds(
        Easter(year), int64_t{m_offset} * kSecondsPerDay + timeOfDaySeconds(m_dtgStart));
    const double stop = recur::addSeconds(start, recur::secondsBetween(m_dtgStart, m_dtgStop));
    T0 = start;
    T1 = stop;
    return 1;
}

int32_t clsRecurEaster::Before(double T) const
{
    recur::checkDate(T);
    recur::checkDate(m_dtgStart);
    recur::checkDate(m_dtgStop);
    const int32_t p = recur::step(m_interval);
    if (p == 0)
        com::raiseVb(com::vbeDivByZero, recur::source());
    const int32_t startYear = common::Year(m_dtgStart);
    const double years = static_cast<double>(common::Year(T) - startYear);
    int64_t before = static_cast<int64_t>(com::roundHalfEven(years / p - 1));

    // The count by years holds for activities shorter than a year that start near their Easter.
    // A long activity, or an offset written directly far from Easter, can run into T from an
    // earlier year; bound that: an occurrence in a year before T's year (less the offset, the
    // length and a day for the time of day) starts at the latest on 25 April of that year and
    // so ends before T.
    if (p > 0) {
        const int64_t length = std::max<int64_t>(0, recur::secondsBetween(m_dtgStart, m_dtgStop));
        double from = 0;
        if (!recur::movedBack(T, length + (int64_t{m_offset} + 1) * kSecondsPerDay, from))
            before = std::min<int64_t>(before, 1);
        else
            before = std::min<int64_t>(before, (common::Year(from) - startYear) / p + 1);
    }
    return static_cast<int32_t>(before);
}

} // namespace PelmoraData
