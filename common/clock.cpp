/*
 * Answers Now and Date from one process-wide slot, falling back to the system clock while the slot
 * is empty. A scoped install saves the slot's content and puts it back, so nested ones must end in
 * reverse order.
 */
#include "common/clock.h"

#include "common/datemath.h"
#include "common/oledatetime.h"

#include <QDateTime>

namespace common {

namespace {
std::shared_ptr<Clock>& installed()
{
    static std::shared_ptr<Clock> clock;
    return clock;
}

SystemClock& systemClock()
{
    static SystemClock clock;
    return clock;
}
} // namespace

Clock::~Clock() = default;

double Clock::date() const { return DateValue(now()); }

double SystemClock::now() const
{
    // Truncated, not rounded, so Now never runs ahead of the real time.
    QDateTime t = QDateTime::currentDateTime();
    t.setTime(QTime(t.time().hour(), t.time().minute(), t.time().second()));
    return fromDateTime(t);
}

void TestClock::advance(double seconds)
{
    // DateAdd drops the fraction of its count, so 1.9 moves the clock on by one second.
    m_now = DateAdd(QStringLiteral("s"), seconds, m_now);
}

Clock& currentClock()
{
    const auto& c = installed();
    // Callers must not keep this reference, since replacing the installed clock may destroy it.
    return c ? *c : static_cast<Clock&>(systemClock());
}

void setCurrentClock(std::shared_ptr<Clock> clock) { installed() = std::move(clock); }

ScopedClock::ScopedClock(std::shared_ptr<Clock> clock) : m_previous(installed())
{
    installed() = std::move(clock);
}

ScopedClock::~ScopedClock() { installed() = std::move(m_previous); }

double Now() { return currentClock().now(); }
double Date() { return currentClock().date(); }

} // namespace common
