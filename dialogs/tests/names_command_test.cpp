// The name and activity-type commands without their dialogs, on both engines: what each
// operation writes (names, memberships, accounts, roles, mailboxes, types), the super user's
// refusal, the account branch of an update, and the operands.
#include "data/Accounts.h"
#include "data/Groups.h"
#include "data/Names.h"
#include "data/Types.h"
#include "data/clsPermissions.h"
#include "data/tests/suite.h"
#include "data/resources/resources.h"
#include "dialogs/frame/modPelmoraDlg.h"
#include "dialogs/names/EditNames.h"
#include "dialogs/operands.h"
#include "dialogs/types/EditTypes.h"
#include "platform/com/classregistry.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace PelmoraDlg;
using namespace datatest;
using PelmoraData::esrAdmin;
using PelmoraData::esrManager;
using PelmoraData::esrNone;
using PelmoraData::esrUser;

// Helpers for the name and type suites. Most results are read with plain SQL, so a command is
// judged by the rows it leaves and not by its own fields; mailbox and role are read back through
// the data classes.
class CommandParts : protected CollectionFixture {
protected:
    // Nothing to do here: tests log in for themselves through loginAs, some of them after
    // inserting accounts that have to exist first.
    void attach() {}
    void detach() {}

    // The session with the groups, names and types it would have read while the dialog filled.
    void loginAs(Sess s)
    {
        // May be called again within a test to change the session. The builders below hand over
        // the root as it stands when they are called, so log in first and build the command
        // afterwards.
        useSession(sessionOf(s));
        root->CreateGroups()->Enumerate();
        auto names = root->CreateNames();
        names->EnumerateAll();
        names->Enumerate(kTeam);
        auto types = root->CreateTypes();
        types->EnumerateAll();
        types->Enumerate(kTeam);
        types->EnumerateUnused();
    }
    // Sets up an EditNames as a dialog would hand it over, but does not run it. With ecoInsert, a
    // nameId of 0 means a new name and any other value means an existing name to map to the group.
    std::shared_ptr<EditNames> names(int32_t operation, int32_t group, int32_t nameId = 0)
    {
        auto c = std::make_shared<EditNames>();
        c->setOperation(operation);
        c->setOperand(QStringLiteral("Root"), RootVariant(root));
        c->GroupID = group;
        c->NameID = nameId;
        return c;
    }
    // The counterpart for EditTypes. Tests that load through QueryByID leave typeId at 0 and pass
    // the key there.
    std::shared_ptr<EditTypes> types(int32_t operation, int32_t group, int32_t typeId = 0)
    {
        auto c = std::make_shared<EditTypes>();
        c->setOperation(operation);
        c->setOperand(QStringLiteral("Root"), RootVariant(root));
        c->GroupID = group;
        c->TypeID = typeId;
        return c;
    }
    // The name keys of a group by position.
    std::vector<int32_t> members(int32_t group)
    {
        // Rows with equal positions are ordered by key, which keeps the expected lists stable on
        // both engines.
        return column(QStringLiteral(R"(SELECT "NameID" FROM "T_MapNames" WHERE "GroupID" = %1 ORDER BY "Pos", "NameID")")
                          .arg(group));
    }
    // The type keys offered by a group, ordered like members.
    std::vector<int32_t> offers(int32_t group)
    {
        return column(QStringLiteral(R"(SELECT "TypeID" FROM "T_MapTypes" WHERE "GroupID" = %1 ORDER BY "Pos", "TypeID")")
                          .arg(group));
    }
    int32_t nameKey(const QString& text)
    {
        return scalar(QStringLiteral(R"(SELECT "NameID" FROM "T_Names" WHERE "NameText" = '%1')").arg(text));
    }
    // "login:name" of the slots of the given logins, sorted.
    QString slotsOf(const QStringList& logins)
    {
        // An account without a name shows as 0, and a login without an account gives no entry.
        // Asked for eve and fred, "eve:0" therefore means that eve's account is free and fred has
        // none. Sorting is needed because the query sets no order.
        QStringList out;
        for (const Row& r : select(QStringLiteral(R"(SELECT "UserName", "NameID" FROM "T_Users")"))) {
            const QString login = com::CStr(r.at(0));
            if (logins.contains(login))
                out << QStringLiteral("%1:%2").arg(login).arg(r.at(1).isNull() ? 0 : com::CLng(r.at(1)));
        }
        out.sort();
        return out.join(u' ');
    }
    // Roles are stored as membership of groups 1 to 3, and a higher role includes the lower ones:
    // an administrator is put in 1, 2 and 3, a manager in 2 and 3, a user in 3. For no role the
    // loop starts at 4 and inserts nothing. The old rows go first, and memberships above group 3
    // are left alone.
    void setStandardRole(int32_t name, int32_t role)
    {
        exec(QStringLiteral(R"(DELETE FROM "T_MapNames" WHERE "NameID" = %1 AND "GroupID" <= 3)").arg(name));
        const int32_t first = role == esrAdmin ? 1 : role == esrManager ? 2 : role == esrUser ? 3 : 4;
        for (int32_t g = first; g <= 3; ++g)
            exec(QStringLiteral(R"(INSERT INTO "T_MapNames" ("NameID", "GroupID", "Pos") VALUES (%1, %2, 9))").arg(name).arg(g));
    }
    // Asks a newly created names collection, not the command under test, so a value that was set
    // but not stored shows up.
    QString mailboxOf(int32_t name) { return root->CreateNames()->Mailbox(name); }
    int32_t roleOf(int32_t name) { return root->CreateNames()->Role(name); }
};

class NamesCommand : public SuiteTest<Engine, CommandParts> {};

// For tests driven by a table: the parameter pairs an engine with a case, and param() gives the
// case.
template <class Case>
class NamesCommandCases : public SuiteTest<std::tuple<Engine, Case>, CommandParts> {};

// The refusal must not depend on membership. The second pass puts name 1 into the group first,
// where mapping it again might otherwise pass as having nothing to do. The member list and the
// command's key stay as they were in both passes.
TEST_P(NamesCommand, InsertOfTheSuperUserIsRefusedEvenWhenInTheGroup)
{
    loginAs(Sess::Admin);
    for (bool inGroup : {false, true}) {
        if (inGroup)
            exec(QStringLiteral(R"(INSERT INTO "T_MapNames" ("NameID", "GroupID", "Pos") VALUES (1, 4, 7))"));
        const auto before = members(kTeam);
        auto cmd = names(TravinLib::ecoInsert, kTeam, PelmoraData::esuSuperUser);
        QString text;
        EXPECT_EQ(datatest::errorOf([&] { cmd->Execute(); }, &text), err(4899)) << inGroup;
        EXPECT_EQ(text, QStringLiteral("The 'SuperUser' account cannot be mapped to user groups."));
        EXPECT_EQ(members(kTeam), before);
        EXPECT_EQ(cmd->NameID, 1);
    }
}

// Text, login and role are set on the command, yet none of them may reach an existing name: Cilla
// keeps her text and role, and no account "newlogin" appears. Execute answers False although it
// worked, since failures arrive as errors.
TEST_P(NamesCommand, AnExistingNameIsOnlyMappedAndKeepsItsPosition)
{
    loginAs(Sess::Admin);
    auto cmd = names(TravinLib::ecoInsert, kTeam, kCilla);
    cmd->setNameText(QStringLiteral("Renamed"));
    cmd->setNameLogin(QStringLiteral("newlogin"));
    cmd->setNameRole(esrAdmin);
    EXPECT_FALSE(cmd->Execute());
    EXPECT_EQ(members(kTeam), (std::vector<int32_t>{kBror, kCilla, kDorte}));
    EXPECT_EQ(scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "T_Names" WHERE "NameText" = 'Cilla')")), 1);
    EXPECT_EQ(slotsOf({"newlogin"}), QString());
    EXPECT_EQ(roleOf(kCilla), esrUser);
    // Not yet a member: placed at the end.
    auto board = names(TravinLib::ecoInsert, kBoard, kCilla);
    board->Execute();
    EXPECT_EQ(members(kBoard), std::vector<int32_t>{kCilla});
}

// A new name: its account, its mailbox and its role, and the command ready for the next one.
struct InsertCase {
    const char* name;
    const char* login;
    // Decides together with the login whether the new name gets a mailbox; the login text itself
    // becomes the mailbox.
    bool sync;
    int32_t role;
    const char* accounts;   // of eve and fred afterwards, "<new>" standing for the new name's key
    // Empty when sync is off or there is no login.
    const char* mailbox;
};

class InsertNewName : public NamesCommandCases<InsertCase> {};

// Starts with eve as a known account that has no name, and without any account for fred. The new
// name goes into a group with no members, so the member list afterwards must hold the new key
// alone.
TEST_P(InsertNewName, AccountMailboxAndRole)
{
    const InsertCase& c = param();
    exec(QStringLiteral(R"(INSERT INTO "T_Users" ("UserID", "UserName", "UserSession") VALUES (13, 'eve', 0))"));
    loginAs(Sess::Admin);
    auto cmd = names(TravinLib::ecoInsert, kBoard);
    cmd->setNameText(QStringLiteral("Frida"));
    cmd->setNameColor(0x00EEEEFF);
    cmd->setNameLogin(QString::fromLatin1(c.login));
    cmd->setNameSync(c.sync);
    cmd->setNameRole(c.role);
    // A value that must not survive: the mailbox expected below comes from login and sync.
    cmd->setNameMailbox(QStringLiteral("never@written"));
    EXPECT_FALSE(cmd->Execute());
    const int32_t key = nameKey(QStringLiteral("Frida"));
    // The new key has to lie above the stored ones. The queries that follow depend on it, so the
    // test stops here if the name was not found.
    ASSERT_GT(key, kDorte);
    EXPECT_EQ(cmd->NameID, 0);
    EXPECT_EQ(members(kBoard), std::vector<int32_t>{key});
    EXPECT_EQ(scalar(QStringLiteral(R"(SELECT "NameOwner" FROM "T_Names" WHERE "NameID" = %1)").arg(key)), 2);
    EXPECT_EQ(scalar(QStringLiteral(R"(SELECT "NameColor" FROM "T_Names" WHERE "NameID" = %1)").arg(key)), 0x00EEEEFF);
    // The key is known only after the insert, so it replaces the placeholder here. With a key of
    // 6, "fred:<new>" would be compared as "fred:6".
    EXPECT_EQ(slotsOf({"eve", "fred"}), QString::fromLatin1(c.accounts).replace(QStringLiteral("<new>"), QString::number(key)));
    EXPECT_EQ(mailboxOf(key), QString::fromLatin1(c.mailbox));
    EXPECT_EQ(roleOf(key), c.role);
}

// A known login is attached to the new name, an unknown one gets an account. On an insert that
// happens even without a role, as the third case shows, whereas an update without a role creates
// none.
const InsertCase kInsertCases[] = {
    {"KnownLoginIsAttached", "eve", true, esrUser, "eve:<new>", "eve"},
    {"UnknownLoginGetsAnAccount", "fred", false, esrManager, "eve:0 fred:<new>", ""},
    {"UnknownLoginGetsAnAccountWithoutRole", "fred", true, esrNone, "eve:0 fred:<new>", "fred"},
    {"NoLoginNoAccountNoMailbox", "", true, esrNone, "eve:0", ""},
};

INSTANTIATE_TEST_SUITE_P(Engines, InsertNewName, ::testing::Combine(allEngines(), ::testing::ValuesIn(kInsertCases)),
                         caseName<InsertCase>);

// The account branch of an update of Dorte: eve has a free claimed slot; dan is Dorte's login
// when the case starts with one.
struct UpdateCase {
    const char* name;
    Sess session;
    // Written by setStandardRole before the login; Prepare must then read the same role back.
    int32_t startRole;
    // Empty means that no account is inserted for Dorte.
    const char* before;
    const char* after;
    // Both the role set on the command and the role expected in the database afterwards. In the
    // cases run as a manager it equals startRole, so those change the login alone.
    int32_t role;
    const char* accounts; // of dan, eve and fred afterwards
};

class UpdateAccount : public NamesCommandCases<UpdateCase> {};

// Runs in the order a dialog would: load, change login, role and text, execute. The new text is
// checked in every case, which shows that the name itself is written whichever way the account
// goes, and that Dorte keeps her place in the group.
TEST_P(UpdateAccount, LoginBeforeAndAfter)
{
    const UpdateCase& c = param();
    exec(QStringLiteral(R"(INSERT INTO "T_Users" ("UserID", "UserName", "UserSession") VALUES (13, 'eve', 0))"));
    // Tests the first character, so an empty login inserts nothing. The 5 is Dorte's key.
    if (*c.before)
        exec(QStringLiteral(R"(INSERT INTO "T_Users" ("UserID", "UserName", "UserSession", "NameID") VALUES (12, '%1', 0, 5))")
                 .arg(QString::fromLatin1(c.before)));
    setStandardRole(kDorte, c.startRole);
    loginAs(c.session);
    auto cmd = names(TravinLib::ecoUpdate, kTeam, kDorte);
    // Has to come before the setters, because loading fills login and role from the database and
    // would overwrite what was set.
    ASSERT_TRUE(cmd->Prepare());
    EXPECT_EQ(cmd->NameLogin(), QString::fromLatin1(c.before));
    EXPECT_EQ(cmd->NameRole(), c.startRole);
    cmd->setNameLogin(QString::fromLatin1(c.after));
    cmd->setNameRole(c.role);
    cmd->setNameText(QStringLiteral("Dorthe"));
    EXPECT_EQ(datatest::errorOf([&] { cmd->Execute(); }), 0);
    EXPECT_EQ(slotsOf({"dan", "eve", "fred"}), QString::fromLatin1(c.accounts));
    EXPECT_EQ(scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "T_Names" WHERE "NameID" = 5 AND "NameText" = 'Dorthe')")), 1);
    EXPECT_EQ(roleOf(kDorte), c.role);
    EXPECT_EQ(members(kTeam), (std::vector<int32_t>{kBror, kCilla, kDorte}));
}

// Mind the difference between a free account and a missing one. Changing from dan to the known eve
// gives "dan:0 eve:5": dan's account stays without a name. Clearing the login, or changing to the
// unknown fred, leaves no dan entry at all, so there the old account is gone. An unknown login
// creates an account only when the name has a role.
const UpdateCase kUpdateCases[] = {
    {"AttachKnownLogin", Sess::Admin, esrNone, "", "eve", esrNone, "eve:5"},
    {"AttachKnownLoginAsManager", Sess::Manager, esrNone, "", "eve", esrNone, "eve:5"},
    {"ChangeToKnownLoginAsManager", Sess::Manager, esrUser, "dan", "eve", esrUser, "dan:0 eve:5"},
    {"KeepTheLoginAsManager", Sess::Manager, esrUser, "dan", "dan", esrUser, "dan:5 eve:0"},
    {"ClearedLoginFreesTheAccount", Sess::Admin, esrUser, "dan", "", esrNone, "eve:0"},
    {"ClearedLoginFreesTheAccountAsManager", Sess::Manager, esrNone, "dan", "", esrNone, "eve:0"},
    {"UnknownLoginWithoutRoleMakesNoAccount", Sess::Admin, esrNone, "", "fred", esrNone, "eve:0"},
    {"UnknownLoginWithRoleMakesAnAccount", Sess::Admin, esrNone, "", "fred", esrUser, "eve:0 fred:5"},
    {"UnknownLoginWithRoleAsManager", Sess::Manager, esrUser, "", "fred", esrUser, "eve:0 fred:5"},
    {"ChangedLoginDropsTheOldAccount", Sess::Admin, esrUser, "dan", "fred", esrUser, "eve:0 fred:5"},
    {"ChangedLoginDropsTheOldAccountAsManager", Sess::Manager, esrUser, "dan", "fred", esrUser, "eve:0 fred:5"},
};

INSTANTIATE_TEST_SUITE_P(Engines, UpdateAccount, ::testing::Combine(allEngines(), ::testing::ValuesIn(kUpdateCases)),
                         caseName<UpdateCase>);

// The mailbox follows the login and the sync flag on an update; the loaded mailbox is never
// written back.
struct MailboxCase {
    const char* name;
    const char* login;
    bool sync;
    const char* mailbox;
};

class UpdateMailbox : public NamesCommandCases<MailboxCase> {};

// Stores a mailbox that differs from the login and first checks that Prepare loads it. After the
// update it must have been replaced by the login or emptied, even though the test never sets
// NameMailbox.
TEST_P(UpdateMailbox, FollowsLoginAndSync)
{
    const MailboxCase& c = param();
    exec(QStringLiteral(R"(INSERT INTO "T_Users" ("UserID", "UserName", "UserSession", "NameID") VALUES (12, 'dan', 0, 5))"));
    loginAs(Sess::Admin);
    root->CreateNames()->setMailbox(kDorte, QStringLiteral("old@box"));
    auto cmd = names(TravinLib::ecoUpdate, kTeam, kDorte);
    cmd->Prepare();
    EXPECT_EQ(cmd->NameMailbox(), QStringLiteral("old@box"));
    cmd->setNameLogin(QString::fromLatin1(c.login));
    cmd->setNameSync(c.sync);
    cmd->setNameRole(esrUser);
    cmd->Execute();
    EXPECT_EQ(mailboxOf(kDorte), QString::fromLatin1(c.mailbox));
}

// Login and sync are both needed. With either one missing, the stored mailbox is cleared, not
// kept.
const MailboxCase kMailboxCases[] = {
    {"LoginAndSync", "dan", true, "dan"},
    {"LoginWithoutSync", "dan", false, ""},
    {"SyncWithoutLogin", "", true, ""},
};

INSTANTIATE_TEST_SUITE_P(Engines, UpdateMailbox, ::testing::Combine(allEngines(), ::testing::ValuesIn(kMailboxCases)),
                         caseName<MailboxCase>);

// Prepare loads the name for a delete too, so its text can be shown beforehand. Execute then
// removes the membership, while the row in T_Names remains and is still found by its text.
TEST_P(NamesCommand, DeleteTakesTheNameOutOfTheGroupOnly)
{
    loginAs(Sess::Admin);
    auto cmd = names(TravinLib::ecoDelete, kTeam, kDorte);
    cmd->Prepare();
    EXPECT_EQ(cmd->NameText(), QStringLiteral("Dorte"));
    cmd->Execute();
    EXPECT_EQ(members(kTeam), (std::vector<int32_t>{kBror, kCilla}));
    EXPECT_EQ(nameKey(QStringLiteral("Dorte")), kDorte);
}

// The refusal comes from Prepare, so the command fails on loading, before anything could be
// changed.
TEST_P(NamesCommand, LoadRefusesANameTheSessionMayNotEdit)
{
    loginAs(Sess::User);
    auto cmd = names(TravinLib::ecoUpdate, kTeam, kBror);
    QString text;
    EXPECT_EQ(datatest::errorOf([&] { cmd->Prepare(); }, &text), err(4291));
    EXPECT_EQ(text, QStringLiteral("You are not authorized to edit this ressource."));
}

// The refusals read their texts from the pack in use: a Danish user reads Danish.
TEST_P(NamesCommand, RefusalsReadTheirTextsFromThePack)
{
    auto danish = com::query<TravinLib::IResources>(
        com::ClassRegistry::instance().tryCreate(QStringLiteral("Pelmora1030.Resources")));
    ASSERT_NE(danish, nullptr);
    const TravinLib::IResourcesPtr before = LibraryResources();
    setLibraryResources(danish);
    // The pack is shared state that outlives the test. Putting it back in a destructor covers an
    // early return or an exception as well, so later tests get their own texts again.
    struct Restore {
        TravinLib::IResourcesPtr r;
        ~Restore() { setLibraryResources(r); }
    } restore{before};

    // Checks number and text, and also that the text differs from the one in
    // PelmoraData::Resources(). Without that last check, a pack that merely repeated the default
    // text would pass.
    const auto refusal = [&](int32_t number, const std::function<void()>& fn) {
        QString text;
        EXPECT_EQ(datatest::errorOf(fn, &text), err(number));
        EXPECT_EQ(text, danish->GetString(number)) << number;
        EXPECT_NE(text, PelmoraData::Resources().GetString(number)) << number;
    };
    // Two sessions are needed: the user is refused when loading a name and a type, while the super
    // user refusal is reached as administrator.
    loginAs(Sess::User);
    refusal(4291, [&] { names(TravinLib::ecoUpdate, kTeam, kBror)->Prepare(); });
    refusal(4391, [&] { types(TravinLib::ecoUpdate, kTeam)->QueryByID(kHoliday); });
    loginAs(Sess::Admin);
    refusal(4899, [&] { names(TravinLib::ecoInsert, kTeam, PelmoraData::esuSuperUser)->Execute(); });
}

TEST_P(NamesCommand, AFailedInsertKeepsTheKeyItHadBefore)
{
    // Project is not the administrator's to change: Map fails after the name was added.
    loginAs(Sess::Admin);
    auto cmd = names(TravinLib::ecoInsert, kProject);
    cmd->setNameText(QStringLiteral("Gerd"));
    cmd->setNameRole(esrNone);
    EXPECT_EQ(datatest::errorOf([&] { cmd->Execute(); }), err(4191));
    // By the time mapping fails the name already had a key. The command must be back at 0, since a
    // key left here would turn the next Execute into a mapping of an existing name.
    EXPECT_EQ(cmd->NameID, 0);
}

// The first half follows Next(): operation, group, colour and root pass to the successor, while
// key, text and login start empty. The second half shows that Prepare on an insert clears the
// command where an update would load it.
TEST_P(NamesCommand, SuccessorAndReset)
{
    loginAs(Sess::Admin);
    auto cmd = names(TravinLib::ecoUpdate, kTeam, kCilla);
    cmd->Prepare();
    EXPECT_EQ(cmd->NameText(), QStringLiteral("Cilla"));
    EXPECT_EQ(cmd->NameLogin(), QStringLiteral("cilla"));
    EXPECT_EQ(cmd->NameRole(), esrUser);
    // Changed after loading, so the check on the successor proves that Next takes the current
    // colour and not the stored one.
    cmd->setNameColor(0x123456);
    auto next = cmd->Next();
    EXPECT_EQ(next->Operation(), TravinLib::ecoUpdate);
    EXPECT_EQ(next->GroupID, kTeam);
    EXPECT_EQ(next->NameColor(), 0x123456);
    EXPECT_EQ(next->Root(), root);
    EXPECT_EQ(next->NameID, 0);
    EXPECT_TRUE(next->NameText().isEmpty());
    EXPECT_TRUE(next->NameLogin().isEmpty());
    EXPECT_EQ(next->Owner(), 2);
    // Reset keeps login, role and sync for the next new name.
    auto insert = names(TravinLib::ecoInsert, kTeam, kCilla);
    insert->setNameLogin(QStringLiteral("x"));
    insert->setNameRole(esrManager);
    insert->setNameColor(7);
    insert->Prepare();
    EXPECT_EQ(insert->NameID, 0);
    // -1 stands for no colour chosen; 0 would be a real colour.
    EXPECT_EQ(insert->NameColor(), -1);
    EXPECT_EQ(insert->NameLogin(), QStringLiteral("x"));
    EXPECT_EQ(insert->NameRole(), esrManager);
}

INSTANTIATE_TEST_SUITE_P(Engines, NamesCommand, allEngines(), engineParamName);

// --- activity types --------------------------------------------------------------------------

class TypesCommand : public SuiteTest<Engine, CommandParts> {};

// One command per step, all on the same tables, so the order matters: the Spare appended near the
// start is the one deleted at the end, and the lists in between build on each other.
TEST_P(TypesCommand, InsertNewAndExistingDeleteUpdate)
{
    loginAs(Sess::Admin);
    // An existing type already offered keeps its position; Spare is appended.
    auto existing = types(TravinLib::ecoInsert, kTeam, kMeeting);
    existing->Execute();
    EXPECT_EQ(offers(kTeam), (std::vector<int32_t>{kMeeting, kHoliday, kTravel}));
    auto spare = types(TravinLib::ecoInsert, kTeam, kSpare);
    spare->Execute();
    EXPECT_EQ(offers(kTeam), (std::vector<int32_t>{kMeeting, kHoliday, kTravel, kSpare}));
    // A new type: owner Users, and the command keeps its key.
    auto fresh = types(TravinLib::ecoInsert, kBoard);
    fresh->setTypeText(QStringLiteral("Workshop"));
    // 0 is a valid colour and must arrive in the table as 0, not be taken for a missing value.
    fresh->setTypeColor(0);
    EXPECT_FALSE(fresh->Execute());
    const int32_t key = scalar(QStringLiteral(R"(SELECT "TypeID" FROM "T_Types" WHERE "TypeText" = 'Workshop')"));
    EXPECT_EQ(fresh->TypeID, key);
    EXPECT_EQ(scalar(QStringLiteral(R"(SELECT "TypeOwner" FROM "T_Types" WHERE "TypeID" = %1)").arg(key)), 3);
    EXPECT_EQ(scalar(QStringLiteral(R"(SELECT "TypeColor" FROM "T_Types" WHERE "TypeID" = %1)").arg(key)), 0);
    // Travel was already offered by this group, so the new type is placed after it.
    EXPECT_EQ(offers(kBoard), (std::vector<int32_t>{kTravel, key}));
    // Update through the load, then delete.
    auto update = types(TravinLib::ecoUpdate, kTeam);
    // With TypeID still 0, Prepare succeeds without a type to load. The values come from QueryByID
    // once a type has been picked.
    EXPECT_TRUE(update->Prepare());
    update->TypeID = kMeeting;
    update->QueryByID(kMeeting);
    EXPECT_EQ(update->TypeText(), QStringLiteral("Meeting"));
    EXPECT_EQ(update->TypeColor(), 16711680);
    update->setTypeText(QStringLiteral("Session"));
    update->Execute();
    // The owner has to be 4 after the update, not the 3 that a new type gets.
    EXPECT_EQ(scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "T_Types" WHERE "TypeID" = 1 AND "TypeText" = 'Session' AND "TypeOwner" = 4)")), 1);
    auto del = types(TravinLib::ecoDelete, kTeam, kSpare);
    del->Execute();
    EXPECT_EQ(offers(kTeam), (std::vector<int32_t>{kMeeting, kHoliday, kTravel}));
}

// Covers what the command holds after a failure. A refused QueryByID leaves it usable, so the same
// object goes on to produce a successor, and both failed inserts end with TypeID at 0.
TEST_P(TypesCommand, LoadRefusalSuccessorAndFailedInsert)
{
    loginAs(Sess::User);
    auto cmd = types(TravinLib::ecoUpdate, kTeam);
    QString text;
    EXPECT_EQ(datatest::errorOf([&] { cmd->QueryByID(kHoliday); }, &text), err(4391));
    EXPECT_EQ(text, QStringLiteral("You are not authorized to edit this activity type."));
    cmd->setTypeColor(255);
    // Set only to show that the successor does not inherit the collection: Types() on it is null,
    // while group, colour and root are passed on.
    cmd->setTypes(root->CreateTypes());
    auto next = cmd->Next();
    EXPECT_EQ(next->Operation(), TravinLib::ecoUpdate);
    EXPECT_EQ(next->GroupID, kTeam);
    EXPECT_EQ(next->TypeColor(), 255);
    EXPECT_EQ(next->Root(), root);
    EXPECT_EQ(next->Types(), nullptr);
    // A user may not add types: the key stays as it was.
    auto insert = types(TravinLib::ecoInsert, kTeam);
    insert->setTypeText(QStringLiteral("Nope"));
    EXPECT_EQ(datatest::errorOf([&] { insert->Execute(); }), err(4390));
    EXPECT_EQ(insert->TypeID, 0);
    loginAs(Sess::Admin);
    // The administrator may add types but not change this group, so the error is 4191, as for a
    // name inserted into it, and not the 4390 the user got.
    auto project = types(TravinLib::ecoInsert, kProject);
    project->setTypeText(QStringLiteral("Nope"));
    EXPECT_EQ(datatest::errorOf([&] { project->Execute(); }), err(4191));
    EXPECT_EQ(project->TypeID, 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, TypesCommand, allEngines(), engineParamName);

// --- operands ----------------------------------------------------------------------------------

TEST(NameAndTypeOperands, ExactNamesOnly)
{
    auto n = std::make_shared<EditNames>();
    n->setOperand(QStringLiteral("Role"), com::Variant(int32_t(2)));
    n->setOperand(QStringLiteral("role"), com::Variant(int32_t(1)));
    n->setOperand(QStringLiteral("Login"), com::Variant(QStringLiteral("erik")));
    n->setOperand(QStringLiteral("Sync"), com::Variant(true));
    n->setOperand(QStringLiteral("Color"), com::Variant(QStringLiteral("255")));
    n->setOperand(QStringLiteral("NameID"), com::Variant(int32_t(5)));
    n->setOperand(QStringLiteral("LoginID"), com::Variant(int32_t(9)));
    n->setOperand(QStringLiteral("Mailbox"), com::Variant(QStringLiteral("m")));
    n->setOperand(QStringLiteral("NameText"), com::Variant(QStringLiteral("T")));
    EXPECT_EQ(n->NameRole(), 2);
    EXPECT_TRUE(n->Operand(QStringLiteral("role")).isEmpty());
    EXPECT_EQ(com::CLng(n->Operand(QStringLiteral("Role"))), 2);
    EXPECT_EQ(com::CStr(n->Operand(QStringLiteral("Login"))), QStringLiteral("erik"));
    EXPECT_TRUE(com::CBool(n->Operand(QStringLiteral("Sync"))));
    EXPECT_EQ(com::CLng(n->Operand(QStringLiteral("Color"))), 255);
    EXPECT_EQ(com::CLng(n->Operand(QStringLiteral("NameID"))), 5);
    EXPECT_EQ(com::CLng(n->Operand(QStringLiteral("LoginID"))), 9);
    EXPECT_EQ(com::CStr(n->Operand(QStringLiteral("Mailbox"))), QStringLiteral("m"));
    EXPECT_EQ(com::CStr(n->Operand(QStringLiteral("NameText"))), QStringLiteral("T"));
    // Text that is no number cannot become a group key and raises 13, the type mismatch error of
    // Visual Basic.
    EXPECT_EQ(datatest::errorOf([&] { n->setOperand(QStringLiteral("GroupID"), com::Variant(QStringLiteral("x"))); }), 13);
    EXPECT_EQ(n->DialogClass(), QStringLiteral("PelmoraDlg.ctlEditNames"));
    EXPECT_TRUE(n->Granted());
    EXPECT_FALSE(n->Undo());
    EXPECT_FALSE(n->Redo());

    auto t = std::make_shared<EditTypes>();
    t->setOperand(QStringLiteral("TypeText"), com::Variant(QStringLiteral("Lunch")));
    t->setOperand(QStringLiteral("Color"), com::Variant(int32_t(255)));
    t->setOperand(QStringLiteral("TypeID"), com::Variant(int32_t(3)));
    t->setOperand(QStringLiteral("typeid"), com::Variant(int32_t(4)));
    EXPECT_EQ(t->TypeID, 3);
    EXPECT_EQ(com::CStr(t->Operand(QStringLiteral("TypeText"))), QStringLiteral("Lunch"));
    EXPECT_EQ(com::CLng(t->Operand(QStringLiteral("Color"))), 255);
    // The colour is reached as "Color" alone; the property's own name is no operand and reads back
    // empty.
    EXPECT_TRUE(t->Operand(QStringLiteral("TypeColor")).isEmpty());
    EXPECT_EQ(t->DialogClass(), QStringLiteral("PelmoraDlg.ctlEditTypes"));
    // The default owner of a new type, present before any Root or group is set. The name command's
    // successor above has 2 instead.
    EXPECT_EQ(t->Owner(), 3);
    EXPECT_EQ(t->TypeColor(), 255);
}

} // namespace
