/*
 * Moves an activity to new times or another name, or copies it there. Prepare reads the stored
 * row, fills in the names the caller left at 0 and looks up the cluster; Execute then writes to
 * the single row, the whole cluster or a new row. N0 is the name the activity is moved from and N1
 * the one it goes to. A shared activity needs Prepare first, because the cluster id comes from
 * there.
 */
#include "dialogs/events/MoveEvents.h"

#include "data/Events.h"
#include "dialogs/frame/modPelmoraDlg.h"
#include "dialogs/operands.h"

#include <utility>

namespace PelmoraDlg {

MoveEvents::MoveEvents() = default;

MoveEvents::~MoveEvents()
{
    if (mClusters)
        mClusters->events().disconnect(m_cookie);
}

com::Variant MoveEvents::Operand(const QString& OpName)
{
    if (OpName == QLatin1String("Root"))
        return RootVariant(m_root);
    if (OpName == QLatin1String("EventID"))
        return com::Variant(EventID);
    if (OpName == QLatin1String("Instance"))
        return com::Variant(EventInstance);
    if (OpName == QLatin1String("GroupID"))
        return com::Variant(GroupID);
    if (OpName == QLatin1String("TypeID"))
        return com::Variant(TypeID);
    if (OpName == QLatin1String("Text"))
        return com::Variant(Text);
    if (OpName == QLatin1String("T0"))
        return com::Variant(com::OleDate{T0});
    if (OpName == QLatin1String("T1"))
        return com::Variant(com::OleDate{T1});
    if (OpName == QLatin1String("N0"))
        return com::Variant(N0);
    if (OpName == QLatin1String("N1"))
        return com::Variant(N1);
    return {};
}

void MoveEvents::setOperand(const QString& OpName, const com::Variant& RHS)
{
    if (OpName == QLatin1String("Root"))
        m_root = RootOperand(RHS);
    else if (OpName == QLatin1String("EventID"))
        EventID = com::CLng(RHS);
    else if (OpName == QLatin1String("Instance"))
        EventInstance = com::CLng(RHS);
    else if (OpName == QLatin1String("GroupID"))
        GroupID = com::CLng(RHS);
    else if (OpName == QLatin1String("TypeID"))
        TypeID = com::CLng(RHS);
    else if (OpName == QLatin1String("Text"))
        Text = com::CStr(RHS);
    else if (OpName == QLatin1String("T0"))
        T0 = com::CDate(RHS);
    else if (OpName == QLatin1String("T1"))
        T1 = com::CDate(RHS);
    else if (OpName == QLatin1String("N0"))
        N0 = com::CLng(RHS);
    else if (OpName == QLatin1String("N1"))
        N1 = com::CLng(RHS);
}

bool MoveEvents::Prepare()
{
    // Prepare can run again on the same command; the old connection ends before its cookie is
    // overwritten.
    if (mClusters)
        mClusters->events().disconnect(m_cookie);
    mClusters = m_root->CreateClusters();
    m_cookie = mClusters->events().connect(this);
    if (m_operation == TravinLib::ecoUpdate || m_operation == TravinLib::ecoCopy) {
        // Type and text come from the database; the new times stay as the drag set them.
        m_root->CreateEvents()->Query(EventID, EventInstance, m_storedName, TypeID, m_storedStart, m_storedStop, Text);
        // The order matters: N1 falls back on N0, so N0 is settled first. With 7 stored and both
        // at 0, both become 7 and only the time moves; with N1 = 9, the move goes from 7 to 9.
        // Both must be set before Enumerate, as OnClear uses N1.
        if (N0 == 0)
            N0 = m_storedName;
        if (N1 == 0)
            N1 = N0;
        m_clusterId = mClusters->Enumerate(EventID);
    }
    return true;
}

bool MoveEvents::Execute()
{
    // A range given backwards is turned round, so the start never lies after the stop.
    if (T0 > T1)
        std::swap(T0, T1);
    switch (m_operation) {
    case TravinLib::ecoUpdate: {
        auto events = m_root->CreateEvents();
        if (!shared()) {
            events->Update(EventID, EventInstance, N1, TypeID, T0, T1, Text);
        } else if (UpdateAll) {
            // The cluster is updated as a whole and no name is passed, so N1 plays no part here.
            // The id is taken from the answer, as an update may change it.
            m_clusterId = mClusters->Update(com::CLng(m_clusterId), EventInstance, TypeID, T0, T1, Text);
        } else {
            // The dragged row leaves the shared activity first: the collection writes no member
            // of one. An occurrence gets a replacement of its own instead.
            if (EventInstance == 0)
                mClusters->Detach(com::CLng(m_clusterId), N0);
            events->Update(EventID, EventInstance, N1, TypeID, T0, T1, Text);
        }
        break;
    }
    case TravinLib::ecoCopy:
        // The copy is a single row for N1 even when the source is shared, since the cluster is not
        // consulted. EventID and EventInstance then point at the new row, not at the source.
        EventID = m_root->CreateEvents()->AddNew(N1, TypeID, T0, T1, Text);
        EventInstance = 0;
        break;
    default:
        // Prepare lets other operations through; they are refused only here.
        RaiseAppError(1, QStringLiteral("MoveEvents"), QStringLiteral("Bad command number: %1").arg(m_operation));
    }
    return true;
}

void MoveEvents::OnClear()
{
    m_names = NameSet(N1);
}

void MoveEvents::OnAdd(int32_t EventID, int32_t NameID)
{
    (void)EventID;
    // N1 is already in the set from OnClear. With members 7 and 8 and N1 = 8, the set starts with
    // 8 and only 7 is added.
    if (NameID != N1)
        m_names.Add(NameID);
}

} // namespace PelmoraDlg
