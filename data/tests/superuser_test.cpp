// The administrator session on a seeded database of each engine: the password (hashed, checked
// before anything changes), the switch of the account to the super user and back, and the
// repair at login of a session that was never ended.
#include "data/SuperUser.h"
#include "data/clsPermissions.h"
#include "data/modPelmoraData.h"
#include "data/tests/fixture.h"
#include "platform/com/comerror.h"
#include "platform/win32/names.h"

#include <gtest/gtest.h>

#include <optional>
#include <tuple>

// Defined with the message tests.
void PrintTo(const QString& s, std::ostream* os);

using namespace PelmoraData;
using namespace datatest;
using com::Variant;

namespace {

// Dorte (name 5, a member of Team only) gets an account in these tests; "boss" is an account
// attached to the super user itself, where a test adds it.
TestSession dorteSession()
{
    return {"Dorte", QStringLiteral("dorte"), kDorte, esrNone, {kTeam}};
}

TestSession bossSession()
{
    return {"Boss", QStringLiteral("boss"), 1, esrAdmin, {1, 2, 3}};
}

TestSession strangerSession()
{
    return {"Stranger", QStringLiteral("stranger"), kCilla, esrUser, {}};
}

template <class Param>
class SuperUserTestBase : public ::testing::TestWithParam<Param>, protected CollectionFixture {
protected:
    virtual Engine engineParam() const = 0;
    void SetUp() override
    {
        PELMORA_SKIP_WITHOUT_SERVER(engineParam() == Engine::Postgres);
        const std::string skip = start(engineParam());
        if (!skip.empty())
            GTEST_SKIP() << skip;
        exec(QStringLiteral(R"(INSERT INTO "T_Users" ("UserID", "UserName", "UserSession", "NameID") VALUES (4, 'dorte', 0, 5))"));
        // A name without an account in a group that the administrators own: the start's clean-up
        // takes it out.
        exec(QStringLiteral(R"(INSERT INTO "T_Names" ("NameID", "NameText", "NameOwner", "NameColor") VALUES (6, 'Room', 4, -1))"));
        exec(QStringLiteral(R"(INSERT INTO "T_MapNames" ("NameID", "GroupID", "Pos") VALUES (6, 6, 1))"));
    }
    // An account attached to the super user itself (while one exists, the start's clean-up of
    // memberships does not run).
    void addBoss()
    {
        exec(QStringLiteral(R"(INSERT INTO "T_Users" ("UserID", "UserName", "UserSession", "NameID") VALUES (5, 'boss', 0, 1))"));
    }
    void TearDown() override
    {
        login.reset();
        stop();
    }
    // Puts the session into the Root, with the process running under its account.
    void as(const TestSession& s)
    {
        login.reset();
        login.emplace(s.account);
        useSession(s);
    }
    // Sets the password through a session of Alma's, who may while none is set.
    void setPassword(const QString& password)
    {
        as(adminSession());
        SuperUserPtr su = root->SuperUser(QString());
        ASSERT_TRUE(su->ChangePassword(QString(), password));
        su->End();
    }
    Variant storedPassword()
    {
        return select(QStringLiteral(R"(SELECT "Value" FROM "T_Properties" WHERE "Name" = 'Password')")).at(0).at(0);
    }
    int32_t nameOf(const QString& account)
    {
        return scalar(QStringLiteral(R"(SELECT "NameID" FROM "T_Users" WHERE "UserName" = '%1')").arg(account));
    }
    int32_t records()
    {
        return scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "T_Properties" WHERE substr("Name", 1, 10) = 'SuperUser.')"));
    }
    int32_t roomInSecret()
    {
        return scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "T_MapNames" WHERE "NameID" = 6 AND "GroupID" = 6)"));
    }

    std::optional<win32::ScopedLoginName> login;
};

class SuperUserTest : public SuperUserTestBase<Engine> {
protected:
    Engine engineParam() const override { return GetParam(); }
};

// Starting a session: who, with which password, against which stored password.
struct StartCase {
    const char* label;
    const char* stored; // "" for none
    TestSession (*session)();
    const char* passwd;
    int32_t error;      // data-layer error number, 0 for success
};

class SuperUserStart : public SuperUserTestBase<std::tuple<Engine, StartCase>> {
protected:
    Engine engineParam() const override { return std::get<0>(GetParam()); }
};

TEST_P(SuperUserStart, ChecksThePasswordBeforeAnythingChanges)
{
    const StartCase& c = std::get<1>(GetParam());
    if (*c.stored)
        setPassword(QString::fromUtf8(c.stored));
    const TestSession s = c.session();
    as(s);
    const Variant passwordBefore = storedPassword();
    const int32_t nameBefore = nameOf(s.account);
    const int32_t roomBefore = roomInSecret();

    SuperUserPtr su;
    int32_t error = 0;
    QString description;
    try {
        su = root->SuperUser(QString::fromUtf8(c.passwd));
    } catch (const com::ComError& e) {
        error = e.number();
        description = e.description();
    }
    EXPECT_EQ(error, c.error ? com::appErrorNumber(c.error) : 0);
    EXPECT_EQ(storedPassword(), passwordBefore);
    if (c.error) {
        EXPECT_EQ(su, nullptr);
        EXPECT_EQ(nameOf(s.account), nameBefore);
        EXPECT_EQ(records(), 0);
        EXPECT_EQ(roomInSecret(), roomBefore);
        EXPECT_EQ(description, c.error == 903 ? QStringLiteral("Password is not correct.")
                                              : QStringLiteral("No name is attached to the login: ") + s.account);
        return;
    }
    ASSERT_NE(su, nullptr);
    EXPECT_EQ(nameOf(s.account), 1);
    EXPECT_EQ(root->Permissions().UserRole(), esrAdmin);
    EXPECT_EQ(su->OwnName(), Variant(nameBefore));
    su->End();
    EXPECT_EQ(nameOf(s.account), nameBefore);
    EXPECT_EQ(records(), 0);
    EXPECT_EQ(su->OwnName(), Variant(int32_t(0)));
}

INSTANTIATE_TEST_SUITE_P(
    Data, SuperUserStart,
    ::testing::Combine(allEngines(),
                       ::testing::Values(StartCase{"NoPasswordAdministrator", "", adminSession, "", 0},
                                         StartCase{"NoPasswordAdministratorWithText", "", adminSession, "x", 903},
                                         StartCase{"NoPasswordUser", "", userSession, "", 903},
                                         StartCase{"NoPasswordManager", "", managerSession, "", 903},
                                         StartCase{"PasswordUserRight", "p", userSession, "p", 0},
                                         StartCase{"PasswordUserWrong", "p", userSession, "x", 903},
                                         StartCase{"PasswordUserEmpty", "p", userSession, "", 903},
                                         StartCase{"PasswordAdministratorEmpty", "p", adminSession, "", 903},
                                         StartCase{"PasswordExactCase", "Æble", userSession, "æble", 903},
                                         StartCase{"PasswordUnicode", "Æble", userSession, "Æble", 0},
                                         StartCase{"UnknownAccount", "p", strangerSession, "p", 911})),
    [](const auto& info) {
        return engineParamName({std::get<0>(info.param), info.index}) + "_" + std::get<1>(info.param).label;
    });

TEST_P(SuperUserTest, ChangePasswordKeepsOnlyAHash)
{
    as(adminSession());
    SuperUserPtr su = root->SuperUser(QString());
    // No password yet: any old one is accepted.
    EXPECT_TRUE(su->ChangePassword(QStringLiteral("anything"), QStringLiteral("secret")));
    const Variant stored = storedPassword();
    ASSERT_TRUE(stored.isString());
    EXPECT_NE(stored.stringValue(), QStringLiteral("secret"));
    EXPECT_FALSE(stored.stringValue().contains(QStringLiteral("secret")));
    EXPECT_TRUE(stored.stringValue().startsWith(QStringLiteral("$argon2")));

    EXPECT_FALSE(su->ChangePassword(QStringLiteral("wrong"), QStringLiteral("other")));
    EXPECT_EQ(storedPassword(), stored);
    EXPECT_TRUE(su->ChangePassword(QStringLiteral("secret"), QStringLiteral("secret")));
    // Salted: the same password hashes differently each time.
    EXPECT_NE(storedPassword(), stored);
    su->End();

    as(userSession());
    EXPECT_EQ(errorOf([&] { root->SuperUser(QString()); }), com::appErrorNumber(903));
    su = root->SuperUser(QStringLiteral("secret"));
    // An empty new password removes it.
    EXPECT_TRUE(su->ChangePassword(QStringLiteral("secret"), QString()));
    EXPECT_TRUE(storedPassword().isNull());
    su->End();
    EXPECT_EQ(errorOf([&] { su->ChangePassword(QString(), QStringLiteral("late")); }), com::vbeObjectNotSet);
    EXPECT_TRUE(storedPassword().isNull());
}

TEST_P(SuperUserTest, TheSessionActsAsTheSuperUserUntilItEnds)
{
    setPassword(QStringLiteral("p"));
    as(dorteSession());
    root->LogVerify(0);
    EXPECT_EQ(root->Permissions().Owned(1), 0);

    SuperUserPtr su = root->SuperUser(QStringLiteral("p"));
    EXPECT_EQ(nameOf(QStringLiteral("dorte")), 1);
    EXPECT_EQ(root->Permissions().UserRole(), esrAdmin);
    for (int32_t g : {1, 2, 3})
        EXPECT_EQ(root->Permissions().Owned(g), 1) << g;
    EXPECT_EQ(records(), 1);
    // The clean-up took the name without an account out of the administrators' group.
    EXPECT_EQ(roomInSecret(), 0);

    su.reset(); // releasing the object ends the session
    EXPECT_EQ(nameOf(QStringLiteral("dorte")), kDorte);
    EXPECT_EQ(records(), 0);
    EXPECT_NE(root->Permissions().UserRole(), esrAdmin);
    for (int32_t g : {1, 2, 3})
        EXPECT_EQ(root->Permissions().Owned(g), 0) << g;
    EXPECT_EQ(root->Permissions().Owned(kTeam), kDorte);
}

TEST_P(SuperUserTest, AnAccountOfTheSuperUserPassesAndKeepsItsName)
{
    setPassword(QStringLiteral("p"));
    addBoss();
    as(bossSession());
    const int32_t roomBefore = roomInSecret();
    SuperUserPtr su = root->SuperUser(QStringLiteral("wrong"));
    EXPECT_EQ(nameOf(QStringLiteral("boss")), 1);
    EXPECT_EQ(records(), 0);
    su->End();
    EXPECT_EQ(nameOf(QStringLiteral("boss")), 1);
    EXPECT_EQ(roomInSecret(), roomBefore);
}

TEST_P(SuperUserTest, ASessionNeverEndedIsRepairedAtTheNextLogin)
{
    setPassword(QStringLiteral("p"));
    as(dorteSession());
    SuperUserPtr su = root->SuperUser(QStringLiteral("p"));
    // The unit of work ends and the program goes down before the session does: the release
    // finds no connection, so the account stays the super user.
    unit->Done(true, true);
    unit.reset();
    {
        LogCapture log;
        logState().level = 1;
        su.reset();
        logState().level = 0;
        bool logged = false;
        for (const QString& l : log.lines())
            logged = logged || l.contains(QStringLiteral("SuperUser release failed"));
        EXPECT_TRUE(logged);
    }
    unit = root->StartTransaction(true, QStringLiteral("SuperUserTest"));
    EXPECT_EQ(nameOf(QStringLiteral("dorte")), 1);
    EXPECT_EQ(records(), 1);

    EXPECT_EQ(root->Login(42), kDorte);
    EXPECT_EQ(nameOf(QStringLiteral("dorte")), kDorte);
    EXPECT_EQ(records(), 0);
    EXPECT_EQ(root->Permissions().Owned(1), 0);

    // An account that belongs at name 1 and has no record stays there.
    addBoss();
    as(bossSession());
    EXPECT_EQ(root->Login(43), 1);
    EXPECT_EQ(nameOf(QStringLiteral("boss")), 1);
}

INSTANTIATE_TEST_SUITE_P(Data, SuperUserTest, allEngines(), engineParamName);

} // namespace
