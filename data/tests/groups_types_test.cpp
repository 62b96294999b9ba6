// Groups, activity types and their membership in groups, on a seeded database of each engine.
#include "data/Groups.h"
#include "data/Types.h"
#include "data/modPelmoraData.h"
#include "data/tests/suite.h"
#include "platform/com/comerror.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <tuple>

using namespace PelmoraData;
using namespace datatest;
using com::Variant;

namespace {

// Every event of both collections as text, in the order raised.
class Recorder : public GroupsEvents, public TypesEvents {
public:
    // Both collections write to this one list, so it also shows the order between them. Tests
    // clear it just before the call they examine.
    QStringList calls;
    // One override serves both collections, so the text does not tell which of them was cleared.
    void OnClear() override { calls << QStringLiteral("OnClear"); }
    // Three values mean a group, four mean a type: OnAdd(4,Team,3) and OnAdd(4,Vault,0,6) share a
    // key but cannot be confused.
    void OnAdd(int32_t Key, const QString& Name, int32_t OwnerKey) override
    {
        calls << QStringLiteral("OnAdd(%1,%2,%3)").arg(Key).arg(Name).arg(OwnerKey);
    }
    void OnUpdate(int32_t Key, const QString& Name, int32_t OwnerKey) override
    {
        calls << QStringLiteral("OnUpdate(%1,%2,%3)").arg(Key).arg(Name).arg(OwnerKey);
    }
    void OnAdd(int32_t Key, const QString& Name, int32_t Color, int32_t OwnerKey) override
    {
        calls << QStringLiteral("OnAdd(%1,%2,%3,%4)").arg(Key).arg(Name).arg(Color).arg(OwnerKey);
    }
    void OnUpdate(int32_t Key, const QString& Name, int32_t Color, int32_t OwnerKey) override
    {
        calls << QStringLiteral("OnUpdate(%1,%2,%3,%4)").arg(Key).arg(Name).arg(Color).arg(OwnerKey);
    }
    // Shared by both collections like OnClear; the test has to know which one it called.
    void OnRemove(int32_t Key) override { calls << QStringLiteral("OnRemove(%1)").arg(Key); }
    // The keys arrive as text here, unlike in the other events, but they hold the same digits, so
    // tests can build the expected line from numbers.
    void OnMapped(const QString& TypeKey, const QString& GroupKey) override
    {
        calls << QStringLiteral("OnMapped(%1,%2)").arg(TypeKey, GroupKey);
    }
    void OnUnmapped(const QString& TypeKey, const QString& GroupKey) override
    {
        calls << QStringLiteral("OnUnmapped(%1,%2)").arg(TypeKey, GroupKey);
    }
};

// Log lines end with "(id/name)" of whatever member set those fields last; compare the rest.
bool hasLine(const QStringList& lines, const QString& start)
{
    // Callers end the prefix at the opening bracket where they can, so that "ID=5(" does not also
    // match a line about 50.
    for (const QString& l : lines)
        if (l.startsWith(start))
            return true;
    return false;
}

// The state and helpers of the suite: both collections wired to a recorder, and the log captured.
class CollectionsParts : protected CollectionFixture {
protected:
    // Needs the Root, so start() must have succeeded before this is called.
    void attach()
    {
        groups = root->CreateGroups();
        types = root->CreateTypes();
        groups->events().connect(&rec);
        types->events().connect(&rec);
    }
    void detach()
    {
        groups.reset();
        types.reset();
    }
    // Logs in and reads what the session would have read: the visible groups, the visible types
    // and those offered in Team.
    void loginAndRead(const TestSession& s)
    {
        // This empties the owner maps, so it has to come before the reads that fill them.
        useSession(s);
        // Throwaway collections do the reading. They share the Root's permissions with the members
        // below but are not connected to the recorder, and the members keep their own state, such
        // as the current group.
        root->CreateGroups()->Enumerate();
        auto reader = root->CreateTypes();
        reader->EnumerateAll();
        // Adds the owners of types that the account cannot see but Team offers. For cilla,
        // EnumerateAll brings Meeting and Spare, and this brings Holiday and Travel.
        reader->Enumerate(kTeam);
        // Drops events from calls the test made before logging in; the readers above add none.
        rec.calls.clear();
    }

    LogCapture log;
    Recorder rec;
    // Declared after the recorder and so destroyed before it, because attach() gives its address
    // to their events.
    GroupsPtr groups;
    TypesPtr types;
};

// For tests that need no table of cases: the engine is the whole parameter.
class Collections : public SuiteTest<Engine, CollectionsParts> {};

// For table-driven tests: the parameter pairs an engine with one case, and param() hands the test
// the case.
template <class Case>
class CollectionCases : public SuiteTest<std::tuple<Engine, Case>, CollectionsParts> {};

// --- Granted -------------------------------------------------------------------------------

struct GrantCase {
    const char* name;
    Sess session;
    bool read; // the session has enumerated its visible groups and types
    // Decides which collection is asked, and with it how to read the key: 4 is Team for groups but
    // Vault for types.
    bool ofTypes;
    // 1 adds, 2 deletes and 3 edits.
    int32_t operation;
    // 0 where there is no item yet, as in adding; 99 is a key that no row has.
    int32_t id;
    bool granted;
};

class Granted : public CollectionCases<GrantCase> {};

// Granted is called directly and changes nothing, so each case checks the answer alone. How a
// refusal turns into an error is left to the tests of the calls that change data.
TEST_P(Granted, AnswersFromRoleAndOwnerMaps)
{
    const GrantCase& c = param();
    // The other branch sets role and groups but leaves the owner maps empty. A key whose owner is
    // not known is then refused even to an administrator, apart from the standard groups.
    if (c.read)
        loginAndRead(sessionOf(c.session));
    else
        useSession(sessionOf(c.session));
    const bool answer = c.ofTypes ? types->Granted(c.operation, c.id) : groups->Granted(c.operation, c.id);
    EXPECT_EQ(answer, c.granted);
}

// Outside the standard groups the answer takes two steps: find the item's owner group, then that
// group's owner, and look for the account in the latter. For bror, Project belongs to 4, 4 belongs
// to 3, and he is in 3, so he may edit it. Travel belongs to 5, 5 belongs to 2, and he is in 2.
// Team belongs to 3, but he cannot see the standard groups, so the owner of 3 is missing from his
// map and he is refused.
const GrantCase kGrantCases[] = {
    // Groups: adding is for administrators; the standard groups may be edited, never deleted.
    {"GroupAddAdmin", Sess::Admin, true, false, 1, 0, true},
    {"GroupAddManager", Sess::Manager, true, false, 1, 0, false},
    {"GroupAddUser", Sess::User, true, false, 1, 0, false},
    {"GroupEditStandardAdmin", Sess::Admin, true, false, 3, 2, true},
    {"GroupEditStandardManager", Sess::Manager, true, false, 3, 2, true},
    {"GroupEditStandardUser", Sess::User, false, false, 3, 2, true},
    {"GroupDeleteStandardAdmin", Sess::Admin, true, false, 2, 3, false},
    {"GroupDeleteStandardUser", Sess::User, true, false, 2, 3, false},
    // Others: the name must be in the group that owns the group's owner group.
    {"GroupEditTeamAdmin", Sess::Admin, true, false, 3, kTeam, true},
    {"GroupEditTeamManager", Sess::Manager, true, false, 3, kTeam, false},
    {"GroupDeleteSecretAdmin", Sess::Admin, true, false, 2, kSecret, true},
    {"GroupEditProjectManager", Sess::Manager, true, false, 3, kProject, true},
    {"GroupDeleteProjectUser", Sess::User, true, false, 2, kProject, true},
    {"GroupEditBoardManager", Sess::Manager, true, false, 3, kBoard, false},
    {"GroupEditBoardUser", Sess::User, true, false, 3, kBoard, false},
    {"GroupEditUnreadAdmin", Sess::Admin, false, false, 3, kTeam, false},
    {"GroupEditUnreadUser", Sess::User, false, false, 3, kProject, false},
    {"GroupEditMissingAdmin", Sess::Admin, true, false, 3, 99, false},
    // Types: adding is for administrators whatever the key.
    {"TypeAddAdmin", Sess::Admin, false, true, 1, 99, true},
    {"TypeAddManager", Sess::Manager, true, true, 1, 0, false},
    {"TypeAddUser", Sess::User, true, true, 1, 0, false},
    {"TypeEditMeetingAdmin", Sess::Admin, true, true, 3, kMeeting, true},
    {"TypeDeleteHolidayAdmin", Sess::Admin, true, true, 2, kHoliday, true},
    {"TypeEditMeetingManager", Sess::Manager, true, true, 3, kMeeting, true},
    {"TypeEditTravelManager", Sess::Manager, true, true, 3, kTravel, true},
    {"TypeDeleteHolidayManager", Sess::Manager, true, true, 2, kHoliday, false},
    {"TypeEditMeetingUser", Sess::User, true, true, 3, kMeeting, true},
    {"TypeEditTravelUser", Sess::User, true, true, 3, kTravel, false},
    {"TypeEditUnreadAdmin", Sess::Admin, false, true, 3, kMeeting, false},
    {"TypeEditUnreadUser", Sess::User, false, true, 3, kMeeting, false},
};

// Runs each case once on each engine, so a rule that holds on one of them alone shows up as a
// failure.
INSTANTIATE_TEST_SUITE_P(Engines, Granted, ::testing::Combine(allEngines(), ::testing::ValuesIn(kGrantCases)),
                         caseName<GrantCase>);

TEST_P(Collections, RefusalsLogTheMaps)
{
    loginAndRead(userSession());
    // Logging in writes lines of its own, which would mix with those of the question below.
    log.clear();
    // Board is not visible to cilla, so her map has no owner for it.
    EXPECT_FALSE(groups->Granted(3, kBoard));
    QStringList lines = log.lines();
    EXPECT_TRUE(hasLine(lines, QStringLiteral("DAT-GRP--GRANT: OPC=3, ID=5("))) << lines.join('\n').toStdString();
    EXPECT_TRUE(hasLine(lines, QStringLiteral("DAT-GRP--GRANT: UserRole=3(")));
    // Maps are written as key<value with a bar after each entry: here groups 3 and 4, both holding
    // name 4.
    EXPECT_TRUE(hasLine(lines, QStringLiteral("DAT-GRP--GRANT: UserGroups:3<4|4<4|(")));
    // Just Team and Project are listed, because these are the groups cilla can see.
    EXPECT_TRUE(hasLine(lines, QStringLiteral("DAT-GRP--GRANT: GroupOwners:4<3|7<4|(")));

    log.clear();
    EXPECT_FALSE(types->Granted(2, kTravel));
    lines = log.lines();
    EXPECT_TRUE(hasLine(lines, QStringLiteral("DAT-TYP--GRANT: UserGroups:3<4|4<4|(")));
    EXPECT_TRUE(hasLine(lines, QStringLiteral("DAT-TYP--GRANT: GroupOwners:4<3|7<4|(")));
    // This map is checked by one entry instead of in full: 3<5, Travel owned by Board. The bar in
    // front of it below keeps a longer key that ends in 3 from matching.
    EXPECT_EQ(lines.filter(QStringLiteral("DAT-TYP--GRANT: TypeOwners:")).size(), 1);
    EXPECT_EQ(lines.filter(QStringLiteral("|3<5|")).size(), 1) << lines.join('\n').toStdString();
}

// --- Map and Unmap -------------------------------------------------------------------------

// Positions are written with letters for the test's own types: "A1 B2 C3".
struct MapCase {
    const char* name;
    // May hold shared positions or gaps, as in "A1 B1 C2" or "A1 B3", since the rows are written
    // by raw SQL.
    const char* before;   // the group's offers before
    char item;            // the type to map or unmap (a letter of `before`, or a new type)
    // 0 stands for no position: a new type goes to the end, and a type that is already offered
    // stays where it is.
    int32_t position;     // Map only
    bool unmap;
    const char* after;    // ordered by position, then key
    const char* events;   // "M" OnMapped, "U" OnUnmapped, in order
    int32_t error;        // 0 or the string-table number
};

// Gives each case an empty group and its own types, all of which the plain user may change, so
// that permissions never decide the outcome here.
class Membership : public CollectionCases<MapCase> {
protected:
    void SetUp() override
    {
        CollectionCases<MapCase>::SetUp();
        // A skip inside the base SetUp ends that function but not this one, and without a database
        // the helpers below have no Root to work on.
        if (IsSkipped())
            return;
        // A group that users may change: owned by Team, whose owner group is Users.
        group = addGroupRow(QStringLiteral("Shifts"), kTeam, 5);
        for (char c = 'A'; c <= 'F'; ++c)
            keys[c] = addTypeRow(QStringLiteral("Type %1").arg(QLatin1Char(c)), kTeam);
        // Has to follow the inserts: the reads put the owners of the new rows into the maps, and
        // without these every Map and Unmap would be refused.
        loginAndRead(userSession());
    }
    // Reads the letter first and takes the rest as the number, so positions may have several
    // digits. An empty layout gives no parts and offers nothing. Letters must be among those made
    // in SetUp.
    void offer(const char* layout)
    {
        for (const QString& part : QString::fromLatin1(layout).split(' ', Qt::SkipEmptyParts))
            offerType(keys[part.at(0).toLatin1()], group, part.mid(1).toInt());
    }
    // Reads the table and not the collection, so it shows what was stored. A type that is none of
    // the lettered ones appears as "?" and makes the comparison fail.
    QString positions()
    {
        QStringList out;
        for (const auto& [type, pos] : typePositions(group)) {
            char letter = '?';
            for (const auto& [c, k] : keys)
                if (k == type)
                    letter = c;
            out << QStringLiteral("%1%2").arg(QLatin1Char(letter)).arg(pos);
        }
        return out.join(' ');
    }
    // Compares whole texts including both keys, so an event for another type or group becomes "?"
    // and is not taken for the right one.
    QString events(char item) const
    {
        QString out;
        const QString mapped = QStringLiteral("OnMapped(%1,%2)").arg(keys.at(item)).arg(group);
        const QString unmapped = QStringLiteral("OnUnmapped(%1,%2)").arg(keys.at(item)).arg(group);
        for (const QString& call : rec.calls) {
            if (call == mapped)
                out += 'M';
            else if (call == unmapped)
                out += 'U';
            else
                out += '?';
        }
        return out;
    }

    int32_t group = 0;
    std::map<char, int32_t> keys;
};

TEST_P(Membership, PositionsAndEvents)
{
    const MapCase& c = param();
    offer(c.before);
    rec.calls.clear();
    const int32_t item = keys[c.item];
    int32_t result = 0;
    // If the call raises, result keeps its 0, and so it is compared below just for the cases that
    // expect success.
    const int32_t error = errorOf([&] { result = c.unmap ? types->Unmap(item, group) : types->Map(item, group, c.position); });
    // The table holds string-table numbers; err() turns them into the numbers that are raised.
    EXPECT_EQ(error, c.error ? err(c.error) : 0);
    if (!c.error) {
        EXPECT_EQ(result, item);
    }
    // Checked after an expected error too: a refused call must leave the offers as they were.
    EXPECT_EQ(positions().toStdString(), c.after);
    EXPECT_EQ(events(c.item).toStdString(), c.events) << rec.calls.join(' ').toStdString();
}

// Map moves nothing but the type it is given: C put at 1 in "A1 B2 C3" gives "A1 C1 B2", and A put
// at 7 stays at 7. It raises an event just when the type is new to the group. Unmap renumbers what
// is left from 1, in order of position and then key, which also mends older faults in the
// numbering: "A1 B1 C2 D3" without D becomes "A1 B2 C3", and so does "A1 B3 C4 D5".
const MapCase kMapCases[] = {
    {"AppendToEmptyGroup", "", 'D', 0, false, "D1", "M", 0},
    {"AppendAfterMembers", "A1 B2 C3", 'D', 0, false, "A1 B2 C3 D4", "M", 0},
    {"NewAtFirstSharesPosition", "A1 B2 C3", 'D', 1, false, "A1 D1 B2 C3", "M", 0},
    {"NewAtItsOwnEnd", "A1 B2 C3", 'D', 4, false, "A1 B2 C3 D4", "M", 0},
    {"MemberSamePosition", "A1 B2 C3", 'B', 2, false, "A1 B2 C3", "", 0},
    {"MemberNoPosition", "A1 B2 C3", 'B', 0, false, "A1 B2 C3", "", 0},
    {"MemberMovedAloneToFront", "A1 B2 C3", 'C', 1, false, "A1 C1 B2", "", 0},
    {"MemberMovedPastEnd", "A1 B2 C3", 'A', 7, false, "B2 C3 A7", "", 0},
    {"UnmapMiddleOfFive", "A1 B2 C3 D4 E5", 'C', 0, true, "A1 B2 D3 E4", "U", 0},
    {"UnmapFirst", "A1 B2 C3", 'A', 0, true, "B1 C2", "U", 0},
    {"UnmapLast", "A1 B2 C3", 'C', 0, true, "A1 B2", "U", 0},
    {"UnmapOnlyMember", "A1", 'A', 0, true, "", "U", 0},
    {"UnmapClosesSharedPositions", "A1 B1 C2 D3", 'D', 0, true, "A1 B2 C3", "U", 0},
    {"UnmapClosesOldGap", "A1 B3 C4 D5", 'D', 0, true, "A1 B2 C3", "U", 0},
    {"UnmapNotMember", "A1 B2", 'C', 0, true, "A1 B2", "", 4396},
};

INSTANTIATE_TEST_SUITE_P(Engines, Membership, ::testing::Combine(allEngines(), ::testing::ValuesIn(kMapCases)),
                         caseName<MapCase>);

// Like Membership, but the group starts without offers and without types of its own; each test
// adds what it needs.
class MembershipChecks : public Collections {
protected:
    void SetUp() override
    {
        Collections::SetUp();
        if (IsSkipped())
            return;
        group = addGroupRow(QStringLiteral("Shifts"), kTeam, 5);
        loginAndRead(userSession());
    }
    int32_t group = 0;
};

TEST_P(MembershipChecks, EmptyMembershipTable)
{
    // Empties the offers of all groups, not just this one, which leads to a different error from
    // the 4396 raised when the type is missing but other offers exist.
    exec(QStringLiteral(R"(DELETE FROM "T_MapTypes")"));
    EXPECT_EQ(errorOf([&] { types->Unmap(kMeeting, group); }), err(4395));
    // Called without a position in an empty group, so the type gets 1.
    EXPECT_EQ(types->Map(kMeeting, group), kMeeting);
    EXPECT_EQ(typePositions(group), (std::vector<std::pair<int32_t, int32_t>>{{kMeeting, 1}}));
    // A single event: the failed Unmap before it raised none.
    EXPECT_EQ(rec.calls, QStringList{QStringLiteral("OnMapped(1,%1)").arg(group)});
}

TEST_P(MembershipChecks, GroupIsAskedBeforeTheItem)
{
    // Board may not be changed by this user, and neither may Vault.
    EXPECT_EQ(errorOf([&] { types->Map(kVault, kBoard); }), err(4191));
    // Travel is offered in Board, so the refusal comes from the group and not from a missing
    // offer.
    EXPECT_EQ(errorOf([&] { types->Unmap(kTravel, kBoard); }), err(4191));
    // The group may be changed but Vault may not, and the number now names the item. Map and Unmap
    // have separate numbers for this, 4391 and 4392.
    EXPECT_EQ(errorOf([&] { types->Map(kVault, group); }), err(4391));
    // Map would refuse Holiday to this user, so the offer is made by raw SQL.
    offerType(kHoliday, group, 1);
    EXPECT_EQ(errorOf([&] { types->Unmap(kHoliday, group); }), err(4392));
    EXPECT_EQ(typePositions(group), (std::vector<std::pair<int32_t, int32_t>>{{kHoliday, 1}}));
    EXPECT_EQ(typePositions(kBoard), (std::vector<std::pair<int32_t, int32_t>>{{kTravel, 1}}));
    EXPECT_TRUE(rec.calls.isEmpty());
}

TEST_P(MembershipChecks, MappingIntoStandardGroupsKeepsWorking)
{
    // Users may not be renamed by cilla, yet the edit question is granted for standard groups, and
    // that is the one Map and Unmap ask.
    EXPECT_EQ(types->Map(kMeeting, esgUsers, 1), kMeeting);
    EXPECT_EQ(types->Unmap(kMeeting, esgUsers), kMeeting);
    EXPECT_TRUE(typePositions(esgUsers).empty());
}

TEST_P(MembershipChecks, TiesListInKeyOrder)
{
    const int32_t a = addTypeRow(QStringLiteral("First"), kTeam);
    const int32_t b = addTypeRow(QStringLiteral("Second"), kTeam);
    const int32_t c = addTypeRow(QStringLiteral("Third"), kTeam);
    // Written in an order that is neither by key nor by position, so the expected a, c, b can come
    // from sorting alone: a and c share position 1, and a has the lower key.
    offerType(c, group, 1);
    offerType(b, group, 2);
    offerType(a, group, 1);
    EXPECT_EQ(keysOf(types->EnumerateArray(group)), (std::vector<int32_t>{a, c, b}));
    types->Enumerate(group);
    // The first call is OnClear and is left out. The 0 is the colour that addTypeRow() stores.
    EXPECT_EQ(rec.calls.mid(1, 3), (QStringList{QStringLiteral("OnAdd(%1,First,0,4)").arg(a),
                                                 QStringLiteral("OnAdd(%1,Third,0,4)").arg(c),
                                                 QStringLiteral("OnAdd(%1,Second,0,4)").arg(b)}));
}

TEST_P(MembershipChecks, RepairStopsAtARefusedMember)
{
    const int32_t a = addTypeRow(QStringLiteral("A"), kTeam);
    const int32_t b = addTypeRow(QStringLiteral("B"), kTeam);
    const int32_t e = addTypeRow(QStringLiteral("E"), kTeam);
    for (const auto& [type, pos] : std::vector<std::pair<int32_t, int32_t>>{{a, 1}, {b, 2}, {kMeeting, 3}, {kHoliday, 4}, {e, 5}})
        offerType(type, group, pos);
    // The types were added after the login, so their owners are not in the maps yet. Without this
    // read, Unmap would be refused.
    root->CreateTypes()->Enumerate(group);
    log.clear();
    // The result is that of a full success, although the renumbering stops halfway.
    EXPECT_EQ(types->Unmap(b, group), b);
    // Meeting moves up; Holiday may not be changed by this user, so the repair stops there.
    EXPECT_EQ(typePositions(group),
              (std::vector<std::pair<int32_t, int32_t>>{{a, 1}, {kMeeting, 2}, {kHoliday, 4}, {e, 5}}));
    EXPECT_EQ(log.lines().filter(QStringLiteral("RepairPositions(%1) stopped").arg(group)).size(), 1)
        << log.lines().join('\n').toStdString();
    // The last line shows the item that was asked about last, which proves that the repair got as
    // far as Holiday and did not go on to E.
    EXPECT_TRUE(log.lines().last().startsWith(QStringLiteral("DAT-TYP--GRANT: Done(%1/").arg(kHoliday)));
}

TEST_P(MembershipChecks, RepairFailingInTheEngineLeavesTheUnitUsable)
{
    const int32_t a = addTypeRow(QStringLiteral("A"), kTeam);
    const int32_t b = addTypeRow(QStringLiteral("B"), kTeam);
    const int32_t c = addTypeRow(QStringLiteral("C"), kTeam);
    const int32_t d = addTypeRow(QStringLiteral("D"), kTeam);
    for (const auto& [type, pos] : std::vector<std::pair<int32_t, int32_t>>{{a, 1}, {b, 2}, {c, 3}, {d, 4}})
        offerType(type, group, pos);
    root->CreateTypes()->Enumerate(group);
    // Lets B be removed and C move from 3 to 2, then fails when D should move from 4 to 3.
    failTypeMoves(d);
    EXPECT_EQ(types->Unmap(b, group), b);
    // The unit of work commits what Unmap and the repair did before the failure.
    endUnit(true);
    // On PostgreSQL an error that is not contained would turn the commit into a rollback and bring
    // B back. Finding A1 C2 D4 shows that just the failed move was undone.
    EXPECT_EQ(typePositions(group), (std::vector<std::pair<int32_t, int32_t>>{{a, 1}, {c, 2}, {d, 4}}));
    EXPECT_EQ(log.lines().filter(QStringLiteral("RepairPositions(%1) stopped").arg(group)).size(), 1);
}

TEST_P(MembershipChecks, MapLogLines)
{
    log.clear();
    types->Map(kMeeting, group);
    const QStringList lines = log.lines();
    ASSERT_FALSE(lines.isEmpty());
    // The 1 after the bracket is Meeting, the type being mapped.
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("DAT-TYP--MAP: GroupID=%1(1/").arg(group)));
    // The permission questions set the fields that the last line shows.
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("DAT-TYP--GRANT: Done(1/")));
}

// --- Types ---------------------------------------------------------------------------------

TEST_P(Collections, TypesEnumerateOfferedByPosition)
{
    // The maps start empty here, so the owner checked further down can come from nothing but the
    // listing itself.
    useSession(userSession());
    // Holiday and Travel are counted although cilla cannot see them: what a group offers is listed
    // whatever the owner of the type.
    EXPECT_EQ(types->Enumerate(kTeam), 3);
    EXPECT_EQ(types->Group(), kTeam);
    EXPECT_EQ(rec.calls, (QStringList{QStringLiteral("OnClear"), QStringLiteral("OnAdd(1,Meeting,16711680,4)"),
                                      QStringLiteral("OnAdd(2,Holiday,65280,2)"), QStringLiteral("OnAdd(3,Travel,255,5)")}));
    EXPECT_EQ(root->Permissions().TypeOwner(kTravel), kBoard);
    EXPECT_EQ(keysOf(types->EnumerateArray(kBoard)), std::vector<int32_t>{kTravel});
    // The array form sets the current group as well, not just the form that raises events.
    EXPECT_EQ(types->Group(), kBoard);
}

TEST_P(Collections, TypesEmptyListsAndEmptyText)
{
    useSession(userSession());
    const int32_t empty = addGroupRow(QStringLiteral("Empty"), kTeam, 9);
    EXPECT_EQ(types->Enumerate(empty), 0);
    // OnClear comes even when nothing follows, so a listener can empty its view.
    EXPECT_EQ(rec.calls, QStringList{QStringLiteral("OnClear")});
    EXPECT_EQ(types->Group(), empty);
    // With no rows the array forms return an empty text and not an empty array, so callers must
    // test for that before indexing.
    EXPECT_EQ(types->EnumerateArray(empty), Variant(QString()));
    // Every type is offered somewhere: no unused type.
    offerType(kSpare, empty, 1);
    // Spare and Vault are the two types that the seed offers nowhere, so no unused type is left
    // after this.
    offerType(kVault, empty, 2);
    EXPECT_EQ(types->EnumerateUnusedArray(), Variant(QString()));
    // An account without a name sees no type.
    useSession({"Nobody", QStringLiteral("nobody"), 0, esrUser, {}});
    EXPECT_EQ(types->EnumerateAllArray(), Variant(QString()));
    rec.calls.clear();
    EXPECT_EQ(types->EnumerateAll(), 0);
    EXPECT_EQ(rec.calls, QStringList{QStringLiteral("OnClear")});
}

TEST_P(Collections, TypesListingsLogTheirOperation)
{
    useSession(userSession());
    // Each listing must write its own tag as its first line; the results follow the order of the
    // calls.
    EXPECT_EQ(firstLogLines(log, {[&] { types->Enumerate(kTeam); }, [&] { types->EnumerateAll(); },
                                  [&] { types->EnumerateUnused(); }, [&] { types->EnumerateArray(kTeam); },
                                  [&] { types->EnumerateAllArray(); }, [&] { types->EnumerateUnusedArray(); }}),
              (QStringList{"DAT-TYP--ENUM: GroupID=4", "DAT-TYP--ENUMALL: ", "DAT-TYP--ENUMUNUSED: ",
                           "DAT-TYP--ENUMARR: GroupID=4", "DAT-TYP--ENUMALLARR: ", "DAT-TYP--ENUMUNUSEDARR: "}));
}

TEST_P(Collections, TypesUnusedIgnoresVisibility)
{
    useSession(userSession());
    EXPECT_EQ(types->EnumerateAll(), 2); // Meeting and Spare
    // 0 means the owner is not known: Secret, which owns Vault, does not hold cilla's name, so
    // EnumerateAll passed it over.
    EXPECT_EQ(root->Permissions().TypeOwner(kVault), 0);
    rec.calls.clear();
    EXPECT_EQ(types->EnumerateUnused(), 2);
    // An ASSERT, because the lines below take the first entry and the rest apart.
    ASSERT_EQ(rec.calls.size(), 3);
    EXPECT_EQ(rec.calls.first(), QStringLiteral("OnClear"));
    QStringList added = rec.calls.mid(1);
    // No order is promised for unused types, so the calls are sorted before they are compared.
    added.sort();
    EXPECT_EQ(added, (QStringList{QStringLiteral("OnAdd(4,Vault,0,6)"), QStringLiteral("OnAdd(5,Spare,12632256,4)")}));
    // Listing unused types records their owners too, even for a type the account cannot see.
    EXPECT_EQ(root->Permissions().TypeOwner(kVault), kSecret);
    Variant unused = types->EnumerateUnusedArray();
    std::vector<int32_t> keys = keysOf(unused);
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<int32_t>{kVault, kSpare}));
    EXPECT_EQ(unused.array().lbound(), 0);
}

TEST_P(Collections, TypesAddNew)
{
    useSession(userSession());
    const int32_t before = scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "T_Types")"));
    // Owning the target group does not help: adding depends on the role alone.
    EXPECT_EQ(errorOf([&] { types->AddNew(QStringLiteral("Lunch"), 99, kTeam); }), err(4390));
    EXPECT_EQ(scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "T_Types")")), before);

    // The owner maps are empty after this, which does not matter for adding.
    useSession(adminSession());
    const int32_t key = types->AddNew(QStringLiteral("Lunch"), 99, kTeam);
    EXPECT_GT(key, kSpare);
    EXPECT_EQ(rec.calls, QStringList{QStringLiteral("OnAdd(%1,Lunch,99,4)").arg(key)});
    // The new type can be edited at once, without another listing, because its owner is recorded
    // when it is added.
    EXPECT_EQ(root->Permissions().TypeOwner(key), kTeam);
    EXPECT_TRUE(typePositions(kTeam).size() == 3); // in no group yet

    const int32_t ownerless = types->AddNew(QStringLiteral("Loose"), 1);
    // scalar() reads Null as 0, so this holds whether no owner is stored as 0 or as Null.
    EXPECT_EQ(scalar(QStringLiteral(R"(SELECT "TypeOwner" FROM "T_Types" WHERE "TypeID" = %1)").arg(ownerless)), 0);
}

TEST_P(Collections, TypesUpdateRemoveQuery)
{
    loginAndRead(adminSession());
    EXPECT_EQ(types->Update(kMeeting, QStringLiteral("Meet"), 7, kTeam), kMeeting);
    EXPECT_EQ(rec.calls, QStringList{QStringLiteral("OnUpdate(1,Meet,7,4)")});

    // A type that is gone: no event, result 0 (Update as the Part says; Remove as mended).
    const int32_t gone = addTypeRow(QStringLiteral("Gone"), kTeam);
    // Puts the owner of the new type into the maps while the row still exists. The calls below
    // then pass the permission check and reach the missing row, where they would otherwise end in
    // a refusal.
    root->CreateTypes()->EnumerateUnused();
    exec(QStringLiteral(R"(DELETE FROM "T_Types" WHERE "TypeID" = %1)").arg(gone));
    rec.calls.clear();
    log.clear();
    EXPECT_EQ(types->Update(gone, QStringLiteral("Back"), 1, kTeam), 0);
    // Remove gives 0 on success as well, so the missing event and the log line are what tell the
    // two apart.
    EXPECT_EQ(types->Remove(gone), 0);
    EXPECT_TRUE(rec.calls.isEmpty()) << rec.calls.join(' ').toStdString();
    EXPECT_TRUE(hasLine(log.lines(), QStringLiteral("DAT-TYP--GRANT: No activity type was removed.(%1/").arg(gone)))
        << log.lines().join('\n').toStdString();

    // Query: a missing key leaves the out values; a null text reads "".
    QString name = QStringLiteral("keep");
    int32_t color = 5, owner = 6;
    EXPECT_EQ(types->Query(99, name, color, owner), 0);
    EXPECT_EQ(name, QStringLiteral("keep"));
    EXPECT_EQ(color, 5);
    EXPECT_EQ(owner, 6);
    // QueryVariant, unlike Query, overwrites its out values for a missing key: the Null becomes an
    // empty text and the numbers become 0.
    Variant vName = Variant::null(), vColor, vOwner;
    EXPECT_EQ(types->QueryVariant(99, vName, vColor, vOwner), 0);
    EXPECT_EQ(vName, Variant(QString()));
    EXPECT_EQ(vColor, Variant(int32_t(0)));
    EXPECT_EQ(vOwner, Variant(int32_t(0)));

    exec(QStringLiteral(R"(UPDATE "T_Types" SET "TypeText" = NULL WHERE "TypeID" = %1)").arg(kSpare));
    // The row exists this time, so "keep" must be replaced even though the stored text is Null.
    EXPECT_EQ(types->Query(kSpare, name, color, owner), kSpare);
    EXPECT_EQ(name, QString());
    EXPECT_EQ(owner, kTeam);
    rec.calls.clear();
    types->EnumerateUnused();
    EXPECT_TRUE(rec.calls.contains(QStringLiteral("OnAdd(5,,12632256,4)"))) << rec.calls.join(' ').toStdString();
    EXPECT_EQ(types->QueryVariant(kMeeting, vName, vColor, vOwner), kMeeting);
    EXPECT_EQ(vName, Variant(QStringLiteral("Meet")));
    EXPECT_EQ(vColor, Variant(int32_t(7)));
}

TEST_P(Collections, TypeRemovedWithItsActivities)
{
    loginAndRead(userSession());
    // Travel belongs to Board, which is outside cilla's reach.
    EXPECT_EQ(errorOf([&] { types->Remove(kTravel); }), err(4392));
    // 0 is the result of a successful removal; the event below confirms it.
    EXPECT_EQ(types->Remove(kMeeting), 0);
    EXPECT_EQ(rec.calls, QStringList{QStringLiteral("OnRemove(1)")});
    // Events 1 and 2 go with the type, as do its offers in Team and Project. Event 3 is of type
    // Travel and is the one row left at the end.
    EXPECT_EQ(scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "T_Events" WHERE "EvtType" = 1)")), 0);
    EXPECT_EQ(scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "T_MapTypes" WHERE "TypeID" = 1)")), 0);
    EXPECT_EQ(scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "T_Events")")), 1);
}

// --- Groups --------------------------------------------------------------------------------

TEST_P(Collections, GroupsEnumerateVisibleByPosition)
{
    useSession(adminSession());
    // The standard groups have no position and come first; Project's owner group holds no
    // name of this account.
    EXPECT_EQ(groups->Enumerate(), 6);
    EXPECT_EQ(rec.calls, (QStringList{QStringLiteral("OnClear"), QStringLiteral("OnAdd(1,Administrators,1)"),
                                      QStringLiteral("OnAdd(2,Managers,1)"), QStringLiteral("OnAdd(3,Users,1)"),
                                      QStringLiteral("OnAdd(4,Team,3)"), QStringLiteral("OnAdd(5,Board,2)"),
                                      QStringLiteral("OnAdd(6,Secret,1)")}));
    useSession(userSession());
    EXPECT_EQ(keysOf(groups->EnumerateArray()), (std::vector<int32_t>{kTeam, kProject}));
    // The array form fills the owner map as well, so a group can be edited after it.
    EXPECT_EQ(root->Permissions().GroupOwner(kProject), kTeam);

    // Position is a shared display setting: any user may set it.
    log.clear();
    // Negative positions are allowed and sort before Team's 1.
    groups->setPosition(kProject, -1);
    EXPECT_TRUE(log.lines().last().startsWith(QStringLiteral("DAT-GRP--LET.POSITION: RecsAff=1(")));
    EXPECT_EQ(keysOf(groups->EnumerateArray()), (std::vector<int32_t>{kProject, kTeam}));
    // A key without a row raises no error; the log tells it by the 0 rows affected.
    groups->setPosition(99, 1);
    EXPECT_TRUE(log.lines().last().startsWith(QStringLiteral("DAT-GRP--LET.POSITION: RecsAff=0(")));

    // Equal positions list by key on both engines, whichever row was written last.
    useSession(adminSession());
    // Secret is written before Team, and Board already has 2, so neither the order of writing nor
    // that of insertion gives the 4, 5, 6 expected below.
    exec(QStringLiteral(R"(UPDATE "T_Groups" SET "GroupPos" = 2 WHERE "GroupID" = %1)").arg(kSecret));
    exec(QStringLiteral(R"(UPDATE "T_Groups" SET "GroupPos" = 2 WHERE "GroupID" = %1)").arg(kTeam));
    EXPECT_EQ(keysOf(groups->EnumerateArray()), (std::vector<int32_t>{1, 2, 3, kTeam, kBoard, kSecret}));

    useSession({"Nobody", QStringLiteral("nobody"), 0, esrUser, {}});
    rec.calls.clear();
    EXPECT_EQ(groups->Enumerate(), 0);
    EXPECT_EQ(rec.calls, QStringList{QStringLiteral("OnClear")});
    EXPECT_EQ(groups->EnumerateArray(), Variant(QString()));
}

TEST_P(Collections, GroupsAddNew)
{
    useSession(managerSession());
    // Even a manager who belongs to the owner group is refused.
    EXPECT_EQ(errorOf([&] { groups->AddNew(QStringLiteral("Night"), kTeam); }), err(4190));
    useSession(adminSession());
    const int32_t key = groups->AddNew(QStringLiteral("Night"), esgUsers);
    EXPECT_GT(key, kProject);
    EXPECT_EQ(rec.calls, QStringList{QStringLiteral("OnAdd(%1,Night,3)").arg(key)});
    // Read through scalar(), so a position stored as Null passes as well as one stored as 0.
    EXPECT_EQ(scalar(QStringLiteral(R"(SELECT "GroupPos" FROM "T_Groups" WHERE "GroupID" = %1)").arg(key)), 0);

    // An owner group that does not hold the account's name: the row exists but reads back as 0.
    rec.calls.clear();
    EXPECT_EQ(groups->AddNew(QStringLiteral("Hidden"), kProject), 0);
    EXPECT_TRUE(rec.calls.isEmpty());
    const int32_t hidden = scalar(QStringLiteral(R"(SELECT "GroupID" FROM "T_Groups" WHERE "GroupText" = 'Hidden')"));
    EXPECT_GT(hidden, key);
    // The owner is recorded although the call returned 0, since the row was written before the
    // reading back failed to see it.
    EXPECT_EQ(root->Permissions().GroupOwner(hidden), kProject);

    // Without an owner no group can hold the account's name, so this too reads back as 0 while the
    // row exists.
    EXPECT_EQ(groups->AddNew(QStringLiteral("Loose")), 0);
    EXPECT_EQ(scalar(QStringLiteral(R"(SELECT "GroupOwner" FROM "T_Groups" WHERE "GroupText" = 'Loose')")), 0);
}

TEST_P(Collections, AFailedGroupsAddNewLeavesNoRowEvenWhenTheUnitCommits)
{
    useSession(adminSession());
    const int32_t before = scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "T_Groups")"));
    // The test needs a text that the call fails on after the permission check; any error number
    // will do, as the engines need not agree on it.
    EXPECT_NE(errorOf([&] { groups->AddNew(QString(51, u'g'), esgUsers); }), 0);
    // Commits on purpose: a rollback would remove a leftover row and hide it from the count.
    endUnit(true);
    EXPECT_EQ(scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "T_Groups")")), before);
    EXPECT_TRUE(rec.calls.isEmpty());
}

TEST_P(Collections, GroupsUpdateQueryCopy)
{
    loginAndRead(adminSession());
    EXPECT_EQ(groups->Update(kTeam, QStringLiteral("Crew"), esgUsers), kTeam);
    EXPECT_EQ(rec.calls, QStringList{QStringLiteral("OnUpdate(4,Crew,3)")});
    QString name;
    int32_t owner = 0;
    EXPECT_EQ(groups->Query(kTeam, name, owner), kTeam);
    EXPECT_EQ(name, QStringLiteral("Crew"));
    EXPECT_EQ(owner, esgUsers);

    // A group that is gone: result 0 and no OnUpdate.
    exec(QStringLiteral(R"(DELETE FROM "T_Groups" WHERE "GroupID" = %1)").arg(kSecret));
    // The owner of Secret stays in the maps from the login, so Update passes its permission check
    // and finds no row to change.
    rec.calls.clear();
    EXPECT_EQ(groups->Update(kSecret, QStringLiteral("Back"), 1), 0);
    EXPECT_TRUE(rec.calls.isEmpty());

    // Not visible to the account: 0 and the out values stay.
    useSession(userSession());
    // Marks the out values so that any write to them would show.
    name = QStringLiteral("keep");
    owner = 42;
    EXPECT_EQ(groups->Query(kBoard, name, owner), 0);
    EXPECT_EQ(name, QStringLiteral("keep"));
    EXPECT_EQ(owner, 42);
    Variant vName, vOwner;
    EXPECT_EQ(groups->QueryVariant(kBoard, vName, vOwner), 0);
    EXPECT_EQ(vName, Variant(QString()));
    EXPECT_EQ(vOwner, Variant(int32_t(0)));
    EXPECT_EQ(groups->QueryVariant(kTeam, vName, vOwner), kTeam);
    EXPECT_EQ(vName, Variant(QStringLiteral("Crew")));

    try {
        groups->Copy(kTeam, 1, 1);
        // Reached just when Copy returns normally, which would otherwise let the test pass without
        // checking anything.
        ADD_FAILURE() << "Copy raised nothing";
    } catch (const com::ComError& e) {
        // The literal is too large for a signed 32-bit number, so the cast turns it into the
        // negative value that the error carries.
        EXPECT_EQ(e.number(), static_cast<int32_t>(0x8004005A));
        EXPECT_EQ(e.description(), QStringLiteral("Not yet implemented."));
    }
}

TEST_P(Collections, GroupRemovedOnlyWhileAnotherVisibleRemains)
{
    loginAndRead(adminSession());
    // Refused to an administrator too, since standard groups cannot be deleted by anyone.
    EXPECT_EQ(errorOf([&] { groups->Remove(esgUsers); }), err(4192));
    EXPECT_EQ(groups->Remove(kSecret), 0);
    EXPECT_EQ(rec.calls, QStringList{QStringLiteral("OnRemove(6)")});
    EXPECT_EQ(scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "T_Groups" WHERE "GroupID" = 6)")), 0);

    // Team and Board remain visible; Board goes with its offers, then Team is the last one.
    EXPECT_EQ(groups->Remove(kBoard), 0);
    // Board's offer of Travel must not outlive the group.
    EXPECT_EQ(scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "T_MapTypes" WHERE "GroupID" = 5)")), 0);
    rec.calls.clear();
    // Project still exists but alma cannot see it, and the standard groups do not count, so for
    // her Team is the last one.
    EXPECT_EQ(errorOf([&] { groups->Remove(kTeam); }), err(4195));
    EXPECT_EQ(scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "T_Groups" WHERE "GroupID" = 4)")), 1);
    EXPECT_TRUE(rec.calls.isEmpty());
}

TEST_P(Collections, GroupRemoveOfAGoneGroupRaisesNoEvent)
{
    loginAndRead(adminSession());
    // Deleted behind the collection's back after the login, so the maps still allow the removal
    // and the call gets as far as the missing row.
    exec(QStringLiteral(R"(DELETE FROM "T_Groups" WHERE "GroupID" = %1)").arg(kSecret));
    log.clear();
    EXPECT_EQ(groups->Remove(kSecret), 0);
    EXPECT_TRUE(rec.calls.isEmpty());
    EXPECT_TRUE(hasLine(log.lines(), QStringLiteral("DAT-GRP--GRANT: No group was removed.(6/")))
        << log.lines().join('\n').toStdString();
}

// --- The standard groups: who decides who administers -------------------------------------

struct StandardCase {
    const char* name;
    // The role decides here; the groups of the session matter just for what it can read.
    Sess session;
    int32_t group;
    const char* text;
    int32_t owner;
    bool visibleToManagers; // group 2 owned by itself, so managers can read it
    int32_t error;          // 0: updated
};

class StandardGroups : public CollectionCases<StandardCase> {};

TEST_P(StandardGroups, RenameOrReownNeedsAnAdministrator)
{
    const StandardCase& c = param();
    // Has to come before the login, whose listing then finds group 2 owned by a group that holds
    // bror.
    if (c.visibleToManagers)
        exec(QStringLiteral(R"(UPDATE "T_Groups" SET "GroupOwner" = 2 WHERE "GroupID" = 2)"));
    loginAndRead(sessionOf(c.session));
    // Read by raw SQL, which also works for groups that the session cannot see.
    const auto before = select(QStringLiteral(R"(SELECT "GroupText", "GroupOwner" FROM "T_Groups" WHERE "GroupID" = %1)")
                                   .arg(c.group));
    int32_t result = 0;
    const int32_t error = errorOf([&] { result = groups->Update(c.group, QString::fromUtf8(c.text), c.owner); });
    EXPECT_EQ(error, c.error ? err(c.error) : 0);
    const auto after = select(QStringLiteral(R"(SELECT "GroupText", "GroupOwner" FROM "T_Groups" WHERE "GroupID" = %1)")
                                  .arg(c.group));
    if (c.error) {
        // A refusal must leave both fields as they were, not just raise the error.
        EXPECT_EQ(after.at(0).at(0), before.at(0).at(0));
        // Both sides go through CLng, so the comparison does not depend on the integer type an
        // engine delivers.
        EXPECT_EQ(com::CLng(after.at(0).at(1)), com::CLng(before.at(0).at(1)));
        EXPECT_TRUE(rec.calls.isEmpty());
    } else {
        EXPECT_EQ(result, c.group);
        EXPECT_EQ(after.at(0).at(0), Variant(QString::fromUtf8(c.text)));
        EXPECT_EQ(com::CLng(after.at(0).at(1)), c.owner);
        EXPECT_EQ(rec.calls.size(), 1);
    }
}

// Granted allows everyone to edit a standard group, so these refusals come from Update itself:
// below administrator, the text and the owner must stay the same. A manager who saves "Managers"
// with owner 2 while it is already stored so succeeds, whereas "managers" differs in case and is
// refused. Administrators may change either field.
const StandardCase kStandardCases[] = {
    {"UserReownsManagers", Sess::User, esgManagers, "Managers", esgUsers, false, 4191},
    {"ManagerRenamesManagers", Sess::Manager, esgManagers, "Bosses", 1, false, 4191},
    {"ManagerRenamesVisibleManagers", Sess::Manager, esgManagers, "Bosses", 2, true, 4191},
    {"ManagerReownsVisibleManagers", Sess::Manager, esgManagers, "Managers", 3, true, 4191},
    {"ManagerCaseOnlyRename", Sess::Manager, esgManagers, "managers", 2, true, 4191},
    {"ManagerSavesVisibleUnchanged", Sess::Manager, esgManagers, "Managers", 2, true, 0},
    {"UserRenamesAdministrators", Sess::User, esgAdmins, "Admins", 1, false, 4191},
    {"AdminRenamesManagers", Sess::Admin, esgManagers, "Bosses", 1, false, 0},
    {"AdminReownsUsers", Sess::Admin, esgUsers, "Users", 2, false, 0},
};

INSTANTIATE_TEST_SUITE_P(Engines, StandardGroups,
                         ::testing::Combine(allEngines(), ::testing::ValuesIn(kStandardCases)),
                         caseName<StandardCase>);

// The plain suites vary by engine alone, so their tests are named after the engine.
INSTANTIATE_TEST_SUITE_P(Engines, Collections, allEngines(), engineParamName);
INSTANTIATE_TEST_SUITE_P(Engines, MembershipChecks, allEngines(), engineParamName);

} // namespace
