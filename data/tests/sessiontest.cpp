/*
 * Gives tests a disposable database on either engine and redirects the machine settings for the
 * life of an object. SessionDatabase::create builds the database and records where it is;
 * newDatabase, open and libpqConnInfo then turn that record into handles for different clients,
 * and exec and select run on short-lived connections from open. Destruction undoes the setup, so
 * the SessionDatabase must outlive whatever uses its database.
 */
#include "data/tests/sessiontest.h"

#include "data/schema/schema.h"

#include <QAtomicInt>
#include <unistd.h>

#ifndef PELMORA_EMPTY_TEMPLATE
#error "PELMORA_EMPTY_TEMPLATE must name the built template"
#endif

namespace datatest {

std::string engineName(Engine e)
{
    return e == Engine::Sqlite ? "SQLCipher" : "PostgreSQL";
}

MachineSettings::MachineSettings()
{
    // Presence is kept apart from the value because qgetenv returns an empty array both for an
    // unset variable and for one set to nothing; the destructor restores the two cases
    // differently.
    m_wasSet = qEnvironmentVariableIsSet("PELMORA_MACHINE_SETTINGS");
    m_saved = qgetenv("PELMORA_MACHINE_SETTINGS");
    qputenv("PELMORA_MACHINE_SETTINGS", filePath().toLocal8Bit());
}

MachineSettings::~MachineSettings()
{
    if (m_wasSet)
        qputenv("PELMORA_MACHINE_SETTINGS", m_saved);
    else
        qunsetenv("PELMORA_MACHINE_SETTINGS");
}

QString MachineSettings::filePath() const
{
    return m_dir.filePath(QStringLiteral("machine.ini"));
}

registry::SettingsStore MachineSettings::store() const
{
    return registry::SettingsStore(filePath());
}

namespace {

using pelmoratest::connInfoValue;
using pelmoratest::openServerDatabase;

} // namespace

std::unique_ptr<SessionDatabase> SessionDatabase::create(Engine engine, std::string& skip)
{
    // The constructor is private, so std::make_unique cannot reach it. Owning the object from here
    // also means that a throw in a later step runs the destructor, which drops a server database
    // already named.
    std::unique_ptr<SessionDatabase> db(new SessionDatabase);
    db->m_engine = engine;
    if (engine == Engine::Sqlite) {
        db->m_dir = std::make_unique<QTemporaryDir>();
        db->m_path = db->m_dir->filePath(QStringLiteral("Pelmora.mdb"));
        PelmoraData::Schema::createFromTemplate(QStringLiteral(PELMORA_EMPTY_TEMPLATE), db->m_path, key());
        return db;
    }
    const QString info = pelmoratest::serverConnInfo();
    if (info.isEmpty()) {
        skip = pelmoratest::kNoServerText;
        return nullptr;
    }
    db->m_pgHost = connInfoValue(info, QStringLiteral("host"));
    db->m_pgUser = connInfoValue(info, QStringLiteral("user"));
    db->m_pgAdminDatabase = connInfoValue(info, QStringLiteral("dbname"));
    static QAtomicInt counter;
    // The process id separates concurrent test programs and the counter separates databases within
    // one: process 4242 gets pelmora_datacore_4242_0, then pelmora_datacore_4242_1.
    db->m_pgDatabase = QStringLiteral("pelmora_datacore_%1_%2").arg(getpid()).arg(counter.fetchAndAddOrdered(1));
    {
        auto admin = openServerDatabase(db->m_pgHost, db->m_pgUser, db->m_pgAdminDatabase);
        // Process ids are reused, so an earlier run may have left a database of this name.
        admin->Execute(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(db->m_pgDatabase));
        // template0 accepts an encoding that differs from the cluster's default, which template1
        // may not.
        admin->Execute(QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8'").arg(db->m_pgDatabase));
        admin->Close();
    }
    auto conn = openServerDatabase(db->m_pgHost, db->m_pgUser, db->m_pgDatabase);
    PelmoraData::Schema::createPostgresSchema(*conn);
    conn->Close();
    return db;
}

SessionDatabase::~SessionDatabase()
{
    // Empty for the file engine, whose folder is removed by m_dir, and when create returned before
    // choosing a name.
    if (m_pgDatabase.isEmpty())
        return;
    try {
        auto admin = openServerDatabase(m_pgHost, m_pgUser, m_pgAdminDatabase);
        // FORCE ends sessions a test left open, which would otherwise make the drop fail.
        admin->Execute(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_pgDatabase));
        admin->Close();
    } catch (...) {
        // A database left behind goes with the throwaway cluster.
    }
}

Velkor::DatabasePtr SessionDatabase::newDatabase() const
{
    auto db = std::make_shared<Velkor::Database>();
    if (m_engine == Engine::Sqlite) {
        db->setName(m_path);
        return db;
    }
    // With this provider the name holds the host, so the database itself goes into Initial
    // Catalog.
    db->setProvider(ado::kSqlProvider);
    db->setName(m_pgHost);
    db->Connection()->setProperty(QStringLiteral("Initial Catalog"), com::Variant(m_pgDatabase));
    db->Authenticate2(m_pgUser, QString());
    return db;
}

ado::ConnectionPtr SessionDatabase::open() const
{
    if (m_engine == Engine::Postgres)
        return openServerDatabase(m_pgHost, m_pgUser, m_pgDatabase);
    auto c = std::make_shared<ado::Connection>();
    c->setProvider(ado::kJetProvider);
    c->setProperty(QStringLiteral("Data Source"), com::Variant(m_path));
    c->setProperty(QStringLiteral("Jet OLEDB:Database Password"), com::Variant(key()));
    c->Open();
    return c;
}

QString SessionDatabase::libpqConnInfo() const
{
    if (m_engine != Engine::Postgres)
        return QString();
    return QStringLiteral("host=%1 user=%2 dbname=%3").arg(m_pgHost, m_pgUser, m_pgDatabase);
}

int32_t SessionDatabase::exec(const QString& sql)
{
    auto c = open();
    int32_t n = 0;
    c->Execute(sql, &n);
    c->Close();
    return n;
}

std::vector<Row> SessionDatabase::select(const QString& sql)
{
    // A separate connection sees only committed data, not another connection's open transaction.
    auto c = open();
    std::vector<Row> rows;
    ado::RecordsetPtr rs = c->Execute(sql);
    while (!rs->isEOF()) {
        Row r;
        for (int i = 0; i < rs->fields().Count(); ++i)
            r.push_back(rs->fields().Item(i).Value());
        rows.push_back(std::move(r));
        rs->MoveNext();
    }
    rs->Close();
    c->Close();
    return rows;
}

} // namespace datatest
