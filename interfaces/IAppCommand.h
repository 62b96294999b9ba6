#pragma once
// IAppCommand (type library TravinLib): a command of the system. The main program creates
// commands by identifier, sets their operation and named operands, lets a dialog edit them and
// runs them through its executor. Members are in the contract's slot order.
//
// What every implementer must do:
//   - Operand names are compared exactly (case-sensitively), unless the implementer's own
//     description says otherwise. Reading a name the command does not know gives Empty; setting
//     one is ignored. Neither raises.
//   - Object operands ("Root" above all) are kept by reference: the command holds the very
//     object the caller gave. Numbers, dates, texts and arrays are kept as values.
//   - A value of the wrong kind for a known operand raises the command's own error (13 type
//     mismatch or 6 overflow), as the VB conversion of it would.
//   - Failures are raised as com::ComError (number, source, description).
//   - Granted is no security check: every implementer answers True (a composite the And of its
//     commands). The data layer's own permission checks are what protects the data.
#include "platform/com/comerror.h"
#include "platform/com/object.h"
#include "platform/com/variant.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace TravinLib {

inline constexpr const char* kIID_IAppCommand = "{31A36F55-0161-4D8D-821C-70A2DB617D8F}";

// IAppCommand.Operation.
enum ECmdOperation : int32_t {
    ecoInsert = 1,
    ecoDelete = 2,
    ecoUpdate = 3, // update an item, move activities, arrange an order
    ecoCopy = 4,
};

class IAppCommand : public virtual com::Object {
public:
    // 1. The identifier of the dialog control that edits this command; "" for none.
    virtual QString DialogClass() = 0;
    // 2. Whether the command may run (not a security check, see above).
    virtual bool Granted() = 0;
    // 3, 4. The operation code last set; 0 when never set.
    virtual int32_t Operation() = 0;
    virtual void setOperation(int32_t NewOp) = 0;
    // 5, 6. Named operands (see above).
    virtual com::Variant Operand(const QString& OpName) = 0;
    virtual void setOperand(const QString& OpName, const com::Variant& RHS) = 0;
    // 7. Loads what the operands name so a dialog can show it; True when it can be shown.
    virtual bool Prepare() = 0;
    // 8. Carries the operation out; failures are raised.
    virtual bool Execute() = 0;
    // 9, 10. Reverse and repeat the last Execute; False when the command cannot.
    virtual bool Undo() = 0;
    virtual bool Redo() = 0;
};

using IAppCommandPtr = std::shared_ptr<IAppCommand>;

// The "Events" operand: the selected activities as a two-dimensional array of Longs, first
// index 0 to 1, second index 0 to n - 1; element (0, j) is the EventID and (1, j) the Instance
// of activity j.
struct EventRef {
    int32_t EventID = 0;
    int32_t Instance = 0;
    bool operator==(const EventRef&) const = default;
};

inline com::Variant EventsOperand(const std::vector<EventRef>& events)
{
    const int32_t n = static_cast<int32_t>(events.size());
    com::SafeArray a = com::SafeArray::matrix(0, 1, 0, n - 1);
    for (int32_t j = 0; j < n; ++j) {
        a.at(0, j) = com::Variant(events[static_cast<size_t>(j)].EventID);
        a.at(1, j) = com::Variant(events[static_cast<size_t>(j)].Instance);
    }
    return com::Variant(std::move(a));
}

// Reads an "Events" operand. Empty, Null and Missing read as no activities; anything but a
// two-dimensional array whose first index runs 0 to 1 raises 13; an element that is no whole
// 32-bit number raises 13 or 6 as CLng does.
inline std::vector<EventRef> EventsFromOperand(const com::Variant& v)
{
    std::vector<EventRef> out;
    if (v.isNothingLike())
        return out;
    if (!v.isArray())
        com::raiseVb(com::vbeTypeMismatch);
    const com::SafeArray& a = v.array();
    if (a.dims() != 2 || a.lbound(1) != 0 || a.ubound(1) != 1)
        com::raiseVb(com::vbeTypeMismatch);
    for (int32_t j = a.lbound(2); j <= a.ubound(2); ++j)
        out.push_back(EventRef{com::CLng(a.at(0, j)), com::CLng(a.at(1, j))});
    return out;
}

} // namespace TravinLib
