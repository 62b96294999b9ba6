// Activities added, changed and removed (with their synchronisation marks), the bulk removal of
// old activities, and shared activities, on a seeded database of each engine.
#include "data/Clusters.h"
#include "data/Events.h"
#include "data/modPelmoraData.h"
#include "data/recur/recur.h"
#include "data/tests/suite.h"
#include "platform/com/comerror.h"
#include "platform/com/oledate.h"

#include <gtest/gtest.h>

#include <cmath>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

using namespace PelmoraData;
using namespace datatest;
using com::Variant;
using PelmoraInterfaces::IRecurringPtr;

namespace {

// Monday 2 March 2026, 00:00; hours as fractions of a day.
const double D = com::oleDayNumber(2026, 3, 2);
// Multiplying by H turns a clock hour into a day fraction, so D + 13 * H is Monday at 13:00. Sums
// such as this are not exact in binary, which is why the tests compare rounded hours and not raw
// doubles.
constexpr double H = 1.0 / 24.0;

using Hit = std::pair<int32_t, int32_t>; // (key, instance)

// Keeps two records with different lifetimes. The hits are dropped by OnClear and so describe one
// enumeration, while calls grows until a test clears it, usually right after its setup and before
// the action it examines.
class EventLog : public EventsEvents {
public:
    QStringList calls;
    std::vector<Hit> hits;
    // AddNew reports through OnAdd as well, so hits also collects keys outside an enumeration.
    // listing() depends on this clearing to be rid of them; otherwise a new series would show up
    // as a stray (key, 0).
    void OnClear() override { hits.clear(); }
    void OnAdd(int32_t Key, int32_t Instance, int32_t NameID, int32_t TypeID, double DtgStart, double DtgStop,
               const QString& Text) override
    {
        hits.emplace_back(Key, Instance);
        calls << line(QStringLiteral("OnAdd"), Key, Instance, NameID, TypeID, DtgStart, DtgStop, Text);
    }
    void OnUpdate(int32_t Key, int32_t Instance, int32_t NameID, int32_t TypeID, double DtgStart, double DtgStop,
                  const QString& Text) override
    {
        calls << line(QStringLiteral("OnUpdate"), Key, Instance, NameID, TypeID, DtgStart, DtgStop, Text);
    }
    void OnRemove(int32_t Key, int32_t Instance) override
    {
        calls << QStringLiteral("OnRemove(%1,%2)").arg(Key).arg(Instance);
    }
    // Hours after D, rounded.
    static int hours(double t) { return static_cast<int>(std::lround((t - D) / H)); }
    // An added or changed activity as the tests compare it, its dates in hours after D.
    static QString line(const QString& event, int32_t Key, int32_t Instance, int32_t NameID, int32_t TypeID,
                        double DtgStart, double DtgStop, const QString& Text)
    {
        // The arg calls bind before the plus, so the event name is not searched for place markers.
        // Text goes in last, so a percent sign in it cannot be taken for a marker of a later
        // argument. For Cilla's meeting from 9 to 10 the result is "OnAdd(key,0,4,1,9,10,Plan)".
        return event + QStringLiteral("(%1,%2,%3,%4,%5,%6,%7)")
                           .arg(Key)
                           .arg(Instance)
                           .arg(NameID)
                           .arg(TypeID)
                           .arg(hours(DtgStart))
                           .arg(hours(DtgStop))
                           .arg(Text);
    }
};

// Unlike EventLog this one writes OnClear into calls, because the tests check how many clears a
// call raises and that they come before the additions.
class SetLog : public ClustersEvents {
public:
    QStringList calls;
    void OnClear() override { calls << QStringLiteral("OnClear"); }
    void OnAdd(int32_t EventID, int32_t NameID) override
    {
        calls << QStringLiteral("OnAdd(%1,%2)").arg(EventID).arg(NameID);
    }
};

Variant baseOneList(std::initializer_list<int32_t> names)
{
    // The first index is 1. Two names therefore sit at 1 and 2, and the counter below has to start
    // at 1 as well to stay within the bounds.
    com::SafeArray a = com::SafeArray::vector(1, static_cast<int32_t>(names.size()));
    int32_t i = 1;
    for (int32_t n : names)
        a.at(i++) = Variant(n);
    return Variant(std::move(a));
}

// The counterpart of baseOneList with a first index of 0. Having both lets the tests show that
// RemoveNames goes by the bounds of the array: one that assumed a start at 1 would miss the single
// name held here.
Variant baseZeroList(std::initializer_list<int32_t> names)
{
    std::vector<Variant> v;
    for (int32_t n : names)
        v.emplace_back(n);
    return Variant(com::SafeArray::of(std::move(v)));
}

// Runs each test once per engine on a freshly started fixture. The tests act through the two
// collections, read the tables back with plain SQL through the helpers below, and compare the
// reported events with the two logs.
class EditTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        PELMORA_SKIP_WITHOUT_SERVER(GetParam() == Engine::Postgres);
        const std::string skip = f.start(GetParam());
        // The skip returns from SetUp only. GoogleTest still calls TearDown, so the cleanup there
        // also runs with events and sets empty and a fixture that did not start.
        if (!skip.empty())
            GTEST_SKIP() << skip;
        logState().level = 2; // after the Root, which reads it from the machine settings
        // Cilla and Dorte follow an outside calendar; Alma and Bror do not.
        f.exec(QStringLiteral(R"(INSERT INTO "T_SyncNames" ("SyncName", "SyncState", "SyncForeign") VALUES (4, 0, 'cilla@example.org'))"));
        // The names 4 and 5 are written out in the SQL and must stay equal to kCilla and kDorte.
        // Marks are expected for activities of these two names and not for Bror's.
        f.exec(QStringLiteral(R"(INSERT INTO "T_SyncNames" ("SyncName", "SyncState", "SyncForeign") VALUES (5, 0, 'dorte@example.org'))"));
        use(managerSession());
        events = f.root->CreateEvents();
        sets = f.root->CreateClusters();
        // The logs are connected after the rows above are in place, so they start empty and hold
        // just what the test itself causes.
        events->events().connect(&log);
        sets->events().connect(&setLog);
    }
    void TearDown() override
    {
        // The collections are released before the fixture stops, since they came from its root. It
        // also has to happen here because log and setLog are declared after them and would be
        // destroyed first, while the collections were still connected to them.
        events.reset();
        sets.reset();
        f.stop();
        // The log level is held outside the fixture, so it is put back for the tests that follow.
        logState().level = 0;
    }

    // The session with the owner maps that its LogVerify would fill from the seed.
    void use(const TestSession& s)
    {
        // A test may call this again halfway to carry on under another session. The collections
        // made in SetUp are kept, and the owner maps are filled in again each time with the same
        // values.
        f.useSession(s);
        clsPermissions& p = f.root->Permissions();
        for (auto [name, owner] : {std::pair<int32_t, int32_t>{kAlma, 2}, {kBror, 2}, {kCilla, 2}, {kDorte, kTeam}})
            p.setNameOwner(name, owner);
        for (auto [type, owner] : {std::pair<int32_t, int32_t>{kMeeting, kTeam}, {kHoliday, 2}, {kTravel, kBoard}})
            p.setTypeOwner(type, owner);
    }

    // The argument is everything after the select list, starting with FROM, not just a condition.
    int32_t count(const QString& where) { return f.scalar(QStringLiteral("SELECT COUNT(*) ") + where); }
    int32_t events_() { return count(QStringLiteral(R"(FROM "T_Events")")); }
    // The state of the activity's synchronisation mark; -9 when it has none.
    int32_t syncState(int32_t evt)
    {
        // Looks the mark up by the activity's key alone, without joining T_Events, because a mark
        // outlives its activity: after a removal the tests still read state 1 here. Elsewhere they
        // expect 3 for one to create and 2 for a change, so -9 cannot be confused with a real
        // state.
        const auto v = f.column(QStringLiteral(R"(SELECT "SyncState" FROM "T_SyncEvents" WHERE "SyncEvent" = %1)").arg(evt));
        return v.empty() ? -9 : v.front();
    }
    bool exists(int32_t evt) { return count(QStringLiteral(R"(FROM "T_Events" WHERE "EvtID" = %1)").arg(evt)) == 1; }
    // (start, stop) of a stored activity in hours after D.
    std::pair<int, int> times(int32_t evt)
    {
        const auto rows = f.select(QStringLiteral(R"(SELECT "EvtStart", "EvtStop" FROM "T_Events" WHERE "EvtID" = %1)").arg(evt));
        // A missing activity gives a pair that no expectation uses, so the comparison fails with
        // readable values instead of reading a row that is not there.
        if (rows.empty())
            return {-1, -1};
        return {EventLog::hours(com::CDate(rows[0][0])), EventLog::hours(com::CDate(rows[0][1]))};
    }
    // (RecurInst, RecurParm) of the activity's exception rows.
    std::vector<std::pair<int32_t, int32_t>> exceptions(int32_t evt)
    {
        // Rows of RecurType 0 are the exceptions; the repetition rule is kept in the same table
        // under another type. RecurParm holds the key of the replacement, or, for an occurrence
        // that was removed, a key that no longer has an activity.
        std::vector<std::pair<int32_t, int32_t>> out;
        for (const Row& r : f.select(QStringLiteral(R"(SELECT "RecurInst", "RecurParm" FROM "T_Recurring"
WHERE "RecurEvent" = %1 AND "RecurType" = 0 ORDER BY "RecurInst")")
                                          .arg(evt)))
            out.emplace_back(com::CLng(r[0]), com::CLng(r[1]));
        return out;
    }
    int32_t nameOf(int32_t evt)
    {
        return f.scalar(QStringLiteral(R"(SELECT "EvtName" FROM "T_Events" WHERE "EvtID" = %1)").arg(evt));
    }
    int32_t clusterOf(int32_t evt)
    {
        return f.scalar(QStringLiteral(R"(SELECT "EvtCluster" FROM "T_Events" WHERE "EvtID" = %1)").arg(evt));
    }
    std::vector<int32_t> members(int32_t set)
    {
        // The order by key carries meaning. addSet stores Cilla first and then Bror and Dorte, so
        // the tests take m[0], m[1] and m[2] to be those three. The key row is in the list too,
        // since its own EvtCluster holds its own key.
        return f.column(QStringLiteral(R"(SELECT "EvtID" FROM "T_Events" WHERE "EvtCluster" = %1 ORDER BY "EvtID")").arg(set));
    }
    // Name -> activity of a replacement set.
    std::map<int32_t, int32_t> replacementsByName(const std::vector<int32_t>& ids)
    {
        // Expects one activity per name; with two, the later one would replace the earlier.
        // Callers look names up with at(), which throws if a member was given no replacement.
        std::map<int32_t, int32_t> out;
        for (int32_t id : ids)
            out[nameOf(id)] = id;
        return out;
    }
    // The Team listing of the week from D.
    std::vector<Hit> listing()
    {
        // The result arrives through OnAdd in log.hits and not as a return value. It is copied and
        // sorted so that an expectation does not depend on the order in which rows are delivered.
        // A daily series of five from D ends on D + 4 and so fits in the range.
        events->Enumerate(kTeam, D, D + 7);
        std::vector<Hit> h = log.hits;
        std::sort(h.begin(), h.end());
        return h;
    }
    static IRecurringPtr daily(int32_t count)
    {
        return NewRule(1, count);
    }

public:
    // Public because ClustersGrantedTest, which does not derive from this class, builds its rule
    // with it too.
    static IRecurringPtr NewRule(int32_t mode, int32_t count);

protected:

    // A daily series of five for Cilla, Meeting, 13-14 from D.
    int32_t addSeries()
    {
        // Occurrences are numbered from 1, so occurrence n falls on D + n - 1: the third is on D +
        // 2 from 13 to 14. Instance 0 in Update and Remove means the activity as a whole.
        const int32_t k = events->AddNew(kCilla, kMeeting, D + 13 * H, D + 14 * H, QStringLiteral("Sync"));
        events->setRecurring(k, daily(5));
        return k;
    }
    // A shared activity of Cilla, Bror and Dorte (Meeting, D 9-10); returns its key (Cilla's).
    int32_t addSet()
    {
        const int32_t e = events->AddNew(kCilla, kMeeting, D + 9 * H, D + 10 * H, QStringLiteral("Board"));
        // Create comes first, as it makes the single activity a set keyed by its own key; Append
        // then adds a copy for each of the other names to that set.
        sets->Create(e);
        sets->Append(e, baseOneList({kBror, kDorte}));
        return e;
    }

    CollectionFixture f;
    EventsPtr events;
    ClustersPtr sets;
    EventLog log;
    SetLog setLog;
};

IRecurringPtr EditTest::NewRule(int32_t mode, int32_t count)
{
    IRecurringPtr rule = NewRecurring(mode);
    rule->setCount(count);
    rule->setInterval(0); // every day
    return rule;
}

// --- Events ---------------------------------------------------------------------------------

TEST_P(EditTest, AddNewStoresAndReportsReversedTimesSwapped)
{
    const int32_t k = events->AddNew(kCilla, kMeeting, D + 10 * H, D + 9 * H, QStringLiteral("Plan"));
    // The seed holds activities 1 to 3, so a new key has to lie above them.
    EXPECT_GT(k, 3);
    EXPECT_EQ(times(k), std::make_pair(9, 10));
    EXPECT_EQ(log.calls, QStringList{QStringLiteral("OnAdd(%1,0,4,1,9,10,Plan)").arg(k)});
    // Cilla has a mailbox: a new mark to create; Bror has none.
    EXPECT_EQ(syncState(k), 3);
    const int32_t b = events->AddNew(kBror, kMeeting, D, D + H, QString());
    EXPECT_EQ(syncState(b), -9);
}

TEST_P(EditTest, AFailedAddNewLeavesNoRowEvenWhenTheUnitCommits)
{
    const int before = events_();
    const int marks = count(QStringLiteral(R"(FROM "T_SyncEvents")"));
    // The text of 256 characters is what makes the call fail. Just a non-zero error is asked for;
    // what matters is the state of the tables afterwards.
    EXPECT_NE(CollectionFixture::errorOf([&] { events->AddNew(kCilla, kMeeting, D, D + H, QString(256, u'e')); }), 0);
    // Committing instead of rolling back is the point: a row or mark left by the failed call would
    // become permanent here and show in the counts below.
    f.endUnit(true);
    EXPECT_EQ(events_(), before);
    EXPECT_EQ(count(QStringLiteral(R"(FROM "T_SyncEvents")")), marks);
    EXPECT_TRUE(log.calls.isEmpty());
}

// Dates no read could give back are refused with error 5 before anything is written; the first
// and the last day that can be stored, at any second, are stored and read back.
TEST_P(EditTest, ImpossibleDatesAreRefusedAndTheOutermostDaysKept)
{
    const int32_t k = events->AddNew(kCilla, kMeeting, D + 9 * H, D + 10 * H, QStringLiteral("Plan"));
    const int before = events_();
    const int marks = count(QStringLiteral(R"(FROM "T_SyncEvents")"));
    log.calls.clear();
    // Before 1900 the time counts away from zero: -657434.5 is 1 January 100 at noon.
    const double day99 = com::kOleDateMin - 1.5;          // 31 December 99, noon
    const double year10000 = com::oleDayNumber(9999, 12, 31) + 1; // 1 January 10000
    // NaN is in the list because it compares false with every bound, so a check for too small or
    // too large would let it through. The last value lies a tenth of a second before the year
    // 10000 and becomes its first midnight when rounded to whole seconds, so it is refused
    // although it is below the limit.
    for (const double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e300, -1e300, day99, year10000,
                             year10000 - 0.1 / 86400}) {
        SCOPED_TRACE(bad);
        // Every bad value is tried as start and as stop, for a new activity and for the existing
        // one, as the swapping of reversed times could otherwise let one position escape the
        // check.
        EXPECT_EQ(CollectionFixture::errorOf([&] { events->AddNew(kCilla, kMeeting, bad, D + H, QString()); }), 5);
        EXPECT_EQ(CollectionFixture::errorOf([&] { events->AddNew(kCilla, kMeeting, D, bad, QString()); }), 5);
        EXPECT_EQ(CollectionFixture::errorOf([&] { events->Update(k, 0, kCilla, kMeeting, bad, D + H, QString()); }), 5);
        EXPECT_EQ(CollectionFixture::errorOf([&] { events->Update(k, 0, kCilla, kMeeting, D, bad, QString()); }), 5);
    }
    EXPECT_EQ(events_(), before);
    EXPECT_EQ(count(QStringLiteral(R"(FROM "T_SyncEvents")")), marks);
    EXPECT_EQ(times(k), std::make_pair(9, 10));
    EXPECT_TRUE(log.calls.isEmpty());

    // 1 January 100 at noon, and 31 December 9999 one second before midnight.
    const double first = com::kOleDateMin - 0.5;
    // The value of first is numerically below kOleDateMin and still valid: -657434.5 has the whole
    // part -657434, the first day, and .5 as noon. A plain comparison with kOleDateMin would
    // wrongly refuse it.
    const double last = year10000 - 1.0 / 86400;
    const int32_t edge = events->AddNew(kCilla, kMeeting, first, last, QStringLiteral("Edges"));
    const auto rows =
        f.select(QStringLiteral(R"(SELECT "EvtStart", "EvtStop" FROM "T_Events" WHERE "EvtID" = %1)").arg(edge));
    ASSERT_EQ(rows.size(), 1u);
    // Half a second of tolerance allows for the engine's own rounding, while a value that is off
    // by a full second still fails.
    EXPECT_NEAR(com::CDate(rows[0][0]), first, 0.5 / 86400);
    EXPECT_NEAR(com::CDate(rows[0][1]), last, 0.5 / 86400);
    // The outermost dates are passed in reverse, so they must be accepted in either position.
    EXPECT_EQ(events->Update(edge, 0, kCilla, kMeeting, last, first, QStringLiteral("Swapped")), edge);
}

TEST_P(EditTest, UpdateOfASingleActivity)
{
    const int32_t k = events->AddNew(kCilla, kMeeting, D + 9 * H, D + 10 * H, QStringLiteral("Plan"));
    // AddNew left the mark at 3. With all marks at 0, the 2 expected further down can only come
    // from Update.
    f.exec(QStringLiteral(R"(UPDATE "T_SyncEvents" SET "SyncState" = 0)"));
    log.calls.clear();
    // The stop before the start is stored as AddNew would store it.
    EXPECT_EQ(events->Update(k, 0, kCilla, kHoliday, D + 12 * H, D + 11 * H, QStringLiteral("Moved")), k);
    EXPECT_EQ(times(k), std::make_pair(11, 12));
    EXPECT_EQ(log.calls, QStringList{QStringLiteral("OnUpdate(%1,0,4,2,11,12,Moved)").arg(k)});
    EXPECT_EQ(syncState(k), 2);
    // A followed activity without a mark gets one to create.
    EXPECT_EQ(events->Update(1, 0, kCilla, kMeeting, D, D + H, QStringLiteral("Planning")), 1);
    EXPECT_EQ(syncState(1), 3);
    // A member of a shared activity changes only through the set.
    sets->Create(k);
    log.calls.clear();
    // The refusal is a return value of 0, not a raised error, and it comes without an event or a
    // change to the row.
    EXPECT_EQ(events->Update(k, 0, kCilla, kMeeting, D, D + H, QStringLiteral("x")), 0);
    EXPECT_TRUE(log.calls.isEmpty());
    EXPECT_EQ(times(k), std::make_pair(11, 12));
}

TEST_P(EditTest, UpdateOfAnOccurrenceMakesAReplacementThatTheSeriesSkips)
{
    const int32_t k = addSeries();
    log.calls.clear();
    // Occurrence 3 falls on D + 2, so its new time is 48 + 15 = 63 to 64 hours after D. The event
    // carries the key of the replacement with instance 0, not the series and the number 3.
    const int32_t x = events->Update(k, 3, kCilla, kMeeting, D + 2 + 15 * H, D + 2 + 16 * H, QStringLiteral("Moved"));
    EXPECT_NE(x, k);
    EXPECT_EQ(log.calls, QStringList{QStringLiteral("OnUpdate(%1,0,4,1,63,64,Moved)").arg(x)});
    EXPECT_EQ(exceptions(k), (std::vector<std::pair<int32_t, int32_t>>{{3, x}}));
    // The replacement is listed as an ordinary activity under its own key, and the exception row
    // keeps the series from listing occurrence 3 beside it.
    EXPECT_EQ(listing(), (std::vector<Hit>{{k, 1}, {k, 2}, {k, 4}, {k, 5}, {x, 0}}));

    // Changed again: one exception row, pointing at the new replacement; the first one is gone.
    const int32_t x2 = events->Update(k, 3, kCilla, kMeeting, D + 2 + 17 * H, D + 2 + 18 * H, QStringLiteral("Again"));
    EXPECT_NE(x2, x);
    EXPECT_FALSE(exists(x));
    EXPECT_EQ(exceptions(k), (std::vector<std::pair<int32_t, int32_t>>{{3, x2}}));
    EXPECT_EQ(listing(), (std::vector<Hit>{{k, 1}, {k, 2}, {k, 4}, {k, 5}, {x2, 0}}));

    // The caller's unit of work still commits (on the server engine a failed statement would
    // have spoilt it).
    f.endUnit(true);
    const auto stored = f.sdb->select(QStringLiteral(R"(SELECT "EvtText" FROM "T_Events" WHERE "EvtID" = %1)").arg(x2));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0][0].stringValue(), QStringLiteral("Again"));
}

TEST_P(EditTest, RemoveOfAnOccurrenceHidesItAndMarksTheSeriesChanged)
{
    const int32_t k = addSeries();
    f.exec(QStringLiteral(R"(UPDATE "T_SyncEvents" SET "SyncState" = 0)"));
    const int before = events_();
    log.calls.clear();
    EXPECT_EQ(events->Remove(k, 2), 0);
    EXPECT_EQ(log.calls.last(), QStringLiteral("OnRemove(%1,2)").arg(k));
    // The number of activities is unchanged because a removed occurrence gets no replacement. What
    // hides it is an exception row whose RecurParm leads to no activity.
    EXPECT_EQ(events_(), before);
    ASSERT_EQ(exceptions(k).size(), 1u);
    EXPECT_FALSE(exists(exceptions(k)[0].second));
    EXPECT_EQ(listing(), (std::vector<Hit>{{k, 1}, {k, 3}, {k, 4}, {k, 5}}));
    int32_t n = 0, t = 0;
    double t0 = 0, t1 = 0;
    QString text;
    // Query returns 0 for a hidden occurrence, so it cannot be reached by its number either.
    EXPECT_EQ(events->Query(k, 2, n, t, t0, t1, text), 0);
    EXPECT_EQ(syncState(k), 2);
    // Removed again: still one exception row, nothing listed in its place.
    EXPECT_EQ(events->Remove(k, 2), 0);
    EXPECT_EQ(exceptions(k).size(), 1u);
    EXPECT_EQ(events_(), before);
}

TEST_P(EditTest, RemoveOfAWholeSeriesTakesItsReplacements)
{
    const int32_t k = addSeries();
    const int32_t x = events->Update(k, 3, kCilla, kMeeting, D + 2 + 15 * H, D + 2 + 16 * H, QStringLiteral("Moved"));
    // The series now has a rule, a replaced occurrence and a hidden one. Removing instance 0 has
    // to clear all three kinds of rows and also delete the replacement, which is an activity of
    // its own.
    events->Remove(k, 4);
    EXPECT_EQ(events->Remove(k, 0), 0);
    EXPECT_FALSE(exists(k));
    EXPECT_FALSE(exists(x));
    EXPECT_EQ(count(QStringLiteral(R"(FROM "T_Recurring" WHERE "RecurEvent" = %1)").arg(k)), 0);
    EXPECT_EQ(syncState(k), 1);
    EXPECT_EQ(listing(), std::vector<Hit>{});
}

// Refusals raise before anything is written.
TEST_P(EditTest, RefusalsWriteNothing)
{
    use(userSession()); // cilla: her own name and Dorte's; Meeting and Spare
    const int before = events_();
    const int marks = count(QStringLiteral(R"(FROM "T_SyncEvents")"));
    // The numbers tell the operations apart: 4590 for adding, 4591 for changing and 4592 for
    // removing.
    EXPECT_EQ(CollectionFixture::errorOf([&] { events->AddNew(kBror, kMeeting, D, D + H, QString()); }), err(4590));
    EXPECT_EQ(CollectionFixture::errorOf([&] { events->Update(3, 0, kCilla, kMeeting, D, D + H, QString()); }),
              err(4591));
    // Activity 1 itself may be changed by this user, but giving it to Bror is refused with the
    // number for adding, because the target name is the one out of reach.
    EXPECT_EQ(CollectionFixture::errorOf([&] { events->Update(1, 0, kBror, kMeeting, D, D + H, QString()); }),
              err(4590));
    EXPECT_EQ(CollectionFixture::errorOf([&] { events->Remove(3, 0); }), err(4592));
    // An unknown key is answered with the same error as one the user may not remove.
    EXPECT_EQ(CollectionFixture::errorOf([&] { events->Remove(999, 0); }), err(4592));
    EXPECT_EQ(events_(), before);
    EXPECT_EQ(count(QStringLiteral(R"(FROM "T_SyncEvents")")), marks);
    EXPECT_TRUE(log.calls.isEmpty());
}

// --- RemoveBefore: administrators only --------------------------------------------------------

struct RemoveBeforeCase {
    const char* label;
    TestSession (*session)();
    int32_t error; // 0: allowed
};

// An empty subclass gives the test below its own suite. Tests of the base class are not inherited,
// so they do not run a second time under this name.
class RemoveBeforeTest : public EditTest {};

TEST_P(RemoveBeforeTest, DeletesOldActivitiesButKeepsSeries)
{
    // Old: a single one, a series, and a series with a replacement that ended before the bound.
    const int32_t old = events->AddNew(kCilla, kMeeting, D - 10, D - 10 + H, QStringLiteral("Old"));
    const int32_t series = events->AddNew(kCilla, kMeeting, D - 20, D - 20 + H, QStringLiteral("Old series"));
    events->setRecurring(series, daily(5));
    // The series runs from D - 20 to D - 16 and its second occurrence is moved to D - 15, so
    // everything but recent ends before D. RemoveBefore still counts just two deletions, old and
    // replaced, as the series row is spared despite its age.
    const int32_t replaced = events->Update(series, 2, kCilla, kMeeting, D - 15, D - 15 + H, QStringLiteral("Swap"));
    const int32_t recent = events->AddNew(kCilla, kMeeting, D + 1, D + 1 + H, QStringLiteral("New"));
    const int before = events_();

    // The allowed session has to come last: the refused ones are checked against the unchanged row
    // count, and the admin call deletes rows.
    for (const RemoveBeforeCase& c : {RemoveBeforeCase{"Manager", managerSession, 4592},
                                      RemoveBeforeCase{"User", userSession, 4592},
                                      RemoveBeforeCase{"Admin", adminSession, 0}}) {
        SCOPED_TRACE(c.label);
        use(c.session());
        if (c.error != 0) {
            EXPECT_EQ(CollectionFixture::errorOf([&] { events->RemoveBefore(D); }), err(c.error));
            EXPECT_EQ(events_(), before);
            continue;
        }
        // The seed's three activities have no dates and stay.
        EXPECT_EQ(events->RemoveBefore(D), 2);
        EXPECT_FALSE(exists(old));
        EXPECT_FALSE(exists(replaced));
        EXPECT_TRUE(exists(series));
        EXPECT_TRUE(exists(recent));
        // The replaced occurrence stays hidden.
        EXPECT_EQ(exceptions(series).size(), 1u);
    }
}

// --- Clusters ---------------------------------------------------------------------------------

TEST_P(EditTest, SharedActivityOfThreeNames)
{
    const int32_t e = events->AddNew(kCilla, kMeeting, D + 9 * H, D + 10 * H, QStringLiteral("Board"));
    // A single activity belongs to no set.
    EXPECT_TRUE(sets->Enumerate(e).isEmpty());
    EXPECT_TRUE(sets->EnumerateArray(e).isEmpty());
    // Two calls give three clears. The check after Create shows that one Enumerate raises two of
    // them by itself.
    EXPECT_EQ(setLog.calls, (QStringList{QStringLiteral("OnClear"), QStringLiteral("OnClear"), QStringLiteral("OnClear")}));

    EXPECT_EQ(sets->Create(e), Variant(e));
    setLog.calls.clear();
    EXPECT_EQ(sets->Enumerate(e), Variant(e));
    EXPECT_EQ(setLog.calls, (QStringList{QStringLiteral("OnClear"), QStringLiteral("OnClear"),
                                         QStringLiteral("OnAdd(%1,4)").arg(e)}));

    f.exec(QStringLiteral(R"(UPDATE "T_SyncEvents" SET "SyncState" = 0)"));
    EXPECT_EQ(sets->Append(e, baseOneList({kBror, kDorte})), Variant(e));
    const std::vector<int32_t> m = members(e);
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(nameOf(m[1]), kBror);
    EXPECT_EQ(nameOf(m[2]), kDorte);
    for (int32_t id : m)
        EXPECT_EQ(times(id), std::make_pair(9, 10));
    // Marks to create only for the names with a mailbox.
    EXPECT_EQ(syncState(m[1]), -9);
    EXPECT_EQ(syncState(m[2]), 3);
    // The set can be asked for through any of its members; here Dorte's key gives all three, not
    // only the key row's.
    EXPECT_EQ(sets->EnumerateArray(m[2]).array().size(), 3);

    // All members change; the stop before the start is stored after it.
    EXPECT_EQ(sets->Update(e, 0, kHoliday, D + 12 * H, D + 11 * H, QStringLiteral("All")), Variant(e));
    for (int32_t id : m) {
        EXPECT_EQ(times(id), std::make_pair(11, 12));
        EXPECT_EQ(f.scalar(QStringLiteral(R"(SELECT "EvtType" FROM "T_Events" WHERE "EvtID" = %1)").arg(id)), kHoliday);
    }
    EXPECT_EQ(syncState(m[0]), 2);
    EXPECT_EQ(syncState(m[2]), 2);
    // An unknown key gives an empty result instead of an error.
    EXPECT_TRUE(sets->Update(999, 0, kHoliday, D, D + H, QString()).isEmpty());

    // One name in a list indexed from 0 removes that name only.
    EXPECT_EQ(sets->RemoveNames(e, baseZeroList({kBror})), e);
    // The key stays e because Cilla's row, which carries it, is still a member.
    EXPECT_EQ(members(e), (std::vector<int32_t>{m[0], m[2]}));
    // Removing the key row's name re-keys the set.
    EXPECT_EQ(sets->RemoveNames(e, baseOneList({kCilla})), m[2]);
    // With Cilla's row deleted the key e is of no more use, so RemoveNames returns the key that
    // the set has from then on. Callers must go on with the returned value.
    EXPECT_EQ(members(m[2]), std::vector<int32_t>{m[2]});
    EXPECT_EQ(syncState(m[0]), 1);
    // Detaching a name that is not in the set changes nothing.
    EXPECT_EQ(sets->Detach(m[2], kAlma), Variant(m[2]));

    EXPECT_EQ(sets->RemoveAll(m[2]), 0);
    EXPECT_FALSE(exists(m[2]));
    EXPECT_EQ(syncState(m[2]), 1);
    EXPECT_FALSE(exists(m[1]));
}

TEST_P(EditTest, RemoveNamesAndDetachDownToNothing)
{
    const int32_t e = addSet();
    // Name 0 is no member: it does not stand for every member.
    EXPECT_EQ(sets->RemoveNames(e, baseOneList({0})), e);
    EXPECT_EQ(members(e).size(), 3u);
    // A list without elements stands for the whole set.
    EXPECT_EQ(sets->RemoveNames(e, Variant(com::SafeArray::vector(1, 0))), 0);
    EXPECT_TRUE(members(e).empty());

    const int32_t e2 = addSet();
    // Naming all members one by one ends like the empty list does: no set is left, which is
    // reported as 0.
    EXPECT_EQ(sets->RemoveNames(e2, baseOneList({kCilla, kBror, kDorte})), 0);
    EXPECT_TRUE(members(e2).empty());

    const int32_t e3 = addSet();
    const std::vector<int32_t> m = members(e3);
    // Detach hands the key on as the key row leaves: e3, then m[1], then m[2], then 0. Each call
    // has to use the key returned by the one before.
    EXPECT_EQ(sets->Detach(e3, kCilla), Variant(m[1]));
    EXPECT_EQ(sets->Detach(m[1], kBror), Variant(m[2]));
    EXPECT_EQ(sets->Detach(m[2], kDorte), Variant(0));
    // This is where Detach differs from RemoveNames: the activities stay as single ones, with
    // EvtCluster back at 0.
    for (int32_t id : m) {
        EXPECT_TRUE(exists(id));
        EXPECT_EQ(clusterOf(id), 0);
    }
}

TEST_P(EditTest, RepeatingSharedActivityWithOneOccurrenceChangedTwice)
{
    const int32_t e = addSet();
    const std::vector<int32_t> m = members(e);
    sets->setRecurring(e, daily(5));
    // Each member stores its own copy of the rule. The count covers the whole table, so it also
    // relies on the seed having no repeating activities of this type.
    EXPECT_EQ(count(QStringLiteral(R"(FROM "T_Recurring" WHERE "RecurType" = 1)")), 3);
    f.exec(QStringLiteral(R"(UPDATE "T_SyncEvents" SET "SyncState" = 0)"));

    // Occurrence 2 falls on D + 1, so its new time is 24 + 15 = 39 to 40 hours after D. The result
    // is the key of a separate set that holds one replacement per member.
    const Variant first = sets->Update(e, 2, kMeeting, D + 1 + 15 * H, D + 1 + 16 * H, QStringLiteral("Later"));
    ASSERT_FALSE(first.isEmpty());
    const int32_t x = com::CLng(first);
    const std::vector<int32_t> xm = members(x);
    ASSERT_EQ(xm.size(), 3u);
    EXPECT_EQ(xm[0], x); // keyed by the copy of the first member
    EXPECT_EQ(nameOf(x), kCilla);
    // Members and replacements are paired by name and not by position, so each exception row is
    // checked against the replacement of its own member.
    const std::map<int32_t, int32_t> byName = replacementsByName(xm);
    for (int32_t id : m) {
        const int32_t r = byName.at(nameOf(id));
        EXPECT_EQ(times(r), std::make_pair(39, 40));
        EXPECT_EQ(exceptions(id), (std::vector<std::pair<int32_t, int32_t>>{{2, r}}));
    }
    EXPECT_EQ(syncState(m[0]), 2);
    EXPECT_EQ(syncState(m[2]), 2);
    // Origin leads from a replacement set back to the series it was taken from, and gives 0 for
    // the series itself.
    EXPECT_EQ(sets->Origin(x), e);
    EXPECT_EQ(sets->Origin(e), 0);
    // The rule still reads with exception rows in front of it.
    const IRecurringPtr rule = sets->Recurring(e);
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule->Mode(), 1);
    EXPECT_EQ(rule->Count(), 5);

    // Changed a second time: the first replacement set goes, each member keeps one exception row.
    const Variant second = sets->Update(e, 2, kMeeting, D + 1 + 17 * H, D + 1 + 18 * H, QStringLiteral("Later still"));
    ASSERT_FALSE(second.isEmpty());
    const int32_t x2 = com::CLng(second);
    EXPECT_NE(x2, x);
    for (int32_t id : xm)
        EXPECT_FALSE(exists(id));
    const std::vector<int32_t> x2m = members(x2);
    ASSERT_EQ(x2m.size(), 3u);
    const std::map<int32_t, int32_t> byName2 = replacementsByName(x2m);
    for (int32_t id : m)
        EXPECT_EQ(exceptions(id), (std::vector<std::pair<int32_t, int32_t>>{{2, byName2.at(nameOf(id))}}));
    // The listing shows the replacements in place of occurrence 2.
    std::vector<Hit> expected;
    // Three members with four remaining occurrences and three replacements make 15 hits. The list
    // is sorted afterwards because listing() returns its hits sorted.
    for (int32_t id : m)
        for (int32_t n : {1, 3, 4, 5})
            expected.emplace_back(id, n);
    for (int32_t id : x2m)
        expected.emplace_back(id, 0);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listing(), expected);

    // An occurrence removed: hidden, with nothing in its place.
    const int32_t gone = sets->RemoveInstance(e, 4);
    // RemoveInstance returns a key under which no activity is stored. Each member now has two
    // exception rows, for occurrences 2 and 4.
    EXPECT_TRUE(members(gone).empty());
    for (int32_t id : m)
        EXPECT_EQ(exceptions(id).size(), 2u);

    // After the commit there must be three rows for occurrence 2, one per member. Six would mean
    // that the second change had added exceptions instead of replacing the first ones.
    f.endUnit(true);
    const auto stored = f.sdb->select(
        QStringLiteral(R"(SELECT COUNT(*) FROM "T_Recurring" WHERE "RecurType" = 0 AND "RecurInst" = 2)"));
    EXPECT_EQ(com::CLng(stored[0][0]), 3);
}

TEST_P(EditTest, AnOccurrenceOfASetOfOneCanBeChanged)
{
    const int32_t e = events->AddNew(kCilla, kMeeting, D + 9 * H, D + 10 * H, QStringLiteral("Solo"));
    sets->Create(e);
    sets->setRecurring(e, daily(3));
    // With a single member the replacement and the key of its set are the same activity, so the
    // exception row can be compared with the returned key directly.
    const Variant x = sets->Update(e, 2, kMeeting, D + 1 + 11 * H, D + 1 + 12 * H, QStringLiteral("Moved"));
    ASSERT_FALSE(x.isEmpty());
    EXPECT_EQ(exceptions(e), (std::vector<std::pair<int32_t, int32_t>>{{2, com::CLng(x)}}));
}

// --- Clusters: who may ------------------------------------------------------------------------

struct RoleCase {
    const char* label;
    int32_t role;
    bool granted;
};

// A separate fixture, because its parameter pairs an engine with a role. It has no event log, as
// the test looks only at errors, log lines and table contents.
class ClustersGrantedTest : public ::testing::TestWithParam<std::tuple<Engine, RoleCase>> {
protected:
    void SetUp() override
    {
        PELMORA_SKIP_WITHOUT_SERVER(std::get<0>(GetParam()) == Engine::Postgres);
        const std::string skip = f.start(std::get<0>(GetParam()));
        if (!skip.empty())
            GTEST_SKIP() << skip;
        logState().level = 2;
        TestSession s = managerSession();
        // Everything but the role is taken from the manager's session, so a different outcome can
        // be put down to the role alone.
        s.role = std::get<1>(GetParam()).role;
        f.useSession(s);
        clsPermissions& p = f.root->Permissions();
        for (int32_t name : {kAlma, kBror, kCilla})
            p.setNameOwner(name, 2);
        p.setTypeOwner(kMeeting, kTeam);
        sets = f.root->CreateClusters();
    }
    void TearDown() override
    {
        sets.reset();
        f.stop();
        logState().level = 0;
    }
    CollectionFixture f;
    ClustersPtr sets;
};

TEST_P(ClustersGrantedTest, FollowsTheRoleAndRefusesBeforeWriting)
{
    const RoleCase& c = std::get<1>(GetParam());
    // A set of Cilla and Bror, made with the manager's rights.
    f.root->Permissions().setUserRole(esrManager);
    const int32_t e = f.root->CreateEvents()->AddNew(kCilla, kMeeting, D, D + H, QStringLiteral("Set"));
    sets->Create(e);
    sets->Append(e, baseOneList({kBror}));
    sets->setRecurring(e, EditTest::NewRule(1, 3));
    // The set had to be built before this, since the lesser roles may not create one. The same
    // sets object is used on, so the new role has to take effect without making the collection
    // again.
    f.root->Permissions().setUserRole(c.role);

    // Capturing starts after the setup, so the lines counted below come from Granted alone. A
    // refusal must log its role exactly once, and a grant must not log it.
    LogCapture capture;
    EXPECT_EQ(sets->Granted(3, e), c.granted);
    const bool refusedLine = capture.lines().filter(QStringLiteral("UserRole=") + QString::number(c.role)).size() == 1;
    EXPECT_EQ(refusedLine, !c.granted);
    if (c.granted)
        return;

    // The baselines are taken with the set and its rules already stored, so any row that a refused
    // call adds or removes shows as a difference.
    const int32_t rows = f.scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "T_Events")"));
    const int32_t recur = f.scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "T_Recurring")"));
    // Create and Append count as adding, and the three removals as removing. Detach and clearing
    // the rule count as changing, like Update. Update is tried for the whole set and for one
    // occurrence, because the second would write a replacement set.
    const std::vector<std::pair<int32_t, std::function<void()>>> writers{
        {4690, [&] { sets->Create(1); }},
        {4690, [&] { sets->Append(e, baseOneList({kAlma})); }},
        {4692, [&] { sets->RemoveInstance(e, 2); }},
        {4692, [&] { sets->RemoveNames(e, baseOneList({kBror})); }},
        {4692, [&] { sets->RemoveAll(e); }},
        {4691, [&] { sets->Update(e, 0, kMeeting, D, D + H, QString()); }},
        {4691, [&] { sets->Update(e, 2, kMeeting, D, D + H, QString()); }},
        {4691, [&] { sets->Detach(e, kBror); }},
        {4691, [&] { sets->setRecurring(e, nullptr); }},
    };
    for (const auto& [number, call] : writers)
        EXPECT_EQ(CollectionFixture::errorOf(call), err(number));
    EXPECT_EQ(f.scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "T_Events")")), rows);
    EXPECT_EQ(f.scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "T_Recurring")")), recur);
    // The totals alone would miss a member that was detached but kept, so the set must also still
    // have its two members, Cilla and Bror.
    EXPECT_EQ(f.scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "T_Events" WHERE "EvtCluster" = %1)").arg(e)), 2);
}

INSTANTIATE_TEST_SUITE_P(Engines, EditTest, allEngines(), engineParamName);
INSTANTIATE_TEST_SUITE_P(Engines, RemoveBeforeTest, allEngines(), engineParamName);
INSTANTIATE_TEST_SUITE_P(
    Roles, ClustersGrantedTest,
    ::testing::Combine(allEngines(), ::testing::Values(RoleCase{"Admin", esrAdmin, true},
                                                       RoleCase{"Manager", esrManager, true},
                                                       RoleCase{"User", esrUser, false},
                                                       RoleCase{"None", esrNone, false})),
    [](const auto& info) {
        // The engine name and the role label together keep the generated test names distinct.
        // GoogleTest accepts only letters, digits and underscores in them, so a new label must not
        // contain spaces.
        return engineName(std::get<0>(info.param)) + std::string(std::get<1>(info.param).label);
    });

} // namespace
