/*
 * Runs the delete step of a phone message command and gives access to its fields by name. Code
 * that knows only IAppCommand can read and fill them through Operand and setOperand, while MsgID
 * is outside that set and has to be assigned on the object itself.
 */
#include "dialogs/messages/ShowMessage.h"

#include "data/Messages.h"
#include "dialogs/operands.h"

namespace PelmoraDlg {

com::Variant ShowMessage::Operand(const QString& OpName)
{
    if (OpName == QLatin1String("Root"))
        return RootVariant(m_root);
    if (OpName == QLatin1String("NameID"))
        return com::Variant(NameID);
    if (OpName == QLatin1String("Contact"))
        return com::Variant(Contact);
    if (OpName == QLatin1String("Tlf"))
        return com::Variant(Tlf);
    if (OpName == QLatin1String("About"))
        return com::Variant(About);
    // An unknown name reads as an Empty variant; setOperand ignores one silently.
    return {};
}

void ShowMessage::setOperand(const QString& OpName, const com::Variant& RHS)
{
    if (OpName == QLatin1String("Root"))
        m_root = RootOperand(RHS);
    else if (OpName == QLatin1String("NameID"))
        NameID = com::CLng(RHS);
    else if (OpName == QLatin1String("Contact"))
        Contact = com::CStr(RHS);
    else if (OpName == QLatin1String("Tlf"))
        Tlf = com::CStr(RHS);
    else if (OpName == QLatin1String("About"))
        About = com::CStr(RHS);
}

// Needs a root for either operation, as the messages object is created first.
bool ShowMessage::Execute()
{
    auto messages = m_root->CreateMessages();
    if (m_operation == TravinLib::ecoDelete)
        messages->Remove(MsgID);
    return false;
}

} // namespace PelmoraDlg
