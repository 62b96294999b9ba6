#pragma once
// The four calendar-unit recurrence rules: daily, weekly, monthly and yearly. Each occurrence is
// computed from the first one (never from the one before it), so a monthly rule that starts on
// 31 January gives the last day of February and then 31 March again. The rules only compute;
// they neither read nor write the database, and their setters store values unchecked.
#include "interfaces/IRecurring.h"

#include <QString>
#include <cstdint>

namespace PelmoraData {

// State and arithmetic shared by the four periodic rules; the classes differ in unit and
// default count only.
class clsRecurPeriodic : public PelmoraInterfaces::IRecurring {
public:
    double DtgStart() const override { return m_dtgStart; }
    void setDtgStart(double NewDtgStart) override;
    double DtgStop() const override { return m_dtgStop; }
    void setDtgStop(double NewDtgStop) override;
    int32_t Parm() const override { return 0; }
    void setParm(int32_t) override {}
    int32_t Interval() const override { return m_interval; }
    void setInterval(int32_t NewIval) override;
    int32_t Count() const override { return m_count; }
    void setCount(int32_t NewCount) override;
    com::Variant UserData() const override { return m_userData; }
    void letUserData(const com::Variant& NewUserData) override { m_userData = NewUserData; }
    void setUserData(const com::ObjectPtr& NewUserData) override { m_userData = com::Variant(NewUserData); }
    int32_t Mode() const override { return m_mode; }
    bool Dirty() override;
    int32_t Instance(int32_t Instance, double& T0, double& T1) const override;
    int32_t Before(double T) const override;

protected:
    clsRecurPeriodic(int32_t mode, int32_t defaultCount);

private:
    // The first occurrence's length in seconds, computed once per start and stop.
    int64_t lengthSeconds() const;

    const int32_t m_mode;
    double m_dtgStart = 0;
    double m_dtgStop = 0;
    int32_t m_count;
    int32_t m_interval = 0;
    bool m_dirty = false;
    com::Variant m_userData;
    mutable int64_t m_length = 0;
    mutable bool m_lengthKnown = false;
};

class clsRecurDaily : public clsRecurPeriodic {
public:
    clsRecurDaily() : clsRecurPeriodic(PelmoraInterfaces::ermDaily, 30) {}
    int32_t DailyCount() const { return Count(); }
    void setDailyCount(int32_t v) { setCount(v); }
    int32_t DailyIval() const { return Interval(); }
    void setDailyIval(int32_t v) { setInterval(v); }
};

class clsRecurWeekly : public clsRecurPeriodic {
public:
    clsRecurWeekly() : clsRecurPeriodic(PelmoraInterfaces::ermWeekly, 52) {}
    int32_t WeeklyCount() const { return Count(); }
    void setWeeklyCount(int32_t v) { setCount(v); }
    int32_t WeeklyIval() const { return Interval(); }
    void setWeeklyIval(int32_t v) { setInterval(v); }
};

class clsRecurMonthly : public clsRecurPeriodic {
public:
    clsRecurMonthly() : clsRecurPeriodic(PelmoraInterfaces::ermMonthly, 12) {}
    int32_t MonthlyCount() const { return Count(); }
    void setMonthlyCount(int32_t v) { setCount(v); }
    int32_t MonthlyIval() const { return Interval(); }
    void setMonthlyIval(int32_t v) { setInterval(v); }
};

class clsRecurYearly : public clsRecurPeriodic {
public:
    clsRecurYearly() : clsRecurPeriodic(PelmoraInterfaces::ermYearly, 10) {}
    int32_t YearlyCount() const { return Count(); }
    void setYearlyCount(int32_t v) { setCount(v); }
    int32_t YearlyIval() const { return Interval(); }
    void setYearlyIval(int32_t v) { setInterval(v); }
};

} // namespace PelmoraData
