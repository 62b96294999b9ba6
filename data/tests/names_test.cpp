// Names: lists, one name, roles, Granted, information tags and the mailbox link, on a seeded
// database of each engine.
#include "data/Groups.h"
#include "data/Names.h"
#include "data/modPelmoraData.h"
#include "data/tests/suite.h"
#include "platform/com/comerror.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <tuple>

using namespace PelmoraData;
using namespace datatest;
using com::Variant;

namespace {

// Turns every event into one line of text, so a test can compare the whole sequence, order and
// arguments included, with a plain string list. An extra or missing event then fails the
// comparison as surely as a wrong argument does. A session of 0 or an empty value still takes its
// place in the text, as in OnInfoAdd(5,A,).
class Recorder : public NamesEvents {
public:
    QStringList calls;
    void OnClear() override { calls << QStringLiteral("OnClear"); }
    void OnAdd(int32_t Key, const QString& Name, int32_t Color, int32_t UserSession, int32_t OwnerKey) override
    {
        calls << QStringLiteral("OnAdd(%1,%2,%3,%4,%5)").arg(Key).arg(Name).arg(Color).arg(UserSession).arg(OwnerKey);
    }
    void OnUpdate(int32_t Key, const QString& Name, int32_t Color, int32_t OwnerKey) override
    {
        calls << QStringLiteral("OnUpdate(%1,%2,%3,%4)").arg(Key).arg(Name).arg(Color).arg(OwnerKey);
    }
    void OnRemove(int32_t Key) override { calls << QStringLiteral("OnRemove(%1)").arg(Key); }
    void OnMapped(const QString& NameKey, const QString& GroupKey) override
    {
        calls << QStringLiteral("OnMapped(%1,%2)").arg(NameKey, GroupKey);
    }
    void OnUnmapped(const QString& NameKey, const QString& GroupKey) override
    {
        calls << QStringLiteral("OnUnmapped(%1,%2)").arg(NameKey, GroupKey);
    }
    void OnInfoClear(int32_t NameID) override { calls << QStringLiteral("OnInfoClear(%1)").arg(NameID); }
    void OnInfoAdd(int32_t NameID, const QString& InfoTag, const QString& InfoValue) override
    {
        calls << QStringLiteral("OnInfoAdd(%1,%2,%3)").arg(NameID).arg(InfoTag, InfoValue);
    }
};

// The state and helpers of the suite: the collection wired to a recorder, and the log captured.
class NamesParts : protected CollectionFixture {
protected:
    void attach()
    {
        names = root->CreateNames();
        names->events().connect(&rec);
    }
    void detach() { names.reset(); }
    // Logs in and reads what the session would have read: its groups and the names of Team and
    // those visible to it.
    void loginAndRead(Sess s)
    {
        // The reader is a second collection that is not connected to rec, yet what it reads counts
        // for names too: the owner maps behind Granted belong to root and are shared by its
        // collections. Without these listings an owner is unknown, and Granted refuses an ordinary
        // name even to an administrator.
        useSession(sessionOf(s));
        root->CreateGroups()->Enumerate();
        auto reader = root->CreateNames();
        reader->EnumerateAll();
        reader->Enumerate(kTeam);
        // Drops what preparation and reading left behind, so that the events and log lines a test
        // counts come from the operation under test alone. Setup that a test wants to see in the
        // log or in rec must therefore come after this call.
        rec.calls.clear();
        log.clear();
    }
    // The standard groups (1 to 3) that hold the name.
    std::vector<int32_t> standardGroups(int32_t name)
    {
        return column(QStringLiteral(
                          R"(SELECT "GroupID" FROM "T_MapNames" WHERE "NameID" = %1 AND "GroupID" <= 3 ORDER BY "GroupID")")
                          .arg(name));
    }
    // Writes the row directly, past Map: there is no right to pass, no OnMapped, and no other
    // member's position moves. The default position 9 is for tests that don't look at the order; a
    // test of positions has to give its own.
    void addMembership(int32_t name, int32_t group, int32_t pos = 9)
    {
        exec(QStringLiteral(R"(INSERT INTO "T_MapNames" ("NameID", "GroupID", "Pos") VALUES (%1, %2, %3))")
                 .arg(name)
                 .arg(group)
                 .arg(pos));
    }
    // The row is inserted past AddNew, so no OnAdd is sent and the owner does not enter the
    // permission maps. The colour is 0, which is why such a name shows up as OnAdd(key,Free,0,0,4)
    // in a listing.
    int32_t addNameRow(const QString& text, int32_t owner)
    {
        exec(QStringLiteral(R"(INSERT INTO "T_Names" ("NameText", "NameOwner", "NameColor") VALUES ('%1', %2, 0))")
                 .arg(text)
                 .arg(owner));
        // Takes the highest key as that of the new row, which holds as long as the engine hands
        // out rising keys and nothing else inserts names in between.
        return scalar(QStringLiteral(R"(SELECT MAX("NameID") FROM "T_Names")"));
    }
    // "tag=value@pos" of every tag of the name, in position order.
    QStringList tagsOf(int32_t name)
    {
        // A NULL value is written as <null>, to tell it from an empty text: the Info call returns
        // an empty string for both, so only the table can show which one was stored. Tags sharing
        // a position are ordered by tag, which keeps the result the same on each engine.
        QStringList out;
        for (const Row& r : select(QStringLiteral(R"(SELECT "InfoTag", "InfoValue", "InfoPos" FROM "T_NameInfo"
WHERE "InfoName" = %1 ORDER BY "InfoPos", "InfoTag")")
                                       .arg(name)))
            out << QStringLiteral("%1=%2@%3")
                       .arg(com::CStr(r.at(0)), r.at(1).isNull() ? QStringLiteral("<null>") : com::CStr(r.at(1)))
                       .arg(com::CLng(r.at(2)));
        return out;
    }
    // "mailbox@state" of the name's links.
    QStringList linksOf(int32_t name)
    {
        // The query has no ORDER BY, so the result is fit for comparison only where a name has at
        // most one link, as in the tests here.
        QStringList out;
        for (const Row& r : select(
                 QStringLiteral(R"(SELECT "SyncForeign", "SyncState" FROM "T_SyncNames" WHERE "SyncName" = %1)").arg(name)))
            out << QStringLiteral("%1@%2").arg(com::CStr(r.at(0))).arg(com::CLng(r.at(1)));
        return out;
    }

    LogCapture log;
    Recorder rec;
    // Declared after rec, so it is destroyed first and the collection does not keep a reference
    // here to a recorder that is already gone.
    NamesPtr names;
};

// For tests without a table of cases: the parameter is the engine alone, and each test runs once
// per engine.
class NamesTest : public SuiteTest<Engine, NamesParts> {};

// For tests driven by a table: the parameter pairs an engine with one case, and param() gives the
// case. Each row of a table thus runs on each engine, and a failure names both.
template <class Case>
class NameCases : public SuiteTest<std::tuple<Engine, Case>, NamesParts> {};

// --- Granted -------------------------------------------------------------------------------

struct GrantCase {
    const char* name;
    Sess session;
    // 1 is adding, 2 deleting and 3 editing. For adding the id plays no part: an administrator
    // gets a yes with 0 and with 12345 alike.
    int32_t operation;
    int32_t id;
    bool granted;
};

class Granted : public NameCases<GrantCase> {};

// Ordinary names are judged by who owns the group that owns them, 0 and 1 by the operation alone:
// editing them is answered with yes for a plain user, deleting them with no even for an
// administrator. A yes for name 1 is thus no promise that a write succeeds; ReservedNames shows
// Update refusing the same user with 4291. Name 99 was never read, has no known owner and is
// refused to the administrator as well.
TEST_P(Granted, AnswersFromRoleAndOwnerMaps)
{
    const GrantCase& c = param();
    loginAndRead(c.session);
    EXPECT_EQ(names->Granted(c.operation, c.id), c.granted);
    if (!c.granted) {
        // A refusal writes exactly one line with the owner map, so that the log shows what the
        // answer was based on.
        EXPECT_EQ(log.lines().filter(QStringLiteral("NameOwners:")).size(), 1);
    }
}

// Alma, Bror and Cilla are owned by Managers (owned by Administrators), Dorte by Team (owned by
// Users). Only alma sees the standard groups, so only she knows who owns Managers.
const GrantCase kGrantCases[] = {
    {"AdminAdds", Sess::Admin, 1, 0, true},
    {"AdminAddsWhateverTheId", Sess::Admin, 1, 12345, true},
    {"ManagerMayNotAdd", Sess::Manager, 1, 0, false},
    {"UserMayNotAdd", Sess::User, 1, kDorte, false},
    {"EditSuperUserAnswersYes", Sess::User, 3, 1, true},
    {"EditNobodyAnswersYes", Sess::User, 3, 0, true},
    {"DeleteSuperUserNever", Sess::Admin, 2, 1, false},
    {"DeleteNobodyNever", Sess::Admin, 2, 0, false},
    {"AdminEditsManagersName", Sess::Admin, 3, kBror, true},
    {"ManagerMayNotEditManagersName", Sess::Manager, 3, kAlma, false},
    {"ManagerEditsTeamName", Sess::Manager, 3, kDorte, true},
    {"UserDeletesTeamName", Sess::User, 2, kDorte, true},
    {"UserMayNotEditManagersName", Sess::User, 3, kCilla, false},
    {"UnreadNameRefused", Sess::Admin, 3, 99, false},
};

INSTANTIATE_TEST_SUITE_P(Engines, Granted, ::testing::Combine(allEngines(), ::testing::ValuesIn(kGrantCases)),
                         caseName<GrantCase>);

// --- Role ----------------------------------------------------------------------------------

struct RoleGetCase {
    const char* name;
    std::vector<int32_t> groups;
    int32_t role;
};

// The role is worked out from the memberships in the standard groups 1 to 3, of which the lowest
// number wins. Groups {2, 7} give the manager role, since 7 does not count, and {4} alone gives
// none.
class RoleGet : public NameCases<RoleGetCase> {};

TEST_P(RoleGet, LowestGroupDecides)
{
    const int32_t n = addNameRow(QStringLiteral("Erik"), 4);
    for (int32_t g : param().groups)
        addMembership(n, g);
    EXPECT_EQ(names->Role(n), param().role);
    // The opening bracket belongs to the comparison: without it, a longer number that begins with
    // the expected digit would match as well.
    EXPECT_TRUE(log.lines().last().startsWith(QStringLiteral("DAT-NAM--ROLE.GET: Done:%1(").arg(param().role)));
}

const RoleGetCase kRoleGetCases[] = {
    {"Admin", {1, 2, 3}, esrAdmin}, {"ManagerAndOther", {2, 7}, esrManager}, {"User", {3, 4}, esrUser},
    {"OtherOnly", {4}, esrNone},    {"None", {}, esrNone},
};

INSTANTIATE_TEST_SUITE_P(Engines, RoleGet, ::testing::Combine(allEngines(), ::testing::ValuesIn(kRoleGetCases)),
                         caseName<RoleGetCase>);

// A role stands for its own group and the standard groups after it: administrator is {1, 2, 3},
// manager {2, 3}, user {3} and none {}. Setting a role writes only the difference, in rising group
// order. Going from {1, 2, 3} to user removes 1 and 2, sends two OnUnmapped events and leaves 3
// alone.
struct RoleLetCase {
    const char* name;
    int32_t nameKey;              // kDorte, or 1
    std::vector<int32_t> before;  // standard groups
    // 0 and 4 are not roles and leave the groups as they are, without an error. That differs from
    // esrNone, which takes away the groups: {3} becomes {} with esrNone, while {2, 3} stays {2, 3}
    // with 0.
    int32_t newRole;
    std::vector<int32_t> after;
    QStringList events;
    int32_t error;
};

class RoleLet : public NameCases<RoleLetCase> {};

TEST_P(RoleLet, WritesTheGroupPattern)
{
    const RoleLetCase& c = param();
    // The memberships go in before the login, so what the session reads already includes them. For
    // the super user the list is empty because the seeded database has that name in groups 1 to 3
    // already.
    for (int32_t g : c.before)
        addMembership(c.nameKey, g);
    loginAndRead(Sess::Admin);
    // errorOf gives 0 when nothing was thrown, so a case with error 0 also demands that the call
    // succeeds. Lowering the super user fails with 4292 before any group is touched: the groups
    // stay {1, 2, 3} and no event is sent.
    EXPECT_EQ(CollectionFixture::errorOf([&] { names->setRole(c.nameKey, c.newRole); }), c.error == 0 ? 0 : err(c.error));
    EXPECT_EQ(standardGroups(c.nameKey), c.after);
    EXPECT_EQ(rec.calls, c.events);
}

const RoleLetCase kRoleLetCases[] = {
    {"UserFromAdmin", kDorte, {1, 2, 3}, esrUser, {3}, {"OnUnmapped(5,1)", "OnUnmapped(5,2)"}, 0},
    {"ManagerFromAdmin", kDorte, {1, 2, 3}, esrManager, {2, 3}, {"OnUnmapped(5,1)"}, 0},
    {"AdminFromNone", kDorte, {}, esrAdmin, {1, 2, 3}, {"OnMapped(5,1)", "OnMapped(5,2)", "OnMapped(5,3)"}, 0},
    {"NoneFromNone", kDorte, {}, esrNone, {}, {}, 0},
    {"NoneFromUser", kDorte, {3}, esrNone, {}, {"OnUnmapped(5,3)"}, 0},
    {"ZeroChangesNothing", kDorte, {2, 3}, 0, {2, 3}, {}, 0},
    {"FourChangesNothing", kDorte, {2, 3}, 4, {2, 3}, {}, 0},
    {"SuperUserStaysInGroupOne", 1, {}, esrManager, {1, 2, 3}, {}, 4292},
    {"SuperUserAdminUnchanged", 1, {}, esrAdmin, {1, 2, 3}, {}, 0},
};

INSTANTIATE_TEST_SUITE_P(Engines, RoleLet, ::testing::Combine(allEngines(), ::testing::ValuesIn(kRoleLetCases)),
                         caseName<RoleLetCase>);

// Changing a role decides who may change what: only an administrator's session does it, while
// writing the role a name already has (the name editor does it on every save) stays allowed.
struct RoleChangeCase {
    const char* name;
    Sess session;
    std::vector<int32_t> before; // Dorte's standard groups
    int32_t newRole;
    int32_t error;
};

class RoleChange : public NameCases<RoleChangeCase> {};

// Manager and user may both change Dorte herself, as the Granted cases show, so a 4191 here comes
// from the rule on roles and not from the owner of the name. A role counts as unchanged when it
// equals the one the name has now: a manager may write esrAdmin on {1, 2, 3}, but not on {2, 3}.
TEST_P(RoleChange, OnlyAnAdministratorChangesARole)
{
    const RoleChangeCase& c = param();
    for (int32_t g : c.before)
        addMembership(kDorte, g);
    loginAndRead(c.session);
    EXPECT_EQ(CollectionFixture::errorOf([&] { names->setRole(kDorte, c.newRole); }), c.error == 0 ? 0 : err(c.error));
    // The groups are compared with the state before the call in both outcomes: a refused change
    // must leave no partial write, and a repeated role has nothing to write. For the same reason
    // no event may appear.
    EXPECT_EQ(standardGroups(kDorte), c.before);
    EXPECT_TRUE(rec.calls.isEmpty());
}

const RoleChangeCase kRoleChangeCases[] = {
    {"ManagerMakesAUserAManager", Sess::Manager, {3}, esrManager, 4191},
    {"UserMakesAUserAnAdministrator", Sess::User, {3}, esrAdmin, 4191},
    {"ManagerTakesAUsersRole", Sess::Manager, {3}, esrNone, 4191},
    {"UserGivesANameWithoutRoleOne", Sess::User, {}, esrUser, 4191},
    {"ManagerWritesTheSameRole", Sess::Manager, {3}, esrUser, 0},
    {"UserWritesNoRoleAgain", Sess::User, {}, esrNone, 0},
    {"ManagerWritesTheSameManagerRole", Sess::Manager, {2, 3}, esrManager, 0},
    {"ManagerMakesAManagerAnAdministrator", Sess::Manager, {2, 3}, esrAdmin, 4191},
    {"ManagerLowersAnAdministrator", Sess::Manager, {1, 2, 3}, esrManager, 4191},
    {"ManagerTakesAnAdministratorsRole", Sess::Manager, {1, 2, 3}, esrNone, 4191},
    {"ManagerWritesTheAdministratorRoleUnchanged", Sess::Manager, {1, 2, 3}, esrAdmin, 0},
};

INSTANTIATE_TEST_SUITE_P(Engines, RoleChange, ::testing::Combine(allEngines(), ::testing::ValuesIn(kRoleChangeCases)),
                         caseName<RoleChangeCase>);

// --- Names 0 and 1 are for administrators --------------------------------------------------

struct ReservedCase {
    const char* name;
    Sess session;
    int32_t id;
};

class ReservedNames : public NameCases<ReservedCase> {};

// Runs the writing calls against a reserved name, one after the other, and expects the same answer
// from each. A new method that changes a name belongs in this row, or nothing here would notice
// that it lets a manager through.
TEST_P(ReservedNames, OnlyAdministratorsChangeThem)
{
    const ReservedCase& c = param();
    loginAndRead(c.session);
    const int32_t e = c.session == Sess::Admin ? 0 : err(4291);
    EXPECT_EQ(CollectionFixture::errorOf([&] { names->Update(c.id, QStringLiteral("X"), -1, 1); }), e);
    EXPECT_EQ(CollectionFixture::errorOf([&] { names->setMailbox(c.id, QStringLiteral("box")); }), e);
    EXPECT_EQ(CollectionFixture::errorOf([&] { names->setInfo(c.id, QStringLiteral("T"), 0, QStringLiteral("v")); }), e);
    // The super user already has this role, so for a manager the rule on roles would let it pass.
    // The expected 4291 shows that the check on the name itself comes first.
    EXPECT_EQ(CollectionFixture::errorOf([&] { names->setRole(c.id, esrAdmin); }), e);
    EXPECT_EQ(CollectionFixture::errorOf([&] { names->Map(c.id, kTeam); }), e) << "Map";
    // Removing is refused to everyone, the administrator included, and with a code of its own,
    // 4292 instead of 4291.
    EXPECT_EQ(CollectionFixture::errorOf([&] { names->Remove(c.id); }), err(4292));
    // Only the refused sessions are checked for an untouched database. For the administrator the
    // calls above went through, so the name is now X and link, tag and membership exist.
    if (c.session != Sess::Admin) {
        EXPECT_EQ(scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "T_Names" WHERE "NameID" = 1 AND "NameText" = '{Superuser}')")), 1);
        EXPECT_EQ(scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "T_SyncNames")")), 0);
        EXPECT_EQ(scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "T_NameInfo")")), 0);
        EXPECT_EQ(scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "T_MapNames" WHERE "NameID" <= 1 AND "GroupID" = 4)")), 0);
    }
}

const ReservedCase kReservedCases[] = {
    {"SuperUserByManager", Sess::Manager, 1},
    {"SuperUserByUser", Sess::User, 1},
    {"SuperUserByAdmin", Sess::Admin, 1},
};

INSTANTIATE_TEST_SUITE_P(Engines, ReservedNames,
                         ::testing::Combine(allEngines(), ::testing::ValuesIn(kReservedCases)),
                         caseName<ReservedCase>);

// --- lists ---------------------------------------------------------------------------------

TEST_P(NamesTest, EnumerateGroupByPositionWithSessions)
{
    // The fourth argument of OnAdd is the session of the account linked to the name. Bror gets the
    // 7 set here, while Dorte, who has no account, is reported with 0.
    exec(QStringLiteral(R"(UPDATE "T_Users" SET "UserSession" = 7 WHERE "UserName" = 'bror')"));
    EXPECT_EQ(names->Enumerate(kTeam), 3);
    EXPECT_EQ(names->Group(), kTeam);
    EXPECT_EQ(rec.calls, (QStringList{"OnClear", "OnAdd(3,Bror,65280,7,2)", "OnAdd(4,Cilla,-1,0,2)",
                                      "OnAdd(5,Dorte,-1,0,4)"}));
    // Listing also records each name's owner in the permissions of root. Granted relies on this: a
    // name that no listing has brought in counts as unknown.
    EXPECT_EQ(root->Permissions().NameOwner(kDorte), kTeam);
    EXPECT_EQ(keysOf(names->EnumerateArray(kTeam)), (std::vector<int32_t>{3, 4, 5}));
}

TEST_P(NamesTest, EnumerateWithoutGroupListsEachNameOnce)
{
    // The super user is in three groups and has no account; Dorte is in Team.
    EXPECT_EQ(names->Enumerate(0), 2);
    EXPECT_EQ(rec.calls, (QStringList{"OnClear", "OnAdd(1,{Superuser},-1,0,1)", "OnAdd(5,Dorte,-1,0,4)"}));
    // 0 and -1 both mean listing without a group, and Group() then reads -1 instead of the 0 that
    // was passed in.
    EXPECT_EQ(keysOf(names->EnumerateArray(-1)), (std::vector<int32_t>{1, 5}));
    EXPECT_EQ(names->Group(), -1);
}

TEST_P(NamesTest, ListingsLogTheirOperation)
{
    // Each listing announces itself with a tag of its own, also in its array form. The two that
    // take a group add its number as it was passed, so 0 stays GroupID=0; for the other four the
    // line ends after the colon and a blank.
    EXPECT_EQ(firstLogLines(log, {[&] { names->Enumerate(kTeam); }, [&] { names->EnumerateAll(); },
                                  [&] { names->EnumerateUnused(); }, [&] { names->EnumerateArray(0); },
                                  [&] { names->EnumerateAllArray(); }, [&] { names->EnumerateUnusedArray(); }}),
              (QStringList{"DAT-NAM--ENUM: GroupID=4", "DAT-NAM--ENUMALL: ", "DAT-NAM--ENUMUNUSED: ",
                           "DAT-NAM--ENUMARR: GroupID=0", "DAT-NAM--ENUMALLARR: ", "DAT-NAM--ENUMUNUSEDARR: "}));
}

TEST_P(NamesTest, EmptyListsAndArrays)
{
    EXPECT_EQ(names->Enumerate(kSecret), 0);
    // An empty result still sends OnClear, so a view that follows the events is emptied and does
    // not keep the names of the previous group.
    EXPECT_EQ(rec.calls, QStringList{"OnClear"});
    EXPECT_EQ(names->Group(), kSecret);
    // An empty list comes back as an empty text and not as an array without elements. A caller has
    // to test for an array before reading elements from it.
    EXPECT_EQ(names->EnumerateArray(kSecret), Variant(QString()));
    EXPECT_EQ(names->EnumerateUnusedArray(), Variant(QString()));
    EXPECT_EQ(names->EnumerateAllArray(), Variant(QString())); // no account in the session
}

TEST_P(NamesTest, UnusedSkipsSuperUserMembersAndAccounts)
{
    // Of the names added here only Free has neither group nor account. Login is in no group
    // either, but the account inserted below keeps it off the list.
    const int32_t free = addNameRow(QStringLiteral("Free"), 4);
    const int32_t accountOnly = addNameRow(QStringLiteral("Login"), 4);
    exec(QStringLiteral(R"(INSERT INTO "T_Users" ("UserID", "UserName", "UserSession", "NameID") VALUES (9, 'login', 5, %1))")
             .arg(accountOnly));
    // Without its memberships the super user would look unused. Deleting them shows that it is
    // left out for its own sake and not just because it is normally a member of groups.
    exec(QStringLiteral(R"(DELETE FROM "T_MapNames" WHERE "NameID" = 1)"));
    EXPECT_EQ(names->EnumerateUnused(), 1);
    EXPECT_EQ(rec.calls, (QStringList{"OnClear", QStringLiteral("OnAdd(%1,Free,0,0,4)").arg(free)}));
    EXPECT_EQ(keysOf(names->EnumerateUnusedArray()), std::vector<int32_t>{free});
}

TEST_P(NamesTest, EnumerateAllFollowsTheAccount)
{
    useSession(adminSession());
    EXPECT_EQ(names->EnumerateAll(), 4);
    std::vector<int32_t> keys = keysOf(names->EnumerateAllArray());
    // Sorted because the test settles which names the account may see, not the order in which they
    // arrive.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<int32_t>{1, 2, 3, 4}));
    // The same collection object answers for the new session, so the account must be looked up on
    // each call and not kept from the first one.
    useSession(userSession());
    keys = keysOf(names->EnumerateAllArray());
    EXPECT_EQ(keys, std::vector<int32_t>{kDorte});
}

// --- one name ------------------------------------------------------------------------------

TEST_P(NamesTest, AddNewNeedsAnAdministrator)
{
    loginAndRead(Sess::Manager);
    const int32_t before = scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "T_Names")"));
    // The refusal comes before the insert, as the unchanged row count shows.
    EXPECT_EQ(CollectionFixture::errorOf([&] { names->AddNew(QStringLiteral("Erik"), 255, 4); }), err(4290));
    EXPECT_EQ(scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "T_Names")")), before);

    loginAndRead(Sess::Admin);
    const int32_t key = names->AddNew(QStringLiteral("Erik"), 255, kTeam);
    EXPECT_GT(key, kDorte);
    EXPECT_EQ(rec.calls, QStringList{QStringLiteral("OnAdd(%1,Erik,255,0,4)").arg(key)});
    // AddNew records the owner itself. That is why Granted can say yes to editing the new name
    // straight away, without another listing.
    EXPECT_EQ(root->Permissions().NameOwner(key), kTeam);
    EXPECT_TRUE(names->Granted(3, key));
    EXPECT_EQ(standardGroups(key), std::vector<int32_t>{});
}

TEST_P(NamesTest, AFailedAddNewLeavesNoRowEvenWhenTheUnitCommits)
{
    loginAndRead(Sess::Admin);
    const int32_t before = scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "T_Names")"));
    // A name of 256 characters is too long. Only a non-zero error is asked for, because the number
    // need not be the same on each engine.
    EXPECT_NE(CollectionFixture::errorOf([&] { names->AddNew(QString(256, u'n'), 255, kTeam); }), 0);
    // The unit is committed on purpose. A rollback would remove a leftover row by itself and hide
    // whether AddNew had cleaned up after its failure.
    endUnit(true);
    EXPECT_EQ(scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "T_Names")")), before);
    EXPECT_TRUE(rec.calls.isEmpty());
}

TEST_P(NamesTest, UpdateQueryAndQueryVariant)
{
    loginAndRead(Sess::Admin);
    EXPECT_EQ(names->Update(kDorte, QStringLiteral("Dorthe"), 42, kTeam), kDorte);
    EXPECT_EQ(rec.calls, QStringList{"OnUpdate(5,Dorthe,42,4)"});
    EXPECT_EQ(log.lines().filter(QStringLiteral("DAT-NAM--UDPATE: Name=Dorthe, Owner=4(5/")).size(), 1);

    // Entering an owner for 77 lets the call past the check of rights, so it reaches the database
    // and finds no row there. Without this line it would be refused as an unread name, and the
    // result 0 without an event would go untested.
    root->Permissions().setNameOwner(77, kTeam); // a name that is gone since it was read
    rec.calls.clear();
    EXPECT_EQ(names->Update(77, QStringLiteral("Gone"), 0, kTeam), 0);
    EXPECT_TRUE(rec.calls.isEmpty());

    QString name = QStringLiteral("keep"), user = QStringLiteral("keep");
    int32_t color = 9, session = 9, owner = 9;
    EXPECT_EQ(names->Query(77, name, color, session, user, owner), 0);
    EXPECT_EQ(name, QStringLiteral("keep"));
    // Three times 9 is 27: for a missing name Query leaves the caller's variables as they were.
    // Callers must look at the returned key before using them.
    EXPECT_EQ(color + session + owner, 27);
    exec(QStringLiteral(R"(UPDATE "T_Users" SET "UserSession" = 12 WHERE "UserName" = 'cilla')"));
    EXPECT_EQ(names->Query(kCilla, name, color, session, user, owner), kCilla);
    EXPECT_EQ(name, QStringLiteral("Cilla"));
    EXPECT_EQ(user, QStringLiteral("cilla"));
    EXPECT_EQ(color, -1);
    EXPECT_EQ(session, 12);
    EXPECT_EQ(owner, 2);

    // Unlike Query, QueryVariant does set its outputs when the name is missing: an empty text and
    // three zeros.
    Variant vn, vc, vs, vo;
    EXPECT_EQ(names->QueryVariant(77, vn, vc, vs, vo), 0);
    EXPECT_EQ(vn, Variant(QString()));
    EXPECT_EQ(vc, Variant(int32_t(0)));
    EXPECT_EQ(vs, Variant(int32_t(0)));
    EXPECT_EQ(vo, Variant(int32_t(0)));
    EXPECT_EQ(names->QueryVariant(kDorte, vn, vc, vs, vo), kDorte);
    EXPECT_EQ(vn, Variant(QStringLiteral("Dorthe")));
    EXPECT_EQ(vc, Variant(int32_t(42)));
}

TEST_P(NamesTest, RemoveTakesTheNameItsLinkAndMemberships)
{
    loginAndRead(Sess::Admin);
    names->setMailbox(kDorte, QStringLiteral("dorte@example.org"));
    names->setInfo(kDorte, QStringLiteral("Phone"), 0, QStringLiteral("123"));
    rec.calls.clear();
    EXPECT_EQ(names->Remove(kDorte), 0);
    // One OnRemove stands for everything that goes with the name. Membership, mailbox link and
    // tags vanish without events of their own, so a listener has to drop them itself.
    EXPECT_EQ(rec.calls, QStringList{"OnRemove(5)"});
    EXPECT_EQ(scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "T_Names" WHERE "NameID" = 5)")), 0);
    EXPECT_EQ(scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "T_MapNames" WHERE "NameID" = 5)")), 0);
    EXPECT_EQ(linksOf(kDorte), QStringList{});
    EXPECT_EQ(tagsOf(kDorte), QStringList{});

    // Gone already: no OnRemove.
    rec.calls.clear();
    // Remove returns 0 both times, so the return value does not tell whether a row was deleted;
    // only the event does.
    EXPECT_EQ(names->Remove(kDorte), 0);
    EXPECT_TRUE(rec.calls.isEmpty());

    EXPECT_EQ(CollectionFixture::errorOf([&] { names->Remove(1); }), err(4292));
}

TEST_P(NamesTest, RemoveOfANameWithAnAccountFailsInTheDatabase)
{
    loginAndRead(Sess::Admin);
    // Cilla has an account that points to her name, and the database refuses to delete it. The
    // number depends on the engine, so the test only rules out success and 4292, the code kept for
    // the reserved names.
    const int32_t e = CollectionFixture::errorOf([&] { names->Remove(kCilla); });
    EXPECT_NE(e, 0);
    EXPECT_NE(e, err(4292));
    EXPECT_TRUE(rec.calls.isEmpty());
    // The unit of work goes on.
    EXPECT_EQ(scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "T_Names" WHERE "NameID" = 4)")), 1);
    EXPECT_EQ(names->Enumerate(kTeam), 3);
}

TEST_P(NamesTest, MapAndUnmapThroughTheSharedMembership)
{
    loginAndRead(Sess::Admin);
    EXPECT_EQ(names->Map(kDorte, kBoard), kDorte);
    EXPECT_EQ(rec.calls, QStringList{"OnMapped(5,5)"});
    EXPECT_EQ(CollectionFixture::errorOf([&] { names->Unmap(kAlma, kBoard); }), err(4296));
    // Both are cleared here, so that the checks below see the Unmap of Bror and not the Map and
    // the refused Unmap before it.
    rec.calls.clear();
    log.clear();
    EXPECT_EQ(names->Unmap(kBror, kTeam), kBror);
    EXPECT_EQ(rec.calls, QStringList{"OnUnmapped(3,4)"});
    // Bror was first of three in Team. After he leaves, the two others stand at 1 and 2: Unmap
    // closes the gap. The moves are not reported, as the single OnUnmapped above shows.
    EXPECT_EQ(column(QStringLiteral(R"(SELECT "Pos" FROM "T_MapNames" WHERE "GroupID" = 4 ORDER BY "Pos")")),
              (std::vector<int32_t>{1, 2}));
    // Names.Unmap ends without a "Done" line of its own: the repair's Map wrote the last one.
    const QStringList unmapLines = log.lines().filter(QStringLiteral("--UNMAP: "));
    ASSERT_EQ(unmapLines.size(), 1);
    EXPECT_TRUE(unmapLines.first().startsWith(QStringLiteral("DAT-NAM--UNMAP: GroupID=4")));
    EXPECT_FALSE(log.lines().last().startsWith(QStringLiteral("DAT-NAM--UNMAP: Done")));

    // With no membership left at all, Unmap fails with 4295, not with the 4296 seen above.
    exec(QStringLiteral(R"(DELETE FROM "T_MapNames")"));
    EXPECT_EQ(CollectionFixture::errorOf([&] { names->Unmap(kDorte, kTeam); }), err(4295));
}

TEST_P(NamesTest, RepairMovesTheSuperUserForAnyUser)
{
    // Dorte stands first and the super user second, so taking Dorte out forces the repair to move
    // the super user from 2 to 1.
    addMembership(kDorte, kProject, 1);
    addMembership(1, kProject, 2);
    loginAndRead(Sess::Manager);
    // Asked for directly, the same move is refused to a manager. The repair inside Unmap must get
    // round this check, or a plain Unmap would fail in any group where the super user stands
    // behind the name taken out.
    EXPECT_EQ(CollectionFixture::errorOf([&] { names->Map(1, kProject, 1); }), err(4291));
    EXPECT_EQ(names->Unmap(kDorte, kProject), kDorte);
    EXPECT_EQ(rec.calls, QStringList{"OnUnmapped(5,7)"});
    EXPECT_EQ(column(QStringLiteral(R"(SELECT "Pos" FROM "T_MapNames" WHERE "GroupID" = 7 AND "NameID" = 1)")),
              std::vector<int32_t>{1});
}

// --- information tags ----------------------------------------------------------------------

struct TagWrite {
    QString tag;
    // A position of -1 deletes the tag, and the value given with it is ignored. Other positions
    // insert the tag, or replace its value and position if the name has it already.
    int32_t pos;
    QString value;
};

struct InfoCase {
    const char* name;
    std::vector<TagWrite> writes;
    QStringList stored; // tag=value@pos in position order
    QString readTag;
    QString readValue;
};

class InfoTags : public NameCases<InfoCase> {};

// Compares the table as well as the answer of Info, as some rules show in only one of them: an
// empty value is stored as NULL but read as an empty text. Tags also match regardless of letter
// case, so writing PHONE after Phone leaves one row, in the new spelling, which phone finds.
TEST_P(InfoTags, WritesAndReads)
{
    const InfoCase& c = param();
    loginAndRead(Sess::Admin);
    for (const TagWrite& w : c.writes)
        names->setInfo(kDorte, w.tag, w.pos, w.value);
    EXPECT_EQ(tagsOf(kDorte), c.stored);
    // The tag is read in its full length. Info must shorten it just as setInfo does, or a tag of
    // 40 characters would be stored under its first 32 and never found again.
    EXPECT_EQ(names->Info(kDorte, c.readTag), c.readValue);
}

// Ten digits, 26 small letters and four capitals; cut to 32 it ends in v. These strings are
// initialised in the order they stand in, so they must stay above kInfoCases, which copies them.
const QString kLongTag = QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyzABCD"); // 40
// 40 characters whose 32nd lies outside the Basic Multilingual Plane; and 20 such characters.
const QString kSmile = QString::fromUcs4(U"\U0001F600");
const QString kWink = QString::fromUcs4(U"\U0001F609");
// 31 characters, the smile and eight more make 40 characters but 41 QChars, since the smile takes
// two. A cut after 32 QChars would split it and leave its first half. The wink begins with the
// same half, so both tags would become one; hence the case that stores the two side by side.
const QString kLongSmileTag = kLongTag.left(31) + kSmile + QStringLiteral("12345678");
const QString kLongWinkTag = kLongTag.left(31) + kWink + QStringLiteral("12345678");
// 20 characters but 40 QChars. It is within the limit of 32 only if characters are counted;
// counting QChars would cut it to 16 smiles.
const QString kTwentySmiles = QString(kSmile).repeated(20);

const InfoCase kInfoCases[] = {
    {"Add", {{"Phone", 0, "123"}}, {"Phone=123@0"}, "Phone", "123"},
    {"Replace", {{"Phone", 0, "1"}, {"Phone", 0, "2"}}, {"Phone=2@0"}, "Phone", "2"},
    {"Move", {{"A", 0, "a"}, {"B", 1, "b"}, {"A", 2, "a2"}}, {"B=b@1", "A=a2@2"}, "A", "a2"},
    {"Delete", {{"A", 0, "a"}, {"B", 1, "b"}, {"A", -1, "x"}}, {"B=b@1"}, "A", ""},
    {"EmptyValueIsNull", {{"A", 0, ""}}, {"A=<null>@0"}, "A", ""},
    {"CutTo32", {{kLongTag, 0, "v"}}, {kLongTag.left(32) + "=v@0"}, kLongTag, "v"},
    {"CutTo32CharactersNotUnits", {{kLongSmileTag, 0, "v"}}, {kLongTag.left(31) + kSmile + "=v@0"}, kLongSmileTag, "v"},
    {"TwoCutTagsStayTwo", {{kLongSmileTag, 0, "s"}, {kLongWinkTag, 1, "w"}},
     {kLongTag.left(31) + kSmile + "=s@0", kLongTag.left(31) + kWink + "=w@1"}, kLongWinkTag, "w"},
    {"TwentyWideCharactersStayWhole", {{kTwentySmiles, 0, "v"}}, {kTwentySmiles + "=v@0"}, kTwentySmiles, "v"},
    {"Quote", {{"O'Brien", 0, "it's"}}, {"O'Brien=it's@0"}, "O'Brien", "it's"},
    {"LetterCaseIsOneTag", {{"Phone", 0, "1"}, {"PHONE", 1, "2"}}, {"PHONE=2@1"}, "phone", "2"},
    {"UnknownTag", {{"A", 0, "a"}}, {"A=a@0"}, "B", ""},
};

INSTANTIATE_TEST_SUITE_P(Engines, InfoTags, ::testing::Combine(allEngines(), ::testing::ValuesIn(kInfoCases)),
                         caseName<InfoCase>);

TEST_P(NamesTest, EnumerateInfoTagsInPositionOrder)
{
    loginAndRead(Sess::Admin);
    // A name without tags still gets its OnInfoClear, with the count 0.
    EXPECT_EQ(names->EnumerateInfoTags(kDorte), 0);
    EXPECT_EQ(rec.calls, QStringList{"OnInfoClear(5)"});
    EXPECT_TRUE(names->EnumerateInfoTagsArray(kDorte).isEmpty());

    // Written as C, A, B with the positions 2, 0, 1, so neither the order of writing nor a lucky
    // row order can pass for the order by position.
    names->setInfo(kDorte, QStringLiteral("C"), 2, QStringLiteral("c"));
    names->setInfo(kDorte, QStringLiteral("A"), 0, QString());
    names->setInfo(kDorte, QStringLiteral("B"), 1, QStringLiteral("b"));
    rec.calls.clear();
    EXPECT_EQ(names->EnumerateInfoTags(kDorte), 3);
    EXPECT_EQ(rec.calls, (QStringList{"OnInfoClear(5)", "OnInfoAdd(5,A,)", "OnInfoAdd(5,B,b)", "OnInfoAdd(5,C,c)"}));
    const Variant tags = names->EnumerateInfoTagsArray(kDorte);
    ASSERT_TRUE(tags.isArray());
    // The array holds the tags alone, without values; those are fetched one at a time through
    // Info.
    EXPECT_EQ(tags.array().at(0), Variant(QStringLiteral("A")));
    EXPECT_EQ(tags.array().at(2), Variant(QStringLiteral("C")));
}

TEST_P(NamesTest, InfoWithoutTagOrRight)
{
    loginAndRead(Sess::Admin);
    log.clear();
    EXPECT_EQ(names->Info(kDorte), QString());
    EXPECT_EQ(log.lines().size(), 1); // no query, no "Done:"
    // Writing without a tag is passed over silently: no error and no row.
    names->setInfo(kDorte, QString(), 0, QStringLiteral("x"));
    EXPECT_EQ(tagsOf(kDorte), QStringList{});

    loginAndRead(Sess::User);
    // Cilla belongs to Managers, which a plain user does not own, so the write is refused as for a
    // reserved name and nothing is stored.
    EXPECT_EQ(CollectionFixture::errorOf([&] { names->setInfo(kCilla, QStringLiteral("A"), 0, QStringLiteral("a")); }),
              err(4291));
    EXPECT_EQ(tagsOf(kCilla), QStringList{});
}

// --- mailbox -------------------------------------------------------------------------------

TEST_P(NamesTest, MailboxLink)
{
    loginAndRead(Sess::Manager);
    EXPECT_EQ(names->Mailbox(kDorte), QString());
    // Clearing a link that does not exist is no error and creates no empty row.
    names->setMailbox(kDorte, QString());
    EXPECT_EQ(linksOf(kDorte), QStringList{});

    names->setMailbox(kDorte, QStringLiteral("dorte"));
    // A new link starts in state 3, and the text behind the @ is that state, not part of the
    // mailbox. As long as it is 3, a later setMailbox may overwrite the text.
    EXPECT_EQ(linksOf(kDorte), QStringList{"dorte@3"});
    EXPECT_EQ(names->Mailbox(kDorte), QStringLiteral("dorte"));
    // Not taken up by the synchroniser yet: a new text replaces it.
    names->setMailbox(kDorte, QStringLiteral("dorte2"));
    EXPECT_EQ(linksOf(kDorte), QStringList{"dorte2@3"});
    // Taken up: kept, and the log says so.
    exec(QStringLiteral(R"(UPDATE "T_SyncNames" SET "SyncState" = 0 WHERE "SyncName" = 5)"));
    log.clear();
    // With state 0 the call returns without an error although the old mailbox stays. The caller
    // learns of it only from the log or by reading the mailbox again.
    names->setMailbox(kDorte, QStringLiteral("dorte3"));
    EXPECT_EQ(linksOf(kDorte), QStringList{"dorte2@0"});
    EXPECT_EQ(log.lines().filter(QStringLiteral("Mailbox kept")).size(), 1);
    // Writing the mailbox it already has leaves the link at state 0, so saving an unchanged name
    // does not start the link afresh.
    names->setMailbox(kDorte, QStringLiteral("dorte2"));
    EXPECT_EQ(linksOf(kDorte), QStringList{"dorte2@0"});
    // Cleared first, then a new link.
    names->setMailbox(kDorte, QString());
    names->setMailbox(kDorte, QStringLiteral("dorte3"));
    EXPECT_EQ(linksOf(kDorte), QStringList{"dorte3@3"});

    // Alma belongs to Managers, which is owned by Administrators, so a manager is refused here,
    // although the same session could set Dorte's mailbox above.
    EXPECT_EQ(CollectionFixture::errorOf([&] { names->setMailbox(kAlma, QStringLiteral("x")); }), err(4291));
    EXPECT_EQ(linksOf(kAlma), QStringList{});
}

INSTANTIATE_TEST_SUITE_P(Engines, NamesTest, allEngines(), engineParamName);

} // namespace
