#pragma once
// Test support for the schema and stored-query suites: a fresh database on either engine
// (SQLite: a keyed copy of the built template in a temporary folder; PostgreSQL: a new database
// on the cluster named by PELMORA_TEST_PG, dropped afterwards) and short ways to run queries.
#include "platform/ado/ado.h"
#include "platform/ado/tests/testserver.h"

#include <QTemporaryDir>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace PelmoraTest {

enum class Engine { Sqlite, Postgres };
std::string engineName(Engine e);

using Row = std::vector<com::Variant>;

class TestDatabase {
public:
    // A database holding the empty schema and the stored queries; nullopt with `skip` set when
    // PostgreSQL is not configured.
    static std::unique_ptr<TestDatabase> create(Engine engine, std::string& skip);
    ~TestDatabase();

    Engine engine() const { return m_engine; }
    bool postgres() const { return m_engine == Engine::Postgres; }
    const ado::ConnectionPtr& connection() const { return m_conn; }

    // Raw SQL for setting up and checking (no parameters); returns the rows affected.
    int32_t exec(const QString& sql);
    // Reads every row of raw SQL.
    std::vector<Row> select(const QString& sql);
    com::Variant scalar(const QString& sql);

    // Runs a stored query by name; `affected` receives the rows touched by an action query.
    std::vector<Row> query(const QString& name, const std::vector<com::Variant>& args, int32_t* affected = nullptr);
    // Reads the named columns of every row of a stored query.
    std::vector<Row> query(const QString& name, const std::vector<com::Variant>& args,
                           const std::vector<QString>& columns);
    int32_t action(const QString& name, const std::vector<com::Variant>& args);

    // The SQL text a stored query runs on this engine.
    QString textOf(const QString& name) const;

    // Closes the connection and opens the same database again (read-only: the file engine
    // without write access; the server ignores it).
    void reopen(bool readOnly = false);

    // Reads every row of raw SQL with '?' placeholders bound in order.
    std::vector<Row> select(const QString& sql, const std::vector<std::pair<ado::DataType, com::Variant>>& args);

private:
    TestDatabase() = default;
    Engine m_engine = Engine::Sqlite;
    ado::ConnectionPtr m_conn;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_pgDatabase;
    QString m_pgHost, m_pgUser, m_pgAdminDb;
};

// An open connection for the administrator of the test cluster (database from PELMORA_TEST_PG).
ado::ConnectionPtr openPostgres(const QString& database = QString());

com::Variant Null();
com::Variant Date(double ole);
// Compares a read value with an expected one, numbers by value (engines differ in width).
bool sameValue(const com::Variant& a, const com::Variant& b);
std::string show(const std::vector<Row>& rows);

} // namespace PelmoraTest
