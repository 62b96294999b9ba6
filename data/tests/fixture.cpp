/*
 * Builds the world that a collection test runs in and takes it down again. start() makes and seeds
 * a database, stores its key in the settings, attaches a Root to it and opens a unit of work;
 * stop() undoes this in the opposite order. Between the two, useSession() writes an account
 * straight into the Root's permissions, and the SQL helpers work on the Root's own connection, so
 * they see what the collections changed before it is committed. The other row helpers are built on
 * exec() and select(), which need start() to have succeeded.
 */
#include "data/tests/fixture.h"

#include "data/clsPermissions.h"
#include "data/modPelmoraData.h"
#include "platform/com/comerror.h"
#include "platform/com/tests/errorof.h"

namespace datatest {

using PelmoraData::esrAdmin;
using PelmoraData::esrManager;
using PelmoraData::esrUser;

// The groups repeat the T_MapNames rows that seed() gives name 2. Change both together, or the
// permission maps and the database will disagree about who belongs where.
TestSession adminSession()
{
    return {"Admin", QStringLiteral("alma"), kAlma, esrAdmin, {1, 2, 3}};
}

TestSession managerSession()
{
    return {"Manager", QStringLiteral("bror"), kBror, esrManager, {2, 3, kTeam}};
}

TestSession userSession()
{
    return {"User", QStringLiteral("cilla"), kCilla, esrUser, {3, kTeam}};
}

// Rows go in before the rows that refer to them: groups, names, accounts, memberships, types,
// offers, events. Keys start at 4 for groups and 2 for names because the standard rows already
// hold the lower ones.
void seed(SessionDatabase& db)
{
    db.exec(QStringLiteral(R"(
INSERT INTO "T_Groups" ("GroupID", "GroupText", "GroupOwner", "GroupPos") VALUES (4, 'Team', 3, 1);
INSERT INTO "T_Groups" ("GroupID", "GroupText", "GroupOwner", "GroupPos") VALUES (5, 'Board', 2, 2);
INSERT INTO "T_Groups" ("GroupID", "GroupText", "GroupOwner", "GroupPos") VALUES (6, 'Secret', 1, 3);
INSERT INTO "T_Groups" ("GroupID", "GroupText", "GroupOwner", "GroupPos") VALUES (7, 'Project', 4, 4);
INSERT INTO "T_Names" ("NameID", "NameText", "NameOwner", "NameColor") VALUES (2, 'Alma', 2, 255);
INSERT INTO "T_Names" ("NameID", "NameText", "NameOwner", "NameColor") VALUES (3, 'Bror', 2, 65280);
INSERT INTO "T_Names" ("NameID", "NameText", "NameOwner", "NameColor") VALUES (4, 'Cilla', 2, -1);
INSERT INTO "T_Names" ("NameID", "NameText", "NameOwner", "NameColor") VALUES (5, 'Dorte', 4, -1);
INSERT INTO "T_Users" ("UserID", "UserName", "UserSession", "NameID") VALUES (1, 'alma', 0, 2);
INSERT INTO "T_Users" ("UserID", "UserName", "UserSession", "NameID") VALUES (2, 'bror', 0, 3);
INSERT INTO "T_Users" ("UserID", "UserName", "UserSession", "NameID") VALUES (3, 'cilla', 0, 4);
INSERT INTO "T_MapNames" ("NameID", "GroupID", "Pos") VALUES (2, 1, 2);
INSERT INTO "T_MapNames" ("NameID", "GroupID", "Pos") VALUES (2, 2, 1);
INSERT INTO "T_MapNames" ("NameID", "GroupID", "Pos") VALUES (2, 3, 1);
INSERT INTO "T_MapNames" ("NameID", "GroupID", "Pos") VALUES (3, 2, 3);
INSERT INTO "T_MapNames" ("NameID", "GroupID", "Pos") VALUES (3, 3, 3);
INSERT INTO "T_MapNames" ("NameID", "GroupID", "Pos") VALUES (3, 4, 1);
INSERT INTO "T_MapNames" ("NameID", "GroupID", "Pos") VALUES (4, 3, 4);
INSERT INTO "T_MapNames" ("NameID", "GroupID", "Pos") VALUES (4, 4, 2);
INSERT INTO "T_MapNames" ("NameID", "GroupID", "Pos") VALUES (5, 4, 3);
INSERT INTO "T_Types" ("TypeID", "TypeText", "TypeColor", "TypeOwner") VALUES (1, 'Meeting', 16711680, 4);
INSERT INTO "T_Types" ("TypeID", "TypeText", "TypeColor", "TypeOwner") VALUES (2, 'Holiday', 65280, 2);
INSERT INTO "T_Types" ("TypeID", "TypeText", "TypeColor", "TypeOwner") VALUES (3, 'Travel', 255, 5);
INSERT INTO "T_Types" ("TypeID", "TypeText", "TypeColor", "TypeOwner") VALUES (4, 'Vault', 0, 6);
INSERT INTO "T_Types" ("TypeID", "TypeText", "TypeColor", "TypeOwner") VALUES (5, 'Spare', 12632256, 4);
INSERT INTO "T_MapTypes" ("TypeID", "GroupID", "Pos") VALUES (1, 4, 1);
INSERT INTO "T_MapTypes" ("TypeID", "GroupID", "Pos") VALUES (2, 4, 2);
INSERT INTO "T_MapTypes" ("TypeID", "GroupID", "Pos") VALUES (3, 4, 3);
INSERT INTO "T_MapTypes" ("TypeID", "GroupID", "Pos") VALUES (3, 5, 1);
INSERT INTO "T_MapTypes" ("TypeID", "GroupID", "Pos") VALUES (1, 7, 1);
INSERT INTO "T_Events" ("EvtID", "EvtText", "EvtType", "EvtName") VALUES (1, 'Planning', 1, 4);
INSERT INTO "T_Events" ("EvtID", "EvtText", "EvtType", "EvtName") VALUES (2, 'Review', 1, 4);
INSERT INTO "T_Events" ("EvtID", "EvtText", "EvtType", "EvtName") VALUES (3, 'Fair', 3, 3);
)"));
    // After setval(..., 7) the next group gets 8. Without this step a later insert that names no
    // key would be offered one that the seed already uses.
    if (db.engine() == Engine::Postgres) {
        // Explicit keys do not move an identity: set the counters past them.
        db.exec(QStringLiteral(R"(
SELECT setval(pg_get_serial_sequence('"T_Groups"', 'GroupID'), 7);
SELECT setval(pg_get_serial_sequence('"T_Names"', 'NameID'), 5);
SELECT setval(pg_get_serial_sequence('"T_Users"', 'UserID'), 3);
SELECT setval(pg_get_serial_sequence('"T_Types"', 'TypeID'), 5);
SELECT setval(pg_get_serial_sequence('"T_Events"', 'EvtID'), 3);
)"));
    }
}

// When a reason to skip is returned, root and unit are still null, so no other helper except
// stop() may be called.
std::string CollectionFixture::start(Engine e)
{
    engine = e;
    std::string skip;
    settings = std::make_unique<MachineSettings>();
    sdb = SessionDatabase::create(engine, skip);
    if (!sdb)
        return skip;
    seed(*sdb);
    // Written before the Root exists, so whatever reads the password setting from here on finds
    // the key of this database.
    settings->store().setString(kMachineKey, PelmoraData::kSettingDatabasePassword, SessionDatabase::key());
    root = PelmoraData::Root::create();
    root->setDatabase(sdb->newDatabase());
    unit = root->StartTransaction(true, QStringLiteral("CollectionTest"));
    return std::string();
}

// The unit is ended first, while its Root and database still exist. Passing false for the commit
// drops what the test left uncommitted.
void CollectionFixture::stop()
{
    // Null when start() returned early with a reason to skip.
    if (unit) {
        unit->Done(false, true);
        unit.reset();
    }
    root.reset();
    sdb.reset();
    settings.reset();
}

void CollectionFixture::useSession(const TestSession& session)
{
    root->setUser(session.account);
    root->setNameID(session.nameId);
    PelmoraData::clsPermissions& p = root->Permissions();
    // Both clears come before the role and the groups are set, so nothing of an earlier session
    // stays and nothing of the new one is wiped.
    p.Clear();
    p.ClearOwned();
    p.setUserRole(session.role);
    // One entry per group, each with the name key as its value: for cilla these are 3 to 4 and 4
    // to 4. A session without groups leaves the map empty.
    for (int32_t g : session.groups)
        p.setOwned(g, session.nameId);
}

int32_t CollectionFixture::exec(const QString& sql)
{
    int32_t n = 0;
    ado::RecordsetPtr rs = root->Database()->Connection()->Execute(sql, &n);
    // A statement that yields no rows may give no recordset or a closed one, so both are tested
    // before closing.
    if (rs && rs->State() == ado::adStateOpen)
        rs->Close();
    return n;
}

// Copies every value out before the recordset is closed, so the rows stay usable afterwards. The
// statement must be one that yields a recordset, even if it has no rows.
std::vector<Row> CollectionFixture::select(const QString& sql)
{
    std::vector<Row> rows;
    ado::RecordsetPtr rs = root->Database()->Connection()->Execute(sql);
    while (!rs->isEOF()) {
        Row r;
        for (int i = 0; i < rs->fields().Count(); ++i)
            r.push_back(rs->fields().Item(i).Value());
        rows.push_back(std::move(r));
        rs->MoveNext();
    }
    rs->Close();
    return rows;
}

std::vector<int32_t> CollectionFixture::column(const QString& sql)
{
    std::vector<int32_t> out;
    for (const Row& r : select(sql))
        out.push_back(r.at(0).isNull() ? 0 : com::CLng(r.at(0)));
    return out;
}

// Gives 0 for no row, for Null and for a stored 0 alike; a test that must tell these apart needs
// select().
int32_t CollectionFixture::scalar(const QString& sql)
{
    const std::vector<int32_t> values = column(sql);
    return values.empty() ? 0 : values.front();
}

std::vector<std::pair<int32_t, int32_t>> CollectionFixture::typePositions(int32_t group)
{
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const Row& r : select(QStringLiteral(R"(SELECT "TypeID", "Pos" FROM "T_MapTypes" WHERE "GroupID" = %1
ORDER BY "Pos", "TypeID")")
                                   .arg(group)))
        out.emplace_back(com::CLng(r.at(0)), com::CLng(r.at(1)));
    return out;
}

// The new row is found again as the highest key, which holds because keys grow: the first group
// added after the seed gets 8. The text is placed between single quotes as it is, so it must hold
// no apostrophe.
int32_t CollectionFixture::addGroupRow(const QString& text, int32_t owner, int32_t pos)
{
    exec(QStringLiteral(R"(INSERT INTO "T_Groups" ("GroupText", "GroupOwner", "GroupPos") VALUES ('%1', %2, %3))")
             .arg(text)
             .arg(owner)
             .arg(pos));
    return scalar(QStringLiteral(R"(SELECT MAX("GroupID") FROM "T_Groups")"));
}

// The colour is 0 and no offer is made, so the type counts as unused until offerType() or Map puts
// it in a group.
int32_t CollectionFixture::addTypeRow(const QString& text, int32_t owner)
{
    exec(QStringLiteral(R"(INSERT INTO "T_Types" ("TypeText", "TypeColor", "TypeOwner") VALUES ('%1', 0, %2))")
             .arg(text)
             .arg(owner));
    return scalar(QStringLiteral(R"(SELECT MAX("TypeID") FROM "T_Types")"));
}

// Goes round the collection's permission checks and numbering, so tests can set up shared
// positions, gaps and offers that the session itself may not make.
void CollectionFixture::offerType(int32_t type, int32_t group, int32_t pos)
{
    exec(QStringLiteral(R"(INSERT INTO "T_MapTypes" ("TypeID", "GroupID", "Pos") VALUES (%1, %2, %3))")
             .arg(type)
             .arg(group)
             .arg(pos));
}

// The new unit opens at once, so later helper calls still run inside one and stop() has one to
// end.
void CollectionFixture::endUnit(bool commit)
{
    unit->Done(commit, false);
    unit = root->StartTransaction(true, QStringLiteral("CollectionTest"));
}

// The trigger fires on UPDATE alone, so offers of the type can still be inserted and deleted; just
// moving them fails. Its name is fixed, so call this once per database.
void CollectionFixture::failTypeMoves(int32_t type)
{
    if (postgres()) {
        // PostgreSQL triggers need a function to run. The exception it raises puts the whole
        // transaction in a failed state unless the caller has set a savepoint.
        exec(QStringLiteral(R"(
CREATE FUNCTION pelmora_test_fail() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN RAISE EXCEPTION 'injected failure'; END $$;
CREATE TRIGGER pelmora_test_fail BEFORE UPDATE ON "T_MapTypes" FOR EACH ROW
  WHEN (NEW."TypeID" = %1) EXECUTE FUNCTION pelmora_test_fail();
)")
                 .arg(type));
        return;
    }
    // ABORT undoes the failing statement and leaves the SQLite transaction open.
    exec(QStringLiteral(R"(CREATE TRIGGER pelmora_test_fail BEFORE UPDATE ON "T_MapTypes"
WHEN NEW."TypeID" = %1 BEGIN SELECT RAISE(ABORT, 'injected failure'); END)")
             .arg(type));
}

int32_t CollectionFixture::errorOf(const std::function<void()>& fn) { return comtest::errorOf(fn); }

// GoogleTest accepts letters, digits and underscores in these names, and they must differ within a
// suite.
std::string engineParamName(const ::testing::TestParamInfo<Engine>& info)
{
    return info.param == Engine::Sqlite ? "SQLCipher" : "PostgreSQL";
}

} // namespace datatest
