/*
 * Carries one edit of an activity type from the dialog to the types collection. Values arrive
 * through setOperand, the setters or QueryByID, and Execute passes them to write, which picks the
 * collection call by operation. After a success the dialog goes on with the command from Next, so
 * one command object serves one entry.
 */
#include "dialogs/types/EditTypes.h"

#include "data/clsPermissions.h"
#include "dialogs/frame/modPelmoraDlg.h"
#include "dialogs/operands.h"

namespace PelmoraDlg {

com::Variant EditTypes::Operand(const QString& OpName)
{
    if (OpName == QLatin1String("Root"))
        return RootVariant(m_root);
    if (OpName == QLatin1String("GroupID"))
        return com::Variant(GroupID);
    if (OpName == QLatin1String("TypeID"))
        return com::Variant(TypeID);
    if (OpName == QLatin1String("TypeText"))
        return com::Variant(m_text);
    if (OpName == QLatin1String("Color"))
        return com::Variant(m_color);
    return {};
}

// Names are compared case-sensitively and an unknown one is ignored without an error.
void EditTypes::setOperand(const QString& OpName, const com::Variant& RHS)
{
    if (OpName == QLatin1String("Root"))
        m_root = RootOperand(RHS);
    else if (OpName == QLatin1String("GroupID"))
        GroupID = com::CLng(RHS);
    else if (OpName == QLatin1String("TypeID"))
        TypeID = com::CLng(RHS);
    else if (OpName == QLatin1String("TypeText"))
        m_text = com::CStr(RHS);
    else if (OpName == QLatin1String("Color"))
        m_color = com::CLng(RHS);
}

void EditTypes::QueryByID(int32_t ID)
{
    auto types = m_root->CreateTypes();
    QString text;
    int32_t color = 0;
    int32_t owner = 0;
    types->Query(ID, text, color, owner);
    // The fields are assigned only after this check, so a refused type leaves the command
    // unchanged.
    if (!types->Granted(3, ID))
        RaiseAppError(4391, QString(), QString());
    m_text = text;
    m_color = color;
    m_owner = owner;
}

// TypeID and the text are not carried over, so the next insert adds a new type; the colour stays
// as last chosen.
std::shared_ptr<EditTypes> EditTypes::Next()
{
    auto next = std::make_shared<EditTypes>();
    next->setOperation(Operation());
    next->GroupID = GroupID;
    next->m_color = m_color;
    next->m_root = m_root;
    return next;
}

bool EditTypes::Execute()
{
    // A failure rolls the unit of work back, with any type this call added: the command must
    // not keep pointing at it, or the next OK would map a type that no longer exists.
    const int32_t before = TypeID;
    try {
        write();
    } catch (...) {
        TypeID = before;
        throw;
    }
    return false;
}

void EditTypes::write()
{
    auto types = m_root->CreateTypes();
    switch (m_operation) {
    case TravinLib::ecoInsert:
        // Key 0 means a new type, which is created first because Map needs its key.
        if (TypeID == 0)
            TypeID = types->AddNew(m_text, m_color, PelmoraData::esgUsers);
        types->Map(TypeID, GroupID, 0);
        break;
    case TravinLib::ecoDelete:
        TypeID = types->Unmap(TypeID, GroupID);
        break;
    case TravinLib::ecoUpdate:
        TypeID = types->Update(TypeID, m_text, m_color, m_owner);
        break;
    default:
        break;
    }
}

} // namespace PelmoraDlg
