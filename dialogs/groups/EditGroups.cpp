/*
 * Carries a group's number, name and owner between the dialog and the data layer. The operation
 * must be set before Prepare, which either resets the fields or loads the group GroupID, and
 * before Execute, which writes them. Apart from Reset, the methods that reach the data need
 * m_root.
 */
#include "dialogs/groups/EditGroups.h"

#include "data/Groups.h"
#include "dialogs/operands.h"

namespace PelmoraDlg {

com::Variant EditGroups::Operand(const QString& OpName)
{
    if (OpName == QLatin1String("Root"))
        return RootVariant(m_root);
    if (OpName == QLatin1String("GroupID"))
        return com::Variant(GroupID);
    if (OpName == QLatin1String("GroupName"))
        return com::Variant(m_name);
    // An unknown name reads as an empty variant; setOperand ignores one.
    return {};
}

void EditGroups::setOperand(const QString& OpName, const com::Variant& RHS)
{
    if (OpName == QLatin1String("Root"))
        m_root = RootOperand(RHS);
    else if (OpName == QLatin1String("GroupID"))
        GroupID = com::CLng(RHS);
    else if (OpName == QLatin1String("GroupName"))
        m_name = com::CStr(RHS);
}

bool EditGroups::Prepare()
{
    if (m_operation == TravinLib::ecoInsert)
        Reset();
    else
        FetchEdit();
    return true;
}

void EditGroups::Reset()
{
    GroupID = 0;
    m_name.clear();
    m_owner = 1;
}

void EditGroups::FetchEdit()
{
    auto groups = m_root->CreateGroups();
    QString name;
    int32_t owner = 0;
    // Query fills locals, so a Query that throws leaves the old name and owner in place.
    groups->Query(GroupID, name, owner);
    m_name = name;
    m_owner = owner;
}

bool EditGroups::Execute()
{
    auto groups = m_root->CreateGroups();
    switch (m_operation) {
    case TravinLib::ecoInsert:
        GroupID = groups->AddNew(m_name, 3);
        break;
    case TravinLib::ecoDelete:
        GroupID = groups->Remove(GroupID);
        break;
    case TravinLib::ecoUpdate:
        // Writes back the owner that FetchEdit loaded, so the group has to be fetched before an
        // update.
        GroupID = groups->Update(GroupID, m_name, m_owner);
        break;
    default:
        break;
    }
    return false;
}

} // namespace PelmoraDlg
