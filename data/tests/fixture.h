#pragma once
// The collection suites' fixture: a seeded database on either engine, a Root attached to it
// with one unit of work open for the whole test, and a session seam that stands in for login
// (account text, name key, UserRole and the groups the name belongs to). The owner maps start
// empty, as after a login whose check has not run yet; tests fill them by enumerating.
//
// The seed (keys are fixed; the standard rows of an empty database come first):
//   groups  1 Administrators, 2 Managers, 3 Users (owner 1, no position: the template's)
//           4 Team (owner 3, pos 1)   5 Board (owner 2, pos 2)   6 Secret (owner 1, pos 3)
//           7 Project (owner 4, pos 4)
//   names   1 {Superuser}, 2 Alma (account "alma", admin: groups 1 2 3),
//           3 Bror ("bror", manager: 2 3 4), 4 Cilla ("cilla", user: 3 4), 5 Dorte (no account: 4)
//   types   1 Meeting (owner 4), 2 Holiday (owner 2), 3 Travel (owner 5), 4 Vault (owner 6),
//           5 Spare (owner 4, offered nowhere)
//   offers  Team: Meeting 1, Holiday 2, Travel 3; Board: Travel 1; Project: Meeting 1
//   events  1 and 2: Meeting for Cilla; 3: Travel for Bror
// Visibility follows the owner group (an item is visible when its owner group holds the
// account's name): groups 1-3 and Secret to alma; Team to all three; Board to alma and bror;
// Project to bror and cilla. Types: Meeting and Spare to bror and cilla; Holiday to alma and
// bror; Travel and Vault to nobody (Board and Secret hold no name).
#include "connection/transaction.h"
#include "data/Root.h"
#include "data/tests/sessiontest.h"

#include <gtest/gtest.h>

#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace datatest {

enum SeedKeys : int32_t {
    kTeam = 4,
    kBoard = 5,
    kSecret = 6,
    kProject = 7,
    kAlma = 2,
    kBror = 3,
    kCilla = 4,
    kDorte = 5,
    kMeeting = 1,
    kHoliday = 2,
    kTravel = 3,
    kVault = 4,
    kSpare = 5,
};

// What login and the session check would leave in the Root.
struct TestSession {
    const char* label;       // for test names
    QString account;         // Root.User
    int32_t nameId = 0;      // Root.UserName
    int32_t role = 0;        // Permissions.UserRole
    std::vector<int32_t> groups; // Permissions.Owned(g) = nameId
};

TestSession adminSession();   // alma
TestSession managerSession(); // bror
TestSession userSession();    // cilla

// Runs the seed above on a database made from the schema.
void seed(SessionDatabase& db);

// The state and helpers of a collection test; a gtest fixture holds one and calls start() in
// its SetUp (skipping when it returns a reason) and stop() in its TearDown.
class CollectionFixture {
public:
    // Makes and seeds the database, creates the Root and opens the unit of work. Returns a
    // reason to skip (PostgreSQL not configured), else "".
    std::string start(Engine engine);
    void stop();

    // Puts the session into the Root; the owner maps are emptied.
    void useSession(const TestSession& session);

    // Raw SQL on the Root's own connection, inside the open unit of work.
    int32_t exec(const QString& sql);
    std::vector<Row> select(const QString& sql);
    // The first column of every row, as 32-bit integers (Null reads 0).
    std::vector<int32_t> column(const QString& sql);
    int32_t scalar(const QString& sql);
    // (TypeID, Pos) of a group's offers, ordered by Pos and then TypeID.
    std::vector<std::pair<int32_t, int32_t>> typePositions(int32_t group);

    // A new group and a new type by raw SQL; return the keys.
    int32_t addGroupRow(const QString& text, int32_t owner, int32_t pos);
    int32_t addTypeRow(const QString& text, int32_t owner);
    // Offers type `type` in `group` at `pos`.
    void offerType(int32_t type, int32_t group, int32_t pos);

    // Ends the unit of work (commit or roll back) and starts a new one.
    void endUnit(bool commit);
    // Makes every change of a membership row of `type` in T_MapTypes fail inside the engine.
    void failTypeMoves(int32_t type);

    // The error number a call raises (0 when it raises none).
    static int32_t errorOf(const std::function<void()>& fn);

    Engine engine = Engine::Sqlite;
    bool postgres() const { return engine == Engine::Postgres; }

    std::unique_ptr<MachineSettings> settings;
    std::unique_ptr<SessionDatabase> sdb;
    PelmoraData::RootPtr root;
    Velkor::TransactionPtr unit;
};

// The engines a suite runs on, and test names for them.
inline auto allEngines() { return ::testing::Values(Engine::Sqlite, Engine::Postgres); }
std::string engineParamName(const ::testing::TestParamInfo<Engine>& info);

} // namespace datatest
