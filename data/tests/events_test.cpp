// Activities: period listing with series expansion, search, single read, rule storage and the
// permission rule, on a seeded database of each engine.
#include "data/Events.h"
#include "data/modPelmoraData.h"
#include "data/tests/suite.h"
#include "platform/com/comerror.h"
#include "platform/com/oledate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

using namespace PelmoraData;
using namespace datatest;
using com::Variant;
using PelmoraInterfaces::IRecurringPtr;

namespace {

// Monday 2 March 2026, 00:00; hours as fractions of a day.
const double D = com::oleDayNumber(2026, 3, 2);
constexpr double H = 1.0 / 24.0;

constexpr int32_t kUsers = 3;

// The activities the suite adds to the collection fixture (all in Team unless said otherwise).
enum EventKeys : int32_t {
    kStandup = 101,  // single: Cilla, Meeting, D 09-10
    kTrip = 102,     // single: Bror, Travel, D+2 08:00 to D+3 18:00
    kSync = 103,     // series: Cilla, Meeting, daily x5 at 13-14 from D; 3 replaced, 4 removed
    kMoved = 104,    // replacement of kSync's 3rd occurrence: D+2 15-16
    kGone = 105,     // replacement of the 4th occurrence, deleted
    kAway = 106,     // single: Alma, Holiday, D+1 all day; in Users only
    kDentist = 107,  // single: Cilla, Holiday, D+1 10-11; in Users and Team
    kBroken = 108,   // Dorte, Meeting, D 11-12, with a rule row of kind 7
};

using Hit = std::pair<int32_t, int32_t>; // (key, instance)

class Recorder : public EventsEvents {
public:
    int clears = 0;
    std::vector<Hit> hits;
    QStringList lines;
    void OnClear() override
    {
        ++clears;
        lines << QStringLiteral("OnClear");
    }
    void OnAdd(int32_t Key, int32_t Instance, int32_t NameID, int32_t TypeID, double DtgStart, double DtgStop,
               const QString& Text) override
    {
        hits.emplace_back(Key, Instance);
        lines << QStringLiteral("OnAdd(%1,%2,%3,%4,%5,%6,%7)")
                     .arg(Key)
                     .arg(Instance)
                     .arg(NameID)
                     .arg(TypeID)
                     .arg(com::roundOleToSecond(DtgStart) - D)
                     .arg(com::roundOleToSecond(DtgStop) - D)
                     .arg(Text);
    }
    void OnFind(int32_t Key, int32_t Instance, const QString& NameText, const QString& TypeText, double DtgStart,
                double DtgStop, const QString& Text) override
    {
        hits.emplace_back(Key, Instance);
        lines << QStringLiteral("OnFind(%1,%2,%3,%4,%5,%6,%7)")
                     .arg(Key)
                     .arg(Instance)
                     .arg(NameText, TypeText)
                     .arg(com::roundOleToSecond(DtgStart) - D)
                     .arg(com::roundOleToSecond(DtgStop) - D)
                     .arg(Text);
    }
    void clear()
    {
        clears = 0;
        hits.clear();
        lines.clear();
    }
};

// Stored activities come first, in the database's order, then the occurrences in listing order:
// sorts the leading instance-0 run so that lists compare whatever order the engine chose.
std::vector<Hit> normalised(std::vector<Hit> hits)
{
    auto firstOccurrence = std::find_if(hits.begin(), hits.end(), [](const Hit& h) { return h.second != 0; });
    std::sort(hits.begin(), firstOccurrence);
    return hits;
}

// The columns of a 2 x N array, checking the element kinds: (0, i) a 32-bit key, (1, i) a 16-bit
// 0 or a 32-bit occurrence number.
std::vector<Hit> columnsOf(const Variant& v)
{
    std::vector<Hit> out;
    const com::SafeArray& a = v.array();
    EXPECT_EQ(a.dims(), 2);
    EXPECT_EQ(a.lbound(1), 0);
    EXPECT_EQ(a.ubound(1), 1);
    EXPECT_EQ(a.lbound(2), 0);
    for (int32_t i = 0; i <= a.ubound(2); ++i) {
        const Variant& key = a.at(0, i);
        const Variant& inst = a.at(1, i);
        EXPECT_EQ(key.type(), com::VarType::Long);
        if (inst.type() == com::VarType::Integer) {
            EXPECT_EQ(inst.integerValue(), 0);
            out.emplace_back(key.longValue(), 0);
        } else {
            EXPECT_EQ(inst.type(), com::VarType::Long);
            EXPECT_GT(inst.longValue(), 0);
            out.emplace_back(key.longValue(), inst.longValue());
        }
    }
    return out;
}

bool hasLine(const QStringList& lines, const QString& part)
{
    return std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.contains(part); });
}

class EventsSuite : public CollectionFixture {
protected:
    // The suite's activities on the started database, and the collection listened to.
    void attach()
    {
        exec(QStringLiteral(R"(DELETE FROM "T_Events")"));
        // Users offers Holiday and Meeting too, so Cilla's Meeting and Holiday activities are in
        // two groups.
        offerType(kHoliday, kUsers, 1);
        offerType(kMeeting, kUsers, 2);

        addEvent(kStandup, kCilla, kMeeting, D + 9 * H, D + 10 * H, QStringLiteral("Standup notes"));
        addEvent(kTrip, kBror, kTravel, D + 2 + 8 * H, D + 3 + 18 * H, QStringLiteral("Trip to Aarhus"));
        addEvent(kSync, kCilla, kMeeting, D + 13 * H, D + 14 * H, QStringLiteral("Daily sync"));
        addEvent(kMoved, kCilla, kMeeting, D + 2 + 15 * H, D + 2 + 16 * H, QStringLiteral("Daily sync moved"));
        addEvent(kGone, kCilla, kMeeting, D + 3 + 15 * H, D + 3 + 16 * H, QStringLiteral("Daily sync gone"));
        addEvent(kAway, kAlma, kHoliday, D + 1, D + 2, QStringLiteral("Away"));
        addEvent(kDentist, kCilla, kHoliday, D + 1 + 10 * H, D + 1 + 11 * H, QStringLiteral("Dentist"));
        addEvent(kBroken, kDorte, kMeeting, D + 11 * H, D + 12 * H, QStringLiteral("Broken rule"));
        addEvent(109, kDorte, kMeeting, D + 20, D + 21, QString()); // no text: never found by a search

        addRule(kSync, 1, 5, 0);
        addException(kSync, 3, kMoved);
        addException(kSync, 4, kGone);
        exec(QStringLiteral(R"(DELETE FROM "T_Events" WHERE "EvtID" = %1)").arg(kGone));
        run(QStringLiteral("spRecurCreate"), {kBroken, 7, 3});

        events = root->CreateEvents();
        events->events().connect(&rec);
    }
    void detach() { events.reset(); }

    // A command with 32-bit parameters run through the Root, as the collections run them.
    int32_t run(const QString& name, std::initializer_list<int32_t> args)
    {
        ado::CommandPtr cmd = root->Command(name);
        for (int32_t a : args)
            cmd->parameters().Append(
                cmd->CreateParameter(QString(), ado::DataType::adInteger, ado::adParamInput, 0, Variant(a)));
        int32_t affected = 0;
        ado::RecordsetPtr rs = cmd->Execute(&affected);
        if (rs && rs->State() == ado::adStateOpen)
            rs->Close();
        return affected;
    }
    void addEvent(int32_t id, int32_t name, int32_t type, double start, double stop, const QString& text)
    {
        exec(QStringLiteral(R"(INSERT INTO "T_Events" ("EvtID", "EvtName", "EvtType") VALUES (%1, %2, %3))")
                 .arg(id)
                 .arg(name)
                 .arg(type));
        ado::CommandPtr cmd = root->Command(QStringLiteral("spEventUpdate"));
        auto add = [&](ado::DataType t, int size, const Variant& v) {
            cmd->parameters().Append(cmd->CreateParameter(QString(), t, ado::adParamInput, size, v));
        };
        add(ado::DataType::adInteger, 0, Variant(id));
        add(ado::DataType::adInteger, 0, Variant(name));
        add(ado::DataType::adInteger, 0, Variant(type));
        add(ado::DataType::adDate, 0, Variant(com::OleDate{start}));
        add(ado::DataType::adDate, 0, Variant(com::OleDate{stop}));
        add(ado::DataType::adVarWChar, std::max<int>(1, text.size()), text.isNull() ? Variant::null() : Variant(text));
        int32_t affected = 0;
        cmd->Execute(&affected);
        ASSERT_EQ(affected, 1);
    }
    void addRule(int32_t id, int32_t mode, int32_t count, int32_t interval)
    {
        run(QStringLiteral("spRecurCreate"), {id, mode, count});
        run(QStringLiteral("spRecurUpdate"), {id, mode, count, interval, 0});
    }
    void addException(int32_t id, int32_t n, int32_t replacement)
    {
        run(QStringLiteral("spRecurCreate"), {id, 0, n});
        run(QStringLiteral("spRecurUpdate"), {id, 0, n, 0, replacement});
    }
    int32_t recurRows(int32_t id)
    {
        return scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "T_Recurring" WHERE "RecurEvent" = %1)").arg(id));
    }
    // The session as cilla, with the owners that reading the names and types would have cached.
    void asCilla() { as(userSession()); }
    void as(const TestSession& s)
    {
        useSession(s);
        clsPermissions& p = root->Permissions();
        for (int32_t name : {kAlma, kBror, kCilla})
            p.setNameOwner(name, 2);
        p.setNameOwner(kDorte, kTeam);
        p.setTypeOwner(kMeeting, kTeam);
        p.setTypeOwner(kHoliday, 2);
        p.setTypeOwner(kTravel, kBoard);
    }

    LogCapture log;
    Recorder rec;
    EventsPtr events;
};

class Events1 : public SuiteTest<Engine, EventsSuite> {};

// ---- period listing ----------------------------------------------------------------------------

TEST_P(Events1, ListsSinglesThenOccurrencesWithExceptionsHonoured)
{
    log.clear();
    EXPECT_EQ(events->Enumerate(kTeam, D, D + 7), 7);
    EXPECT_EQ(rec.clears, 1);
    EXPECT_EQ(rec.lines.front(), QStringLiteral("OnClear"));
    const std::vector<Hit> want{{kStandup, 0}, {kTrip, 0}, {kMoved, 0}, {kDentist, 0},
                                {kSync, 1},    {kSync, 2}, {kSync, 5}};
    EXPECT_EQ(normalised(rec.hits), want);
    // Occurrences carry the series' name, type and text and their own times.
    EXPECT_TRUE(rec.lines.contains(QStringLiteral("OnAdd(103,2,4,1,%1,%2,Daily sync)")
                                       .arg(com::roundOleToSecond(D + 1 + 13 * H) - D)
                                       .arg(com::roundOleToSecond(D + 1 + 14 * H) - D)));
    // The rule row of kind 7 is skipped and logged.
    EXPECT_TRUE(hasLine(log.lines(), QStringLiteral("EvtID=108, RecurType=7")));
    EXPECT_FALSE(std::any_of(rec.hits.begin(), rec.hits.end(), [](const Hit& h) { return h.first == kBroken; }));
}

TEST_P(Events1, AnotherGroupListsItsOwnActivities)
{
    EXPECT_EQ(events->Enumerate(kUsers, D, D + 7), 7);
    const std::vector<Hit> want{{kStandup, 0}, {kMoved, 0}, {kAway, 0}, {kDentist, 0},
                                {kSync, 1},    {kSync, 2},  {kSync, 5}};
    EXPECT_EQ(normalised(rec.hits), want);
    rec.clear();
    EXPECT_EQ(events->Enumerate(kProject, D, D + 7), 0);
    EXPECT_EQ(rec.lines, QStringList{QStringLiteral("OnClear")});
}

// Group 0 lists every group's activities and occurrences, each once, in both forms.
TEST_P(Events1, GroupZeroListsEveryActivityOnce)
{
    const std::vector<Hit> want{{kStandup, 0}, {kTrip, 0}, {kMoved, 0}, {kAway, 0}, {kDentist, 0},
                                {kSync, 1},    {kSync, 2}, {kSync, 5}};
    EXPECT_EQ(events->Enumerate(0, D, D + 7), 8);
    EXPECT_EQ(normalised(rec.hits), want);
    EXPECT_TRUE(rec.lines.contains(QStringLiteral("OnAdd(103,5,4,1,%1,%2,Daily sync)")
                                       .arg(com::roundOleToSecond(D + 4 + 13 * H) - D)
                                       .arg(com::roundOleToSecond(D + 4 + 14 * H) - D)));
    EXPECT_EQ(normalised(columnsOf(events->EnumerateArray(0, D, D + 7))), want);
}

TEST_P(Events1, ArrayFormHasTwoRowsAndElementWidths)
{
    rec.clear();
    const Variant v = events->EnumerateArray(kTeam, D, D + 7);
    ASSERT_TRUE(v.isArray());
    EXPECT_EQ(v.array().ubound(2), 6);
    const std::vector<Hit> want{{kStandup, 0}, {kTrip, 0}, {kMoved, 0}, {kDentist, 0},
                                {kSync, 1},    {kSync, 2}, {kSync, 5}};
    EXPECT_EQ(normalised(columnsOf(v)), want);
    EXPECT_TRUE(rec.lines.isEmpty()); // no events, not even OnClear
}

TEST_P(Events1, EmptyPeriodRaisesOnClearAloneAndGivesEmptyText)
{
    EXPECT_EQ(events->Enumerate(kTeam, D + 30, D + 31), 0);
    EXPECT_EQ(rec.lines, QStringList{QStringLiteral("OnClear")});
    EXPECT_EQ(events->EnumerateArray(kTeam, D + 30, D + 31), Variant(QString()));
}

// Edges: an activity or occurrence touching the period is not listed; a series ends at its count.
struct EdgeCase {
    const char* name;
    double start;
    double stop;
    std::vector<Hit> want;
};

class EventsEdges : public SuiteTest<std::tuple<Engine, EdgeCase>, EventsSuite> {};

TEST_P(EventsEdges, ListsOnlyWhatOverlapsStrictly)
{
    const EdgeCase& c = std::get<1>(GetParam());
    EXPECT_EQ(events->Enumerate(kTeam, c.start, c.stop), static_cast<int32_t>(c.want.size()));
    EXPECT_EQ(normalised(rec.hits), c.want);
    const Variant v = events->EnumerateArray(kTeam, c.start, c.stop);
    if (c.want.empty())
        EXPECT_EQ(v, Variant(QString()));
    else
        EXPECT_EQ(normalised(columnsOf(v)), c.want);
    // The search lists the same occurrences and singles (it reports every group's, once).
    rec.clear();
    events->EnumerateMatch(QString(), kTeam, 0, c.start, c.stop);
    EXPECT_EQ(normalised(rec.hits), c.want);
}

const EdgeCase kEdges[] = {
    // Standup ends at the start; the first occurrence starts at the stop.
    {"TouchingBothEnds", D + 10 * H, D + 13 * H, {}},
    {"SingleInsideFirstOccurrenceAtStop", D + 9.5 * H, D + 13 * H, {{kStandup, 0}}},
    // Occurrence 1 ends at the start, occurrence 2 starts at the stop (and ends the walk).
    {"OccurrencesTouchingBothEnds", D + 14 * H, D + 1 + 13 * H, {{kDentist, 0}}},
    {"InsideOneOccurrence", D + 1 + 13.25 * H, D + 1 + 13.75 * H, {{kSync, 2}}},
    // The count runs out inside the period.
    {"CountRunsOut", D + 4, D + 10, {{kSync, 5}}},
    // Occurrence 3 is replaced, 4 removed: the replacement and the trip only.
    {"ReplacedAndRemoved", D + 2 + 12 * H, D + 3 + 23 * H, {{kTrip, 0}, {kMoved, 0}}},
    {"BeforeTheSeries", D - 10, D, {}},
};

// ---- search --------------------------------------------------------------------------------

struct SearchCase {
    const char* name;
    const char* text;
    int32_t group;
    int32_t nameId;
    double t0;
    double t1;
    std::vector<Hit> want; // singles by start, then occurrences
};

class EventsSearch : public SuiteTest<std::tuple<Engine, SearchCase>, EventsSuite> {};

TEST_P(EventsSearch, FindsByTextGroupNameAndPeriod)
{
    const SearchCase& c = std::get<1>(GetParam());
    const QString text = QString::fromUtf8(c.text);
    EXPECT_EQ(events->EnumerateMatch(text, c.group, c.nameId, c.t0, c.t1), static_cast<int32_t>(c.want.size()));
    EXPECT_EQ(rec.clears, 1);
    EXPECT_EQ(rec.hits, c.want);

    rec.clear();
    const Variant v = events->EnumerateMatchArray(text, c.group, c.nameId, c.t0, c.t1);
    EXPECT_EQ(rec.lines, QStringList{QStringLiteral("OnClear")});
    ASSERT_TRUE(v.isArray());
    EXPECT_EQ(columnsOf(v), c.want);
    EXPECT_EQ(v.array().size(), 2 * static_cast<int32_t>(c.want.size()));
}

const SearchCase kSearches[] = {
    // Without a period every series is reported once, at its first occurrence.
    {"TextWithoutPeriod", "sync", 0, 0, 0, 0, {{kMoved, 0}, {kSync, 1}}},
    {"TextInPeriod", "sync", 0, 0, D, D + 7, {{kMoved, 0}, {kSync, 1}, {kSync, 2}, {kSync, 5}}},
    // Only a lower date: the first occurrence ending after it that is not taken out.
    {"OnlyLowerDate", "sync", 0, 0, D + 2, 0, {{kMoved, 0}, {kSync, 5}}},
    {"EveryText",
     "",
     0,
     0,
     0,
     0,
     {{kStandup, 0}, {kAway, 0}, {kDentist, 0}, {kTrip, 0}, {kMoved, 0}, {kSync, 1}}},
    {"ByName", "", 0, kAlma, 0, 0, {{kAway, 0}}},
    {"ByGroup", "", kUsers, 0, D + 1, D + 2, {{kAway, 0}, {kDentist, 0}, {kSync, 2}}},
    {"GroupWithoutTheTrip", "Aarhus", kUsers, 0, 0, 0, {}},
    {"LetterCase", "AARHUS", 0, 0, 0, 0, {{kTrip, 0}}},
    {"Underscore", "D_ntist", 0, 0, 0, 0, {{kDentist, 0}}},
    {"Percent", "sync%moved", 0, 0, 0, 0, {{kMoved, 0}}},
    {"NoHit", "zzz", 0, 0, 0, 0, {}},
};

// ---- single read, rule, origin, group ------------------------------------------------------

TEST_P(Events1, QueryReadsActivitiesAndOccurrences)
{
    int32_t name = -1, type = -1;
    double t0 = -1, t1 = -1;
    QString text = QStringLiteral("untouched");

    // The series itself: its stored times, those of occurrence 1.
    EXPECT_EQ(events->Query(kSync, 0, name, type, t0, t1, text), kSync);
    EXPECT_EQ(name, kCilla);
    EXPECT_EQ(type, kMeeting);
    EXPECT_DOUBLE_EQ(com::roundOleToSecond(t0), com::roundOleToSecond(D + 13 * H));
    EXPECT_EQ(text, QStringLiteral("Daily sync"));

    // An occurrence: its own times, although the series has exception rows.
    EXPECT_EQ(events->Query(kSync, 2, name, type, t0, t1, text), kSync);
    EXPECT_DOUBLE_EQ(com::roundOleToSecond(t0), com::roundOleToSecond(D + 1 + 13 * H));
    EXPECT_DOUBLE_EQ(com::roundOleToSecond(t1), com::roundOleToSecond(D + 1 + 14 * H));

    // A replaced occurrence reads as its replacement.
    EXPECT_EQ(events->Query(kSync, 3, name, type, t0, t1, text), kMoved);
    EXPECT_EQ(text, QStringLiteral("Daily sync moved"));
    EXPECT_DOUBLE_EQ(com::roundOleToSecond(t0), com::roundOleToSecond(D + 2 + 15 * H));

    // Nothing found: 0 and the out values as they were.
    for (const Hit& missing : std::vector<Hit>{{kSync, 4}, {kSync, 6}, {kStandup, 1}, {999, 0}, {kBroken, 1}}) {
        name = -1, type = -1, t0 = -1, t1 = -1, text = QStringLiteral("untouched");
        EXPECT_EQ(events->Query(missing.first, missing.second, name, type, t0, t1, text), 0)
            << missing.first << "/" << missing.second;
        EXPECT_EQ(name, -1);
        EXPECT_EQ(type, -1);
        EXPECT_EQ(t0, -1);
        EXPECT_EQ(t1, -1);
        EXPECT_EQ(text, QStringLiteral("untouched"));
    }

    Variant vn, vt, v0, v1, vx;
    EXPECT_EQ(events->QueryVariant(999, 0, vn, vt, v0, v1, vx), 0);
    EXPECT_EQ(vn, Variant(int32_t{0}));
    EXPECT_EQ(vt, Variant(int32_t{0}));
    EXPECT_EQ(v0, Variant(com::OleDate{0}));
    EXPECT_EQ(v1, Variant(com::OleDate{0}));
    EXPECT_EQ(vx, Variant(QString()));
    EXPECT_EQ(events->QueryVariant(kDentist, 0, vn, vt, v0, v1, vx), kDentist);
    EXPECT_EQ(vn, Variant(int32_t{kCilla}));
    EXPECT_EQ(vt, Variant(int32_t{kHoliday}));
    EXPECT_TRUE(v0.isDate());
    EXPECT_EQ(vx, Variant(QStringLiteral("Dentist")));
}

TEST_P(Events1, RecurringReadsTheRuleRowAndOriginTheSeries)
{
    const IRecurringPtr rule = events->Recurring(kSync);
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule->Mode(), 1);
    EXPECT_EQ(rule->Count(), 5);
    EXPECT_EQ(rule->Interval(), 0);
    EXPECT_EQ(rule->DtgStart(), 0.0); // the first occurrence is the activity's own
    EXPECT_FALSE(events->Recurring(kStandup));
    log.clear();
    EXPECT_FALSE(events->Recurring(kBroken));
    EXPECT_TRUE(hasLine(log.lines(), QStringLiteral("EvtID=108, RecurType=7")));

    EXPECT_EQ(events->Origin(kMoved), kSync);
    EXPECT_EQ(events->Origin(kStandup), 0);
    EXPECT_EQ(events->Origin(kSync), 0);
}

TEST_P(Events1, RecurringWritesAndRemovesTheRule)
{
    asCilla();
    // A weekly rule on the standup: three occurrences, listed from the expansion.
    IRecurringPtr weekly = root->CreateRecurring(2);
    weekly->setCount(3);
    weekly->setInterval(0);
    events->setRecurring(kStandup, weekly);
    EXPECT_EQ(recurRows(kStandup), 1);
    events->Enumerate(kTeam, D, D + 21);
    EXPECT_EQ(std::count(rec.hits.begin(), rec.hits.end(), Hit{kStandup, 0}), 0);
    EXPECT_EQ(std::count_if(rec.hits.begin(), rec.hits.end(), [](const Hit& h) { return h.first == kStandup; }), 3);

    // Written again: changed in place.
    IRecurringPtr daily = root->CreateRecurring(1);
    daily->setCount(2);
    daily->setInterval(1);
    events->setRecurring(kStandup, daily);
    const IRecurringPtr back = events->Recurring(kStandup);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Mode(), 1);
    EXPECT_EQ(back->Count(), 2);
    EXPECT_EQ(back->Interval(), 1);
    EXPECT_EQ(recurRows(kStandup), 1);

    // Removing the series' rule takes its exceptions; the replacement stays a single activity.
    events->setRecurring(kSync, nullptr);
    EXPECT_EQ(recurRows(kSync), 0);
    rec.clear();
    events->Enumerate(kTeam, D, D + 7);
    EXPECT_EQ(std::count(rec.hits.begin(), rec.hits.end(), Hit{kMoved, 0}), 1);
    EXPECT_EQ(std::count(rec.hits.begin(), rec.hits.end(), Hit{kSync, 0}), 1);

    // Refused: Bror's travel (type owned by Board); nothing written.
    EXPECT_EQ(errorOf([&] { events->setRecurring(kTrip, weekly); }), com::appErrorNumber(4591));
    EXPECT_EQ(recurRows(kTrip), 0);
    EXPECT_EQ(errorOf([&] { events->setRecurring(999, weekly); }), com::appErrorNumber(4591));
}

TEST_P(Events1, GroupIsOneTheAccountCanSee)
{
    asCilla();
    // Standup: Users (owner Administrators) and Team (owner Users, which holds Cilla).
    EXPECT_EQ(events->Group(kStandup), kTeam);
    // Away: only in Users, whose owner group does not hold Cilla.
    EXPECT_EQ(events->Group(kAway), 0);
    EXPECT_EQ(events->Group(999), 0);
}

// ---- permission rule -----------------------------------------------------------------------

struct GrantCase {
    const char* name;
    TestSession (*session)();
    int32_t operation;
    int32_t id;
    bool granted;
};

class EventsGranted : public SuiteTest<std::tuple<Engine, GrantCase>, EventsSuite> {};

TEST_P(EventsGranted, FollowsOwnershipNotRole)
{
    const GrantCase& c = std::get<1>(GetParam());
    as(c.session());
    log.clear();
    EXPECT_EQ(events->Granted(c.operation, c.id), c.granted);
    const QStringList lines = log.lines();
    EXPECT_EQ(hasLine(lines, QStringLiteral("UserGroups:")), !c.granted);
    EXPECT_EQ(hasLine(lines, QStringLiteral("Query Failed")), c.id == 999);
}

const GrantCase kGrants[] = {
    {"OwnNameNotOwnedByMyGroups", &userSession, 1, kCilla, true},
    {"NameOwnedByMyGroup", &userSession, 1, kDorte, true},
    {"NameOwnedElsewhere", &userSession, 1, kBror, false},
    {"OwnActivityOwnedType", &userSession, 2, kStandup, true},
    {"OwnActivityTypeNotOwned", &userSession, 2, kDentist, false},
    {"OwnedNamesActivity", &userSession, 3, kBroken, true},
    {"OthersActivity", &userSession, 3, kTrip, false},
    {"UnknownKey", &userSession, 2, 999, false},
    // The administrator's role plays no part: Meeting is owned by Team, which Alma is not in.
    {"AdminNameOwnedByMyGroup", &adminSession, 1, kBror, true},
    {"AdminTypeNotOwned", &adminSession, 3, kStandup, false},
    {"AdminOwnHoliday", &adminSession, 2, kAway, true},
    {"ManagerInTeam", &managerSession, 3, kStandup, true},
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Engines, Events1, allEngines(), engineParamName);
INSTANTIATE_TEST_SUITE_P(Engines, EventsEdges, ::testing::Combine(allEngines(), ::testing::ValuesIn(kEdges)),
                         caseName<EdgeCase>);
INSTANTIATE_TEST_SUITE_P(Engines, EventsSearch, ::testing::Combine(allEngines(), ::testing::ValuesIn(kSearches)),
                         caseName<SearchCase>);
INSTANTIATE_TEST_SUITE_P(Engines, EventsGranted, ::testing::Combine(allEngines(), ::testing::ValuesIn(kGrants)),
                         caseName<GrantCase>);
