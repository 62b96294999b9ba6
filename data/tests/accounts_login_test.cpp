// Accounts, login and the session check, on each engine: the collection's members on a seeded
// database, and sessions of several Roots (each with a login name of its own) on one database,
// seeded or fresh from the template.
#include "data/Accounts.h"
#include "data/Groups.h"
#include "data/Names.h"
#include "data/Properties.h"
#include "data/modPelmoraData.h"
#include "data/tests/suite.h"
#include "platform/com/comerror.h"
#include "platform/win32/names.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <tuple>

using namespace PelmoraData;
using namespace datatest;
using com::Variant;

namespace {

// Turns each event into one line of text, so a single list comparison checks which events came,
// their order and their arguments. NameKey goes through debugText() to keep its type visible: 2&
// is a Long key, "Erik" in quotes a text, Null a login without a name.
class Recorder : public AccountsEvents {
public:
    QStringList calls;
    void OnClear() override { calls << QStringLiteral("OnClear"); }
    void OnAdd(int32_t UserKey, const QString& UserName, int32_t Session, const Variant& NameKey) override
    {
        calls << QStringLiteral("OnAdd(%1,%2,%3,%4)").arg(UserKey).arg(UserName).arg(Session).arg(NameKey.debugText());
    }
    void OnRemove(const QString& UserName) override { calls << QStringLiteral("OnRemove(%1)").arg(UserName); }
    void OnAttached(int32_t NameKey, const QString& UserName) override
    {
        calls << QStringLiteral("OnAttached(%1,%2)").arg(NameKey).arg(UserName);
    }
    void OnDetached(const QString& NameKey) override { calls << QStringLiteral("OnDetached(%1)").arg(NameKey); }
};

// --- the collection on one Root ------------------------------------------------------------

// The state and helpers of the suite: the collection wired to a recorder, and the log captured.
class AccountsParts : protected CollectionFixture {
protected:
    void attach()
    {
        // The recorder hears only this collection object; one created elsewhere from the same Root
        // would need its own connect().
        accounts = root->CreateAccounts();
        accounts->events().connect(&rec);
    }
    void detach() { accounts.reset(); }
    // The session with the groups and names it would have read at login.
    void loginAs(Sess s)
    {
        // The session is set first so that groups and names are read on its behalf. Calls and log
        // are cleared last, so a test sees only what it causes itself.
        useSession(sessionOf(s));
        root->CreateGroups()->Enumerate();
        root->CreateNames()->Enumerate(kTeam);
        rec.calls.clear();
        log.clear();
    }
    // "user:name" of every slot, in key order ("" and 0 for free slots and missing names).
    QStringList slotRows()
    {
        // Reads the table by SQL instead of through the collection, so a wrong answer of the
        // collection cannot hide a wrong row.
        QStringList out;
        for (const Row& r :
             select(QStringLiteral(R"(SELECT "UserName", "NameID" FROM "T_Users" ORDER BY "UserID")")))
            out << QStringLiteral("%1:%2").arg(com::CStr(r.at(0))).arg(r.at(1).isNull() ? 0 : com::CLng(r.at(1)));
        return out;
    }
    // Sorted by key, so the result compares directly with a literal such as {3, 4}.
    std::vector<int32_t> groupsOf(int32_t name)
    {
        return column(
            QStringLiteral(R"(SELECT "GroupID" FROM "T_MapNames" WHERE "NameID" = %1 ORDER BY "GroupID")").arg(name));
    }

    LogCapture log;
    Recorder rec;
    // Declared after the recorder and therefore destroyed before it: the collection never outlives
    // the object its events go to.
    AccountsPtr accounts;
};

class AccountsTest : public SuiteTest<Engine, AccountsParts> {};

// Pairs each case with an engine; param() hands the test the case. Each table of cases gets a
// class of its own below because the instantiation is tied to the class name.
template <class Case>
class AccountCases : public SuiteTest<std::tuple<Engine, Case>, AccountsParts> {};

// Who may give a login to a name.
struct AddCase {
    const char* name;
    Sess session;
    Variant target; // a name key or a text
    // 0 when the call must succeed, otherwise the short number that err() turns into the raised
    // one.
    int32_t error;
};

class WhoMayAdd : public AccountCases<AddCase> {};

// One expectation serves AddNew, Detach and Attach, since all three change the login of the target
// name and need the same right. AddNew comes first because Attach needs an existing slot for erik.
TEST_P(WhoMayAdd, AddNewAttachAndDetach)
{
    const AddCase& c = param();
    loginAs(c.session);
    const QStringList before = slotRows();
    // Zero means success and must not go through err(), as errorOf() is compared with plain 0
    // then.
    const int32_t e = c.error ? err(c.error) : 0;
    EXPECT_EQ(CollectionFixture::errorOf([&] { accounts->AddNew(QStringLiteral("erik"), c.target); }), e);
    if (e != 0) {
        // A refusal has to come before the first write and the first event.
        EXPECT_EQ(slotRows(), before);
        EXPECT_TRUE(rec.calls.isEmpty());
    }
    // Detach and Attach take a name key, so the cases with a text stop after AddNew. Key 0 is a
    // Long as well and does go through them.
    if (c.target.type() == com::VarType::Long) {
        EXPECT_EQ(CollectionFixture::errorOf([&] { accounts->Detach(c.target.longValue()); }), e);
        EXPECT_EQ(CollectionFixture::errorOf([&] { accounts->Attach(c.target.longValue(), QStringLiteral("erik")); }),
                  e);
    }
    // Compares once more, as Detach and Attach have run since the first check.
    if (e != 0) {
        EXPECT_EQ(slotRows(), before);
    }
}

// The administrator succeeds with a key and with a text. The manager succeeds for Dorte alone: the
// super user (key 1), an administrator, key 0 and a name still to be created are refused with
// 4291. The plain user is refused for a manager's name and for a new one.
const AddCase kAddCases[] = {
    {"AdminToSuperUser", Sess::Admin, Variant(int32_t(1)), 0},
    {"AdminToAdministrator", Sess::Admin, Variant(int32_t(kAlma)), 0},
    {"AdminNewName", Sess::Admin, Variant(QStringLiteral("Erik")), 0},
    {"ManagerToTeamName", Sess::Manager, Variant(int32_t(kDorte)), 0},
    {"ManagerToSuperUser", Sess::Manager, Variant(int32_t(1)), 4291},
    {"ManagerToAdministrator", Sess::Manager, Variant(int32_t(kAlma)), 4291},
    {"ManagerToNobody", Sess::Manager, Variant(int32_t(0)), 4291},
    {"ManagerNewName", Sess::Manager, Variant(QStringLiteral("Erik")), 4291},
    {"UserToManagersName", Sess::User, Variant(int32_t(kBror)), 4291},
    {"UserNewName", Sess::User, Variant(QStringLiteral("Erik")), 4291},
};

// Combine() makes the cross product, so the ten cases run once for each engine that allEngines()
// yields.
INSTANTIATE_TEST_SUITE_P(Engines, WhoMayAdd, ::testing::Combine(allEngines(), ::testing::ValuesIn(kAddCases)),
                         caseName<AddCase>);

// Attaching a login that belongs to another name takes it from that name: the session needs the
// right to change that name's login too.
struct TakeCase {
    const char* name;
    Sess session;
    const char* login; // attached to Dorte
    int32_t error;
};

class WhoMayTake : public AccountCases<TakeCase> {};

// The target is Dorte in all cases, so a difference in outcome can only come from the session and
// from the name that holds the login now.
TEST_P(WhoMayTake, AttachALoginOfAnotherName)
{
    const TakeCase& c = param();
    // Inserted without a NameID: dan is a login that nobody has to give up.
    exec(QStringLiteral(R"(INSERT INTO "T_Users" ("UserID", "UserName", "UserSession") VALUES (12, 'dan', 0))"));
    // Ella belongs to the team, as Dorte does; her login is eve.
    exec(QStringLiteral(R"(INSERT INTO "T_Names" ("NameID", "NameText", "NameOwner", "NameColor") VALUES (6, 'Ella', 4, -1))"));
    exec(QStringLiteral(R"(INSERT INTO "T_Users" ("UserID", "UserName", "UserSession", "NameID") VALUES (13, 'eve', 0, 6))"));
    loginAs(c.session);
    const QStringList before = slotRows();
    const QString login = QString::fromLatin1(c.login);
    EXPECT_EQ(CollectionFixture::errorOf([&] { accounts->Attach(kDorte, login); }), c.error ? err(c.error) : 0);
    // Refused, the table and the event list stay as they were. Allowed, the login's row shows
    // Dorte's key, for example "eve:5".
    if (c.error) {
        EXPECT_EQ(slotRows(), before);
        EXPECT_TRUE(rec.calls.isEmpty());
    } else {
        EXPECT_TRUE(slotRows().contains(QStringLiteral("%1:%2").arg(login).arg(kDorte))) << slotRows().join(u' ').toStdString();
    }
}

// The manager fails on the administrator's login and the user on the manager's, while both may
// take eve from a fellow team name. The login without a name is open to the user too.
const TakeCase kTakeCases[] = {
    {"ManagerTakesTheAdministratorsLogin", Sess::Manager, "alma", 4291},
    {"UserTakesAManagersLogin", Sess::User, "bror", 4291},
    {"ManagerTakesATeamNamesLogin", Sess::Manager, "eve", 0},
    {"UserTakesATeamNamesLogin", Sess::User, "eve", 0},
    {"UserTakesALoginWithoutName", Sess::User, "dan", 0},
    {"AdminTakesTheAdministratorsLogin", Sess::Admin, "alma", 0},
};

INSTANTIATE_TEST_SUITE_P(Engines, WhoMayTake, ::testing::Combine(allEngines(), ::testing::ValuesIn(kTakeCases)),
                         caseName<TakeCase>);

// The three seeded logins are joined by two free slots, with sessions 0 and -1, and by dan, who
// has a session but no name. Enumerate() reports four logins, while the array and Count() cover
// all six slots.
TEST_P(AccountsTest, EnumerateSkipsFreeSlotsArrayKeepsThem)
{
    exec(QStringLiteral(R"(INSERT INTO "T_Users" ("UserID", "UserName", "UserSession") VALUES (10, '', 0))"));
    exec(QStringLiteral(R"(INSERT INTO "T_Users" ("UserID", "UserName", "UserSession") VALUES (11, '', -1))"));
    exec(QStringLiteral(R"(INSERT INTO "T_Users" ("UserID", "UserName", "UserSession") VALUES (12, 'dan', 4))"));
    EXPECT_EQ(accounts->Enumerate(), 4);
    // OnClear must come first; the order of the rest is left open, hence the sort. It is a text
    // sort, which puts key 12 before key 2 in the expected list.
    QStringList added = rec.calls.mid(1);
    added.sort();
    EXPECT_EQ(rec.calls.first(), QStringLiteral("OnClear"));
    EXPECT_EQ(added, (QStringList{"OnAdd(1,alma,0,2&)", "OnAdd(12,dan,4,Null)", "OnAdd(2,bror,0,3&)",
                                  "OnAdd(3,cilla,0,4&)"}));
    const Variant all = accounts->EnumerateArray();
    ASSERT_TRUE(all.isArray());
    QStringList users;
    for (int32_t i = all.array().lbound(); i <= all.array().ubound(); ++i)
        users << all.array().at(i).stringValue();
    users.sort();
    EXPECT_EQ(users, (QStringList{"", "", "alma", "bror", "cilla", "dan"}));
    EXPECT_EQ(accounts->Count(), 6);
    EXPECT_EQ(accounts->CountActive(), 0); // dan is logged on but has no name
    exec(QStringLiteral(R"(UPDATE "T_Users" SET "UserSession" = 3 WHERE "UserName" = 'bror')"));
    // Bror now has both a session and a name, and only the two together count as active.
    EXPECT_EQ(accounts->CountActive(), 1);

    exec(QStringLiteral(R"(DELETE FROM "T_Users")"));
    // With no slots at all the result is an empty text, not an empty array, so a caller has to
    // test isArray() before asking for bounds.
    EXPECT_EQ(accounts->EnumerateArray(), Variant(QString()));
}

TEST_P(AccountsTest, AddNewClaimsReusesOrAddsASlot)
{
    loginAs(Sess::Admin);
    // An empty login would be the mark of a free slot, so no key is given out; the call returns 0
    // and leaves one line in the log.
    EXPECT_EQ(accounts->AddNew(QString(), Variant(int32_t(kDorte))), 0);
    EXPECT_EQ(log.lines().size(), 1);

    // A free slot is taken first; the admin's own role stays as it is.
    exec(QStringLiteral(R"(INSERT INTO "T_Users" ("UserID", "UserName", "UserSession") VALUES (20, '', 0))"));
    rec.calls.clear();
    // A text as the target creates the name along with the login. The checks below pin what it
    // starts with: colour -1, owner 2 and membership of group 3 alone.
    const int32_t key = accounts->AddNew(QStringLiteral("erik"), Variant(QStringLiteral("Erik")));
    EXPECT_EQ(key, 20);
    const int32_t erik = scalar(QStringLiteral(R"(SELECT "NameID" FROM "T_Users" WHERE "UserID" = 20)"));
    // The event carries the target as it was passed, here the text, and not the key of the new
    // name.
    EXPECT_EQ(rec.calls, QStringList{QStringLiteral("OnAdd(20,erik,0,\"Erik\")")});
    EXPECT_EQ(scalar(QStringLiteral(R"(SELECT "NameColor" FROM "T_Names" WHERE "NameID" = %1)").arg(erik)), -1);
    EXPECT_EQ(scalar(QStringLiteral(R"(SELECT "NameOwner" FROM "T_Names" WHERE "NameID" = %1)").arg(erik)), 2);
    EXPECT_EQ(groupsOf(erik), std::vector<int32_t>{3});
    EXPECT_EQ(root->Permissions().UserRole(), esrAdmin);

    // No free slot: one is added after the highest key.
    const int32_t fred = accounts->AddNew(QStringLiteral("fred"), Variant(int32_t(kDorte)));
    // The highest key is 20, just taken by erik, so the new slot gets 21.
    EXPECT_EQ(fred, 21);
    EXPECT_EQ(groupsOf(kDorte), (std::vector<int32_t>{3, 4}));

    // The same login again: its own slot, now on another name; Dorte keeps her memberships.
    EXPECT_EQ(accounts->AddNew(QStringLiteral("FRED"), Variant(int32_t(erik))), 21);
    EXPECT_EQ(scalar(QStringLiteral(R"(SELECT "NameID" FROM "T_Users" WHERE "UserID" = 21)")), erik);
    EXPECT_EQ(groupsOf(kDorte), (std::vector<int32_t>{3, 4}));

    // A name of another kind is refused once the slot is claimed.
    EXPECT_EQ(CollectionFixture::errorOf([&] { accounts->AddNew(QStringLiteral("gus"), Variant(int16_t(5))); }),
              err(4890));
    EXPECT_EQ(CollectionFixture::errorOf([&] { accounts->AddNew(QStringLiteral("hal"), Variant()); }), err(4890));
    EXPECT_EQ(scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "T_Users" WHERE "UserName" = 'hal')")), 1);
}

TEST_P(AccountsTest, QueryAttachDetachRemove)
{
    loginAs(Sess::Admin);
    // The odd starting values show that Query() leaves its outputs alone when it finds no login.
    int32_t key = 77, session = 77;
    Variant name = Variant(QStringLiteral("keep"));
    EXPECT_EQ(accounts->Query(QStringLiteral("nobody"), key, session, name), 0);
    EXPECT_EQ(key, 77);
    EXPECT_EQ(name, Variant(QStringLiteral("keep")));
    EXPECT_EQ(accounts->Query(QString(), key, session, name), 0) << "a free slot is nobody's";

    exec(QStringLiteral(R"(INSERT INTO "T_Users" ("UserID", "UserName", "UserSession") VALUES (12, 'dan', 4))"));
    EXPECT_EQ(accounts->Query(QStringLiteral("dan"), key, session, name), 12);
    EXPECT_EQ(session, 4);
    // A login without a name comes back as the Long 0 and not as null, unlike the OnAdd event,
    // which passes Null for it.
    EXPECT_EQ(name, Variant(int32_t(0)));
    Variant vk, vs, vn;
    // On a miss this variant does write the key, as the Long 0, and leaves the name empty.
    EXPECT_EQ(accounts->QueryVariant(QStringLiteral("nobody"), vk, vs, vn), 0);
    EXPECT_EQ(vk, Variant(int32_t(0)));
    EXPECT_TRUE(vn.isEmpty());

    // Attaching a login without a slot changes nothing and says nothing.
    EXPECT_EQ(accounts->Attach(kCilla, QStringLiteral("nobody")), 0);
    EXPECT_EQ(accounts->Attach(kCilla, QString()), 0);
    EXPECT_TRUE(rec.calls.isEmpty());
    EXPECT_EQ(scalar(QStringLiteral(R"(SELECT "NameID" FROM "T_Users" WHERE "UserName" = 'cilla')")), kCilla);

    // A name holds one login at a time. Attaching dan to Cilla first frees her from her old login,
    // hence OnDetached before OnAttached, and the cilla slot stays behind without a name.
    EXPECT_EQ(accounts->Attach(kCilla, QStringLiteral("dan")), 1);
    EXPECT_EQ(rec.calls, (QStringList{"OnDetached(4)", "OnAttached(4,dan)"}));
    EXPECT_EQ(slotRows().filter(QStringLiteral("cilla:")), QStringList{"cilla:0"});
    rec.calls.clear();
    // Dorte has no login, yet the event is raised: it reports the request and not a changed row.
    EXPECT_EQ(accounts->Detach(kDorte), 0);
    EXPECT_EQ(rec.calls, QStringList{"OnDetached(5)"});

    rec.calls.clear();
    // The return value is 0 in all three cases, so only the events tell them apart. An unknown
    // login still raises OnRemove; an empty one raises nothing.
    EXPECT_EQ(accounts->Remove(QStringLiteral("dan")), 0);
    EXPECT_EQ(accounts->Remove(QString()), 0);
    EXPECT_EQ(accounts->Remove(QStringLiteral("nobody")), 0);
    EXPECT_EQ(rec.calls, (QStringList{"OnRemove(dan)", "OnRemove(nobody)"}));
    // Removing keeps the row and turns it into a free slot, which a later AddNew can claim.
    EXPECT_EQ(scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "T_Users" WHERE "UserID" = 12 AND "UserName" = ''
AND "UserSession" = 0 AND "NameID" IS NULL)")),
              1);
}

// The right is judged by the name behind the login. Dan is attached to Dorte, whom a manager may
// change; alma belongs to an administrator, eve has no name and nobody has no slot, so the manager
// is refused for these three.
TEST_P(AccountsTest, RemoveNeedsTheRightOnTheLoginsName)
{
    exec(QStringLiteral(R"(INSERT INTO "T_Users" ("UserID", "UserName", "UserSession", "NameID") VALUES (12, 'dan', 0, 5))"));
    exec(QStringLiteral(R"(INSERT INTO "T_Users" ("UserID", "UserName", "UserSession") VALUES (13, 'eve', 0))"));
    loginAs(Sess::Manager);
    EXPECT_EQ(CollectionFixture::errorOf([&] { accounts->Remove(QStringLiteral("alma")); }), err(4291));
    EXPECT_EQ(CollectionFixture::errorOf([&] { accounts->Remove(QStringLiteral("eve")); }), err(4291));
    EXPECT_EQ(CollectionFixture::errorOf([&] { accounts->Remove(QStringLiteral("nobody")); }), err(4291));
    EXPECT_EQ(accounts->Remove(QStringLiteral("dan")), 0);
    // Only dan's slot has changed, to ":0"; the refused calls left the others intact.
    EXPECT_EQ(slotRows(), (QStringList{"alma:2", "bror:3", "cilla:4", ":0", "eve:0"}));
    loginAs(Sess::Admin);
    EXPECT_EQ(accounts->Remove(QStringLiteral("eve")), 0);
    EXPECT_EQ(slotRows().filter(QStringLiteral("eve")), QStringList{});
}

INSTANTIATE_TEST_SUITE_P(Engines, AccountsTest, allEngines(), engineParamName);

// --- sessions of several Roots -------------------------------------------------------------

class LoginTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override { PELMORA_SKIP_WITHOUT_SERVER(GetParam() == Engine::Postgres); }
    // A database of the engine, seeded or fresh from the template.
    void open(bool seeded)
    {
        std::string skip;
        settings = std::make_unique<MachineSettings>();
        sdb = SessionDatabase::create(GetParam(), skip);
        ASSERT_TRUE(sdb) << skip;
        if (seeded)
            seed(*sdb);
        // The Roots find the key of the database in the machine settings, so it is stored before a
        // test creates one.
        settings->store().setString(kMachineKey, kSettingDatabasePassword, SessionDatabase::key());
    }
    void TearDown() override
    {
        // Goes from user to provider: the Roots hold databases made by sdb, and these rely on the
        // settings.
        roots.clear();
        sdb.reset();
        settings.reset();
    }
    RootPtr newRoot()
    {
        RootPtr r = Root::create();
        // Each Root gets a database object of its own on the same tables, so two Roots behave like
        // two clients. The list keeps them alive until TearDown().
        r->setDatabase(sdb->newDatabase());
        roots.push_back(r);
        return r;
    }
    // Runs fn in a unit of work of r with the process logged in as account: commits when it
    // returns, rolls back when it raises. Returns the error number (0 for none).
    static int32_t as(const RootPtr& r, const QString& account, const std::function<void()>& fn)
    {
        // Lives to the end of the function, so the whole unit of work, including its Done(), runs
        // under the account's login name.
        win32::ScopedLoginName login(account);
        Velkor::TransactionPtr unit = r->StartTransaction(true, QStringLiteral("LoginTest"));
        try {
            fn();
        } catch (const com::ComError& e) {
            // Rolling back here is why a refused Login() can be followed by a check that the table
            // is unchanged. Only com::ComError becomes a number; other exceptions pass through to
            // the test.
            unit->Done(false, true);
            return e.number();
        }
        unit->Done(true, true);
        return 0;
    }
    // One "key:login:session:name" per slot, such as "1:ann:5:1", with 0 for a login without a
    // name. An empty table gives an empty text.
    QString usersTable()
    {
        QStringList out;
        for (const Row& r : sdb->select(
                 QStringLiteral(R"(SELECT "UserID", "UserName", "UserSession", "NameID" FROM "T_Users" ORDER BY "UserID")")))
            out << QStringLiteral("%1:%2:%3:%4")
                       .arg(com::CLng(r.at(0)))
                       .arg(com::CStr(r.at(1)))
                       .arg(com::CLng(r.at(2)))
                       .arg(r.at(3).isNull() ? 0 : com::CLng(r.at(3)));
        return out.join(QLatin1Char(' '));
    }

    std::unique_ptr<MachineSettings> settings;
    std::unique_ptr<SessionDatabase> sdb;
    std::vector<RootPtr> roots;
};

// A database from the template has no slots. The first account to log in becomes its
// administrator, the next one a plain user, and the second login must not disturb the role or the
// session of the first.
TEST_P(LoginTest, FirstUseOfANewDatabase)
{
    open(false);
    RootPtr ann = newRoot();
    RootPtr bob = newRoot();
    EXPECT_EQ(usersTable(), QString());
    int32_t annName = 0;
    EXPECT_EQ(as(ann, QStringLiteral("ann"), [&] { annName = ann->Login(5, Variant(QStringLiteral("Ann"))); }), 0);
    // Key 1 is the super user's name, so a name created for Ann has to lie above it.
    EXPECT_GT(annName, 1);
    EXPECT_EQ(ann->User(), QStringLiteral("ann"));
    EXPECT_EQ(ann->Permissions().UserRole(), esrAdmin);
    EXPECT_EQ(usersTable(), QStringLiteral("1:ann:5:%1").arg(annName));

    int32_t bobName = 0;
    EXPECT_EQ(as(bob, QStringLiteral("bob"), [&] { bobName = bob->Login(6, Variant(QStringLiteral("Bob"))); }), 0);
    EXPECT_EQ(bob->Permissions().UserRole(), esrUser);
    EXPECT_EQ(ann->Permissions().UserRole(), esrAdmin);
    EXPECT_EQ(usersTable(), QStringLiteral("1:ann:5:%1 2:bob:6:%2").arg(annName).arg(bobName));
    // Both keep their sessions.
    EXPECT_EQ(as(ann, QStringLiteral("ann"), [&] { ann->LogVerify(0); }), 0);
    EXPECT_EQ(as(bob, QStringLiteral("bob"), [&] { bob->LogVerify(0); }), 0);
    EXPECT_EQ(ann->Permissions().UserRole(), esrAdmin);
}

TEST_P(LoginTest, OnlyTheFirstAccountOfANewDatabaseMayTakeTheSuperUserName)
{
    open(false);
    RootPtr ann = newRoot();
    RootPtr bob = newRoot();
    EXPECT_EQ(as(ann, QStringLiteral("ann"), [&] { EXPECT_EQ(ann->Login(5, Variant(int32_t(1))), 1); }), 0);
    EXPECT_EQ(ann->Permissions().UserRole(), esrAdmin);
    // Ann's login has ended the first use, so Bob is refused the super user's name, and the table
    // check shows that no slot was left for him.
    EXPECT_EQ(as(bob, QStringLiteral("bob"), [&] { bob->Login(6, Variant(int32_t(1))); }), err(4291));
    EXPECT_EQ(usersTable(), QStringLiteral("1:ann:5:1"));
}

// The slot stores one session number. The second login replaces 11 by 22, and from then on the
// first Root fails its check with 95, although its account and rights are the same.
TEST_P(LoginTest, SecondLoginWithTheAccountTakesTheSessionOver)
{
    open(true);
    RootPtr first = newRoot();
    RootPtr second = newRoot();
    const QString alma = QStringLiteral("alma");
    EXPECT_EQ(as(first, alma, [&] { EXPECT_EQ(first->Login(11), kAlma); }), 0);
    EXPECT_EQ(as(first, alma, [&] { first->LogVerify(kTeam); }), 0);
    EXPECT_EQ(as(second, alma, [&] { second->Login(22); }), 0);
    EXPECT_EQ(as(first, alma, [&] { first->LogVerify(0); }), err(95));
    EXPECT_EQ(as(second, alma, [&] { second->LogVerify(0); }), 0);
    // A logout elsewhere ends it too.
    EXPECT_EQ(as(second, alma, [&] { second->Logout(); }), 0);
    // The same error now meets the client that logged out itself, since its session is no longer
    // in the slot.
    EXPECT_EQ(as(second, alma, [&] { second->LogVerify(0); }), err(95));
}

// The first client, ended by 95, logs out on its way out; the client that logged in last keeps
// its session and goes on working.
TEST_P(LoginTest, TheLogoutOfATakenOverSessionLeavesTheLastLoginWorking)
{
    open(true);
    RootPtr first = newRoot();
    RootPtr second = newRoot();
    const QString alma = QStringLiteral("alma");
    EXPECT_EQ(as(first, alma, [&] { first->Login(11); }), 0);
    EXPECT_EQ(as(second, alma, [&] { second->Login(22); }), 0);
    EXPECT_EQ(as(first, alma, [&] { first->LogVerify(0); }), err(95));
    // Must succeed without touching the slot: it holds 22 by now, not the 11 of this Root.
    // Resetting it here would throw out the second client.
    EXPECT_EQ(as(first, alma, [&] { first->Logout(); }), 0);
    EXPECT_EQ(as(second, alma, [&] { second->LogVerify(0); }), 0);
    EXPECT_THAT(usersTable().toStdString(), ::testing::HasSubstr(":alma:22:"));
    // Its own logout still ends its session.
    EXPECT_EQ(as(second, alma, [&] { second->Logout(); }), 0);
    // -1 in the slot marks a login that is not logged on.
    EXPECT_THAT(usersTable().toStdString(), ::testing::HasSubstr(":alma:-1:"));
}

TEST_P(LoginTest, UnknownAccountChangesNothing)
{
    open(true);
    RootPtr r = newRoot();
    const QString before = usersTable();
    // No slot and no name to take: without the second argument an unknown account cannot get in,
    // and the Root keeps user name 0.
    EXPECT_EQ(as(r, QStringLiteral("zed"), [&] { r->Login(5); }), err(4090));
    EXPECT_EQ(r->UserName(), 0);
    // Letter case makes another login: "Alma" is not alma.
    EXPECT_EQ(as(r, QStringLiteral("Alma"), [&] { r->Login(5); }), err(4090));
    // Even with a name to create, an account that differs from an existing login only in case is
    // turned away, rather than getting a second slot.
    EXPECT_EQ(as(r, QStringLiteral("Alma"), [&] { r->Login(5, Variant(QStringLiteral("Alma 2"))); }), err(4090));
    EXPECT_EQ(usersTable(), before);
    EXPECT_EQ(r->UserName(), 0);
    // Login(0) only loads the settings.
    RootPtr fresh = newRoot();
    // Returns 0 and sets no user, but the properties are there afterwards, so settings can be read
    // before anyone logs in.
    EXPECT_EQ(as(fresh, QStringLiteral("alma"), [&] { EXPECT_EQ(fresh->Login(0), 0); }), 0);
    EXPECT_TRUE(fresh->User().isEmpty());
    EXPECT_GT(fresh->Properties()->Count(), 0);
}

TEST_P(LoginTest, FirstUseMayTakeOnlyAFreeNonAdministratorName)
{
    open(true);
    RootPtr r = newRoot();
    // Boss is an administrator without a login. That separates the refusal for being an
    // administrator from the one for a name that already has an account, which Alma covers.
    sdb->exec(QStringLiteral(R"(INSERT INTO "T_Names" ("NameID", "NameText", "NameOwner", "NameColor") VALUES (9, 'Boss', 2, 0))"));
    sdb->exec(QStringLiteral(R"(INSERT INTO "T_MapNames" ("NameID", "GroupID", "Pos") VALUES (9, 1, 3))"));
    const QString before = usersTable();
    const QString eve = QStringLiteral("eve");
    EXPECT_EQ(as(r, eve, [&] { r->Login(5, Variant(int32_t(kAlma))); }), err(4291)) << "has an account";
    EXPECT_EQ(as(r, eve, [&] { r->Login(5, Variant(int32_t(1))); }), err(4291)) << "super user";
    EXPECT_EQ(as(r, eve, [&] { r->Login(5, Variant(int32_t(9))); }), err(4291)) << "administrator";
    EXPECT_EQ(as(r, eve, [&] { r->Login(5, Variant(int32_t(99))); }), err(4291)) << "no such name";
    // A known login does not attach itself at login.
    EXPECT_EQ(as(r, QStringLiteral("cilla"), [&] { r->Login(5, Variant(int32_t(kDorte))); }), err(4291));
    EXPECT_EQ(usersTable(), before);

    // The same Root succeeds after four failed attempts, so these leave nothing behind that blocks
    // a later login.
    EXPECT_EQ(as(r, eve, [&] { EXPECT_EQ(r->Login(5, Variant(int32_t(kDorte))), kDorte); }), 0);
    EXPECT_EQ(r->Permissions().UserRole(), esrUser);
}

TEST_P(LoginTest, RemovedMembershipStopsGrantingAtTheNextCheck)
{
    open(true);
    RootPtr r = newRoot();
    const QString alma = QStringLiteral("alma");
    // Declared outside the units of work so that the second one asks the same collection again,
    // not one built afresh after the change.
    NamesPtr names;
    EXPECT_EQ(as(r, alma, [&] {
                  r->Login(3);
                  names = r->CreateNames();
                  names->Owner(kBror);
                  EXPECT_TRUE(names->Granted(3, kBror)); // Managers' names: the administrators' right
              }),
              0);
    // Takes Alma out of group 1 by SQL, behind the Root's back, so only a fresh read can notice
    // it.
    sdb->exec(QStringLiteral(R"(DELETE FROM "T_MapNames" WHERE "NameID" = 2 AND "GroupID" = 1)"));
    EXPECT_EQ(as(r, alma, [&] {
                  // This check reads the memberships anew; the grant seen before is gone and the
                  // role drops from administrator to manager without a new login.
                  r->LogVerify(0);
                  names->Owner(kBror);
                  EXPECT_FALSE(names->Granted(3, kBror));
              }),
              0);
    EXPECT_EQ(r->Permissions().Owned(1), 0);
    EXPECT_EQ(r->Permissions().UserRole(), esrManager);
}

TEST_P(LoginTest, LogVerifyWritesTheMapsOnlyWhenLogging)
{
    open(true);
    RootPtr r = newRoot();
    LogCapture log;
    logState().level = 0;
    // At level 0 the login must write nothing, so the four lines below can only come from
    // LogVerify().
    EXPECT_EQ(as(r, QStringLiteral("bror"), [&] { r->Login(4); }), 0);
    EXPECT_TRUE(log.lines().isEmpty());
    logState().level = 1;
    EXPECT_EQ(as(r, QStringLiteral("bror"), [&] { r->LogVerify(kTeam); }), 0);
    const QStringList lines = log.lines();
    // Set back before the ASSERT, which leaves the test at once on failure and would otherwise
    // keep logging on for the tests that follow.
    logState().level = 0;
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("UserGroups:")));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("NameOwners:")));
    EXPECT_TRUE(lines[2].contains(QStringLiteral("TypeOwners:")));
    // The last line names the session's user: 3 is Bror's name key.
    EXPECT_TRUE(lines[3].contains(QStringLiteral("UserName=3")));
}

INSTANTIATE_TEST_SUITE_P(Engines, LoginTest, allEngines(), engineParamName);

} // namespace
