/*
 * Lists stored activities and the computed occurrences of repeating series for a period or a text
 * search, and reads or writes the repetition rule of one activity. Both listings report the stored
 * rows first, then read the series rows to the end, and only then compute occurrences, leaving out
 * those that have an exception row. A Listing stands between rows and callers: it passes a pair of
 * key and occurrence once, either as an event or as an array column. Query resolves a single
 * occurrence through the same exception rows, and Granted builds on Query for the check that
 * setRecurring makes before it writes.
 */
#include "data/Events.h"

#include "data/Root.h"
#include "data/modCollections.h"
#include "data/modEventSql.h"
#include "data/modPelmoraData.h"
#include "data/recur/recur.h"
#include "platform/ado/ado.h"
#include "platform/com/comerror.h"
#include "platform/com/oledate.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <optional>
#include <vector>

namespace PelmoraData {

using PelmoraInterfaces::IRecurringPtr;

namespace {

const QString kEvtID = QStringLiteral("EvtID");
const QString kEvtName = QStringLiteral("EvtName");
const QString kEvtType = QStringLiteral("EvtType");
const QString kEvtStart = QStringLiteral("EvtStart");
const QString kEvtStop = QStringLiteral("EvtStop");
const QString kEvtText = QStringLiteral("EvtText");
const QString kNameText = QStringLiteral("NameText");
const QString kTypeText = QStringLiteral("TypeText");
const QString kRecurEvent = QStringLiteral("RecurEvent");
const QString kRecurType = QStringLiteral("RecurType");
// RecurInst and RecurParm change meaning with RecurType. In a rule row (type above 0) they hold
// the rule's count and parameter; in an exception row (type 0) they hold the occurrence number and
// the key of the replacement activity.
const QString kRecurInst = QStringLiteral("RecurInst");
const QString kRecurIval = QStringLiteral("RecurIval");
const QString kRecurParm = QStringLiteral("RecurParm");
const QString kDone = QStringLiteral("Done");

using eventsql::fieldDate;
using eventsql::open;
using eventsql::Param;
using eventsql::run;

// A missing number or date for 0: the query then drops its condition.
Param numberOrNull(int32_t v)
{
    // Key 0 therefore stands for "any" in the queries that use this and can't be searched for as a
    // key.
    return v == 0 ? Param::nullNumber() : Param::number(v);
}

Param dateOrNull(double d)
{
    // The null still carries the date type. An OLE date of exactly 0 (midnight of 30 December
    // 1899) can't be told from "no date".
    return d == 0 ? Param{com::Variant::null(), ado::DataType::adDate} : Param::date(d);
}

// Compared at whole seconds, as the dates are stored.
double second(double ole)
{
    return com::roundOleToSecond(ole);
}

QString keyText(int32_t key)
{
    return QStringLiteral("EvtID=") + QString::number(key);
}

// A column of a record set, found by name once and read at every row.
class Column {
public:
    // The field is looked up when the column is built, so a name has to belong to the query at
    // hand even if no row follows. Reads go to the current row and change with MoveNext; a Column
    // must not outlive its record set.
    Column(ado::Recordset& rs, const QString& name) : m_field(&rs.fields().Item(name)) {}
    int32_t number() const { return FieldLong(*m_field); }
    double date() const { return fieldDate(*m_field); }
    QString text() const { return FieldString(*m_field); }

private:
    const ado::Field* m_field;
};

// The (key, occurrence) pairs a listing has reported: one word each in an open table, since a
// month's listing adds thousands and asks about each once.
class PairSet {
public:
    // False when the pair is there already.
    bool insert(int32_t key, int32_t n)
    {
        // The key fills the upper 32 bits and the occurrence the lower: key 5, occurrence 3 gives
        // 0x0000000500000003. The casts to uint32_t come first because a negative occurrence would
        // otherwise be sign-extended over the key.
        const uint64_t v = uint64_t(uint32_t(key)) << 32 | uint32_t(n);
        // The pair (0, 0) packs to the very value that marks a free slot, so it can't be stored in
        // the table and is remembered in a flag instead. It isn't counted in m_size.
        if (v == kFree) {
            const bool added = !m_hasFree;
            m_hasFree = true;
            return added;
        }
        // Keeps at least half the slots free, which place() needs to end its search. With 1024
        // slots the table grows once 512 pairs are in and another is offered, since 513 * 2
        // exceeds 1024; the first insert grows it from nothing.
        if ((m_size + 1) * 2 > m_slots.size())
            grow();
        if (!place(v))
            return false;
        ++m_size;
        return true;
    }

private:
    static constexpr uint64_t kFree = 0;

    bool place(uint64_t v)
    {
        // Works as a remainder only because the slot count is a power of two; grow() keeps it so.
        const size_t mask = m_slots.size() - 1;
        // The multiplication mixes key and occurrence into the upper half of the product, and the
        // shift brings that half down to where the mask picks the slot. From there it steps to the
        // next slot, wrapping at the end, until it meets the value or a free slot.
        for (size_t i = size_t((v * 0x9E3779B97F4A7C15ull) >> 32) & mask;; i = (i + 1) & mask) {
            if (m_slots[i] == v)
                return false;
            if (m_slots[i] == kFree) {
                m_slots[i] = v;
                return true;
            }
        }
    }
    void grow()
    {
        // Starts at 1024 and doubles, so the size stays a power of two. After the swap, old holds
        // the previous slots and m_slots is empty.
        std::vector<uint64_t> old(std::max<size_t>(1024, m_slots.size() * 2), kFree);
        old.swap(m_slots);
        // The slot of a value depends on the table size, so each one is placed anew. m_size stays
        // as it is because place() doesn't count.
        for (const uint64_t v : old)
            if (v != kFree)
                place(v);
    }

    std::vector<uint64_t> m_slots;
    size_t m_size = 0;
    bool m_hasFree = false;
};

} // namespace

// Where a listing goes: events (OnAdd or OnFind) or the 2 x N array. Every (key, instance) is
// reported once, however many groups lead to it.
struct Events::Listing {
    enum Kind { Add, Find, Keys };
    Kind kind = Add;
    // Key and instance of each column, filled only for Keys. The instance keeps the type the
    // caller gave it: a 16-bit 0 for a stored activity, a 32-bit number for an occurrence.
    std::vector<std::pair<com::Variant, com::Variant>> columns;
    PairSet seen;
    int32_t count = 0;

    // Counts (key, n) the first time it comes; true when the caller is to raise its event for it
    // (the array form keeps the column itself).
    bool take(int32_t key, const com::Variant& instance, int32_t n)
    {
        // The test comes before the count, so the number a listing returns is that of distinct
        // pairs, not of rows read.
        if (!seen.insert(key, n))
            return false;
        ++count;
        if (kind != Keys)
            return true;
        columns.emplace_back(com::Variant(key), instance);
        return false;
    }

    com::Variant array() const
    {
        // Row 0 holds the keys and row 1 the instances. Three entries give columns 0 to 2; without
        // entries the upper bound is -1, which makes a matrix with no columns.
        com::SafeArray a = com::SafeArray::matrix(0, 1, 0, static_cast<int32_t>(columns.size()) - 1);
        for (size_t i = 0; i < columns.size(); ++i) {
            a.at(0, static_cast<int32_t>(i)) = columns[i].first;
            a.at(1, static_cast<int32_t>(i)) = columns[i].second;
        }
        return com::Variant(std::move(a));
    }
};

namespace {

// One series as the expansion keeps it while it computes the occurrences.
struct Series {
    int32_t key = 0;
    // readSeries fills either these two keys or the two texts below, depending on the query; the
    // other pair keeps its defaults.
    int32_t nameId = 0;
    int32_t typeId = 0;
    QString nameText;
    QString typeText;
    QString text;
    IRecurringPtr rule;
};

// The columns of a rule row.
struct RuleColumns {
    explicit RuleColumns(ado::Recordset& rs)
        : key(rs, kEvtID), start(rs, kEvtStart), stop(rs, kEvtStop), text(rs, kEvtText), type(rs, kRecurType),
          inst(rs, kRecurInst), ival(rs, kRecurIval), parm(rs, kRecurParm)
    {
    }
    Column key, start, stop, text, type, inst, ival, parm;
};

// The rule of a rule row, given the activity's first occurrence; nullptr (logged) for a kind that
// has no rule.
IRecurringPtr ruleOfRow(Root& root, const RuleColumns& c, int32_t key)
{
    const int32_t type = c.type.number();
    IRecurringPtr rule = root.CreateRecurring(type);
    if (!rule) {
        WriteLog(1, keyText(key) + QStringLiteral(", RecurType=") + QString::number(type) +
                        QStringLiteral(": no rule of this kind; the row is skipped"));
        return nullptr;
    }
    // The rule computes its occurrences from the first one, so start and stop have to be set
    // before it is walked or asked for an instance.
    rule->setDtgStart(c.start.date());
    rule->setDtgStop(c.stop.date());
    rule->setCount(c.inst.number());
    rule->setInterval(c.ival.number());
    rule->setParm(c.parm.number());
    return rule;
}

// Reads the series rows of a listing or search query and closes them. A series reached through
// several groups is kept once.
std::vector<Series> readSeries(Root& root, const ado::RecordsetPtr& rs, bool withTexts)
{
    std::vector<Series> out;
    QSet<int32_t> keys;
    const RuleColumns c(*rs);
    // The two kinds of query deliver different columns: the group query gives keys for name and
    // type, the criteria query gives their texts. A wrong withTexts would look for columns that
    // the query doesn't have.
    const Column name(*rs, withTexts ? kNameText : kEvtName);
    const Column type(*rs, withTexts ? kTypeText : kEvtType);
    while (!rs->isEOF()) {
        Series s;
        s.key = c.key.number();
        if (!keys.contains(s.key)) {
            s.rule = ruleOfRow(root, c, s.key);
            if (s.rule) {
                // Marked as seen only once a rule exists. A series whose kind has no rule is tried
                // and logged again for each further row that brings it.
                keys.insert(s.key);
                if (withTexts) {
                    s.nameText = name.text();
                    s.typeText = type.text();
                } else {
                    s.nameId = name.number();
                    s.typeId = type.number();
                }
                s.text = c.text.text();
                out.push_back(std::move(s));
            }
        }
        rs->MoveNext();
    }
    // Closed before returning, so the queries the callers make per series don't run while this
    // record set is open.
    rs->Close();
    return out;
}

// The exception rows of one series: occurrence number -> replacement key. One query per series.
QHash<int32_t, int32_t> exceptionsOf(Root& root, int32_t key)
{
    QHash<int32_t, int32_t> out;
    ado::RecordsetPtr rs = open(root, QStringLiteral("spRecurQueryByEvent"), {Param::number(key)});
    while (!rs->isEOF()) {
        const ado::Fields& f = rs->fields();
        // Skips the rule row, which the same query returns. If an occurrence had two exception
        // rows, the later one would win, as insert replaces the value.
        if (FieldLong(f, kRecurType) == 0)
            out.insert(FieldLong(f, kRecurInst), FieldLong(f, kRecurParm));
        rs->MoveNext();
    }
    rs->Close();
    return out;
}

// The exception rows of every series of a group: series key -> (occurrence -> replacement key).
QHash<int32_t, QHash<int32_t, int32_t>> exceptionsOfGroup(Root& root, int32_t group)
{
    QHash<int32_t, QHash<int32_t, int32_t>> out;
    ado::RecordsetPtr rs = open(root, QStringLiteral("spRecurExceptByGroup"), {Param::number(group)});
    const Column series(*rs, kRecurEvent), inst(*rs, kRecurInst), parm(*rs, kRecurParm);
    while (!rs->isEOF()) {
        out[series.number()].insert(inst.number(), parm.number());
        rs->MoveNext();
    }
    rs->Close();
    return out;
}

// Hands report(n, t0, t1) each occurrence of the series in the period that is not taken out. The
// exception rows come from Known when the caller read them for the whole group, else they are
// read once, at the first occurrence in the period; a walk cut off is logged.
template <class Report>
void walkSeries(Root& root, const Series& s, double T0, double T1, Report report,
                const QHash<int32_t, int32_t>* Known = nullptr)
{
    bool loaded = Known != nullptr;
    // Copying the caller's table is cheap, since QHash shares its data until one side changes it.
    QHash<int32_t, int32_t> exceptions = Known ? *Known : QHash<int32_t, int32_t>();
    const OccurrenceWalk walk = WalkOccurrences(*s.rule, T0, T1, [&](int32_t n, double t0, double t1) {
        // Loading waits for the first occurrence in the period, so a series with none there costs
        // no query.
        if (!loaded) {
            exceptions = exceptionsOf(root, s.key);
            loaded = true;
        }
        // Replaced and removed occurrences are both dropped here. A replacement is a stored
        // activity with a key of its own, and is listed as such if it matches the query.
        if (!exceptions.contains(n))
            report(n, t0, t1);
    });
    if (walk.truncated)
        WriteLog(1, keyText(s.key) + QStringLiteral(": the series was cut off after ") +
                        QString::number(walk.examined) + QStringLiteral(" occurrences"));
}

} // namespace

Events::Events() = default;

Events::~Events() = default;

PelmoraData::Root& Events::root() const
{
    // The members call this before they log, raise events or query, so an object without a root
    // raises an error before it has any effect.
    if (!m_root)
        com::raiseVb(com::vbeObjectNotSet, kLibraryTitle);
    return *m_root;
}

// ---- period listing ------------------------------------------------------------------------

int32_t Events::enumeratePeriod(Listing& out, int32_t GroupKey, double DtgStart, double DtgStop)
{
    PelmoraData::Root& r = root();
    // Shared by stored rows and occurrences. For the array form take() has already kept the pair
    // and returns false, so no event is raised.
    auto report = [&](int32_t key, const com::Variant& instance, int32_t n, int32_t nameId, int32_t typeId, double t0,
                      double t1, const QString& text) {
        if (out.take(key, instance, n))
            m_events.raise(&EventsEvents::OnAdd, key, n, nameId, typeId, t0, t1, text);
    };

    // Stored activities: single ones and replacements. Group 0 reaches every group, once per
    // group that holds both the name and the type; the listing reports each once.
    ado::RecordsetPtr rs = open(r, QStringLiteral("spEventQueryByGroup"),
                                {numberOrNull(GroupKey), Param::date(DtgStart), Param::date(DtgStop)});
    {
        const Column key(*rs, kEvtID), name(*rs, kEvtName), type(*rs, kEvtType), start(*rs, kEvtStart),
            stop(*rs, kEvtStop), text(*rs, kEvtText);
        const com::Variant single(int16_t{0});
        // The events are raised from inside this loop, so handlers run while the record set is
        // still open.
        while (!rs->isEOF()) {
            report(key.number(), single, 0, name.number(), type.number(), start.date(), stop.date(), text.text());
            rs->MoveNext();
        }
    }
    rs->Close();

    // Series: all rule rows are read and closed before any occurrence is computed.
    std::vector<Series> series;
    if (GroupKey != 0) {
        series = readSeries(r,
                            open(r, QStringLiteral("spRecurQueryByGroup"),
                                 {Param::number(GroupKey), Param::date(DtgStart), Param::date(DtgStop)}),
                            false);
    } else {
        // The group listing of rule rows knows no "any group"; the search without text does.
        series = readSeries(r,
                            open(r, QStringLiteral("spRecurQueryByCriteria"),
                                 {numberOrNull(0), numberOrNull(0), Param::nullText()}),
                            true);
        // The criteria query delivers texts, but OnAdd passes keys, so they are read from each
        // activity's own row. The array form reports neither and saves these queries. If the row
        // is gone, both keys stay 0.
        if (out.kind != Listing::Keys) {
            for (Series& s : series) {
                if (const std::optional<eventsql::EventRow> row = eventsql::readEvent(r, s.key)) {
                    s.nameId = row->nameId;
                    s.typeId = row->typeId;
                }
            }
        }
    }

    // A group's exception rows come in one query, not one per series.
    QHash<int32_t, QHash<int32_t, int32_t>> exceptions;
    const bool groupWide = GroupKey != 0 && !series.empty();
    if (groupWide)
        exceptions = exceptionsOfGroup(r, GroupKey);
    // Stands in for a series that has no exception rows in the group's result. Passing nullptr
    // instead would make walkSeries query the exceptions of that series again.
    const QHash<int32_t, int32_t> none;
    for (const Series& s : series) {
        const auto known = exceptions.constFind(s.key);
        walkSeries(
            r, s, DtgStart, DtgStop,
            [&](int32_t n, double t0, double t1) { report(s.key, com::Variant(n), n, s.nameId, s.typeId, t0, t1, s.text); },
            groupWide ? (known != exceptions.constEnd() ? &*known : &none) : nullptr);
    }
    return out.count;
}

int32_t Events::Enumerate(int32_t GroupKey, double DtgStart, double DtgStop)
{
    root();
    SetLogFields(LogTag::Events, QStringLiteral("ENUM"));
    WriteLog(2, QStringLiteral("GroupID=") + QString::number(GroupKey));
    m_events.raise(&EventsEvents::OnClear);
    Listing out;
    out.kind = Listing::Add;
    const int32_t count = enumeratePeriod(out, GroupKey, DtgStart, DtgStop);
    WriteLog(2, kDone);
    return count;
}

com::Variant Events::EnumerateArray(int32_t GroupKey, double DtgStart, double DtgStop)
{
    root();
    SetLogFields(LogTag::Events, QStringLiteral("ENUMARR"));
    WriteLog(2, QStringLiteral("GroupID=") + QString::number(GroupKey));
    Listing out;
    out.kind = Listing::Keys;
    enumeratePeriod(out, GroupKey, DtgStart, DtgStop);
    WriteLog(2, kDone);
    // With nothing found the result is a text Variant and not an array, unlike
    // EnumerateMatchArray, which returns a matrix without columns. Callers have to check before
    // indexing.
    if (out.columns.empty())
        return com::Variant(QString());
    return out.array();
}

// ---- search --------------------------------------------------------------------------------

int32_t Events::enumerateMatch(Listing& out, const QString& Text, int32_t GroupID, int32_t NameID, double T0, double T1)
{
    PelmoraData::Root& r = root();
    auto report = [&](int32_t key, const com::Variant& instance, int32_t n, const QString& nameText,
                      const QString& typeText, double t0, double t1, const QString& text) {
        if (out.take(key, instance, n))
            m_events.raise(&EventsEvents::OnFind, key, n, nameText, typeText, t0, t1, text);
    };

    // The text is matched with the database's like-operator, wildcards included.
    const QString pattern = Text.isEmpty() ? QStringLiteral("%") : QStringLiteral("%") + Text + QStringLiteral("%");

    ado::RecordsetPtr rs = open(r, QStringLiteral("spEventQueryByCriteria"),
                                {numberOrNull(GroupID), numberOrNull(NameID), dateOrNull(T0),
                                 dateOrNull(T1), Param::text(pattern)});
    while (!rs->isEOF()) {
        const ado::Fields& f = rs->fields();
        report(FieldLong(f, kEvtID), com::Variant(int16_t{0}), 0, FieldString(f, kNameText), FieldString(f, kTypeText),
               fieldDate(f, kEvtStart), fieldDate(f, kEvtStop), FieldString(f, kEvtText));
        rs->MoveNext();
    }
    rs->Close();

    const std::vector<Series> series = readSeries(
        r,
        open(r, QStringLiteral("spRecurQueryByCriteria"),
             {numberOrNull(GroupID), numberOrNull(NameID), Param::text(pattern)}),
        true);

    for (const Series& s : series) {
        // With an upper date every remaining occurrence in the period is reported; without one an
        // endless series would never finish, so only one is.
        if (T1 != 0) {
            walkSeries(r, s, T0, T1, [&](int32_t n, double t0, double t1) {
                report(s.key, com::Variant(n), n, s.nameText, s.typeText, t0, t1, s.text);
            });
            continue;
        }
        // No upper date: the series is reported once, at its first occurrence that is not taken
        // out and ends after T0 (any, when T0 is 0).
        const QHash<int32_t, int32_t> exceptions = exceptionsOf(r, s.key);
        // Before(T0) lets the search begin near T0 instead of at the first occurrence. Numbers
        // start at 1, so a smaller result is raised to 1.
        int32_t n = std::max(1, s.rule->Before(T0));
        // The step limit ends the search for a series whose occurrences keep being passed over. If
        // 1 and 2 are taken out and T0 is 0, the loop passes both and reports 3.
        for (int32_t step = 0; step < kMaxOccurrenceSteps; ++step) {
            double t0 = 0;
            double t1 = 0;
            if (s.rule->Instance(n, t0, t1) < 1)
                break;
            // An occurrence that ends exactly at T0, compared at whole seconds, doesn't count as
            // ending after it and is passed over.
            if (!exceptions.contains(n) && (T0 == 0 || second(t1) > second(T0))) {
                report(s.key, com::Variant(n), n, s.nameText, s.typeText, t0, t1, s.text);
                break;
            }
            // Stops before the increment would overflow the signed number.
            if (n == std::numeric_limits<int32_t>::max())
                break;
            ++n;
        }
    }
    return out.count;
}

int32_t Events::EnumerateMatch(const QString& Text, int32_t GroupID, int32_t NameID, double T0, double T1)
{
    root();
    SetLogFields(LogTag::Events, QStringLiteral("ENUMATCH"));
    WriteLog(2, QStringLiteral("GroupID=") + QString::number(GroupID));
    m_events.raise(&EventsEvents::OnClear);
    Listing out;
    out.kind = Listing::Find;
    const int32_t count = enumerateMatch(out, Text, GroupID, NameID, T0, T1);
    WriteLog(2, kDone);
    return count;
}

com::Variant Events::EnumerateMatchArray(const QString& Text, int32_t GroupID, int32_t NameID, double T0, double T1)
{
    root();
    SetLogFields(LogTag::Events, QStringLiteral("ENUMATCHARR"));
    WriteLog(2, QStringLiteral("GroupID=") + QString::number(GroupID));
    // OnClear is raised here too, although the matches go into the array and no OnFind follows;
    // EnumerateArray raises no event at all.
    m_events.raise(&EventsEvents::OnClear);
    Listing out;
    out.kind = Listing::Keys;
    enumerateMatch(out, Text, GroupID, NameID, T0, T1);
    WriteLog(2, kDone);
    return out.array();
}

// ---- one activity --------------------------------------------------------------------------

int32_t Events::QueryException(int32_t ID, int32_t Instance)
{
    ado::RecordsetPtr rs =
        open(root(), QStringLiteral("spRecurQueryExcept"), {Param::number(ID), Param::number(Instance)});
    // Returns 0 when the occurrence has no exception row. For a removed occurrence the key is not
    // 0 but names an activity that is gone, which is how Query tells the two apart.
    const int32_t replacement = rs->isEOF() ? 0 : FieldLong(rs->fields(), kRecurParm);
    rs->Close();
    return replacement;
}

int32_t Events::Query(int32_t ID, int32_t Instance, int32_t& NameID, int32_t& TypeID, double& DtgStart,
                      double& DtgStop, QString& Text)
{
    PelmoraData::Root& r = root();
    SetLogFields(LogTag::Events, QStringLiteral("QUERY"));
    SetLogID(ID);
    WriteLog(2, QStringLiteral("Instance=") + QString::number(Instance));

    // The stored row comes first for any instance: without it the result is 0. Whenever 0 is
    // returned, the caller's output arguments are left untouched.
    const std::optional<eventsql::EventRow> row = eventsql::readEvent(r, ID);
    if (!row)
        return 0;
    double start = row->start;
    double stop = row->stop;

    int32_t result = ID;
    if (Instance != 0) {
        const IRecurringPtr rule = Recurring(ID);
        const int32_t replacement = QueryException(ID, Instance);
        // The exception is looked at before the rule, since it overrides whatever the rule would
        // compute. The inner call asks for instance 0 and so goes no deeper; the result is the
        // replacement's key, or 0 if that activity no longer exists.
        if (replacement != 0) {
            // Replaced: the replacement's values; removed: nothing.
            result = Query(replacement, 0, NameID, TypeID, DtgStart, DtgStop, Text);
            WriteLog(2, kDone);
            return result;
        }
        // An occurrence that the activity does not have is not found.
        if (!rule) {
            WriteLog(2, kDone);
            return 0;
        }
        // Recurring() returns a rule without dates, so the stored times are set as its first
        // occurrence. Instance() then overwrites the local start and stop with those of the
        // occurrence asked for.
        rule->setDtgStart(start);
        rule->setDtgStop(stop);
        if (rule->Instance(Instance, start, stop) < 1) {
            WriteLog(2, kDone);
            return 0;
        }
    }
    NameID = row->nameId;
    TypeID = row->typeId;
    DtgStart = start;
    DtgStop = stop;
    Text = row->text;
    WriteLog(2, kDone);
    return result;
}

int32_t Events::QueryVariant(int32_t ID, int32_t Instance, com::Variant& NameID, com::Variant& TypeID,
                             com::Variant& DtgStart, com::Variant& DtgStop, com::Variant& Text)
{
    root();
    SetLogFields(LogTag::Events, QStringLiteral("QUERYVAR"));
    WriteLog(2, QString());
    int32_t nameId = 0;
    int32_t typeId = 0;
    double start = 0;
    double stop = 0;
    QString text;
    const int32_t result = Query(ID, Instance, nameId, typeId, start, stop, text);
    // The outputs are written even when nothing was found; they then hold zeros and an empty text,
    // whereas Query leaves its arguments alone. The return value tells the cases apart.
    NameID = com::Variant(nameId);
    TypeID = com::Variant(typeId);
    DtgStart = com::Variant(com::OleDate{start});
    DtgStop = com::Variant(com::OleDate{stop});
    Text = com::Variant(text);
    WriteLog(2, kDone);
    return result;
}

int32_t Events::Group(int32_t EvtID)
{
    PelmoraData::Root& r = root();
    SetLogFields(LogTag::Events, QStringLiteral("GROUP.GET"));
    SetLogID(EvtID);
    WriteLog(2, QString());
    // The account goes into the query along with the activity, so the answer can depend on who
    // asks.
    ado::RecordsetPtr rs = OpenQuery(r, QStringLiteral("spEventFindGroup"), {EvtID, QueryArg::account()});
    const int32_t group = rs->isEOF() ? 0 : FieldLong(rs->fields(), QStringLiteral("GroupID"));
    rs->Close();
    WriteLog(2, kDone);
    return group;
}

// ---- recurrence rule -----------------------------------------------------------------------

IRecurringPtr Events::Recurring(int32_t EventID)
{
    PelmoraData::Root& r = root();
    SetLogFields(LogTag::Events, QStringLiteral("RECUR.GET"));
    SetLogID(EventID);
    WriteLog(2, QString());
    IRecurringPtr rule;
    ado::RecordsetPtr rs = open(r, QStringLiteral("spRecurQueryByEvent"), {Param::number(EventID)});
    // The rule row, not the exception rows that sort before it.
    while (!rs->isEOF()) {
        const ado::Fields& f = rs->fields();
        const int32_t type = FieldLong(f, kRecurType);
        if (type > 0) {
            // The rule gets interval, parameter and count but no start or stop; a caller that
            // wants occurrences has to set both first, as Query does.
            rule = r.CreateRecurring(type);
            if (rule) {
                rule->setInterval(FieldLong(f, kRecurIval));
                rule->setParm(FieldLong(f, kRecurParm));
                rule->setCount(FieldLong(f, kRecurInst));
            } else {
                WriteLog(1, keyText(EventID) + QStringLiteral(", RecurType=") + QString::number(type) +
                                QStringLiteral(": no rule of this kind; the row is skipped"));
            }
            // Only the first rule row is used. If its kind has no rule, the search still ends here
            // and the result is nullptr, the same as for an activity that doesn't repeat.
            break;
        }
        rs->MoveNext();
    }
    rs->Close();
    WriteLog(2, kDone);
    return rule;
}

void Events::setRecurring(int32_t EventID, const IRecurringPtr& NewRecur)
{
    PelmoraData::Root& r = root();
    SetLogFields(LogTag::Events, QStringLiteral("RECUR.SET"));
    SetLogID(EventID);
    WriteLog(2, QString());
    // Checked ahead of both branches, so removing a rule needs the same permission as writing one.
    // Operation 3 makes Granted look up the activity itself, so an unknown EventID is refused.
    if (!Granted(3, EventID))
        RaiseDataError(&r, 4591);
    if (!NewRecur) {
        run(r, QStringLiteral("spRecurRemove"), {Param::number(EventID)});
    } else {
        // All four values are read before the first write, so an error while reading them leaves
        // the stored rule as it was.
        const int32_t mode = NewRecur->Mode();
        const int32_t count = NewRecur->Count();
        const int32_t interval = NewRecur->Interval();
        const int32_t parm = NewRecur->Parm();
        // Creating passes only mode and count; interval and parameter reach the row through the
        // update that follows, so the two calls belong together in this order.
        run(r, QStringLiteral("spRecurCreate"), {Param::number(EventID), Param::number(mode), Param::number(count)});
        run(r, QStringLiteral("spRecurUpdate"),
            {Param::number(EventID), Param::number(mode), Param::number(count), Param::number(interval), Param::number(parm)});
    }
    WriteLog(2, kDone);
}

int32_t Events::Origin(int32_t EvtID)
{
    PelmoraData::Root& r = root();
    SetLogFields(LogTag::Events, QStringLiteral("ORG.GET"));
    SetLogID(EvtID);
    WriteLog(2, QString());
    ado::RecordsetPtr rs = open(r, QStringLiteral("spRecurQueryBase"), {Param::number(EvtID)});
    // The row found is the exception that points at this activity, and its RecurEvent is the
    // series it was taken from. An activity that replaces nothing gives 0.
    const int32_t origin = rs->isEOF() ? 0 : FieldLong(rs->fields(), kRecurEvent);
    rs->Close();
    WriteLog(2, kDone);
    return origin;
}

// ---- permission ----------------------------------------------------------------------------

bool Events::Granted(int32_t Operation, int32_t ID)
{
    PelmoraData::Root& r = root();
    SetLogFields(LogTag::Events, QStringLiteral("GRANT"));
    WriteLog(2, QStringLiteral("OPC=") + QString::number(Operation) + QStringLiteral(", ID=") + QString::number(ID));
    const clsPermissions& p = r.Permissions();
    const int32_t user = r.UserName();
    // A name is granted to the user it belongs to, whatever the groups say, or to a user who owns
    // the group that owns the name.
    auto nameGranted = [&](int32_t nameId) { return nameId == user || p.Owned(p.NameOwner(nameId)) != 0; };

    int32_t nameId = 0;
    int32_t typeId = 0;
    bool granted = false;
    // For operation 1 the ID is the key of a name and no type is checked. For every other
    // operation it is the key of an activity, and both its type and its name must be granted: user
    // 7 passes the name check for an activity of name 7 but still needs ownership of its type.
    if (Operation == 1) {
        granted = nameGranted(ID);
    } else {
        double start = 0;
        double stop = 0;
        QString text;
        if (Query(ID, 0, nameId, typeId, start, stop, text) == 0)
            WriteLog(1, QStringLiteral("Query Failed"));
        else
            granted = p.Owned(p.TypeOwner(typeId)) != 0 && nameGranted(nameId);
    }
    // A refusal logs the ownership tables the decision was made from. For operation 1 the name and
    // type keys in the first line are 0, because no activity was read.
    if (!granted) {
        WriteLog(1, QStringLiteral("NameID=") + QString::number(nameId) + QStringLiteral(", TypeID=") +
                        QString::number(typeId));
        WriteLog(1, QStringLiteral("UserGroups:") + p.OwnedText());
        WriteLog(1, QStringLiteral("NameOwners:") + p.NameOwnerText());
        WriteLog(1, QStringLiteral("TypeOwners:") + p.TypeOwnerText());
        WriteLog(1, QStringLiteral("UserName=") + QString::number(user));
    }
    return granted;
}

} // namespace PelmoraData
