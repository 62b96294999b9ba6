/*
 * Lists, reads and changes the calendar's names through stored queries and tells listeners about
 * it by events. The list members are thin fronts for enumerateEvents and enumerateKeys, which both
 * take their rows from openList; group changes are handed to m_membership, which reports back
 * through raiseMapped and raiseUnmapped. What ties the members together is the session's
 * permission maps: reading a name enters its owner there, and Granted decides from them without
 * asking the database. Update, Remove and the setters first ask Granted, then requireAdminFor, and
 * write only when both let them pass.
 */
#include "data/Names.h"

#include "data/Root.h"
#include "data/modCollections.h"
#include "data/modPelmoraData.h"
#include "platform/com/comerror.h"

#include <QSet>
#include <vector>

namespace PelmoraData {

namespace {

const QString kTag = LogTag::Names;
const QString kNameID = QStringLiteral("NameID");
const QString kNameText = QStringLiteral("NameText");
const QString kNameColor = QStringLiteral("NameColor");
const QString kNameOwner = QStringLiteral("NameOwner");
const QString kUserSession = QStringLiteral("UserSession");
const QString kDone = QStringLiteral("Done");

// The longest information tag; a longer one addresses the row of its first 32 characters.
constexpr int kInfoTagLength = 32;

// One argument of a stored query that may be Null, which QueryArg cannot carry.
struct NullableArg {
    // Given separately from the value because a Null does not tell which type the parameter must
    // be declared with.
    ado::DataType type;
    com::Variant value;
};

NullableArg nullText() { return {ado::DataType::adVarWChar, com::Variant::null()}; }
NullableArg nullLong() { return {ado::DataType::adInteger, com::Variant::null()}; }
NullableArg longArg(int32_t v) { return {ado::DataType::adInteger, com::Variant(v)}; }
NullableArg textArg(const QString& v) { return {ado::DataType::adVarWChar, com::Variant(v)}; }

// Runs an action query whose arguments may be Null (the account goes last when `account`).
int32_t RunNullable(Root& root, const QString& Name, std::initializer_list<NullableArg> args, bool account = false)
{
    // The parameters are appended in the order of args, so a caller must list them in the order
    // the stored query declares them.
    ado::CommandPtr cmd = root.Command(Name);
    for (const NullableArg& a : args) {
        int size = 0;
        // ADO wants a size above 0 for a text parameter, so "" and Null both get 1, while "abc"
        // gets 3. The integer type has a fixed width and keeps 0.
        if (a.type == ado::DataType::adVarWChar)
            size = a.value.isString() ? qMax(1, static_cast<int>(a.value.stringValue().size())) : 1;
        cmd->parameters().Append(cmd->CreateParameter(QString(), a.type, ado::adParamInput, size, a.value));
    }
    // The account has to come after the other arguments, so it suits only queries that declare it
    // as their last parameter.
    if (account)
        cmd->parameters().Append(root.UserParameter(cmd->CreateParameter()));
    int32_t affected = 0;
    ado::RecordsetPtr rs = cmd->Execute(&affected);
    // An action query normally gives no open recordset; one that is returned open is closed here,
    // since the caller receives nothing but the row count.
    if (rs && rs->State() == ado::adStateOpen)
        rs->Close();
    return affected;
}

} // namespace

// The membership object gets this collection as its host and calls back into it for the Root, the
// permission check and the mapping events. m_membership is declared last, so it is built after the
// members those callbacks use and destroyed before them.
Names::Names() : m_membership(kNameMembership, *this) {}

Names::~Names() = default;

PelmoraData::Root& Names::root() const
{
    return RootOf(m_root);
}

void Names::requireAdminFor(int32_t ID, int32_t Number)
{
    PelmoraData::Root& r = root();
    // A second check beside Granted, which says yes to anybody for editing names 0 and 1. Other
    // keys pass here untested, so this call does not replace Granted.
    if ((ID == esuNobody || ID == esuSuperUser) && r.Permissions().UserRole() != esrAdmin)
        RaiseDataError(&r, Number);
}

// --- lists -------------------------------------------------------------------------------

ado::RecordsetPtr Names::openList(MemberList list, int32_t GroupKey)
{
    // A key of 0 or less becomes a Null parameter, which asks the query for the members of all
    // groups instead of one. The command is built here because RunNullable closes its recordset
    // and returns a count, while the callers need the rows.
    if (list == MemberList::InGroup && GroupKey <= 0) {
        ado::CommandPtr cmd = root().Command(QStringLiteral("spMapNamesQuery"));
        cmd->parameters().Append(
            cmd->CreateParameter(QString(), ado::DataType::adInteger, ado::adParamInput, 0, com::Variant::null()));
        return cmd->Execute();
    }
    return OpenMemberList(root(), kNameMembership, list, GroupKey);
}

int32_t Names::enumerateEvents(MemberList list, int32_t GroupKey)
{
    PelmoraData::Root& r = root();
    LogListing(kTag, list, false, GroupKey);
    // Only the group lists set Group; listing all or unused names leaves the last key standing. It
    // is set before the query runs, so it holds the new key even when the query fails.
    if (list == MemberList::InGroup)
        m_group = GroupKey;
    // Raised before the query is opened: when opening fails, the listeners have already been told
    // to clear and get no OnAdd.
    m_events.raise(&NamesEvents::OnClear);
    // Without a group the query gives one row per membership; every name is listed once.
    const bool once = list == MemberList::InGroup && GroupKey <= 0;
    QSet<int32_t> seen;
    int32_t repeated = 0;
    const int32_t rows = EnumerateRows(openList(list, GroupKey), [&](const ado::Fields& f) {
        const int32_t id = FieldLong(f, kNameID);
        // With rows for names 7, 9 and 7 the third is skipped: OnAdd comes for 7 and 9, repeated
        // becomes 1 and the result is 3 - 1 = 2. For the other lists once is false and every row
        // is passed on.
        if (once && !seen.contains(id))
            seen.insert(id);
        else if (once) {
            ++repeated;
            return;
        }
        const int32_t owner = FieldLong(f, kNameOwner);
        // Entered before OnAdd is raised, so that a listener asking Granted about this name from
        // inside the event already gets an answer based on its owner.
        r.Permissions().setNameOwner(id, owner);
        // The unused names have no account, so their session is given as 0 and the field is not
        // read from that list.
        const int32_t session = list == MemberList::Unused ? 0 : FieldLong(f, kUserSession);
        m_events.raise(&NamesEvents::OnAdd, id, FieldString(f, kNameText), FieldLong(f, kNameColor), session, owner);
    });
    WriteLog(2, kDone);
    return rows - repeated;
}

com::Variant Names::enumerateKeys(MemberList list, int32_t GroupKey)
{
    PelmoraData::Root& r = root();
    LogListing(kTag, list, true, GroupKey);
    if (list == MemberList::InGroup)
        m_group = GroupKey;
    com::Variant result = EnumerateKeys(openList(list, GroupKey), kNameID, [&](const ado::Fields& f) {
        r.Permissions().setNameOwner(FieldLong(f, kNameID), FieldLong(f, kNameOwner));
    });
    // The isArray test is needed because an empty list comes back as "", which has no bounds to
    // loop over. Keys 7, 9, 7 become 7, 9.
    if (list == MemberList::InGroup && GroupKey <= 0 && result.isArray()) {
        // One key per name, in the order of first appearance.
        QSet<int32_t> seen;
        std::vector<com::Variant> keys;
        const com::SafeArray& all = result.array();
        // Both bounds are inclusive, hence the <=.
        for (int32_t i = all.lbound(1); i <= all.ubound(1); ++i) {
            const int32_t id = all.at(i).longValue();
            if (!seen.contains(id)) {
                seen.insert(id);
                keys.emplace_back(id);
            }
        }
        result = com::Variant(com::SafeArray::of(std::move(keys)));
    }
    WriteLog(2, kDone);
    return result;
}

int32_t Names::Enumerate(int32_t GroupKey)
{
    return enumerateEvents(MemberList::InGroup, GroupKey);
}

int32_t Names::EnumerateAll()
{
    return enumerateEvents(MemberList::Visible, 0);
}

int32_t Names::EnumerateUnused()
{
    return enumerateEvents(MemberList::Unused, 0);
}

com::Variant Names::EnumerateArray(int32_t GroupKey)
{
    return enumerateKeys(MemberList::InGroup, GroupKey);
}

com::Variant Names::EnumerateAllArray()
{
    return enumerateKeys(MemberList::Visible, 0);
}

com::Variant Names::EnumerateUnusedArray()
{
    return enumerateKeys(MemberList::Unused, 0);
}

// --- one name ----------------------------------------------------------------------------

int32_t Names::AddNew(const QString& Name, int32_t Color, int32_t OwnerID)
{
    PelmoraData::Root& r = root();
    SetLogFields(kTag, QStringLiteral("ADD"));
    SetLogName(Name);
    WriteLog(2, QString());
    if (!Granted(1, 0))
        RaiseDataError(&r, 4290);

    // The database hands out the key with an empty row, and the values are written in a second
    // step. The remove query and the key go along so that a row that could not be filled can be
    // taken away again. updateName is used rather than Update, which would check rights on a name
    // whose owner is not in the map yet and would raise OnUpdate for a name nobody has been told
    // of.
    const int32_t key = AddEmptyRow(r, QStringLiteral("spNameCreateRS"), kNameID);
    FillOrRemove(r, [&] { updateName(key, Name, Color, OwnerID); }, QStringLiteral("spNameRemove"), {key});
    QString name = Name;
    int32_t color = Color;
    int32_t session = 0;
    QString userName;
    int32_t owner = OwnerID;
    int32_t result = 0;
    // The new row is read back, so OnAdd carries the values as the database stored them. When it
    // cannot be read, no event is raised and the result stays 0.
    if (Query(key, name, color, session, userName, owner) != 0) {
        m_events.raise(&NamesEvents::OnAdd, key, name, color, 0, owner);
        result = key;
    }
    // Query has already done this when it found the row. When it did not, owner still holds the
    // OwnerID passed in, and the map gets that.
    r.Permissions().setNameOwner(key, owner);
    WriteLog(2, kDone);
    return result;
}

int32_t Names::Update(int32_t ID, const QString& Name, int32_t Color, int32_t OwnerID)
{
    PelmoraData::Root& r = root();
    // "UDPATE" is how this line has always been spelled; log readers look for it.
    SetLogFields(kTag, QStringLiteral("UDPATE"));
    SetLogID(ID);
    WriteLog(2, QStringLiteral("Name=") + Name + QStringLiteral(", Owner=") + QString::number(OwnerID));
    if (!Granted(3, ID))
        RaiseDataError(&r, 4291);
    requireAdminFor(ID, 4291);
    int32_t result = 0;
    // No row touched means no such name: no event, and 0 is returned. Otherwise the event repeats
    // the caller's values; nothing is read back.
    if (updateName(ID, Name, Color, OwnerID)) {
        m_events.raise(&NamesEvents::OnUpdate, ID, Name, Color, OwnerID);
        result = ID;
    }
    WriteLog(2, kDone);
    return result;
}

int32_t Names::Remove(int32_t ID)
{
    PelmoraData::Root& r = root();
    SetLogFields(kTag, QStringLiteral("REM"));
    SetLogID(ID);
    WriteLog(2, QString());
    if (!Granted(2, ID))
        RaiseDataError(&r, 4292);
    requireAdminFor(ID, 4292);
    // Must come before the row is deleted, since the link refers to the name. setMailbox makes its
    // own rights check for editing, which for ordinary names follows the same rule as the one for
    // deleting.
    setMailbox(ID, QString());
    // A name that was not there is not reported as removed.
    if (RunAction(r, QStringLiteral("spNameRemove"), {ID}) > 0)
        m_events.raise(&NamesEvents::OnRemove, ID);
    WriteLog(2, kDone);
    return 0;
}

int32_t Names::Query(int32_t ID, QString& Name, int32_t& Color, int32_t& Session, QString& UserName, int32_t& OwnerID)
{
    PelmoraData::Root& r = root();
    SetLogFields(kTag, QStringLiteral("QUERY"));
    SetLogID(ID);
    WriteLog(2, QString());
    int32_t result = 0;
    ado::RecordsetPtr rs = OpenQuery(r, QStringLiteral("spNameQueryByID"), {ID});
    // The out values are assigned only inside this branch; AddNew and QueryVariant rely on that,
    // as their own starting values must survive when there is no row.
    if (!rs->isEOF()) {
        const ado::Fields& f = rs->fields();
        Name = FieldString(f, kNameText);
        Color = FieldLong(f, kNameColor);
        UserName = FieldString(f, QStringLiteral("UserName"));
        Session = FieldLong(f, kUserSession);
        OwnerID = FieldLong(f, kNameOwner);
        r.Permissions().setNameOwner(ID, OwnerID);
        result = ID;
    }
    rs->Close();
    WriteLog(2, kDone);
    return result;
}

int32_t Names::QueryVariant(int32_t ID, com::Variant& Name, com::Variant& Color, com::Variant& Session,
                            com::Variant& OwnerID)
{
    root();
    SetLogFields(kTag, QStringLiteral("QUERYVAR"));
    WriteLog(2, QString());
    QString name;
    int32_t color = 0;
    int32_t session = 0;
    QString userName;
    int32_t owner = 0;
    // Query leaves the locals alone when it finds nothing, so the variants below are always
    // written, with "" and zeros in that case. The user name is read but has no variant to go to.
    const int32_t result = Query(ID, name, color, session, userName, owner);
    Name = com::Variant(name);
    Color = com::Variant(color);
    Session = com::Variant(session);
    OwnerID = com::Variant(owner);
    return result;
}

bool Names::updateName(int32_t ID, const QString& Name, int32_t Color, int32_t OwnerID)
{
    // The query reports how many rows it touched: 1 for an existing name, 0 for an unknown key,
    // which makes the result false without an error.
    return RunAction(root(), QStringLiteral("spNameUpdate"), {ID, Name, Color, OwnerID}) == 1;
}

int32_t Names::Owner(int32_t NameID)
{
    PelmoraData::Root& r = root();
    int32_t owner = 0;
    ado::RecordsetPtr rs = OpenQuery(r, QStringLiteral("spNameQueryByID"), {NameID});
    if (!rs->isEOF()) {
        owner = FieldLong(rs->fields(), kNameOwner);
        // The map is written only for a name that exists; an unknown key returns 0 and leaves any
        // earlier entry as it was.
        r.Permissions().setNameOwner(NameID, owner);
    }
    rs->Close();
    return owner;
}

// --- groups and roles --------------------------------------------------------------------

int32_t Names::Map(int32_t NameKey, int32_t GroupKey, int32_t Position)
{
    // Granted allows anybody to edit these two names, so the administrator rule is applied before
    // the membership code is entered. The log fields are set first, so that a refusal is logged as
    // MAP with this name's key.
    if (NameKey == esuNobody || NameKey == esuSuperUser) {
        SetLogFields(kTag, QStringLiteral("MAP"));
        SetLogID(NameKey);
        requireAdminFor(NameKey, 4291);
    }
    return m_membership.Map(NameKey, GroupKey, Position);
}

int32_t Names::Unmap(int32_t NameKey, int32_t GroupKey)
{
    return m_membership.Unmap(NameKey, GroupKey);
}

int32_t Names::Role(int32_t NameID)
{
    PelmoraData::Root& r = root();
    SetLogFields(kTag, QStringLiteral("ROLE.GET"));
    SetLogID(NameID);
    WriteLog(2, QString());
    int32_t role = esrNone;
    ado::RecordsetPtr rs = OpenQuery(r, QStringLiteral("spNameQueryGroups"), {NameID});
    // Only the first row counts, so the result depends on the query giving the lowest group first.
    // A name in groups 2 and 3 is a manager; one whose first group is not a standard group gets
    // esrNone, whatever follows.
    if (!rs->isEOF()) {
        const int32_t group = FieldLong(rs->fields(), QStringLiteral("GroupID"));
        if (group == esgAdmins || group == esgManagers || group == esgUsers)
            role = group; // the standard groups and roles share their numbers
    }
    rs->Close();
    WriteLog(2, QStringLiteral("Done:") + QString::number(role));
    return role;
}

void Names::setRole(int32_t NameID, int32_t NewRole)
{
    PelmoraData::Root& r = root();
    SetLogFields(kTag, QStringLiteral("ROLE.LET"));
    SetLogID(NameID);
    WriteLog(2, QStringLiteral("NewRole=") + QString::number(NewRole));
    if (!Granted(3, NameID))
        RaiseDataError(&r, 4291);
    requireAdminFor(NameID, 4291);

    // Per standard group 1, 2, 3: whether the role puts the name into it.
    bool member[3] = {};
    // A higher role includes the groups of the lower ones: an administrator is in 1, 2 and 3, a
    // manager in 2 and 3, a user in 3. An unknown value leaves here before any group is touched,
    // but after the rights checks, so it can still raise 4291.
    switch (NewRole) {
    case esrAdmin: member[0] = member[1] = member[2] = true; break;
    case esrManager: member[1] = member[2] = true; break;
    case esrUser: member[2] = true; break;
    case esrNone: break;
    default: return;
    }
    // The name editor writes the role on every save, so writing the role a name has is
    // allowed; changing it decides who may change what, which is for administrators.
    if (r.Permissions().UserRole() != esrAdmin && Role(NameID) != NewRole) {
        // Role has set the log fields to its own ROLE.GET, so they are put back before the refusal
        // is raised.
        SetLogFields(kTag, QStringLiteral("ROLE.LET"));
        SetLogID(NameID);
        RaiseDataError(&r, 4191);
    }
    // Relies on the standard groups being numbered 1 to 3 without a gap, as group - 1 is the index
    // into member. Turning a manager into a user tries to unmap 1 (not a member, ignored), unmaps
    // 2 and maps 3.
    for (int32_t group = esgAdmins; group <= esgUsers; ++group) {
        if (member[group - 1]) {
            Map(NameID, group, 0);
            continue;
        }
        try {
            Unmap(NameID, group);
        } catch (const com::ComError& e) {
            // Not in that group: nothing to take away.
            if (e.number() != com::appErrorNumber(4295) && e.number() != com::appErrorNumber(4296))
                throw;
        }
    }
}

bool Names::Granted(int32_t Operation, int32_t ID)
{
    // For an ordinary name the maps are followed in three steps: name to owner group, that group
    // to its own owner, and whether the session owns the latter. If name 12 belongs to group 5 and
    // group 5 is owned by 2, the answer is whether Owned(2) is not 0.
    clsPermissions& p = root().Permissions();
    SetLogFields(kTag, QStringLiteral("GRANT"));
    WriteLog(2, QStringLiteral("OPC=%1, ID=%2").arg(Operation).arg(ID));
    bool granted = false;
    // Adding has no name yet, so ID is ignored and the role decides. Names 0 and 1 may be edited
    // by the plain rule but are refused for deletion to everybody, administrators included.
    if (Operation == 1)
        granted = p.UserRole() == esrAdmin;
    else if (ID == esuNobody || ID == esuSuperUser)
        granted = Operation != 2;
    else
        granted = p.Owned(p.GroupOwner(p.NameOwner(ID))) != 0;
    // A refusal writes all three maps at level 1, so the log shows which step of the chain had no
    // entry or the wrong one.
    if (!granted) {
        WriteLog(1, QStringLiteral("UserGroups:") + p.OwnedText());
        WriteLog(1, QStringLiteral("GroupOwners:") + p.GroupOwnerText());
        WriteLog(1, QStringLiteral("NameOwners:") + p.NameOwnerText());
    }
    return granted;
}

void Names::raiseMapped(const QString& ItemKey, const QString& GroupKey)
{
    // Called by m_membership through MembershipHost, so the mapping events reach the listeners of
    // this collection.
    m_events.raise(&NamesEvents::OnMapped, ItemKey, GroupKey);
}

void Names::raiseUnmapped(const QString& ItemKey, const QString& GroupKey)
{
    m_events.raise(&NamesEvents::OnUnmapped, ItemKey, GroupKey);
}

// --- information tags and the mailbox ----------------------------------------------------

int32_t Names::EnumerateInfoTags(int32_t NameID)
{
    PelmoraData::Root& r = root();
    SetLogFields(kTag, QStringLiteral("ENUMINFO"));
    SetLogID(NameID);
    WriteLog(2, QString());
    ado::RecordsetPtr rs = OpenQuery(r, QStringLiteral("spNameInfoQueryAll"), {NameID});
    // Raised after the query has been opened, unlike OnClear in enumerateEvents: when the query
    // fails, listeners keep the tags they have.
    m_events.raise(&NamesEvents::OnInfoClear, NameID);
    const int32_t count = EnumerateRows(rs, [&](const ado::Fields& f) {
        m_events.raise(&NamesEvents::OnInfoAdd, NameID, FieldString(f, QStringLiteral("InfoTag")),
                       FieldString(f, QStringLiteral("InfoValue")));
    });
    WriteLog(2, kDone);
    return count;
}

com::Variant Names::EnumerateInfoTagsArray(int32_t NameID)
{
    PelmoraData::Root& r = root();
    SetLogFields(kTag, QStringLiteral("ENUM"));
    SetLogID(NameID);
    WriteLog(2, QString());
    std::vector<com::Variant> tags;
    EnumerateRows(OpenQuery(r, QStringLiteral("spNameInfoQueryAll"), {NameID}),
                  [&](const ado::Fields& f) { tags.emplace_back(FieldString(f, QStringLiteral("InfoTag"))); });
    WriteLog(2, kDone);
    // Unlike the other array forms, no tag gives Empty.
    if (tags.empty())
        return com::Variant();
    return com::Variant(com::SafeArray::of(std::move(tags)));
}

QString Names::Info(int32_t NameID, const QString& Tag, int32_t Pos)
{
    (void)Pos;
    PelmoraData::Root& r = root();
    SetLogFields(kTag, QStringLiteral("INFO.GET"));
    SetLogID(NameID);
    WriteLog(2, QStringLiteral("Tag=") + Tag);
    if (Tag.isEmpty())
        return QString();
    QString result;
    // Cut in the same way as in setInfo, so a 40-character tag finds the row that was written
    // under its first 32 characters.
    ado::RecordsetPtr rs = OpenQuery(r, QStringLiteral("spNameInfoQueryByTag"), {NameID, LeftChars(Tag, kInfoTagLength)});
    if (!rs->isEOF())
        result = FieldString(rs->fields(), QStringLiteral("InfoValue"));
    rs->Close();
    WriteLog(2, QStringLiteral("Done:") + result);
    return result;
}

void Names::setInfo(int32_t NameID, const QString& Tag, int32_t Pos, const QString& NewInfo)
{
    PelmoraData::Root& r = root();
    SetLogFields(kTag, QStringLiteral("INFO.LET"));
    SetLogID(NameID);
    WriteLog(2, QStringLiteral("Tag=") + Tag + QStringLiteral(", Info=") + NewInfo);
    if (!Granted(3, NameID))
        RaiseDataError(&r, 4291);
    requireAdminFor(NameID, 4291);
    if (Tag.isEmpty())
        return;
    const QString tag = LeftChars(Tag, kInfoTagLength);
    // The old row goes in every case, so writing a tag is a delete followed by a new row and
    // cannot leave two rows for it. With Pos below 0 the work ends here.
    RunAction(r, QStringLiteral("spNameInfoRemove"), {NameID, tag, QueryArg::account()});
    if (Pos >= 0) {
        // The row is first created with the name and tag alone. The update query then finds it by
        // these two and fills in value and position, so it has to run after rs->Update(). An empty
        // NewInfo is passed as Null.
        ado::RecordsetPtr rs = r.RecordSet(QStringLiteral("spNameInfoCreateRS"), true);
        rs->AddNew();
        rs->fields().Item(QStringLiteral("InfoName")).setValue(com::Variant(NameID));
        rs->fields().Item(QStringLiteral("InfoTag")).setValue(com::Variant(tag));
        rs->Update();
        rs->Close();
        RunNullable(r, QStringLiteral("spNameInfoUpdate"),
                    {longArg(NameID), textArg(tag), NewInfo.isEmpty() ? nullText() : textArg(NewInfo), longArg(Pos)},
                    true);
    }
    WriteLog(2, kDone);
}

QString Names::Mailbox(int32_t NameID)
{
    PelmoraData::Root& r = root();
    SetLogFields(kTag, QStringLiteral("MBOX.GET"));
    SetLogID(NameID);
    WriteLog(2, QString());
    QString result;
    ado::RecordsetPtr rs = OpenQuery(r, QStringLiteral("spSyncNameQueryByID"), {NameID});
    if (!rs->isEOF())
        result = FieldString(rs->fields(), QStringLiteral("SyncForeign"));
    rs->Close();
    WriteLog(2, QStringLiteral("Done:") + result);
    return result;
}

void Names::setMailbox(int32_t NameID, const QString& NewMailbox)
{
    PelmoraData::Root& r = root();
    SetLogFields(kTag, QStringLiteral("MBOX.LET"));
    SetLogID(NameID);
    WriteLog(2, QStringLiteral("Mailbox=") + NewMailbox);
    if (!Granted(3, NameID))
        RaiseDataError(&r, 4291);
    requireAdminFor(NameID, 4291);
    if (NewMailbox.isEmpty()) {
        RunAction(r, QStringLiteral("spSyncNameRemove"), {NameID});
        WriteLog(2, kDone);
        return;
    }
    // Kept apart from current because a link may exist with an empty mailbox text; only a missing
    // row may lead to spSyncNameAdd.
    bool linked = false;
    QString current;
    int32_t state = essIdle;
    ado::RecordsetPtr rs = OpenQuery(r, QStringLiteral("spSyncNameQueryByID"), {NameID});
    if (!rs->isEOF()) {
        linked = true;
        current = FieldString(rs->fields(), QStringLiteral("SyncForeign"));
        state = FieldLong(rs->fields(), QStringLiteral("SyncState"));
    }
    rs->Close();
    // With no link, one is added in state essCreate. With a link to "A" and "B" wanted, state
    // essCreate gets "B", while any other state keeps "A" and logs it. Asking for "A" again writes
    // nothing.
    if (!linked) {
        RunNullable(r, QStringLiteral("spSyncNameAdd"),
                    {longArg(NameID), longArg(essCreate), textArg(NewMailbox), nullText(), nullLong()});
    } else if (current != NewMailbox) {
        // A link the synchroniser has not taken up yet still only says what this side wants;
        // once taken up it names a mailbox of the outside system, which stays.
        if (state == essCreate)
            RunNullable(r, QStringLiteral("spSyncNameUpdate"),
                        {longArg(NameID), longArg(essCreate), textArg(NewMailbox), nullText(), nullLong()});
        else
            WriteLog(1, QStringLiteral("Mailbox kept: the link to \"%1\" is in synchronisation state %2.")
                            .arg(current)
                            .arg(state));
    }
    WriteLog(2, kDone);
}

} // namespace PelmoraData
