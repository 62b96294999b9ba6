/*
 * Keeps sets of events that share a cluster key, one name per member, by running stored queries.
 * The public operations that work on a set start in enter(), which logs the call and checks the
 * role, and they may call each other, so one request can pass that check several times. A change
 * to a single occurrence first goes through CreateExceptionSet, which builds a replacement set for
 * it. Operations that can take away the member whose key names the set end in RenameSet, and
 * callers must go on with the key they get back.
 */
#include "data/Clusters.h"

#include "data/Events.h"
#include "data/Names.h"
#include "data/Root.h"
#include "data/modCollections.h"
#include "data/modEventSql.h"
#include "data/modPelmoraData.h"
#include "platform/com/comerror.h"

#include <optional>
#include <utility>

namespace PelmoraData {

using PelmoraInterfaces::IRecurringPtr;
using eventsql::Param;

namespace {

const QString kEvtID = QStringLiteral("EvtID");
const QString kEvtName = QStringLiteral("EvtName");
const QString kEvtCluster = QStringLiteral("EvtCluster");
const QString kRecurType = QStringLiteral("RecurType");
const QString kDone = QStringLiteral("Done");

// The kinds of change given to spSyncEventSetUpdate as its last parameter.
constexpr int32_t kSyncDelete = 1; // essDelete
constexpr int32_t kSyncUpdate = 2; // essUpdate

// The elements of a list of name keys, in index order; anything but an array raises 13.
std::vector<int32_t> nameList(const com::Variant& NameIDs)
{
    const com::SafeArray& a = NameIDs.array();
    std::vector<int32_t> out;
    // The bounds come from the array itself, so 0-based and 1-based lists read alike: bounds 0 to
    // 0 give one name. Callers get the full list before they write, so an element that cannot be
    // converted raises before the first change.
    for (int32_t i = a.lbound(); i <= a.ubound(); ++i)
        out.push_back(com::CLng(a.at(i)));
    return out;
}

} // namespace

Clusters::Clusters() = default;

Clusters::~Clusters() = default;

PelmoraData::Root& Clusters::root() const
{
    if (!m_root)
        com::raiseVb(com::vbeObjectNotSet, kLibraryTitle);
    return *m_root;
}

// A code of 0 means reading, which needs no right. Creating uses code 1 with refusal 4690,
// removing 2 with 4692 and changing 3 with 4691. The entry line is written before the check, so a
// refused call is logged as well.
void Clusters::enter(const QString& operation, int32_t id, const QString& entry, int32_t code, int32_t refusal)
{
    PelmoraData::Root& r = root();
    SetLogFields(LogTag::Clusters, operation);
    SetLogID(id);
    WriteLog(2, entry);
    if (code != 0 && !Granted(code, id))
        RaiseDataError(&r, refusal);
}

int32_t Clusters::firstMember(int32_t ClusterID)
{
    // The query leaves the order open; the lowest key is a choice that stays the same.
    int32_t first = 0;
    ado::RecordsetPtr rs = eventsql::open(root(), QStringLiteral("spEventSetFirst"), {Param::number(ClusterID)});
    while (!rs->isEOF()) {
        const int32_t id = FieldLong(rs->fields(), kEvtID);
        // Here 0 stands for nothing found yet and is also the answer for a set without members.
        // Keys 12, 7 and 9 give 7.
        if (first == 0 || id < first)
            first = id;
        rs->MoveNext();
    }
    rs->Close();
    return first;
}

// Names the set after its lowest remaining member. If set 12 holds 12, 15 and 18 and loses 12, the
// key becomes 15. A result of 0 means that no member is left.
int32_t Clusters::RenameSet(int32_t ClusterID)
{
    const int32_t e = firstMember(ClusterID);
    if (e == 0)
        return 0;
    eventsql::run(root(), QStringLiteral("spEventSetRename"), {Param::number(e)});
    return e;
}

// Builds the set that replaces one occurrence and returns its key. The lowest member serves as the
// model for a new event, which becomes a set of its own and then receives copies of the other
// members; last, the exception of this occurrence is pointed at the new set.
int32_t Clusters::CreateExceptionSet(int32_t ClusterID, int32_t Instance)
{
    PelmoraData::Root& r = root();
    // An earlier replacement of this occurrence goes; its exception rows are pointed anew below.
    eventsql::run(r, QStringLiteral("spEventSetRemoveExcept"), {Param::number(ClusterID), Param::number(Instance)});

    const int32_t e = firstMember(ClusterID);
    if (e == 0)
        RaiseDataError(&r, 4691);
    const std::optional<eventsql::EventRow> row = eventsql::readEvent(r, e);
    if (!row)
        RaiseDataError(&r, 4691);

    const int32_t n = r.CreateEvents()->AddNew(row->nameId, row->typeId, row->start, row->stop, row->text);
    // Create answers with the event key it was given, so x equals n: the new event's key is also
    // the key of the replacement set.
    const int32_t x = com::CLng(Create(n));
    // A set of one member has nothing to copy; its replacement is the set of n alone.
    eventsql::run(r, QStringLiteral("spEventSetCreateCopy"), {Param::number(n), Param::number(ClusterID)});
    const int32_t repointed = eventsql::run(r, QStringLiteral("spEventSetUpdateExcept"),
                                            {Param::number(ClusterID), Param::number(x), Param::number(Instance)});
    const int32_t added = eventsql::run(r, QStringLiteral("spEventSetCreateExcept"),
                                        {Param::number(ClusterID), Param::number(x), Param::number(Instance)});
    // One of the two counts has to be positive: the first covers an exception row that already
    // existed, the second a row added now. If both are 0, nothing links the occurrence to its
    // replacement.
    if (repointed + added == 0)
        RaiseDataError(&r, 4691);
    return x;
}

com::Variant Clusters::Create(int32_t EventID)
{
    enter(QStringLiteral("CREATE"), EventID, QString(), 1, 4690);
    eventsql::run(root(), QStringLiteral("spEventSetCreate"), {Param::number(EventID)});
    WriteLog(2, kDone);
    // The event's own key serves as the key of the new set.
    return com::Variant(EventID);
}

com::Variant Clusters::Enumerate(int32_t EvtID)
{
    enter(QStringLiteral("ENUM"), EvtID, QString(), 0, 0);
    m_events.raise(&ClustersEvents::OnClear);
    ado::RecordsetPtr rs = eventsql::open(root(), QStringLiteral("spEventSetQuery"), {Param::number(EvtID)});
    m_events.raise(&ClustersEvents::OnClear);
    com::Variant result;
    bool first = true;
    while (!rs->isEOF()) {
        const ado::Fields& f = rs->fields();
        // The rows belong to one set, so the cluster key is taken from the first. Without rows the
        // result stays an empty variant.
        if (first) {
            result = com::Variant(FieldLong(f, kEvtCluster));
            first = false;
        }
        m_events.raise(&ClustersEvents::OnAdd, FieldLong(f, kEvtID), FieldLong(f, kEvtName));
        rs->MoveNext();
    }
    rs->Close();
    WriteLog(2, kDone);
    return result;
}

com::Variant Clusters::EnumerateArray(int32_t EvtID)
{
    enter(QStringLiteral("ENUMARR"), EvtID, QString(), 0, 0);
    m_events.raise(&ClustersEvents::OnClear);
    std::vector<com::Variant> keys;
    ado::RecordsetPtr rs = eventsql::open(root(), QStringLiteral("spEventSetQuery"), {Param::number(EvtID)});
    while (!rs->isEOF()) {
        keys.emplace_back(FieldLong(rs->fields(), kEvtID));
        rs->MoveNext();
    }
    rs->Close();
    WriteLog(2, kDone);
    // No member gives an empty variant instead of an array without elements.
    if (keys.empty())
        return com::Variant();
    return com::Variant(com::SafeArray::of(std::move(keys)));
}

com::Variant Clusters::Append(int32_t ClusterID, const com::Variant& NameIDs)
{
    enter(QStringLiteral("APPEND"), ClusterID, QString(), 1, 4690);
    PelmoraData::Root& r = root();
    for (int32_t n : nameList(NameIDs)) {
        r.CreateNames()->Owner(n);
        eventsql::run(r, QStringLiteral("spEventSetAppend"), {Param::number(ClusterID), Param::number(n)});
        // Runs after the append, when the new member's row is already there.
        eventsql::run(r, QStringLiteral("spSyncEventSetAppend"), {Param::number(ClusterID), Param::number(n)});
    }
    WriteLog(2, kDone);
    return com::Variant(ClusterID);
}

int32_t Clusters::RemoveInstance(int32_t ClusterID, int32_t Instance)
{
    enter(QStringLiteral("REMINST"), ClusterID, QStringLiteral("Instance=") + QString::number(Instance), 2, 4692);
    // The occurrence is first given a replacement set, which is then emptied. The returned key is
    // that of the emptied set, not ClusterID.
    const int32_t x = CreateExceptionSet(ClusterID, Instance);
    RemoveAll(x);
    WriteLog(2, kDone);
    return x;
}

int32_t Clusters::RemoveNames(int32_t ClusterID, const com::Variant& NameIDs)
{
    enter(QStringLiteral("REMNAMES"), ClusterID, QString(), 2, 4692);
    const std::vector<int32_t> names = nameList(NameIDs);
    // Only a list without elements stands for the whole set: a 0-based list of one name
    // removes that name.
    if (names.empty())
        return RemoveAll(ClusterID);
    PelmoraData::Root& r = root();
    // A list of 0 and 5 removes only name 5. A list holding just 0 removes nobody, but the set is
    // still renamed below.
    for (int32_t n : names) {
        // Name 0 would tell the removal to take every member.
        if (n == 0)
            continue;
        // The deletion is marked for synchronisation while the member's row still exists, so this
        // has to stay ahead of the removal.
        eventsql::run(r, QStringLiteral("spSyncEventSetUpdate"),
                      {Param::number(ClusterID), Param::number(n), Param::number(kSyncDelete)});
        eventsql::run(r, QStringLiteral("spEventSetRemove"), {Param::number(ClusterID), Param::number(n)});
    }
    // The member that gave the set its key may be among those removed, so the key is chosen again;
    // 0 tells the caller that the set is empty.
    const int32_t key = RenameSet(ClusterID);
    WriteLog(2, kDone);
    return key;
}

int32_t Clusters::RemoveAll(int32_t ClusterID)
{
    enter(QStringLiteral("REMALL"), ClusterID, QString(), 2, 4692);
    PelmoraData::Root& r = root();
    // Drops the rule and its exceptions first, because the rule is looked up through a member
    // event and the members go last.
    setRecurring(ClusterID, nullptr);
    // The whole set is written differently in the two queries: a Null name here, name 0 in the
    // removal below.
    eventsql::run(r, QStringLiteral("spSyncEventSetUpdate"),
                  {Param::number(ClusterID), Param::nullNumber(), Param::number(kSyncDelete)});
    eventsql::run(r, QStringLiteral("spEventSetRemove"), {Param::number(ClusterID), Param::number(0)});
    WriteLog(2, kDone);
    return 0;
}

com::Variant Clusters::Update(int32_t ClusterID, int32_t Instance, int32_t TypeKey, double DtgStart, double DtgStop,
                              const QString& Text)
{
    enter(QStringLiteral("UPDATE"), ClusterID, QString(), 3, 4691);
    PelmoraData::Root& r = root();
    // Instance 0 means the whole set. Any other number changes only the replacement set, so the
    // original members keep their values.
    const int32_t target = Instance == 0 ? ClusterID : CreateExceptionSet(ClusterID, Instance);
    eventsql::run(r, QStringLiteral("spSyncEventSetUpdate"),
                  {Param::number(ClusterID), Param::nullNumber(), Param::number(kSyncUpdate)});
    // Puts the times in order, so 10.5 to 10.25 is stored as 10.25 to 10.5.
    if (DtgStart > DtgStop)
        std::swap(DtgStart, DtgStop);
    const int32_t changed =
        eventsql::run(r, QStringLiteral("spEventSetUpdate"),
                      {Param::number(target), Param::number(TypeKey), Param::date(DtgStart), Param::date(DtgStop),
                       Param::text(Text)});
    WriteLog(2, kDone);
    // The key returned is that of the set changed, which for a single occurrence is the
    // replacement. An empty variant means that no row was changed.
    return changed > 0 ? com::Variant(target) : com::Variant();
}

com::Variant Clusters::Detach(int32_t ClusterID, int32_t NameID)
{
    enter(QStringLiteral("DETACH"), ClusterID, QStringLiteral("NameID=") + QString::number(NameID), 3, 4691);
    const int32_t changed =
        eventsql::run(root(), QStringLiteral("spEventSetDetach"), {Param::number(ClusterID), Param::number(NameID)});
    // A key is chosen again only if a member was detached, since that may have been the one the
    // set is named after.
    const int32_t key = changed == 0 ? ClusterID : RenameSet(ClusterID);
    WriteLog(2, kDone);
    return com::Variant(key);
}

IRecurringPtr Clusters::Recurring(int32_t ClusterID)
{
    enter(QStringLiteral("RECUR.GET"), ClusterID, QString(), 0, 0);
    PelmoraData::Root& r = root();
    const int32_t e = firstMember(ClusterID);
    if (e == 0)
        return nullptr;
    IRecurringPtr rule;
    ado::RecordsetPtr rs = eventsql::open(r, QStringLiteral("spRecurQueryByEvent"), {Param::number(e)});
    // The exception rows sort before the rule row.
    while (!rs->isEOF()) {
        const ado::Fields& f = rs->fields();
        const int32_t type = FieldLong(f, kRecurType);
        // Type 0 marks an exception row. The first other row is the rule, and reading stops there
        // even if CreateRecurring gives no object for its type.
        if (type != 0) {
            rule = r.CreateRecurring(type);
            if (rule) {
                rule->setCount(FieldLong(f, QStringLiteral("RecurInst")));
                rule->setInterval(FieldLong(f, QStringLiteral("RecurIval")));
                rule->setParm(FieldLong(f, QStringLiteral("RecurParm")));
            }
            break;
        }
        rs->MoveNext();
    }
    rs->Close();
    WriteLog(2, kDone);
    return rule;
}

void Clusters::setRecurring(int32_t ClusterID, const IRecurringPtr& NewRecur)
{
    enter(QStringLiteral("RECUR.SET"), ClusterID, QString(), 3, 4691);
    PelmoraData::Root& r = root();
    if (!NewRecur) {
        // A Null instance takes the exceptions of all occurrences, where CreateExceptionSet passes
        // one number. They go together with the rule they belong to.
        eventsql::run(r, QStringLiteral("spEventSetRemoveExcept"), {Param::number(ClusterID), Param::nullNumber()});
        eventsql::run(r, QStringLiteral("spEventSetRemoveRecurring"), {Param::number(ClusterID)});
    } else {
        const int32_t mode = NewRecur->Mode();
        const int32_t count = NewRecur->Count();
        eventsql::run(r, QStringLiteral("spEventSetCreateRecurring"),
                      {Param::number(ClusterID), Param::number(mode), Param::number(count)});
        // Mode and count are sent again with interval and parameter, so this query sets all four
        // values of the rule. Existing exceptions are left alone when a rule is replaced.
        eventsql::run(r, QStringLiteral("spEventSetUpdateRecurring"),
                      {Param::number(ClusterID), Param::number(mode), Param::number(count),
                       Param::number(NewRecur->Interval()), Param::number(NewRecur->Parm())});
    }
    WriteLog(2, kDone);
}

int32_t Clusters::Origin(int32_t ClusterID)
{
    enter(QStringLiteral("ORG.GET"), ClusterID, QString(), 0, 0);
    ado::RecordsetPtr rs =
        eventsql::open(root(), QStringLiteral("spEventSetQueryRecurBase"), {Param::number(ClusterID)});
    // A set for which the query finds no base gives 0.
    const int32_t origin = rs->isEOF() ? 0 : FieldLong(rs->fields(), kEvtCluster);
    rs->Close();
    WriteLog(2, kDone);
    return origin;
}

// The answer depends on the role alone: administrators and managers may do everything here, others
// nothing. Operation and ID only reach the log, so codes 1, 2 and 3 get the same answer and nested
// calls with different codes agree with the outer one.
bool Clusters::Granted(int32_t Operation, int32_t ID)
{
    PelmoraData::Root& r = root();
    SetLogFields(LogTag::Clusters, QStringLiteral("GRANT"));
    WriteLog(2, QStringLiteral("OPC=") + QString::number(Operation) + QStringLiteral(", ID=") + QString::number(ID));
    const int32_t role = r.Permissions().UserRole();
    if (role == esrAdmin || role == esrManager)
        return true;
    WriteLog(1, QStringLiteral("UserRole=") + QString::number(role));
    return false;
}

} // namespace PelmoraData
