#pragma once
// The rule of activities and holidays that lie a fixed number of days from Easter Sunday (Good
// Friday, Easter Monday, Ascension Day, Whit Monday): every (EasterIval + 1)-th year, on Easter
// Sunday of that year plus EasterOffs days, at the first occurrence's time of day. The Gregorian
// computus serves years from 1583; a start before that is refused.
#include "interfaces/IRecurring.h"

#include <cstdint>

namespace PelmoraData {

// The first year of the Gregorian calendar that the rule accepts as a start.
inline constexpr int32_t kFirstEasterYear = 1583;
// Error raised for a start before kFirstEasterYear (0x80040000 + 4990).
inline constexpr int32_t kErrEasterBefore1583 = 4990;

class clsRecurEaster : public PelmoraInterfaces::IRecurring {
public:
    // Number of occurrences (the contract's Count) and the interval in years (Interval). Writing
    // them, or EasterOffs, does not mark the rule dirty.
    int32_t EasterCount() const { return m_count; }
    void setEasterCount(int32_t v) { m_count = v; }
    int32_t EasterIval() const { return m_interval; }
    void setEasterIval(int32_t v) { m_interval = v; }
    // Whole days from Easter Sunday to the start's date; set again with every new start.
    int32_t EasterOffs() const { return m_offset; }
    void setEasterOffs(int32_t v) { m_offset = v; }

    // Easter Sunday of year Y at 00:00. Years above 32,767 raise overflow (6).
    static double Easter(int32_t Y);

    double DtgStart() const override { return m_dtgStart; }
    // Refuses a start before 1583 with 0x80040000 + 4990 and changes nothing then.
    void setDtgStart(double NewDtgStart) override;
    double DtgStop() const override { return m_dtgStop; }
    void setDtgStop(double NewDtgStop) override;
    int32_t Parm() const override { return 0; }
    void setParm(int32_t) override {}
    int32_t Interval() const override { return m_interval; }
    void setInterval(int32_t NewIval) override { m_interval = NewIval; }
    int32_t Count() const override { return m_count; }
    void setCount(int32_t NewCount) override { m_count = NewCount; }
    com::Variant UserData() const override { return m_userData; }
    void letUserData(const com::Variant& NewUserData) override { m_userData = NewUserData; }
    void setUserData(const com::ObjectPtr& NewUserData) override { m_userData = com::Variant(NewUserData); }
    int32_t Mode() const override { return PelmoraInterfaces::ermEaster; }
    bool Dirty() override;
    int32_t Instance(int32_t Instance, double& T0, double& T1) const override;
    int32_t Before(double T) const override;

private:
    double m_dtgStart = 0;
    double m_dtgStop = 0;
    int32_t m_count = 100;
    int32_t m_interval = 0;
    int32_t m_offset = 0;
    bool m_dirty = false;
    com::Variant m_userData;
};

} // namespace PelmoraData
