/*
 * Lists, adds, changes, removes and reads groups through named database queries and reports to
 * listeners by events. Adding, updating and deleting first ask Granted, which decides from the
 * session's role and its map of group owners, not from the group table. The two enumerations and
 * AddNew feed that map, so an answer about a group above the standard three is as current as the
 * last of these calls. Which groups count as visible is left to the queries, which receive the
 * account as a parameter.
 */
#include "data/Groups.h"

#include "data/Root.h"
#include "data/modCollections.h"
#include "data/modPelmoraData.h"
#include "platform/com/comerror.h"

namespace PelmoraData {

namespace {

const QString kTag = QStringLiteral("DAT-GRP");
const QString kGroupID = QStringLiteral("GroupID");
const QString kGroupText = QStringLiteral("GroupText");
const QString kGroupOwner = QStringLiteral("GroupOwner");

} // namespace

PelmoraData::Root& Groups::root() const
{
    return RootOf(m_root);
}

int32_t Groups::Enumerate()
{
    PelmoraData::Root& r = root();
    SetLogFields(kTag, QStringLiteral("ENUM"));
    WriteLog(2, QString());
    // Raised before the query is opened, so listeners have already emptied their lists if opening
    // it fails.
    m_events.raise(&GroupsEvents::OnClear);
    const int32_t count =
        EnumerateRows(OpenQuery(r, QStringLiteral("spGroupQueryAll"), {QueryArg::account()}), [&](const ado::Fields& f) {
            const int32_t id = FieldLong(f, kGroupID);
            const int32_t owner = FieldLong(f, kGroupOwner);
            // The owner goes into the map only after this event, so a handler that calls Granted
            // from OnAdd still sees the map as it stood before this row.
            m_events.raise(&GroupsEvents::OnAdd, id, FieldString(f, kGroupText), owner);
            r.Permissions().setGroupOwner(id, owner);
        });
    WriteLog(2, QStringLiteral("Done"));
    return count;
}

com::Variant Groups::EnumerateArray()
{
    PelmoraData::Root& r = root();
    SetLogFields(kTag, QStringLiteral("ENUMARR"));
    WriteLog(2, QString());
    // Runs the same query as Enumerate and feeds the owner map through the row callback, but
    // raises no events.
    com::Variant result = EnumerateKeys(OpenQuery(r, QStringLiteral("spGroupQueryAll"), {QueryArg::account()}), kGroupID,
                                        [&](const ado::Fields& f) {
                                            r.Permissions().setGroupOwner(FieldLong(f, kGroupID), FieldLong(f, kGroupOwner));
                                        });
    WriteLog(2, QStringLiteral("Done"));
    return result;
}

int32_t Groups::AddNew(const QString& Name, int32_t OwnerID)
{
    PelmoraData::Root& r = root();
    SetLogFields(kTag, QStringLiteral("ADD"));
    SetLogName(Name);
    WriteLog(2, QStringLiteral("OwnerID=") + QString::number(OwnerID));
    // Adding depends on the role alone; the 0 stands in for a group ID and only reaches the log.
    if (!Granted(1, 0))
        RaiseDataError(&r, 4190);

    // The row must exist before it can be filled, because updateGroup addresses it by key.
    // FillOrRemove therefore gets both the filling step and the query that deletes this key.
    const int32_t key = AddEmptyRow(r, QStringLiteral("spGroupCreateRS"), kGroupID);
    FillOrRemove(r, [&] { updateGroup(key, Name, OwnerID); }, QStringLiteral("spGroupRemove"),
                 {key, QueryArg::account()});
    // These start as the caller's values, and Query replaces them with the stored ones when the
    // new group is visible, so OnAdd reports what the database holds.
    QString name = Name;
    int32_t owner = OwnerID;
    int32_t result = 0;
    if (Query(key, name, owner) != 0) {
        m_events.raise(&GroupsEvents::OnAdd, key, name, owner);
        result = key;
    }
    // Done for an invisible group too. Query then left owner untouched, so the map receives the
    // OwnerID passed in.
    r.Permissions().setGroupOwner(key, owner);
    WriteLog(2, QStringLiteral("Done"));
    return result;
}

// Compares the stored row with the wanted values; the name must match exactly, including case. A
// group the account cannot see yields no row and so counts as changed, which makes Update refuse.
bool Groups::standardGroupUnchanged(int32_t ID, const QString& Name, int32_t OwnerID)
{
    // Read without the log lines of Query: this check is part of Update, which logs nothing.
    ado::RecordsetPtr rs = OpenQuery(root(), QStringLiteral("spGroupQueryByID"), {ID, QueryArg::account()});
    bool same = false;
    if (!rs->isEOF()) {
        const ado::Fields& f = rs->fields();
        same = FieldString(f, kGroupText) == Name && FieldLong(f, kGroupOwner) == OwnerID;
    }
    rs->Close();
    return same;
}

int32_t Groups::Update(int32_t ID, const QString& Name, int32_t OwnerID)
{
    PelmoraData::Root& r = root();
    // For groups 1 to 3 this check lets everyone through, so the condition after it is what
    // protects their name and owner. Its database read comes last and is reached only for a
    // standard group and a user who is not an administrator.
    if (!Granted(3, ID))
        RaiseDataError(&r, 4191);
    // Anyone may map names and types into the standard groups, but whoever owns group 1 or 2
    // decides who administers: renaming or re-owning them is for administrators.
    if (ID >= esgAdmins && ID <= esgUsers && r.Permissions().UserRole() != esrAdmin &&
        !standardGroupUnchanged(ID, Name, OwnerID))
        RaiseDataError(&r, 4191);
    if (!updateGroup(ID, Name, OwnerID))
        return 0;
    m_events.raise(&GroupsEvents::OnUpdate, ID, Name, OwnerID);
    return ID;
}

int32_t Groups::Remove(int32_t ID)
{
    PelmoraData::Root& r = root();
    SetLogFields(kTag, QStringLiteral("REM"));
    SetLogID(ID);
    WriteLog(2, QString());
    if (!Granted(2, ID))
        RaiseDataError(&r, 4192);

    // Despite its name, the counter includes the group being removed when that group is visible,
    // hence the limit of 2. With groups 1, 2, 3 and 7 it reaches 1 and removing 7 raises 4195;
    // with 7 and 9 it reaches 2 and the removal goes on.
    int32_t others = 0;
    EnumerateRows(OpenQuery(r, QStringLiteral("spGroupQueryAll"), {QueryArg::account()}), [&](const ado::Fields& f) {
        if (FieldLong(f, kGroupID) > esgUsers)
            ++others;
    });
    if (others < 2)
        RaiseDataError(&r, 4195);

    // OnRemove follows only a row really deleted. The caller gets 0 in both cases, so the event or
    // the log tells them apart.
    const int32_t removed = RunAction(r, QStringLiteral("spGroupRemove"), {ID, QueryArg::account()});
    if (removed > 0)
        m_events.raise(&GroupsEvents::OnRemove, ID);
    else
        WriteLog(1, QStringLiteral("No group was removed."));
    WriteLog(2, QStringLiteral("Done"));
    return 0;
}

int32_t Groups::Query(int32_t ID, QString& Name, int32_t& OwnerID)
{
    PelmoraData::Root& r = root();
    SetLogFields(kTag, QStringLiteral("QUERY"));
    SetLogID(ID);
    WriteLog(2, QString());
    int32_t result = 0;
    ado::RecordsetPtr rs = OpenQuery(r, QStringLiteral("spGroupQueryByID"), {ID, QueryArg::account()});
    if (!rs->isEOF()) {
        const ado::Fields& f = rs->fields();
        Name = FieldString(f, kGroupText);
        OwnerID = FieldLong(f, kGroupOwner);
        result = ID;
    }
    rs->Close();
    WriteLog(2, QStringLiteral("Done"));
    return result;
}

int32_t Groups::QueryVariant(int32_t ID, com::Variant& Name, com::Variant& OwnerID)
{
    root();
    SetLogFields(kTag, QStringLiteral("QUERYVAR"));
    WriteLog(2, QString());
    QString name;
    int32_t owner = 0;
    const int32_t result = Query(ID, name, owner);
    Name = com::Variant(name);
    OwnerID = com::Variant(owner);
    return result;
}

int32_t Groups::Copy(int32_t Key, int32_t OrgNames, int32_t OrgTypes)
{
    (void)Key, (void)OrgNames, (void)OrgTypes;
    RaiseDataError(m_root.get(), 90);
    return 0;
}

void Groups::setPosition(int32_t Key, int32_t NewPos)
{
    PelmoraData::Root& r = root();
    SetLogFields(kTag, QStringLiteral("LET.POSITION"));
    WriteLog(2, QString());
    // The number of rows touched is only logged: a key that matches nothing raises no error here,
    // and listeners get no event about the new order.
    const int32_t touched = RunAction(r, QStringLiteral("spGroupPosition"), {Key, NewPos});
    WriteLog(2, QStringLiteral("RecsAff=") + QString::number(touched));
}

bool Groups::updateGroup(int32_t ID, const QString& Name, int32_t OwnerID)
{
    // An ID without a row touches 0 rows and gives false, which is how Update comes to return 0
    // without an event.
    return RunAction(root(), QStringLiteral("spGroupUpdate"), {ID, Name, OwnerID}) == 1;
}

bool Groups::Granted(int32_t Operation, int32_t ID)
{
    clsPermissions& p = root().Permissions();
    SetLogFields(kTag, QStringLiteral("GRANT"));
    WriteLog(2, QStringLiteral("OPC=%1, ID=%2").arg(Operation).arg(ID));
    bool granted = false;
    // Above group 3 the lookup climbs two steps: if group 7 is owned by 5 and 5 by 2, the question
    // is whether Owned(2) is not 0. For IDs up to 3 deletion is refused and editing granted,
    // whatever the role.
    if (Operation == 1)
        granted = p.UserRole() == esrAdmin;
    else if (ID > esgUsers)
        granted = p.Owned(p.GroupOwner(p.GroupOwner(ID))) != 0;
    else
        granted = Operation != 2;
    // A refusal also logs the role and both maps at level 1, the data needed to see why the answer
    // was no.
    if (!granted) {
        WriteLog(1, QStringLiteral("UserRole=") + QString::number(p.UserRole()));
        WriteLog(1, QStringLiteral("UserGroups:") + p.OwnedText());
        WriteLog(1, QStringLiteral("GroupOwners:") + p.GroupOwnerText());
    }
    return granted;
}

} // namespace PelmoraData
