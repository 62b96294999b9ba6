#pragma once
// Shared by the data layer's tests: machine settings in a temporary folder, and a database made
// from the schema on either engine (a keyed SQLCipher copy of the empty-database template, or a
// new database on the PostgreSQL test cluster) with Database objects pointing at it.
#include "connection/database.h"
#include "platform/ado/ado.h"
#include "platform/ado/tests/testserver.h"
#include "platform/registry/settingsstore.h"

#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

namespace datatest {

enum class Engine { Sqlite, Postgres };
std::string engineName(Engine e);

inline const QString kMachineKey = QStringLiteral("SOFTWARE\\Travin Software\\Pelmora");

// Points PELMORA_MACHINE_SETTINGS at a file of its own while it lives.
class MachineSettings {
public:
    MachineSettings();
    ~MachineSettings();
    MachineSettings(const MachineSettings&) = delete;
    MachineSettings& operator=(const MachineSettings&) = delete;
    registry::SettingsStore store() const;
    QString filePath() const;

private:
    QTemporaryDir m_dir;
    QByteArray m_saved;
    bool m_wasSet = false;
};

using Row = std::vector<com::Variant>;

class SessionDatabase {
public:
    // Empty with `skip` set when the engine is PostgreSQL and no cluster is configured.
    static std::unique_ptr<SessionDatabase> create(Engine engine, std::string& skip);
    ~SessionDatabase();

    Engine engine() const { return m_engine; }
    // The key of the file engine's database (the installation's database password in the tests).
    static QString key() { return QStringLiteral("installation key"); }
    // A new Database pointing at this database. The file engine's one carries no password: it
    // gets the key from the machine setting when attached to a Root.
    Velkor::DatabasePtr newDatabase() const;
    // Raw SQL on a connection of its own, for setting up and checking.
    int32_t exec(const QString& sql);
    std::vector<Row> select(const QString& sql);
    // A connection of its own, open (the file engine's keyed).
    ado::ConnectionPtr open() const;
    // The server database's libpq keyword string, for a client outside the layer; empty on the
    // file engine.
    QString libpqConnInfo() const;

private:
    SessionDatabase() = default;

    Engine m_engine = Engine::Sqlite;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
    QString m_pgHost, m_pgUser, m_pgDatabase, m_pgAdminDatabase;
};

} // namespace datatest
