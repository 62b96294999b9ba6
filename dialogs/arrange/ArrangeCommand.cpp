/*
 * Loads names, groups or types from a data collection and later writes their keys back as
 * positions. Prepare binds the command to the collection of its kind and enumerates it; the
 * collection answers through OnClear and OnAdd, which fill m_items. The caller then puts the new
 * order into m_order slot by slot, and Execute turns each slot's index into a stored position. The
 * root must be set before Prepare, and Prepare must run before the keys are set.
 */
#include "dialogs/arrange/ArrangeCommand.h"

#include "data/clsPermissions.h"
#include "dialogs/operands.h"
#include "platform/com/comerror.h"

namespace PelmoraDlg {

ArrangeCommand::ArrangeCommand(ArrangeKind kind) : m_kind(kind) {}

ArrangeCommand::~ArrangeCommand()
{
    // The collection holds a plain pointer to this object, so the connection has to end before the
    // object does.
    unbind();
}

std::size_t ArrangeCommand::checkedIndex(int32_t Index, std::size_t size) const
{
    // Raises the subscript error outside 0 to size - 1: with three items 2 passes, -1 and 3 raise.
    if (Index < 0 || static_cast<std::size_t>(Index) >= size)
        com::raiseVb(com::vbeSubscript, QString::fromLatin1("PelmoraDlg"));
    return static_cast<std::size_t>(Index);
}

int32_t ArrangeCommand::ItemKey(int32_t Index) const
{
    return m_items[checkedIndex(Index, m_items.size())].key;
}

void ArrangeCommand::setItemKey(int32_t Index, int32_t Value)
{
    // Kept apart from m_items, so that writing one slot does not destroy a key that is still to be
    // read.
    m_order[checkedIndex(Index, m_order.size())] = Value;
}

QString ArrangeCommand::ItemText(int32_t Index) const
{
    return m_items[checkedIndex(Index, m_items.size())].text;
}

QString ArrangeCommand::DialogClass()
{
    switch (m_kind) {
    case ArrangeKind::Names:
        return QStringLiteral("PelmoraDlg.ctlArrangeNames");
    case ArrangeKind::Groups:
        return QStringLiteral("PelmoraDlg.ctlArrangeGroups");
    case ArrangeKind::Types:
        break;
    }
    return QStringLiteral("PelmoraDlg.ctlArrangeTypes");
}

com::Variant ArrangeCommand::Operand(const QString& OpName)
{
    if (OpName == QLatin1String("Root"))
        return RootVariant(m_root);
    if (OpName == QLatin1String("GroupID"))
        return com::Variant(GroupID);
    if (OpName == QLatin1String("Pos"))
        return com::Variant(Pos);
    return {};
}

void ArrangeCommand::setOperand(const QString& OpName, const com::Variant& RHS)
{
    if (OpName == QLatin1String("Root"))
        m_root = RootOperand(RHS);
    else if (OpName == QLatin1String("GroupID"))
        GroupID = com::CLng(RHS);
    else if (OpName == QLatin1String("Pos"))
        Pos = com::CLng(RHS);
}

// One cookie is enough for the three pointers: Prepare unbinds before it binds, so at most one of
// them is set.
void ArrangeCommand::unbind()
{
    if (mNames)
        mNames->events().disconnect(m_cookie);
    if (mGroups)
        mGroups->events().disconnect(m_cookie);
    if (mTypes)
        mTypes->events().disconnect(m_cookie);
    mNames.reset();
    mGroups.reset();
    mTypes.reset();
    m_cookie = 0;
}

bool ArrangeCommand::Prepare()
{
    // An insert has no stored order to load, so nothing is bound or enumerated.
    if (m_operation == TravinLib::ecoInsert)
        return true;
    unbind();
    switch (m_kind) {
    case ArrangeKind::Names:
        mNames = m_root->CreateNames();
        m_cookie = mNames->events().connect(static_cast<PelmoraData::NamesEvents*>(this));
        mNames->Enumerate(GroupID);
        break;
    case ArrangeKind::Groups:
        mGroups = m_root->CreateGroups();
        m_cookie = mGroups->events().connect(static_cast<PelmoraData::GroupsEvents*>(this));
        mGroups->Enumerate();
        break;
    case ArrangeKind::Types:
        mTypes = m_root->CreateTypes();
        m_cookie = mTypes->events().connect(static_cast<PelmoraData::TypesEvents*>(this));
        mTypes->Enumerate(GroupID);
        break;
    }
    // Sized only now, because Enumerate has to fill m_items first. The slots start at 0 and
    // Execute writes whatever they hold, so each must be set before it runs.
    m_order.assign(m_items.size(), 0);
    return true;
}

void ArrangeCommand::OnClear()
{
    m_items.clear();
}

void ArrangeCommand::OnAdd(int32_t Key, const QString& Name, int32_t, int32_t, int32_t)
{
    m_items.push_back({Key, Name});
}

void ArrangeCommand::OnAdd(int32_t Key, const QString& Name, int32_t OwnerKey)
{
    // A group left out here gets no slot in m_order either, since that table takes its size from
    // m_items.
    if (OwnerKey != PelmoraData::esgAdmins)
        m_items.push_back({Key, Name});
}

void ArrangeCommand::OnAdd(int32_t Key, const QString& Name, int32_t, int32_t)
{
    m_items.push_back({Key, Name});
}

bool ArrangeCommand::Execute()
{
    if (m_operation != TravinLib::ecoUpdate)
        return false;
    const auto count = static_cast<int32_t>(m_order.size());
    switch (m_kind) {
    case ArrangeKind::Names: {
        auto names = m_root->CreateNames();
        for (int32_t i = 0; i < count; ++i)
            names->Map(m_order[static_cast<std::size_t>(i)], GroupID, i + 1);
        break;
    }
    case ArrangeKind::Groups: {
        auto groups = m_root->CreateGroups();
        // Group positions start at 3, those of names and types at 1: keys 8 and 5 in slots 0 and 1
        // give group 8 position 3 and group 5 position 4.
        for (int32_t i = 0; i < count; ++i)
            groups->setPosition(m_order[static_cast<std::size_t>(i)], i + 3);
        break;
    }
    case ArrangeKind::Types: {
        auto types = m_root->CreateTypes();
        for (int32_t i = 0; i < count; ++i)
            types->Map(m_order[static_cast<std::size_t>(i)], GroupID, i + 1);
        break;
    }
    }
    return false;
}

} // namespace PelmoraDlg
