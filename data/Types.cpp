/*
 * Lists, adds, changes, removes and reads activity types by running stored queries through the
 * session's Root, and raises an event for each result that listeners must mirror. Owners read from
 * rows are stored in the Root's permission maps, and Granted later resolves a type through those
 * maps instead of querying. The listing methods differ only in the MemberList value they pass and
 * in whether they end in events or an array. Placement in groups is handed to m_membership, which
 * calls back into Granted and the raise methods here.
 */
#include "data/Types.h"

#include "data/Root.h"
#include "data/modCollections.h"
#include "data/modPelmoraData.h"
#include "platform/com/comerror.h"

namespace PelmoraData {

namespace {

const QString kTag = QStringLiteral("DAT-TYP");
const QString kTypeID = QStringLiteral("TypeID");
const QString kTypeText = QStringLiteral("TypeText");
const QString kTypeColor = QStringLiteral("TypeColor");
const QString kTypeOwner = QStringLiteral("TypeOwner");

} // namespace

// m_membership receives *this while the object is still being built. That works because its
// constructor only binds the reference and calls nothing on it.
Types::Types() : m_membership(kTypeMembership, *this) {}

Types::~Types() = default;

PelmoraData::Root& Types::root() const
{
    return RootOf(m_root);
}

int32_t Types::enumerateEvents(MemberList list, int32_t GroupKey)
{
    PelmoraData::Root& r = root();
    LogListing(kTag, list, false, GroupKey);
    // The key is kept before the query runs, so Group() reports it even if the query then fails.
    // The Visible and Unused lists leave the last key in place.
    if (list == MemberList::InGroup)
        m_group = GroupKey;
    // Raised before the rows are opened, so listeners drop their old entries even when no row
    // follows. Two rows give OnClear, OnAdd, OnAdd and a count of 2.
    m_events.raise(&TypesEvents::OnClear);
    const int32_t count = EnumerateRows(OpenMemberList(r, kTypeMembership, list, GroupKey), [&](const ado::Fields& f) {
        const int32_t id = FieldLong(f, kTypeID);
        const int32_t owner = FieldLong(f, kTypeOwner);
        // Stored before OnAdd is raised, so a handler that asks for rights on this type already
        // finds its owner.
        r.Permissions().setTypeOwner(id, owner);
        m_events.raise(&TypesEvents::OnAdd, id, FieldString(f, kTypeText), FieldLong(f, kTypeColor), owner);
    });
    WriteLog(2, QStringLiteral("Done"));
    return count;
}

com::Variant Types::enumerateKeys(MemberList list, int32_t GroupKey)
{
    PelmoraData::Root& r = root();
    LogListing(kTag, list, true, GroupKey);
    if (list == MemberList::InGroup)
        m_group = GroupKey;
    const ado::RecordsetPtr rows = OpenMemberList(r, kTypeMembership, list, GroupKey);
    // This form raises no event; the callback exists only to store the owners, so that the
    // returned keys can be checked by Granted afterwards.
    com::Variant result = EnumerateKeys(rows, kTypeID, [&](const ado::Fields& f) {
        r.Permissions().setTypeOwner(FieldLong(f, kTypeID), FieldLong(f, kTypeOwner));
    });
    WriteLog(2, QStringLiteral("Done"));
    return result;
}

int32_t Types::Enumerate(int32_t GroupKey)
{
    return enumerateEvents(MemberList::InGroup, GroupKey);
}

int32_t Types::EnumerateAll()
{
    return enumerateEvents(MemberList::Visible, 0);
}

int32_t Types::EnumerateUnused()
{
    return enumerateEvents(MemberList::Unused, 0);
}

com::Variant Types::EnumerateArray(int32_t GroupKey)
{
    return enumerateKeys(MemberList::InGroup, GroupKey);
}

com::Variant Types::EnumerateAllArray()
{
    return enumerateKeys(MemberList::Visible, 0);
}

com::Variant Types::EnumerateUnusedArray()
{
    return enumerateKeys(MemberList::Unused, 0);
}

int32_t Types::AddNew(const QString& Name, int32_t Color, int32_t OwnerID)
{
    PelmoraData::Root& r = root();
    SetLogFields(kTag, QStringLiteral("ADD"));
    SetLogName(Name);
    WriteLog(2, QStringLiteral("Owner=") + QString::number(OwnerID));
    // Adding depends on the role alone, so there is no ID to pass yet.
    if (!Granted(1, 0))
        RaiseDataError(&r, 4390);

    // The row is created empty first because its key is needed for the update that fills it in.
    const int32_t key = AddEmptyRow(r, QStringLiteral("spTypeCreateRS"), kTypeID);

    updateType(key, Name, Color, OwnerID);
    // Query overwrites its arguments with the stored values, so it works on copies. OnAdd then
    // reports what the database holds, and the copies keep the caller's values if no row is found.
    QString name = Name;
    int32_t color = Color;
    int32_t owner = OwnerID;
    int32_t result = 0;
    if (Query(key, name, color, owner) != 0) {
        m_events.raise(&TypesEvents::OnAdd, key, name, color, owner);
        result = key;
    }
    r.Permissions().setTypeOwner(key, owner);
    WriteLog(2, QStringLiteral("Done"));
    return result;
}

int32_t Types::Update(int32_t ID, const QString& Name, int32_t Color, int32_t OwnerID)
{
    PelmoraData::Root& r = root();
    // "UDPATE" is how this line has always been spelled; log readers look for it.
    SetLogFields(kTag, QStringLiteral("UDPATE"));
    SetLogID(ID);
    WriteLog(2, QStringLiteral("Name=") + Name + QStringLiteral(", OwnerID=") + QString::number(OwnerID));
    if (!Granted(3, ID))
        RaiseDataError(&r, 4391);
    int32_t result = 0;
    // An ID without a row touches 0 rows, so no event is raised and the result stays 0.
    if (updateType(ID, Name, Color, OwnerID)) {
        m_events.raise(&TypesEvents::OnUpdate, ID, Name, Color, OwnerID);
        result = ID;
    }
    WriteLog(2, QStringLiteral("Done"));
    return result;
}

int32_t Types::Remove(int32_t ID)
{
    PelmoraData::Root& r = root();
    SetLogFields(kTag, QStringLiteral("REMOVE"));
    SetLogID(ID);
    WriteLog(2, QString());
    if (!Granted(2, ID))
        RaiseDataError(&r, 4392);
    // The count decides only between the event and the log line; the caller gets 0 either way.
    const int32_t removed = RunAction(r, QStringLiteral("spTypeRemove"), {ID});
    if (removed > 0)
        m_events.raise(&TypesEvents::OnRemove, ID);
    else
        WriteLog(1, QStringLiteral("No activity type was removed."));
    WriteLog(2, QStringLiteral("Done"));
    return 0;
}

int32_t Types::Query(int32_t ID, QString& Name, int32_t& Color, int32_t& OwnerID)
{
    PelmoraData::Root& r = root();
    SetLogFields(kTag, QStringLiteral("QUERY"));
    SetLogID(ID);
    WriteLog(2, QString());
    int32_t result = 0;
    ado::RecordsetPtr rs = OpenQuery(r, QStringLiteral("spTypeQueryByID"), {ID});
    // The out parameters are assigned only inside this branch. AddNew and QueryVariant rely on
    // that to keep their preset values when the ID is unknown.
    if (!rs->isEOF()) {
        const ado::Fields& f = rs->fields();
        Name = FieldString(f, kTypeText);
        Color = FieldLong(f, kTypeColor);
        OwnerID = FieldLong(f, kTypeOwner);
        r.Permissions().setTypeOwner(ID, OwnerID);
        result = ID;
    }
    rs->Close();
    WriteLog(2, QStringLiteral("Done"));
    return result;
}

int32_t Types::QueryVariant(int32_t ID, com::Variant& Name, com::Variant& Color, com::Variant& OwnerID)
{
    // Called only for its check: without a Root it raises before anything is logged.
    root();
    SetLogFields(kTag, QStringLiteral("QUERYVAR"));
    WriteLog(2, QString());
    QString name;
    int32_t color = 0;
    int32_t owner = 0;
    const int32_t result = Query(ID, name, color, owner);
    Name = com::Variant(name);
    Color = com::Variant(color);
    OwnerID = com::Variant(owner);
    return result;
}

int32_t Types::Map(int32_t TypeKey, int32_t GroupKey, int32_t Position)
{
    return m_membership.Map(TypeKey, GroupKey, Position);
}

int32_t Types::Unmap(int32_t TypeKey, int32_t GroupKey)
{
    return m_membership.Unmap(TypeKey, GroupKey);
}

bool Types::updateType(int32_t ID, const QString& Name, int32_t Color, int32_t OwnerID)
{
    return RunAction(root(), QStringLiteral("spTypeUpdate"), {ID, Name, Color, OwnerID}) == 1;
}

// Add needs the administrator role. Other operations follow three maps: if type 12 belongs to
// group 3 and GroupOwner(3) is 5, the answer is whether Owned(5) is not 0. An id missing from a
// map reads 0, and that 0 is then looked up in the next map. A refusal logs all three maps, so the
// broken step can be found.
bool Types::Granted(int32_t Operation, int32_t ID)
{
    clsPermissions& p = root().Permissions();
    SetLogFields(kTag, QStringLiteral("GRANT"));
    WriteLog(2, QStringLiteral("OPC=%1, ID=%2").arg(Operation).arg(ID));
    bool granted = false;
    if (Operation == 1)
        granted = p.UserRole() == esrAdmin;
    else
        granted = p.Owned(p.GroupOwner(p.TypeOwner(ID))) != 0;
    if (!granted) {
        WriteLog(1, QStringLiteral("UserGroups:") + p.OwnedText());
        WriteLog(1, QStringLiteral("GroupOwners:") + p.GroupOwnerText());
        WriteLog(1, QStringLiteral("TypeOwners:") + p.TypeOwnerText());
    }
    return granted;
}

void Types::raiseMapped(const QString& ItemKey, const QString& GroupKey)
{
    m_events.raise(&TypesEvents::OnMapped, ItemKey, GroupKey);
}

void Types::raiseUnmapped(const QString& ItemKey, const QString& GroupKey)
{
    m_events.raise(&TypesEvents::OnUnmapped, ItemKey, GroupKey);
}

} // namespace PelmoraData
