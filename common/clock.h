#pragma once
// The one source of "now" for every library. Code asks common::currentClock() instead of the
// system, so tests can pin the date: install a TestClock with ScopedClock and every reader sees
// it. The clock answers in OLE automation dates of local time, whole seconds, like VB's Now.
#include <memory>

namespace common {

class Clock {
public:
    virtual ~Clock();
    // The present date and time.
    virtual double now() const = 0;
    // Today: now() without its time of day.
    double date() const;
};

// The system's local time.
class SystemClock final : public Clock {
public:
    double now() const override;
};

// A clock that stands still until told otherwise.
class TestClock final : public Clock {
public:
    explicit TestClock(double now = 0.0) : m_now(now) {}
    double now() const override { return m_now; }
    void setNow(double now) { m_now = now; }
    // Moves the clock on by a number of seconds (negative to go back).
    void advance(double seconds);

private:
    double m_now;
};

// The process-wide clock (the system clock unless one was installed).
Clock& currentClock();
// Installs a clock for the whole process; nullptr restores the system clock.
void setCurrentClock(std::shared_ptr<Clock> clock);

// Installs a clock for the lifetime of the object and restores the previous one afterwards.
class ScopedClock {
public:
    explicit ScopedClock(std::shared_ptr<Clock> clock);
    ~ScopedClock();
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    std::shared_ptr<Clock> m_previous;
};

// Shorthands for currentClock().now() and .date().
double Now();
double Date();

} // namespace common
