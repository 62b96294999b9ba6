/*
 * Loads one activity into editable fields and writes it back as an insert, update or delete.
 * Prepare reads the row, its cluster and its rule; the cluster's events fill two name sets, one
 * for what is stored and one for what is selected. The dialog changes the selected set, and run
 * lets synchroniseNames bring the stored names into line with it. That step can create or dissolve
 * the cluster, so whether the activity counts as shared is decided again after it.
 */
#include "dialogs/events/EditEvents.h"

#include "data/Events.h"
#include "dialogs/frame/modPelmoraDlg.h"
#include "dialogs/operands.h"

#include <utility>

namespace PelmoraDlg {

EditEvents::EditEvents() = default;

EditEvents::~EditEvents()
{
    // The collection was given this object as its listener and may outlive it.
    if (mClusters)
        mClusters->events().disconnect(m_cookie);
}

com::Variant EditEvents::Operand(const QString& OpName)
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
    if (OpName == QLatin1String("N0"))
        return com::Variant(N0);
    if (OpName == QLatin1String("T0"))
        return com::Variant(com::OleDate{T0});
    if (OpName == QLatin1String("T1"))
        return com::Variant(com::OleDate{T1});
    if (OpName == QLatin1String("Text"))
        return com::Variant(Text);
    return {};
}

void EditEvents::setOperand(const QString& OpName, const com::Variant& RHS)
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
    else if (OpName == QLatin1String("N0"))
        N0 = com::CLng(RHS);
    else if (OpName == QLatin1String("T0"))
        T0 = com::CDate(RHS);
    else if (OpName == QLatin1String("T1"))
        T1 = com::CDate(RHS);
    else if (OpName == QLatin1String("Text"))
        Text = com::CStr(RHS);
}

void EditEvents::bindClusters()
{
    // The cookie belongs to the old collection, so the disconnect has to come before both are
    // replaced.
    if (mClusters)
        mClusters->events().disconnect(m_cookie);
    mClusters = m_root->CreateClusters();
    m_cookie = mClusters->events().connect(this);
}

bool EditEvents::Prepare()
{
    bindClusters();
    if (m_operation == TravinLib::ecoInsert) {
        m_stored = NameSet(N0);
        m_selected = NameSet(N0);
        return true;
    }
    auto events = m_root->CreateEvents();
    // The query must come before Enumerate: it sets N0, and OnClear starts both name sets from N0.
    events->Query(EventID, EventInstance, N0, TypeID, T0, T1, Text);
    m_clusterId = mClusters->Enumerate(EventID);
    if (shared() && !mClusters->Granted(3, EventID))
        RaiseAppError(4691, QString(), QString());
    m_storedRule = events->Recurring(EventID);
    m_edited.reset();
    if (m_storedRule) {
        // The dialog gets a copy with the same mode, count, interval and parm, so edits leave the
        // stored rule alone. Without a stored rule m_edited stays null.
        m_edited = m_root->CreateRecurring(m_storedRule->Mode());
        m_edited->setCount(m_storedRule->Count());
        m_edited->setInterval(m_storedRule->Interval());
        m_edited->setParm(m_storedRule->Parm());
    }
    m_origin = events->Origin(EventID);
    return true;
}

bool EditEvents::Execute()
{
    // Lets the command run without Prepare. The selected set is then empty unless names were
    // selected, and synchroniseNames leaves an empty selection alone.
    if (!mClusters)
        bindClusters();
    // The executor rolls a failed run back; the command then forgets what it learnt on the way
    // (new row, cluster, names), so that the next run starts from what is stored.
    const int32_t eventId = EventID, instance = EventInstance, n0 = N0;
    const com::Variant clusterId = m_clusterId;
    const NameSet stored = m_stored;
    try {
        run();
    } catch (...) {
        EventID = eventId;
        EventInstance = instance;
        N0 = n0;
        m_clusterId = clusterId;
        m_stored = stored;
        throw;
    }
    return false;
}

void EditEvents::run()
{
    auto events = m_root->CreateEvents();
    if (T0 > T1)
        std::swap(T0, T1);
    switch (m_operation) {
    case TravinLib::ecoInsert:
        // AddNew writes one row, for N0. The stored set is then exactly that name, and
        // synchroniseNames adds the others: with N0 = 3 and 3 and 5 selected, it creates a cluster
        // from the new row and appends 5.
        m_stored.Clear();
        EventID = events->AddNew(N0, TypeID, T0, T1, Text);
        m_stored = NameSet(N0);
        synchroniseNames();
        // A new row holds no rule: without one there is nothing to write (and nothing to be
        // refused for).
        if (m_edited && !shared())
            events->setRecurring(EventID, m_edited);
        else if (m_edited)
            mClusters->setRecurring(com::CLng(m_clusterId), m_edited);
        EventInstance = 0;
        break;
    case TravinLib::ecoDelete:
        // Instance 0 stands for the whole activity, any other value for one occurrence.
        if (!shared())
            events->Remove(EventID, EventInstance);
        else if (EventInstance != 0)
            mClusters->RemoveInstance(com::CLng(m_clusterId), EventInstance);
        else
            mClusters->RemoveAll(com::CLng(m_clusterId));
        break;
    case TravinLib::ecoUpdate:
        // Comes first because it can change EventID, N0 and the cluster id, which the calls below
        // use.
        synchroniseNames();
        if (!shared()) {
            events->Update(EventID, EventInstance, N0, TypeID, T0, T1, Text);
            // Unlike the insert, this passes m_edited on even when it is null, so a rule taken out
            // in the dialog reaches the collection too.
            if (EventInstance == 0)
                events->setRecurring(EventID, m_edited);
        } else {
            m_clusterId = mClusters->Update(com::CLng(m_clusterId), EventInstance, TypeID, T0, T1, Text);
            // An occurrence split off the series never takes the series' rule; an update that
            // found no member left has nothing to take a rule.
            if (EventInstance == 0 && shared())
                mClusters->setRecurring(com::CLng(m_clusterId), m_edited);
        }
        break;
    default:
        RaiseAppError(1, QStringLiteral("EditEvents"), QStringLiteral("Bad command number: %1").arg(m_operation));
    }
}

// Works by set differences. From {3} to {3, 5} it creates a cluster and appends 5. From {3, 5, 7}
// to {5} it removes 3 and 7, then detaches 5, and the activity is single again. From {3} to {5}
// there is no cluster: Append gets 0, and on an update the new name reaches the row through N0.
void EditEvents::synchroniseNames()
{
    const NameSet& a = m_stored;
    const NameSet& b = m_selected;
    // No name checked keeps the names the activity has: it is no reason to delete it.
    if (b.Empty())
        return;
    // The cluster has to exist before Append, which needs its id.
    if (a.Count() < 2 && b.Count() >= 2)
        m_clusterId = mClusters->Create(EventID);
    const std::vector<int32_t> added = b.Without(a);
    // N0 must be one of the selected names, since the single row is written with it.
    if (!b.Contains(N0))
        N0 = b.First();
    if (!added.empty())
        mClusters->Append(shared() ? com::CLng(m_clusterId) : 0, NameList(added));
    const std::vector<int32_t> removed = a.Without(b);
    // RemoveNames answers with the id the cluster has afterwards; Detach below depends on it.
    if (shared() && !removed.empty())
        m_clusterId = com::Variant(mClusters->RemoveNames(com::CLng(m_clusterId), NameList(removed)));
    if (b.Count() == 1 && a.Count() > 1) {
        // The last remaining row goes on under the cluster's id, so EventID takes it before the
        // cluster id is emptied. From here on shared() is false.
        EventID = com::CLng(m_clusterId);
        mClusters->Detach(EventID, b.First());
        m_clusterId = com::Variant();
    }
}

void EditEvents::SelectName(int32_t NameID, bool Selected)
{
    if (Selected) {
        m_selected.Add(NameID);
        N0 = NameID;
    } else {
        // N0 may still hold the name just taken out; synchroniseNames replaces it with the first
        // selected one.
        m_selected.Remove(NameID);
    }
}

bool EditEvents::MayCreateShared()
{
    // The dialog may ask before Prepare has run; only the root must be set.
    if (!mClusters)
        bindClusters();
    return mClusters->Granted(1, 0);
}

void EditEvents::OnClear()
{
    m_stored = NameSet(N0);
    m_selected = NameSet(N0);
}

void EditEvents::OnAdd(int32_t EventID, int32_t NameID)
{
    (void)EventID;
    // OnClear has already put N0 into both sets.
    if (NameID == N0)
        return;
    m_stored.Add(NameID);
    m_selected.Add(NameID);
}

} // namespace PelmoraDlg
