#pragma once
// IRecurring: a recurrence rule that turns the first occurrence of a repeating activity (its
// start and stop), a count and an interval into occurrence number N, and tells from which
// occurrence number a scan for a time window may begin. Rules are pure computation: they hold no
// database state, and the setters store what they are given without checking it, because rows
// read back from the database and the converter rely on that. Dates are OLE automation dates.
#include "platform/com/object.h"
#include "platform/com/variant.h"

#include <cstdint>
#include <memory>

namespace PelmoraInterfaces {

inline constexpr const char* kIID_IRecurring = "{4EA9FCA6-74AE-4737-9E50-E786B0038A7E}";

// Rule kinds, as stored in T_Recurring.RecurType.
enum ERecurMode : int32_t {
    ermDaily = 1,
    ermWeekly = 2,
    ermMonthly = 3,
    ermYearly = 4,
    ermEaster = 5,
};

class IRecurring : public virtual com::Object {
public:
    // Start and stop of the first occurrence.
    virtual double DtgStart() const = 0;
    virtual void setDtgStart(double NewDtgStart) = 0;
    virtual double DtgStop() const = 0;
    virtual void setDtgStop(double NewDtgStop) = 0;

    // The rule parameter: 0 in every rule; writing it does nothing.
    virtual int32_t Parm() const = 0;
    virtual void setParm(int32_t NewParm) = 0;

    // Occurrences lie Interval + 1 units apart (0 = every unit).
    virtual int32_t Interval() const = 0;
    virtual void setInterval(int32_t NewIval) = 0;

    // Number of occurrences, the first included.
    virtual int32_t Count() const = 0;
    virtual void setCount(int32_t NewCount) = 0;

    // A value the caller attached; neither stored in the database nor marking the rule dirty.
    virtual com::Variant UserData() const = 0;
    // Let: keeps a copy of the value. Set: keeps a reference to the object.
    virtual void letUserData(const com::Variant& NewUserData) = 0;
    virtual void setUserData(const com::ObjectPtr& NewUserData) = 0;

    // The rule's kind (ERecurMode), stored as RecurType.
    virtual int32_t Mode() const = 0;

    // True when a setter changed the rule since the last read; reading clears it.
    virtual bool Dirty() = 0;

    // 1 when occurrence number Instance exists, with its start in T0 and its stop in T1; 0
    // otherwise, leaving T0 and T1 unchanged. A 32-bit 1 or 0, not a Boolean.
    virtual int32_t Instance(int32_t Instance, double& T0, double& T1) const = 0;

    // The occurrence number from which a scan for a window beginning at T may start: every
    // earlier occurrence ends at or before T. May be 0 or negative; callers start at 1 at least.
    virtual int32_t Before(double T) const = 0;
};

using IRecurringPtr = std::shared_ptr<IRecurring>;

} // namespace PelmoraInterfaces
