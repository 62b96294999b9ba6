/*
 * Gives access to the null command's public fields by operand name, so that code holding only an
 * IAppCommand can read and write the selection. Both directions fold the name to upper case and
 * compare it with the same eight names, so the two lists must stay in step. Values are converted
 * on the way in, and a conversion that raises leaves the field as it was.
 */
#include "shell/commands/clsNullCommand.h"

#include "data/Root.h"
#include "platform/com/comerror.h"

namespace PelmoraShell {

namespace {

// A data session from an object operand; Nothing stays Nothing, anything else is a mismatch.
std::shared_ptr<PelmoraData::Root> rootOf(const com::Variant& v)
{
    if (!v.isObject())
        com::raiseVb(com::vbeTypeMismatch);
    // This test has to precede the cast: a null cast result means a wrong class below, whereas
    // Nothing is a legal value that clears the session.
    if (!v.objectValue())
        return nullptr;
    auto root = v.object<PelmoraData::Root>();
    if (!root)
        com::raiseVb(com::vbeTypeMismatch);
    return root;
}

} // namespace

com::Variant clsNullCommand::Operand(const QString& OpName)
{
    const QString name = OpName.toUpper();
    if (name == QLatin1String("ROOT"))
        return com::Variant(com::ObjectPtr(Root));
    if (name == QLatin1String("GROUPID"))
        return com::Variant(GroupID);
    if (name == QLatin1String("NAMEID"))
        return com::Variant(NameID);
    if (name == QLatin1String("TYPEID"))
        return com::Variant(TypeID);
    if (name == QLatin1String("EVENTID"))
        return com::Variant(EventID);
    if (name == QLatin1String("INSTANCE"))
        return com::Variant(Instance);
    if (name == QLatin1String("EVENTS"))
        return Events; // a copy: arrays are values
    // DtgStart is a bare double, so the wrapper is what marks the Variant as a date.
    if (name == QLatin1String("DTGSTART"))
        return com::Variant(com::OleDate{DtgStart});
    // frmDialogs asks for "Printer"; the Empty it gets here makes it leave out the printer frame.
    return com::Variant();
}

void clsNullCommand::setOperand(const QString& OpName, const com::Variant& RHS)
{
    const QString name = OpName.toUpper();
    if (name == QLatin1String("ROOT"))
        Root = rootOf(RHS);
    else if (name == QLatin1String("GROUPID"))
        GroupID = com::CLng(RHS);
    else if (name == QLatin1String("NAMEID"))
        NameID = com::CLng(RHS);
    else if (name == QLatin1String("TYPEID"))
        TypeID = com::CLng(RHS);
    else if (name == QLatin1String("EVENTID"))
        EventID = com::CLng(RHS);
    else if (name == QLatin1String("INSTANCE"))
        Instance = com::CLng(RHS);
    else if (name == QLatin1String("EVENTS"))
        Events = RHS;
    else if (name == QLatin1String("DTGSTART"))
        DtgStart = com::CDate(RHS);
}

} // namespace PelmoraShell
