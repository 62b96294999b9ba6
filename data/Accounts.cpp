/*
 * Manages the login slots through stored queries and tells listeners about changes. Adding a login
 * runs in a fixed order: check the right, claim a slot, read the slot back with Query, attach the
 * name, then bring the session's role up to date. Attach and Remove also use Query to learn which
 * name a login belongs to before they decide whether the session may touch it. Each operation
 * fetches the Root anew from m_root, and no rows are kept between calls.
 */
#include "data/Accounts.h"

#include "data/Names.h"
#include "data/Root.h"
#include "data/modCollections.h"
#include "data/modPelmoraData.h"
#include "platform/com/comerror.h"

#include <algorithm>
#include <vector>

namespace PelmoraData {

namespace {

const QString kTag = LogTag::Accounts;
const QString kUserID = QStringLiteral("UserID");
const QString kUserName = QStringLiteral("UserName");
const QString kUserSession = QStringLiteral("UserSession");
const QString kNameID = QStringLiteral("NameID");
const QString kDone = QStringLiteral("Done");

// The text of a name argument for the log.
QString nameText(const com::Variant& Name)
{
    // Kinds other than strings and the two integer types are logged as an empty text.
    if (Name.isString())
        return Name.stringValue();
    if (Name.type() == com::VarType::Long || Name.type() == com::VarType::Integer)
        return com::CStr(Name);
    return QString();
}

} // namespace

Accounts::~Accounts() = default;

PelmoraData::Root& Accounts::root() const
{
    return RootOf(m_root);
}

int32_t Accounts::Enumerate()
{
    PelmoraData::Root& r = root();
    SetLogFields(kTag, QStringLiteral("ENUM"));
    WriteLog(2, QString());
    // Goes out before the query is opened, so listeners have emptied their lists before the first
    // OnAdd, and also when the query raises.
    m_events.raise(&AccountsEvents::OnClear);
    int32_t count = 0;
    EnumerateRows(OpenQuery(r, QStringLiteral("spUserQueryAll"), {}), [&](const ado::Fields& f) {
        const QString user = FieldString(f, kUserName);
        if (user.isEmpty())
            return; // a free slot
        // The name key is passed as the raw field value, so a Null for a login without a name
        // reaches the listener as Null.
        m_events.raise(&AccountsEvents::OnAdd, FieldLong(f, kUserID), user, FieldLong(f, kUserSession),
                       f.Item(kNameID).Value());
        ++count;
    });
    WriteLog(2, kDone);
    return count;
}

com::Variant Accounts::EnumerateArray()
{
    PelmoraData::Root& r = root();
    SetLogFields(kTag, QStringLiteral("ENUMARR"));
    WriteLog(2, QString());
    std::vector<com::Variant> users;
    EnumerateRows(OpenQuery(r, QStringLiteral("spUserQueryAll"), {}),
                  [&](const ado::Fields& f) { users.emplace_back(FieldString(f, kUserName)); });
    WriteLog(2, kDone);
    // An empty table yields a string and not an array, so a caller has to test the kind before
    // indexing.
    if (users.empty())
        return com::Variant(QString());
    return com::Variant(com::SafeArray::of(std::move(users)));
}

// Two tests have to pass: the edit right on the name (operation 3), then the administrator role if
// the name is a protected one. A manager who is granted the edit of an administrator's name is
// therefore still refused by the second test.
void Accounts::requireNameRight(int32_t NameKey)
{
    PelmoraData::Root& r = root();
    NamesPtr names = r.CreateNames();
    names->Owner(NameKey); // the right follows the name's owner as stored now
    if (!names->Granted(3, NameKey))
        RaiseDataError(&r, 4291);
    // The two reserved keys are compared first, so Role is asked only for ordinary names.
    const bool adminName = NameKey == esuNobody || NameKey == esuSuperUser || names->Role(NameKey) == esrAdmin;
    if (adminName && r.Permissions().UserRole() != esrAdmin)
        RaiseDataError(&r, 4291);
}

void Accounts::requireFirstUse(const QString& UserName, const com::Variant& Name)
{
    PelmoraData::Root& r = root();
    ado::RecordsetPtr rs = OpenQuery(r, QStringLiteral("spUserQueryByName"), {UserName});
    const bool known = !rs->isEOF();
    // Closed before the refusal below, so that raising does not leave the recordset open.
    rs->Close();
    if (known)
        RaiseDataError(&r, 4291);
    if (Name.type() != com::VarType::Long)
        return; // a new name, or a kind that AddNew refuses itself
    const int32_t k = Name.longValue();
    // The super-user name only for the first account of a new database (no login carries a name
    // yet): the converter's run logs in that way, and whoever is first becomes administrator anyway.
    if (k == esuSuperUser) {
        bool attached = false;
        // One row with a name key is enough to set the flag; claimed slots without a name do not
        // count.
        EnumerateRows(OpenQuery(r, QStringLiteral("spUserQueryAll"), {}),
                      [&](const ado::Fields& f) { attached = attached || !f.Item(kNameID).Value().isNull(); });
        if (attached)
            RaiseDataError(&r, 4291);
        return;
    }
    if (k == esuNobody)
        RaiseDataError(&r, 4291);
    NamesPtr names = r.CreateNames();
    QString text;
    int32_t color = 0;
    int32_t session = 0;
    QString account;
    int32_t owner = 0;
    // Refuses a key for which Query answers 0, a name that already has an account, and an
    // administrator's name. Query has to come first, because it fills the account text tested
    // next.
    if (names->Query(k, text, color, session, account, owner) == 0 || !account.isEmpty() ||
        names->Role(k) == esrAdmin)
        RaiseDataError(&r, 4291);
}

// Expects a login that is not empty, since an empty one marks a free slot. The row count of the
// first action tells whether a slot was taken.
void Accounts::claimSlot(const QString& UserName)
{
    PelmoraData::Root& r = root();
    if (RunAction(r, QStringLiteral("spUserAddLogin"), {UserName}) > 0)
        return;
    // No slot carries the name and none is free: add one after the highest key.
    int32_t highest = 0;
    EnumerateRows(OpenQuery(r, QStringLiteral("spUserQueryAll"), {}),
                  [&](const ado::Fields& f) { highest = std::max(highest, FieldLong(f, kUserID)); });
    // With keys 1, 2 and 5 the new slot gets 6; in an empty table highest stays 0 and the first
    // slot gets 1. The same claim is then repeated and finds the new slot free.
    RunAction(r, QStringLiteral("spUserAdd"), {highest + 1});
    RunAction(r, QStringLiteral("spUserAddLogin"), {UserName});
}

int32_t Accounts::AddNew(const QString& UserName, const com::Variant& Name)
{
    return addNew(UserName, Name, false);
}

int32_t Accounts::addNew(const QString& UserName, const com::Variant& Name, bool firstUse)
{
    PelmoraData::Root& r = root();
    SetLogFields(kTag, QStringLiteral("ADDNEW"));
    SetLogName(UserName);
    WriteLog(2, QStringLiteral("Name=") + nameText(Name));
    if (UserName.isEmpty())
        return 0;

    // Only a 32-bit integer counts as a key. An Integer variant is logged by nameText but ends in
    // 4890 below, like other kinds that are neither key nor text.
    const bool byKey = Name.type() == com::VarType::Long;
    const bool byText = Name.isString();
    if (firstUse) {
        requireFirstUse(UserName, Name);
    } else if (byKey) {
        requireNameRight(Name.longValue());
    } else if (byText) {
        // The name made for the login belongs to the managers' group.
        clsPermissions& p = r.Permissions();
        if (p.Owned(p.GroupOwner(esgManagers)) == 0)
            RaiseDataError(&r, 4291);
    }

    claimSlot(UserName);
    int32_t userKey = 0;
    int32_t session = 0;
    com::Variant nameKey;
    // Reads back the claimed slot, because claimSlot does not report whether its last attempt took
    // one. The key and session found here go into the event and the result.
    if (Query(UserName, userKey, session, nameKey) == 0) {
        WriteLog(2, kDone);
        return 0;
    }
    if (!byKey && !byText)
        RaiseDataError(&r, 4890);

    // For a text, an empty name row is made first and its key attached like an existing one;
    // updateName fills in the text afterwards.
    const int32_t k = byKey ? Name.longValue() : AddEmptyRow(r, QStringLiteral("spNameCreateRS"), kNameID);
    RunAction(r, QStringLiteral("spUserAttachName"), {k, UserName});
    // Has to stay ahead of the Role call below, so that the role copied to the session is the one
    // stored after the attachment.
    RunAction(r, QStringLiteral("spMapNamesAttached"), {});

    NamesPtr names = r.CreateNames();
    if (byText)
        names->updateName(k, Name.stringValue(), -1, esgManagers);
    // Adding someone else's login leaves this session's own role alone.
    const int32_t role = names->Role(k);
    if (UserName == r.User())
        r.Permissions().setUserRole(role);

    m_events.raise(&AccountsEvents::OnAdd, userKey, UserName, session, Name);
    WriteLog(2, kDone);
    return userKey;
}

int32_t Accounts::Remove(const QString& UserName)
{
    PelmoraData::Root& r = root();
    SetLogFields(kTag, QStringLiteral("REMOVE"));
    SetLogName(UserName);
    if (!UserName.isEmpty()) {
        int32_t userKey = 0;
        int32_t session = 0;
        com::Variant nameKey;
        Query(UserName, userKey, session, nameKey);
        // Stays 0 when the login has no slot, because Query then leaves nameKey as it was, and
        // when the stored key reads as 0. Both cases need an administrator.
        const int32_t k = nameKey.type() == com::VarType::Long ? nameKey.longValue() : 0;
        if (k != 0) {
            NamesPtr names = r.CreateNames();
            names->Owner(k);
            if (!names->Granted(3, k))
                RaiseDataError(&r, 4291);
        } else if (r.Permissions().UserRole() != esrAdmin) {
            RaiseDataError(&r, 4291);
        }
        RunAction(r, QStringLiteral("spUserRemoveLogin"), {UserName});
        m_events.raise(&AccountsEvents::OnRemove, UserName);
    }
    WriteLog(2, kDone);
    return 0;
}

int32_t Accounts::Query(const QString& UserName, int32_t& UserKey, int32_t& Session, com::Variant& NameKey)
{
    PelmoraData::Root& r = root();
    SetLogFields(kTag, QStringLiteral("QUERY"));
    SetLogName(UserName);
    WriteLog(2, QString());
    int32_t result = 0;
    // An empty user name marks a free slot; it is nobody's login.
    if (!UserName.isEmpty()) {
        ado::RecordsetPtr rs = OpenQuery(r, QStringLiteral("spUserQueryByName"), {UserName});
        if (!rs->isEOF()) {
            const ado::Fields& f = rs->fields();
            UserKey = FieldLong(f, kUserID);
            Session = FieldLong(f, kUserSession);
            // A found row gives a Long here, which is the kind Attach and Remove test for before
            // they read the key.
            NameKey = com::Variant(FieldLong(f, kNameID));
            result = UserKey;
        }
        rs->Close();
    }
    SetLogID(result);
    WriteLog(2, kDone);
    return result;
}

int32_t Accounts::QueryVariant(const QString& UserName, com::Variant& UserKey, com::Variant& Session,
                               com::Variant& NameKey)
{
    root();
    SetLogFields(kTag, QStringLiteral("QUERYVAR"));
    WriteLog(2, QString());
    // Starting from 0 is what gives the caller zeros for an unknown login; NameKey is handed
    // through and stays unchanged in that case.
    int32_t key = 0;
    int32_t session = 0;
    const int32_t result = Query(UserName, key, session, NameKey);
    UserKey = com::Variant(key);
    Session = com::Variant(session);
    return result;
}

int32_t Accounts::Attach(int32_t NameKey, const QString& UserName)
{
    PelmoraData::Root& r = root();
    requireNameRight(NameKey);
    int32_t userKey = 0;
    int32_t session = 0;
    com::Variant nameKey;
    if (Query(UserName, userKey, session, nameKey) == 0)
        return 0; // no slot carries the login: nothing to attach, and the name keeps its account
    // Taking a login away from another name changes that name's login too.
    const int32_t current = nameKey.type() == com::VarType::Long ? nameKey.longValue() : 0;
    // Both rights are checked before the first write, so a refusal leaves the logins as they were.
    // Moving a login from name 7 to name 9 needs the right on 9, then on 7.
    if (current != 0 && current != NameKey)
        requireNameRight(current);
    // Frees the target name from its old account first, which keeps a name to one account.
    // Listeners hear OnDetached before OnAttached.
    Detach(NameKey);
    const int32_t attached = RunAction(r, QStringLiteral("spUserAttachName"), {NameKey, UserName});
    m_events.raise(&AccountsEvents::OnAttached, NameKey, UserName);
    return attached;
}

int32_t Accounts::Detach(int32_t NameKey)
{
    PelmoraData::Root& r = root();
    requireNameRight(NameKey);
    RunAction(r, QStringLiteral("spUserDetachName"), {NameKey});
    m_events.raise(&AccountsEvents::OnDetached, QString::number(NameKey));
    return 0;
}

int32_t Accounts::Count()
{
    ado::RecordsetPtr rs = OpenQuery(root(), QStringLiteral("spUserCount"), {});
    // A query without a row counts as zero.
    const int32_t n = rs->isEOF() ? 0 : FieldLong(rs->fields(), QStringLiteral("UsersTotal"));
    rs->Close();
    return n;
}

int32_t Accounts::CountActive()
{
    ado::RecordsetPtr rs = OpenQuery(root(), QStringLiteral("spUserCountActive"), {});
    const int32_t n = rs->isEOF() ? 0 : FieldLong(rs->fields(), QStringLiteral("UsersActive"));
    rs->Close();
    return n;
}

int32_t Accounts::updateLogin(int32_t UserID, const QString& UserName)
{
    ado::CommandPtr cmd = root().Command(QStringLiteral("spUserUpdateLogin"));
    // The parameters carry no names, so their order decides: the slot key first, then the login.
    cmd->parameters().Append(cmd->CreateParameter(QString(), ado::DataType::adInteger, ado::adParamInput, 0, UserID));
    // The declared size follows the text but is at least 1, so an empty login, sent as Null, still
    // has a valid size: 4 for a login of four characters, 1 for none.
    cmd->parameters().Append(cmd->CreateParameter(QString(), ado::DataType::adVarWChar, ado::adParamInput,
                                                  qMax(1, static_cast<int>(UserName.size())),
                                                  UserName.isEmpty() ? com::Variant::null() : com::Variant(UserName)));
    ado::RecordsetPtr rs = cmd->Execute();
    // An action query may return no recordset or a closed one; only an open one can be closed.
    if (rs && rs->State() == ado::adStateOpen)
        rs->Close();
    return 0;
}

} // namespace PelmoraData
