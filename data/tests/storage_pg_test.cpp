// The server provider on the PostgreSQL test cluster: dumps and restores with PostgreSQL's own
// programs, exclusive use, and errors that carry the connection string without its password.
// The provider works as the database's owner, an ordinary login with the right to end other
// sessions: a superuser would not be held by the connection limit.
#include "connection/database.h"
#include "connection/transaction.h"
#include "data/StgMSSQL.h"
#include "data/modPelmoraData.h"
#include "data/schema/schema.h"
#include "data/tests/sessiontest.h"
#include "data/tests/suite.h"
#include "platform/ado/ado.h"
#include "platform/com/comerror.h"

#include <QAtomicInt>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace PelmoraData;
using com::Variant;
using datatest::errorOf;

namespace {

// Roles belong to the whole cluster, not to one database, so parallel runs share this login and
// TearDown does not drop it.
const QString kOwner = QStringLiteral("pelmora_storage_owner");

using pelmoratest::connInfoValue;
using pelmoratest::openServerDatabase;

// Each test gets a database of its own, a temporary backup folder and a provider logged in as
// kOwner. The helpers that look from outside open a connection per call and close it again, so
// they leave no session behind for exclusive use to deal with.
class PgStorage : public ::testing::Test {
protected:
    void SetUp() override
    {
        PELMORA_SKIP_WITHOUT_SERVER(true);
        const QString info = pelmoratest::serverConnInfo();
        m_host = connInfoValue(info, QStringLiteral("host"));
        m_admin = connInfoValue(info, QStringLiteral("user"));
        m_adminDatabase = connInfoValue(info, QStringLiteral("dbname"));
        static QAtomicInt counter;
        // The process id keeps parallel runs apart and the counter keeps the tests of one process
        // apart: process 4711 uses pelmora_storage_4711_0, then pelmora_storage_4711_1.
        m_name = QStringLiteral("pelmora_storage_%1_%2").arg(getpid()).arg(counter.fetchAndAddOrdered(1));
        {
            // Databases are dropped and created from the administrator's database, because
            // PostgreSQL refuses to drop the one a session is connected to.
            auto admin = openServerDatabase(m_host, m_admin, m_adminDatabase);
            try {
                // PostgreSQL has no IF NOT EXISTS for roles, so the error for an existing role is
                // swallowed. If the role is missing for another reason, the GRANT below fails and
                // shows it.
                admin->Execute(QStringLiteral("CREATE ROLE %1 LOGIN").arg(kOwner));
            } catch (const com::ComError&) {
                // made by an earlier run or a parallel one
            }
            // Membership in this role lets an ordinary login end the sessions of other roles,
            // superusers' sessions excepted.
            admin->Execute(QStringLiteral("GRANT pg_signal_backend TO %1").arg(kOwner));
            // Process ids come round again, so a run that was killed may have left a database of
            // this name.
            admin->Execute(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(m_name));
            // template0 accepts an encoding that differs from the cluster's default; template1 may
            // refuse it.
            admin->Execute(QStringLiteral("CREATE DATABASE %1 OWNER %2 TEMPLATE template0 ENCODING 'UTF8'")
                               .arg(m_name, kOwner));
            admin->Close();
        }
        // The schema is made as kOwner so that the tables belong to the login that later restores
        // them.
        auto owner = openServerDatabase(m_host, kOwner, m_name);
        Schema::createPostgresSchema(*owner);
        owner->Close();
        ASSERT_TRUE(folder.isValid());
        settings.store().setValue(datatest::kMachineKey, kSettingBackupFolder, registry::Value::string(folder.path()));
        database = newDatabase();
        storage = std::make_shared<StgMSSQL>();
        storage->setDatabase(database);
    }
    void TearDown() override
    {
        // Releasing the provider gives back exclusive use, so it goes before the Database and
        // before the drop.
        storage.reset();
        database.reset();
        // An empty name means that SetUp stopped before choosing one, so there is nothing to drop.
        if (m_name.isEmpty())
            return;
        try {
            auto admin = openServerDatabase(m_host, m_admin, m_adminDatabase);
            // FORCE ends sessions still connected, which would otherwise make the drop fail. The
            // catch-all keeps a failed cleanup from failing the test.
            admin->Execute(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_name));
            admin->Close();
        } catch (...) {
        }
    }

    // Each call gives a Database with its own connection, which is how a test plays a second
    // client. A name that does not exist is accepted here; the error comes at first use.
    Velkor::DatabasePtr newDatabase(const QString& name = QString()) const
    {
        auto db = std::make_shared<Velkor::Database>();
        db->setProvider(ado::kSqlProvider);
        db->setName(m_host);
        db->Connection()->setProperty(QStringLiteral("Initial Catalog"), Variant(name.isEmpty() ? m_name : name));
        // The role was created without a password, so the cluster must admit it without one.
        db->Authenticate2(kOwner, QString());
        return db;
    }
    // Seen from outside, by the cluster's administrator.
    QVariant adminValue(const QString& sql) const
    {
        auto admin = openServerDatabase(m_host, m_admin, m_name);
        ado::RecordsetPtr rs = admin->Execute(sql);
        // No row gives a null string instead of an error, so a lost setting fails the caller's
        // comparison.
        const QString v = rs->isEOF() ? QString() : com::CStr(rs->fields().Item(0).Value());
        rs->Close();
        admin->Close();
        return v;
    }
    QString version() const
    {
        return adminValue(QStringLiteral("SELECT \"Value\" FROM \"T_Properties\" WHERE \"Name\" = 'Version'")).toString();
    }
    void setVersion(const QString& value) const
    {
        auto admin = openServerDatabase(m_host, m_admin, m_name);
        admin->Execute(QStringLiteral("UPDATE \"T_Properties\" SET \"Value\" = '%1' WHERE \"Name\" = 'Version'").arg(value));
        admin->Close();
    }
    // PostgreSQL stores -1 here for a database without a limit.
    int connectionLimit() const
    {
        auto admin = openServerDatabase(m_host, m_admin, m_adminDatabase);
        ado::RecordsetPtr rs = admin->Execute(
            QStringLiteral("SELECT datconnlimit FROM pg_database WHERE datname = '%1'").arg(m_name));
        const int v = com::CLng(rs->fields().Item(0).Value());
        rs->Close();
        admin->Close();
        return v;
    }
    // One unit of work reading the setting; the connection stays open (idle) afterwards.
    static QString readThrough(const Velkor::DatabasePtr& db)
    {
        Velkor::TransactionPtr xact = db->StartTransaction(false, QStringLiteral("test"));
        ado::RecordsetPtr rs = db->Connection()->Execute(
            QStringLiteral("SELECT \"Value\" FROM \"T_Properties\" WHERE \"Name\" = 'Version'"));
        const QString v = com::CStr(rs->fields().Item(0).Value());
        rs->Close();
        xact->Done(true, false);
        return v;
    }
    // Hidden files are listed too, so a temporary dump left behind under a dotted name would break
    // the comparisons.
    QStringList files() const { return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

    datatest::MachineSettings settings;
    QTemporaryDir folder;
    Velkor::DatabasePtr database;
    std::shared_ptr<StgMSSQL> storage;
    QString m_host, m_admin, m_adminDatabase, m_name;
};

TEST_F(PgStorage, BackupThenChangeThenRestoreGivesTheRowsAsTheyWere)
{
    EXPECT_EQ(readThrough(database), QStringLiteral("Osprey")); // the caller's connection stays open
    EXPECT_TRUE(storage->Backup(QStringLiteral("AUTOBAK.Pelmora")));
    EXPECT_EQ(files(), QStringList{QStringLiteral("AUTOBAK.Pelmora.bak")});
    EXPECT_GT(QFileInfo(folder.filePath(QStringLiteral("AUTOBAK.Pelmora.bak"))).size(), 0);
    // True means that the device was already there: the lower-case name finds AUTOBAK.Pelmora.bak.
    EXPECT_TRUE(storage->VerifyDevice(QStringLiteral("autobak.pelmora")));

    setVersion(QStringLiteral("changed"));
    EXPECT_TRUE(storage->Restore(QStringLiteral("AUTOBAK.Pelmora")));
    EXPECT_EQ(version(), QStringLiteral("Osprey"));
    // The line above reads from outside; this one shows that the caller's Database still works
    // after its objects were replaced.
    EXPECT_EQ(readThrough(database), QStringLiteral("Osprey"));
    EXPECT_EQ(connectionLimit(), -1); // restore's exclusive use is given back
    EXPECT_FALSE(storage->Exclusive());

    // A second backup replaces the first.
    setVersion(QStringLiteral("second"));
    EXPECT_TRUE(storage->Backup(QStringLiteral("AUTOBAK.Pelmora")));
    setVersion(QStringLiteral("third"));
    EXPECT_TRUE(storage->Restore(QStringLiteral("autobak.pelmora")));
    // The value tells which state came back: "Osprey" would be the first dump and "third" no
    // restore at all.
    EXPECT_EQ(version(), QStringLiteral("second"));
    EXPECT_EQ(files(), QStringList{QStringLiteral("AUTOBAK.Pelmora.bak")});
}

// The restore makes every object again, the text columns' collation included: what the
// caller's connection prepared before must not fail on the new objects.
TEST_F(PgStorage, TheCallersStatementsOnTextColumnsRunAfterARestore)
{
    const auto groupText = [this] {
        Velkor::TransactionPtr xact = database->StartTransaction(false, QStringLiteral("test"));
        // A command with a parameter: prepared once and kept by the connection.
        ado::CommandPtr cmd = database->Command(
            QStringLiteral("SELECT \"GroupText\" FROM \"T_Groups\" WHERE \"GroupID\" = ?"), ado::adCmdText);
        cmd->parameters().Append(cmd->CreateParameter(QString(), ado::DataType::adInteger, ado::adParamInput, 0, Variant(1)));
        ado::RecordsetPtr rs = cmd->Execute();
        const QString v = com::CStr(rs->fields().Item(0).Value());
        rs->Close();
        xact->Done(true, false);
        return v;
    };
    // This first run has to come before the restore, so that the connection already holds the
    // prepared statement when the table is replaced.
    const QString before = groupText();
    ASSERT_FALSE(before.isEmpty());
    EXPECT_TRUE(storage->Backup(QStringLiteral("AUTOBAK.Pelmora")));
    EXPECT_TRUE(storage->Restore(QStringLiteral("AUTOBAK.Pelmora")));
    QString after;
    EXPECT_EQ(errorOf([&] { after = groupText(); }), 0);
    EXPECT_EQ(after, before);
}

TEST_F(PgStorage, ExclusiveUseEndsAnotherSessionButNotTheCallers)
{
    Velkor::DatabasePtr other = newDatabase();
    // The reads leave both clients with an open, idle session, so exclusive use has one to end and
    // one to spare.
    EXPECT_EQ(readThrough(other), QStringLiteral("Osprey"));
    EXPECT_EQ(readThrough(database), QStringLiteral("Osprey"));

    storage->setExclusive(true);
    EXPECT_TRUE(storage->Exclusive());
    // The caller's own session fills the single place.
    EXPECT_EQ(connectionLimit(), 1);
    EXPECT_NE(errorOf([&] { readThrough(other); }), 0);

    // The caller keeps its session, and connects again after its connection closed.
    EXPECT_EQ(readThrough(database), QStringLiteral("Osprey"));
    database->Tick();
    database->Tick();
    // After the two ticks the idle connection is closed, so the next read must connect anew within
    // the limit of 1.
    EXPECT_EQ(database->State(), Velkor::cnsClosed);
    EXPECT_EQ(readThrough(database), QStringLiteral("Osprey"));

    // A backup under exclusive use still finds a connection for the dump.
    EXPECT_TRUE(storage->Backup(QStringLiteral("Exclusive")));
    // The dump did not cost the caller its exclusive use.
    EXPECT_EQ(connectionLimit(), 1);

    // Releasing the provider releases exclusive use.
    storage.reset();
    EXPECT_EQ(connectionLimit(), -1);
    EXPECT_EQ(readThrough(other), QStringLiteral("Osprey"));
}

TEST_F(PgStorage, RestoreTakesExclusiveUseFirst)
{
    EXPECT_TRUE(storage->Backup(QStringLiteral("Before")));
    Velkor::DatabasePtr other = newDatabase();
    // The open update holds locks on T_Properties. A restore that replaces the table would wait
    // for them if the other session were not ended first.
    Velkor::TransactionPtr xact = other->StartTransaction(true, QStringLiteral("other client"));
    other->Connection()->Execute(
        QStringLiteral("UPDATE \"T_Properties\" SET \"Value\" = 'uncommitted' WHERE \"Name\" = 'Version'"));

    EXPECT_TRUE(storage->Restore(QStringLiteral("Before")));
    EXPECT_EQ(version(), QStringLiteral("Osprey"));
    // The other client's unit of work was ended with its session.
    EXPECT_NE(errorOf([&] { xact->Done(true, true); }), 0);
    // Read again after the failed Done, to show that 'uncommitted' did not arrive late.
    EXPECT_EQ(version(), QStringLiteral("Osprey"));
}

TEST_F(PgStorage, ServerFailuresCarryTheConnectionStringWithoutPassword)
{
    Velkor::DatabasePtr missing = newDatabase(QStringLiteral("pelmora_storage_missing"));
    // A recognisable password, so that the check below can tell whether it leaks into a message.
    missing->Connection()->setProperty(QStringLiteral("Password"), Variant(QStringLiteral("s3cret")));
    StgMSSQL s;
    s.setDatabase(missing);
    // Whichever step of the three calls fails first, the message must end with the same connection
    // string.
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { s.Backup(QStringLiteral("Missing")); },
             [&] { s.setExclusive(true); },
             [&] { s.Restore(QStringLiteral("Missing")); }}) {
        QString text;
        EXPECT_NE(errorOf(call, &text), 0);
        EXPECT_TRUE(text.endsWith(QStringLiteral("Initial Catalog=pelmora_storage_missing;User Id=%1)").arg(kOwner)))
            << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("s3cret"))) << text.toStdString();
    }
    s.setDatabase(nullptr); // nothing to release
}

} // namespace
