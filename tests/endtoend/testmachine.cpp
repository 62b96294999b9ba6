/*
 * Prepares the machine state a whole-program test starts from, by running the real configuration
 * program or by building a PostgreSQL database. Both database helpers connect through openServer,
 * first to the database named in the test server's connection text and, when creating, then to the
 * new one for its schema. A failed ASSERT leaves only the helper it stands in, so the calling test
 * runs on unless it checks for a fatal failure.
 */
#include "tests/endtoend/testmachine.h"

#include "data/schema/schema.h"
#include "data/tests/sessiontest.h"
#include "platform/ado/tests/testserver.h"
#include "platform/registry/settingsstore.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace endtoend {

ado::ConnectionPtr openServer(const QString& database)
{
    const QString info = pelmoratest::serverConnInfo();
    return pelmoratest::openServerDatabase(connInfoValue(info, QStringLiteral("host")),
                                           connInfoValue(info, QStringLiteral("user")), database);
}

void runFirstCommand(const QString& bin, const QString& stateHome, const QString& sharedFolder)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_STATE_HOME"), stateHome);
    p.setProcessEnvironment(env);
    // With stderr merged in, the readAll of a failed exit code shows error output too.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(bin + QStringLiteral("/PelmoraConfig"), {QStringLiteral("--apply"), QStringLiteral("--first-start")});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAll().toStdString();
    ASSERT_TRUE(QFile::exists(QDir(sharedFolder).filePath(QStringLiteral("Pelmora.mdb"))));
}

void makeServerDatabase(const QString& name, const QString& sharedFolder, const QString& dumps)
{
    const QString info = pelmoratest::serverConnInfo();
    auto admin = openServer(connInfoValue(info, QStringLiteral("dbname")));
    // PostgreSQL cannot drop the database a session is connected to, hence the separate admin
    // connection. template0 accepts an encoding that differs from template1's.
    admin->Execute(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(name));
    admin->Execute(QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8'").arg(name));
    admin->Close();
    auto conn = openServer(name);
    PelmoraData::Schema::createPostgresSchema(*conn);
    conn->Close();
    ASSERT_TRUE(QDir().mkpath(dumps));
    registry::SettingsStore::machine().setString(datatest::kMachineKey, QStringLiteral("BackupFolder"), dumps);
    ASSERT_TRUE(pelmoratest::writeServerDataLink(QDir(sharedFolder).filePath(QStringLiteral("Pelmora.udl")),
                                                connInfoValue(info, QStringLiteral("host")), name,
                                                connInfoValue(info, QStringLiteral("user"))));
}

void dropServerDatabase(const QString& name)
{
    try {
        auto admin = openServer(connInfoValue(pelmoratest::serverConnInfo(), QStringLiteral("dbname")));
        // FORCE ends sessions still connected to the database, which would otherwise make the DROP
        // fail.
        admin->Execute(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
        admin->Close();
    } catch (const com::ComError&) {
    }
}

} // namespace endtoend
