/*
 * Rebuilds the content of a release 4.00 database in the new one: each step reads an old table
 * through the source connection and adds its rows through the target's data objects or stored
 * procedures. New rows get new ids, so every step that creates them records old id to new id in a
 * map, and later steps translate their references through it. Groups therefore come before types
 * and names, those before activities, and accounts with the synchronisation copies last.
 * Activities are read in windows of ids over repeated calls, and recurrence rules follow only
 * after the last window.
 */
#include "convert/clsRel400.h"

#include "connection/database.h"
#include "convert/modConvert.h"
#include "data/Accounts.h"
#include "data/Clusters.h"
#include "data/Events.h"
#include "data/Groups.h"
#include "data/Names.h"
#include "data/Properties.h"
#include "data/Root.h"
#include "data/Types.h"
#include "interfaces/IRecurring.h"
#include "platform/com/comerror.h"

#include <QSet>

namespace PelmoraConvert {

namespace {

const QString kCodeName = QStringLiteral("Osprey");
const QString kPatchedRow = QStringLiteral("Patched");
const QString kSessionRowPrefix = QStringLiteral("SuperUser.");
const QString kNoName = QStringLiteral("NONAME");
// One prefix serves all the maps, because each kind of row has a map of its own and equal ids of
// different kinds cannot clash.
const QString kKey = QStringLiteral("~");
constexpr int32_t kPrivateText = 550;
constexpr int32_t kPrivateColor = 0x80FFFF;
constexpr int32_t kOwnerUsers = 3;
// Old group ids up to this one keep their number in the new database; group 4 and above get
// whatever id AddNew gives.
constexpr int32_t kBuiltInGroups = 3;
constexpr int32_t kSuperUserName = 1;

QString key(int32_t id)
{
    return IdKey(kKey, id);
}

// Takes a time stored as a date or as a plain number and gives the OLE day count, so both forms
// compare and store alike: 2.5 is noon on 1 January 1900. Callers rule out null first.
double oleOf(const com::Variant& v)
{
    return v.isDate() ? v.dateValue() : com::CDbl(v);
}

// Text "Lunch" with id 42 becomes "Lunch(42)", so an entry can still be traced to its old row when
// several share a text.
QString lostText(const QString& text, int32_t id)
{
    return text + QLatin1Char('(') + QString::number(id) + QLatin1Char(')');
}

// Parameters have no names and bind by position, so callers must append them in the order of the
// placeholders or procedure arguments. The value stays a variant, which lets a column be passed on
// without first forcing it into a number.
ado::ParameterPtr longParameter(const ado::CommandPtr& cmd, const com::Variant& value)
{
    return cmd->CreateParameter(QString(), ado::DataType::adInteger, ado::adParamInput, 4, value);
}

// ADO rejects a variable-length parameter of size 0, so the size is at least 1: null gives 1, an
// empty text gives 1, "abc" gives 3.
ado::ParameterPtr textParameter(const ado::CommandPtr& cmd, const com::Variant& value)
{
    const int size = value.isNothingLike() ? 1 : qMax(1, static_cast<int>(com::CStr(value).size()));
    return cmd->CreateParameter(QString(), ado::DataType::adVarWChar, ado::adParamInput, size, value);
}

} // namespace

// The function is only stored here and is first called in GetEventTypes, so the id it returns need
// not be known at construction.
clsRel400::clsRel400(std::function<int32_t()> privateTypeID) : m_privateTypeID(std::move(privateTypeID))
{
    m_groups = IdMap(kAppTitle);
    m_types = IdMap(kAppTitle);
    m_names = IdMap(kAppTitle);
    m_events = IdMap(kAppTitle);
    m_clusters = IdMap(kAppTitle);
}

QString clsRel400::Name() const
{
    return QStringLiteral("Osprey (release 4.00)");
}

bool clsRel400::Detect(const std::shared_ptr<ado::Connection>& Source)
{
    return DetectVersion(Source, QStringLiteral(R"(SELECT * From "T_Properties" WHERE "Name"='Version')"), kCodeName);
}

void clsRel400::GetProperties(QStringList* LostProperties)
{
    (void)LostProperties;
    const std::shared_ptr<PelmoraData::Properties> properties = target().Properties();
    ado::RecordsetPtr rs = OpenSource(QStringLiteral(R"(SELECT * FROM "T_Properties")"));
    for (; !rs->isEOF(); rs->MoveNext()) {
        const QString name = com::CStr((*rs)(QStringLiteral("Name")));
        if (name == kPatchedRow)
            continue;
        // An administrator session of the old database names an account id of that database.
        if (name.startsWith(kSessionRowPrefix, Qt::CaseInsensitive))
            continue;
        // Password rows take a separate route through CarryPassword and are not added as ordinary
        // property text.
        if (isPasswordName(name))
            CarryPassword((*rs)(QStringLiteral("Value")));
        else
            properties->Add(name, FieldText(rs->fields().Item(QStringLiteral("Value"))));
    }
    rs->Close();
}

// Works in two passes over the same recordset: the first gives every group its new id, the second
// fills in text and owner. One pass would fail for a group whose owner comes later in the table.
void clsRel400::GetGroups(QStringList& LostGroups)
{
    (void)LostGroups;
    const auto groups = target().CreateGroups();
    // Old owner 0 is translated to group 1, so a group, type or name owned by 0 still finds an
    // owner in the map.
    m_groups.Add(1, key(0));
    ado::RecordsetPtr rs = OpenSource(QStringLiteral(R"(SELECT * FROM "T_Groups")"), true);
    for (; !rs->isEOF(); rs->MoveNext()) {
        const int32_t oldId = com::CLng((*rs)(QStringLiteral("GroupID")));
        // The "--" text and owner 1 are placeholders until the second pass overwrites them.
        const int32_t newId = oldId > kBuiltInGroups ? groups->AddNew(QStringLiteral("--"), 1) : oldId;
        m_groups.Add(newId, key(oldId));
    }
    // The placeholders take their texts and owners once every group has its new id, so an
    // owner may name any of them.
    if (!(rs->isBOF() && rs->isEOF())) {
        // MoveFirst raises an error on an empty recordset, hence the test around it.
        rs->MoveFirst();
        for (; !rs->isEOF(); rs->MoveNext()) {
            const com::Variant& text = (*rs)(QStringLiteral("GroupText"));
            // The owner is an old id too: a group of the old database's own has a new one.
            const int32_t owner = com::CLng((*rs)(QStringLiteral("GroupOwner")));
            // The built-in groups pass through here as well, so their old texts and owners are
            // carried too. An owner missing from the map is used by its old number: if old group 7
            // became 5, owner 7 turns into 5, while an unmapped 9 stays 9.
            groups->Update(m_groups.Item(key(com::CLng((*rs)(QStringLiteral("GroupID"))))),
                           text.isNull() ? kNoName : com::CStr(text), MapOr(m_groups, key(owner), owner));
        }
    }
    rs->Close();
}

// The new private type is created before any old row is read, and the old private type is then
// merged into it. GetGroups must have run, because owners are looked up in its map.
void clsRel400::GetEventTypes(QStringList& LostTypes)
{
    const auto types = target().CreateTypes();
    const int32_t privateId = types->AddNew(GetString(m_root, kPrivateText), kPrivateColor, kOwnerUsers);
    // The property has to hold the new id, as the old database's number need not match any type
    // here.
    target().Properties()->Add(QStringLiteral("EventType.PrivateAppID"), QString::number(privateId));
    const int32_t oldPrivate = m_privateTypeID ? m_privateTypeID() : 0;

    // Holds upper-case texts that are not to be reported again. It affects the report only:
    // "Leave" and "LEAVE" are both added and mapped, but just the first is reported.
    QSet<QString> seen;
    ado::RecordsetPtr rs = OpenSource(QStringLiteral(R"(SELECT * FROM "T_Types")"));
    for (; !rs->isEOF(); rs->MoveNext()) {
        const int32_t oldId = com::CLng((*rs)(QStringLiteral("TypeID")));
        const com::Variant& textValue = (*rs)(QStringLiteral("TypeText"));
        if (textValue.isNull()) {
            // A type without text gets no map entry, so activities that use it find no type in
            // GetEvents and are listed as lost there.
            LostTypes.append(QStringLiteral("TYPE #") + QString::number(oldId));
            continue;
        }
        const QString text = com::CStr(textValue);
        const int32_t colour = com::CLng((*rs)(QStringLiteral("TypeColor")));
        if (oldId == oldPrivate) {
            // Updating the row made above avoids a second private type. Text and colour come from
            // the old row, while the owner stays kOwnerUsers whatever the old row says.
            types->Update(privateId, text, colour, kOwnerUsers);
            m_types.Add(privateId, key(oldId));
            // The private type is not reported itself, and marking its text as seen also keeps a
            // later type with the same text out of the report.
            seen.insert(text.toUpper());
            continue;
        }
        const int32_t owner = m_groups.Item(key(com::CLng((*rs)(QStringLiteral("TypeOwner")))));
        const int32_t newId = types->AddNew(text, colour, owner);
        m_types.Add(newId, key(oldId));
        if (!seen.contains(text.toUpper())) {
            seen.insert(text.toUpper());
            ReportItem(eitEventType, text);
        }
    }
    rs->Close();

    // Positions run over all mapping rows in the order they come.
    rs = OpenSource(QStringLiteral(R"(SELECT * FROM "T_MapTypes")"), true);
    // The counter does not restart for each group: the third row gets position 3 even if it is the
    // first of its group. The order within a group is still kept.
    int32_t position = 1;
    for (; !rs->isEOF(); rs->MoveNext()) {
        types->Map(m_types.Item(key(com::CLng((*rs)(QStringLiteral("TypeID"))))),
                   m_groups.Item(key(com::CLng((*rs)(QStringLiteral("GroupID"))))), position);
        ++position;
    }
    rs->Close();
}

void clsRel400::GetNames(QStringList& LostNames)
{
    const auto names = target().CreateNames();
    ado::RecordsetPtr rs = OpenSource(QStringLiteral(R"(SELECT * FROM "T_Names")"));
    for (; !rs->isEOF(); rs->MoveNext()) {
        const int32_t oldId = com::CLng((*rs)(QStringLiteral("NameID")));
        const com::Variant& textValue = (*rs)(QStringLiteral("NameText"));
        if (textValue.isNull()) {
            // Without a map entry for this name, its activities are later listed as lost, and its
            // messages and name details are left out.
            LostNames.append(QStringLiteral("NAME #") + QString::number(oldId));
            continue;
        }
        const QString text = com::CStr(textValue);
        // Old name 1 is mapped to 1 without AddNew, so its old text, colour and owner are not
        // written; the text only appears in the report.
        int32_t newId = kSuperUserName;
        // Every database has the super-user's name under id 1.
        if (oldId != kSuperUserName)
            newId = names->AddNew(text, com::CLng((*rs)(QStringLiteral("NameColor"))),
                                  m_groups.Item(key(com::CLng((*rs)(QStringLiteral("NameOwner"))))));
        m_names.Add(newId, key(oldId));
        ReportItem(eitName, text);
    }
    rs->Close();

    rs = OpenSource(QStringLiteral(R"(SELECT * FROM "T_MapNames")"), true);
    int32_t position = 1;
    for (; !rs->isEOF(); rs->MoveNext()) {
        names->Map(m_names.Item(key(com::CLng((*rs)(QStringLiteral("NameID"))))),
                   m_groups.Item(key(com::CLng((*rs)(QStringLiteral("GroupID"))))), position);
        ++position;
    }
    rs->Close();
}

// Handles one window of ids per call and returns false while more may remain, so the caller must
// repeat the call until it returns true. The maps and first-member values persist between calls,
// which lets a shared activity have members in different windows.
bool clsRel400::GetEvents(QStringList& LostEvents)
{
    ado::RecordsetPtr rs = OpenSource(QStringLiteral(R"(SELECT * FROM "T_Events" )") +
                                      QStringLiteral(R"( WHERE "EvtID" > )") + QString::number(m_batchFloor) +
                                      QStringLiteral(R"( ORDER BY "EvtID")"));
    const auto events = target().CreateEvents();
    const auto clusters = target().CreateClusters();
    for (; !rs->isEOF(); rs->MoveNext()) {
        const int32_t oldId = com::CLng((*rs)(QStringLiteral("EvtID")));
        // The query has no upper bound, so this test ends the window. From floor 0 the first id
        // above kBatchWindow moves the floor up to kBatchWindow and is left unhandled; the next
        // call's query returns it again. A gap wider than a window costs extra calls but skips no
        // row.
        if (oldId > m_batchFloor + kBatchWindow) {
            m_batchFloor += kBatchWindow;
            rs->Close();
            return false;
        }
        const com::Variant& cluster = (*rs)(QStringLiteral("EvtCluster"));
        const QString clusterKey = cluster.isNull() ? QString() : key(com::CLng(cluster));
        // Here -1 means either no cluster or one whose first member has not been carried yet; the
        // null test on the old value tells the two apart below.
        const int32_t newCluster = cluster.isNull() ? -1 : MapOr(m_clusters, clusterKey, -1);
        const int32_t newName = MapOr(m_names, key(com::CLng((*rs)(QStringLiteral("EvtName")))), 0);
        const int32_t oldType = com::CLng((*rs)(QStringLiteral("EvtType")));
        const int32_t newType = MapOr(m_types, key(oldType), 0);
        const com::Variant& start = (*rs)(QStringLiteral("EvtStart"));
        const com::Variant& stop = (*rs)(QStringLiteral("EvtStop"));
        const QString text = FieldText(rs->fields().Item(QStringLiteral("EvtText")));
        // A 0 from either map means the name or type did not arrive. If this row would have been a
        // cluster's first member, nothing is recorded for the cluster, and the next valid member
        // takes that role.
        if (start.isNull() || stop.isNull() || newName == 0 || newType == 0) {
            LostEvents.append(lostText(text, oldId));
            continue;
        }
        // The type is kept as the old id because later members are compared by their old ids.
        const FirstMember values{oldType, oleOf(start), oleOf(stop), text};
        if (cluster.isNull() || newCluster == -1) {
            const int32_t newId = events->AddNew(newName, newType, values.start, values.stop, text);
            if (!cluster.isNull()) {
                // The cluster is built from an activity that already exists, so the activity is
                // added first. With old cluster 9 holding activities 20 and 21, row 20 creates the
                // new cluster and row 21 is appended to it.
                const int32_t made = com::CLng(clusters->Create(newId));
                m_clusters.Add(made, clusterKey);
                m_firstMembers.insert(clusterKey, values);
            }
            // Only standalone activities and first members go into m_events; further members are
            // kept in m_memberEvents, which the recurrence pass does not consult.
            m_events.Add(newId, key(oldId));
            // A current file keeps times as numbers: the report shows the start as a date.
            ReportItem(eitEvent, com::CStr(com::Variant(com::OleDate{values.start})) + QLatin1Char(':') + text);
            continue;
        }
        // A further member shares the first member's values: its own are not kept.
        clusters->Append(newCluster, com::Variant(com::SafeArray::of({com::Variant(newName)})));
        // Its synchronisation row follows it to the row the append made.
        {
            // MAX picks the newest row when the same name occurs in the cluster more than once.
            ado::CommandPtr find = target().Database()->Command(
                QStringLiteral(R"(SELECT MAX("EvtID") AS "EvtID" FROM "T_Events" WHERE "EvtCluster" = ? AND "EvtName" = ?)"),
                ado::adCmdText);
            find->parameters().Append(longParameter(find, com::Variant(newCluster)));
            find->parameters().Append(longParameter(find, com::Variant(newName)));
            ado::RecordsetPtr made = find->Execute();
            // An aggregate query returns one row even when nothing matches, with null in it, so
            // the value needs testing as well as the end of the recordset.
            if (!made->isEOF() && !(*made)(QStringLiteral("EvtID")).isNothingLike())
                m_memberEvents.insert(oldId, com::CLng((*made)(QStringLiteral("EvtID"))));
            made->Close();
        }
        // A member that differs from the first has been appended all the same, but its own values
        // are gone, so it is listed as lost. If the first runs 9 to 10 and this one 9 to 11, the
        // new row shows 9 to 10 and the entry records the difference.
        const auto first = m_firstMembers.constFind(clusterKey);
        if (first != m_firstMembers.constEnd() &&
            (first->type != values.type || first->start != values.start || first->stop != values.stop ||
             first->text != values.text))
            LostEvents.append(lostText(text, oldId));
    }
    rs->Close();
    // Rules wait for the last window because a recurrence row can refer to activities from any
    // window, and because the pass removes entries from m_clusters that further members would
    // still need.
    RecurrencePass(*events, *clusters);
    return true;
}

// Rows with a recurrence type become rule objects on the new activity or its cluster; rows of type
// 0 are written directly through stored procedures. The join supplies the old cluster id and drops
// rows whose activity no longer exists.
void clsRel400::RecurrencePass(PelmoraData::Events& events, PelmoraData::Clusters& clusters)
{
    ado::RecordsetPtr rs = OpenSource(QStringLiteral(R"(SELECT "T_Recurring".*, "T_Events"."EvtCluster" )") +
                                      QStringLiteral(R"(  FROM "T_Recurring" INNER JOIN "T_Events" )") +
                                      QStringLiteral(R"(    ON "T_Recurring"."RecurEvent" = "T_Events"."EvtID")"));
    for (; !rs->isEOF(); rs->MoveNext()) {
        const int32_t newId = MapOr(m_events, key(com::CLng((*rs)(QStringLiteral("RecurEvent")))), 0);
        const int32_t mode = com::CLng((*rs)(QStringLiteral("RecurType")));
        const int32_t instance = com::CLng((*rs)(QStringLiteral("RecurInst")));
        if (mode != 0 && newId != 0) {
            PelmoraInterfaces::IRecurringPtr rule = target().CreateRecurring(mode);
            // A type with no rule object raises an error naming the old activity id instead of
            // being passed over.
            if (!rule)
                RaiseAppError(m_root, kErrCannotConvert, QString(),
                              QStringLiteral("No rule of type %1 (activity %2)")
                                  .arg(mode)
                                  .arg(com::CLng((*rs)(QStringLiteral("RecurEvent")))));
            // RecurInst serves as the repeat count for a rule, while rows of type 0 pass it on as
            // an instance number.
            rule->setCount(instance);
            rule->setParm(com::CLng((*rs)(QStringLiteral("RecurParm"))));
            rule->setInterval(com::CLng((*rs)(QStringLiteral("RecurIval"))));
            const com::Variant& cluster = (*rs)(QStringLiteral("EvtCluster"));
            if (cluster.isNull()) {
                events.setRecurring(newId, rule);
            } else {
                // A shared activity takes the rule of its first member once.
                const QString clusterKey = key(com::CLng(cluster));
                const int32_t newCluster = MapOr(m_clusters, clusterKey, 0);
                if (newCluster != 0) {
                    clusters.setRecurring(newCluster, rule);
                    // Removing the entry makes the lookup give 0 for any further row of the same
                    // cluster, so the rule is set once.
                    m_clusters.Remove(clusterKey);
                }
            }
            continue;
        }
        const int32_t oldSplit = com::CLng((*rs)(QStringLiteral("RecurParm")));
        // In these rows RecurParm holds an activity id and must be translated: if old activity 120
        // became 87, the update gets 87. Zero stays 0, and an activity that was not carried also
        // gives 0.
        const int32_t newSplit = oldSplit == 0 ? 0 : MapOr(m_events, key(oldSplit), 0);
        // Create runs before update, as both address the same activity and instance.
        RunTarget(QStringLiteral("spRecurCreate"), {newId, 0, instance});
        RunTarget(QStringLiteral("spRecurUpdate"), {newId, 0, instance, 0, newSplit});
    }
    rs->Close();
}

// Runs a stored procedure of the new database with whole-number arguments, bound in the order of
// the list.
void clsRel400::RunTarget(const QString& query, std::initializer_list<int32_t> values) const
{
    Velkor::DatabasePtr db = target().Database();
    if (!db)
        com::raiseVb(com::vbeObjectNotSet, kAppTitle);
    ado::CommandPtr cmd = db->Command(query, ado::adCmdStoredProc);
    for (int32_t v : values)
        cmd->parameters().Append(longParameter(cmd, com::Variant(v)));
    cmd->Execute();
}

void clsRel400::GetAccounts(QStringList& LostAccounts)
{
    (void)LostAccounts;
    auto cmd = std::make_shared<ado::Command>();
    cmd->setActiveConnection(m_source);
    cmd->setCommandText(QStringLiteral("spUserQueryAll"));
    // The command type is left unknown, so ADO works out itself how to run the text.
    cmd->setCommandType(ado::adCmdUnknown);
    ado::RecordsetPtr rs = cmd->Execute();
    const auto accounts = target().CreateAccounts();
    for (; !rs->isEOF(); rs->MoveNext()) {
        const com::Variant& user = (*rs)(QStringLiteral("UserName"));
        const com::Variant& name = (*rs)(QStringLiteral("NameID"));
        if (user.isNull() || name.isNull())
            continue;
        // The account must point at the new name id, so GetNames has to have filled its map.
        accounts->AddNew(com::CStr(user), com::Variant(m_names.Item(key(com::CLng(name)))));
        ReportItem(eitAccount, com::CStr(user));
    }
    rs->Close();
    // The copies hang on this last step because they need finished maps: activity links in
    // particular need GetEvents to have gone through all its windows.
    CopySyncTypes();
    CopySyncNames();
    CopySyncEvents();
    CopyMessages();
    CopyNameInfo();
}

ado::RecordsetPtr clsRel400::OpenOptionalTable(const QString& table) const
{
    try {
        // The null result is the sign for callers to skip their copy without an error.
        return OpenSource(QStringLiteral(R"(SELECT * FROM "%1")").arg(table));
    } catch (const com::ComError&) {
        // A release 4.00 file has no such table; a current database always has it.
        return nullptr;
    }
}

// Looks among standalone activities and first members, then among further cluster members; 0 means
// the activity was not carried. Both are needed because each member can have its own
// synchronisation row.
int32_t clsRel400::NewEventId(int32_t oldId) const
{
    const int32_t carried = MapOr(m_events, key(oldId), 0);
    return carried != 0 ? carried : m_memberEvents.value(oldId, 0);
}

void clsRel400::CopySyncEvents()
{
    ado::RecordsetPtr rs = OpenOptionalTable(QStringLiteral("T_SyncEvents"));
    if (!rs)
        return;
    Velkor::DatabasePtr db = target().Database();
    for (; !rs->isEOF(); rs->MoveNext()) {
        const com::Variant& oldId = (*rs)(QStringLiteral("SyncEvent"));
        // A link whose activity is gone names nothing the new database holds.
        const int32_t newId = oldId.isNothingLike() ? 0 : NewEventId(com::CLng(oldId));
        if (newId == 0)
            continue;
        ado::CommandPtr cmd = db->Command(QStringLiteral("spSyncEventAddAny"), ado::adCmdStoredProc);
        cmd->parameters().Append(longParameter(cmd, com::Variant(newId)));
        cmd->parameters().Append(longParameter(cmd, (*rs)(QStringLiteral("SyncState"))));
        cmd->parameters().Append(textParameter(cmd, (*rs)(QStringLiteral("SyncForeign"))));
        cmd->parameters().Append(textParameter(cmd, (*rs)(QStringLiteral("SyncExtraS"))));
        cmd->parameters().Append(longParameter(cmd, (*rs)(QStringLiteral("SyncExtraN"))));
        cmd->Execute();
    }
    rs->Close();
}

// Messages are inserted by direct SQL with both name ids translated; the parameters below must
// stay in the order of the column list.
void clsRel400::CopyMessages()
{
    ado::RecordsetPtr rs = OpenOptionalTable(QStringLiteral("T_Messages"));
    if (!rs)
        return;
    Velkor::DatabasePtr db = target().Database();
    for (; !rs->isEOF(); rs->MoveNext()) {
        const int32_t to = MapOr(m_names, key(com::CLng((*rs)(QStringLiteral("MsgTo")))), 0);
        const int32_t from = MapOr(m_names, key(com::CLng((*rs)(QStringLiteral("MsgFrom")))), 0);
        // The rows of a name that did not arrive go with it, as the name's removal would take them.
        if (to == 0 || from == 0)
            continue;
        const com::Variant& dtg = (*rs)(QStringLiteral("MsgDtg"));
        ado::CommandPtr cmd = db->Command(
            QStringLiteral(R"(INSERT INTO "T_Messages" ("MsgDtg", "MsgTo", "MsgFrom", "MsgContact", "MsgPhone", "MsgFlags", "MsgText"))"
                           R"( VALUES (?, ?, ?, ?, ?, ?, ?))"),
            ado::adCmdText);
        // A missing date is written as OLE date 0, which is midnight on 30 December 1899, so the
        // column is never given null here.
        cmd->parameters().Append(cmd->CreateParameter(
            QString(), ado::DataType::adDate, ado::adParamInput, 8,
            dtg.isNothingLike() ? com::Variant(com::OleDate{0}) : com::Variant(com::OleDate{oleOf(dtg)})));
        cmd->parameters().Append(longParameter(cmd, com::Variant(to)));
        cmd->parameters().Append(longParameter(cmd, com::Variant(from)));
        cmd->parameters().Append(textParameter(cmd, (*rs)(QStringLiteral("MsgContact"))));
        cmd->parameters().Append(textParameter(cmd, (*rs)(QStringLiteral("MsgPhone"))));
        cmd->parameters().Append(longParameter(cmd, (*rs)(QStringLiteral("MsgFlags"))));
        cmd->parameters().Append(textParameter(cmd, (*rs)(QStringLiteral("MsgText"))));
        cmd->Execute();
    }
    rs->Close();
}

void clsRel400::CopyNameInfo()
{
    ado::RecordsetPtr rs = OpenOptionalTable(QStringLiteral("T_NameInfo"));
    if (!rs)
        return;
    Velkor::DatabasePtr db = target().Database();
    for (; !rs->isEOF(); rs->MoveNext()) {
        const com::Variant& oldName = (*rs)(QStringLiteral("InfoName"));
        // A null name and a name that was not carried both end as 0, and the row is skipped.
        const int32_t name = oldName.isNothingLike() ? 0 : MapOr(m_names, key(com::CLng(oldName)), 0);
        if (name == 0)
            continue;
        ado::CommandPtr cmd = db->Command(
            QStringLiteral(R"(INSERT INTO "T_NameInfo" ("InfoName", "InfoTag", "InfoValue", "InfoPos") VALUES (?, ?, ?, ?))"),
            ado::adCmdText);
        cmd->parameters().Append(longParameter(cmd, com::Variant(name)));
        cmd->parameters().Append(textParameter(cmd, (*rs)(QStringLiteral("InfoTag"))));
        cmd->parameters().Append(textParameter(cmd, (*rs)(QStringLiteral("InfoValue"))));
        cmd->parameters().Append(longParameter(cmd, (*rs)(QStringLiteral("InfoPos"))));
        cmd->Execute();
    }
    rs->Close();
}

void clsRel400::CopySyncTypes()
{
    CopySync(QStringLiteral("T_SyncTypes"), QStringLiteral("SyncType"), m_types, QStringLiteral("spSyncTypeAdd"));
}

void clsRel400::CopySyncNames()
{
    CopySync(QStringLiteral("T_SyncNames"), QStringLiteral("SyncName"), m_names, QStringLiteral("spSyncNameAdd"));
}

// Shared by types and names, which differ only in table, id column, map and procedure. The
// remaining columns have the same names in both tables and are passed on unchanged.
void clsRel400::CopySync(const QString& table, const QString& idColumn, const IdMap& map, const QString& query)
{
    Velkor::DatabasePtr db = target().Database();
    if (!db)
        com::raiseVb(com::vbeObjectNotSet, kAppTitle);
    // Opened without the guard used for optional tables, so a failure to open this one reaches the
    // caller as an error.
    ado::RecordsetPtr rs = OpenSource(QStringLiteral(R"(SELECT * FROM "%1")").arg(table));
    for (; !rs->isEOF(); rs->MoveNext()) {
        const com::Variant& oldId = (*rs)(idColumn);
        const int32_t newId = oldId.isNull() ? 0 : MapOr(map, key(com::CLng(oldId)), 0);
        ado::CommandPtr cmd = db->Command(query, ado::adCmdStoredProc);
        cmd->parameters().Append(longParameter(cmd, com::Variant(newId)));
        cmd->parameters().Append(longParameter(cmd, (*rs)(QStringLiteral("SyncState"))));
        cmd->parameters().Append(textParameter(cmd, (*rs)(QStringLiteral("SyncForeign"))));
        cmd->parameters().Append(textParameter(cmd, (*rs)(QStringLiteral("SyncExtraS"))));
        cmd->parameters().Append(longParameter(cmd, (*rs)(QStringLiteral("SyncExtraN"))));
        // The command is built for every row, but one whose id is null or was not carried is
        // dropped without being run.
        if (newId != 0)
            cmd->Execute();
    }
    rs->Close();
}

} // namespace PelmoraConvert
