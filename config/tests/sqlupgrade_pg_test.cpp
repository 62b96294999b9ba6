// The server database on the test cluster: made from the scripts beside the tool, usable by the
// clients' group and nobody else, with a connection for the clients that holds no password.
// Each case stands the clock at a time of its own, so its database name is its own; it drops
// what it made.
#include "config/clsConfig.h"
#include "config/profilekeys.h"
#include "config/tests/clustertest.h"
#include "config/tests/configtest.h"
#include "connection/database.h"
#include "platform/ado/tests/testserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace PelmoraConfig;
using configtest::Installation;

namespace {

using configtest::clusterValue;
using configtest::copyTree;

// begin puts this password into the SqlConnect string, and the cases then search the log for it,
// so the text has to be one that would not turn up there by chance.
const QString kSqlConnectPassword = QStringLiteral("s3cret-in-sqlconnect");

// The fatal assertion inside needs a void function and returns from this helper alone: when the
// file cannot be opened, the calling case is marked failed but runs on.
void writeFile(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// A case calls begin with its own number, runs SqlUpgrade or Restart on config, and then looks at
// the result through count and readsAs. The number must be unique in the suite, since the clock
// time, the database name and the role names come from it.
class SqlUpgradePostgreSQL : public ::testing::Test {
protected:
    void SetUp() override { PELMORA_SKIP_WITHOUT_SERVER(true); }
    // Stands the clock at this case's own time, so its database's name is its own.
    void begin(int caseNumber)
    {
        inst = std::make_unique<Installation>();
        // The case number is added as seconds: begin(3) gives 15:00:03, which is the 150003 in the
        // file name the last case expects.
        inst->clock()->setNow(common::fromDateTime(QDateTime(QDate(2002, 10, 17), QTime(15, 0, 0)).addSecs(caseNumber)));
        // The cases add and delete scripts, so they work on this installation's own copy and leave
        // the plugin folder as it was.
        copyTree(qEnvironmentVariable("PELMORA_PLUGIN_PATH") + QStringLiteral("/SQLOLEDB.1"),
                 inst->toolFolder() + QStringLiteral("/SQLOLEDB.1"));
        config = std::make_shared<clsConfig>();
        config->setSharedFolder(inst->shared());
        config->setProfile(kKeySqlConnect, kServerSection,
                           QStringLiteral("Provider=SQLOLEDB.1;Data Source=%1;User ID=%2;Password=%3;Initial Catalog=postgres")
                               .arg(clusterValue("host"), clusterValue("user"), kSqlConnectPassword));
        // The name comes from the clock, so this has to follow setNow; only then is it the name
        // that SqlUpgrade gives its database.
        target = clsConfig::TimeStampedName(QStringLiteral("Pelmora"));
        clients = config->LocalUsersGroup().isEmpty() ? QStringLiteral("Pelmora") : config->LocalUsersGroup();
        // Roles belong to the whole cluster and not to one database, so the process id keeps two
        // runs at the same time from making the same role.
        suffix = QString::number(QCoreApplication::applicationPid()) + QLatin1Char('_') + QString::number(caseNumber);
        // The fixed clock gives the same name on every run, so a run that was broken off may have
        // left this database behind. FORCE ends sessions still connected to it.
        admin(QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(target));
    }
    void TearDown() override
    {
        // inst is null when begin never ran, as in a skipped case; then there is nothing to drop.
        if (!inst)
            return;
        config.reset();
        admin(QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(target));
        // PostgreSQL refuses to drop a role while a database still holds objects or rights of it,
        // so the roles go after the database.
        for (const QString& role : madeRoles)
            admin(QStringLiteral("DROP ROLE IF EXISTS \"%1\"").arg(role));
    }

    // Runs SQL as the cluster's administrator in a database.
    void admin(const QString& sql, const QString& database = QStringLiteral("postgres"))
    {
        auto c = std::make_shared<ado::Connection>();
        c->setProvider(ado::kSqlProvider);
        c->setProperty(QStringLiteral("Data Source"), clusterValue("host"));
        c->setProperty(QStringLiteral("User ID"), clusterValue("user"));
        // The default is the postgres database, because PostgreSQL cannot drop the database that
        // the session itself is connected to.
        c->setProperty(QStringLiteral("Initial Catalog"), database);
        c->Open();
        c->Execute(sql);
        c->Close();
    }
    // Runs the query as the administrator in the new database; it must name its result column n. A
    // missing database or table raises out of here and so fails the case.
    int32_t count(const QString& sql)
    {
        auto c = std::make_shared<ado::Connection>();
        c->setProvider(ado::kSqlProvider);
        c->setProperty(QStringLiteral("Data Source"), clusterValue("host"));
        c->setProperty(QStringLiteral("User ID"), clusterValue("user"));
        c->setProperty(QStringLiteral("Initial Catalog"), target);
        c->Open();
        auto rs = c->Execute(sql);
        const int32_t n = com::CLng((*rs)(QStringLiteral("n")));
        c->Close();
        return n;
    }
    QString role(const QString& name, bool inClients)
    {
        const QString r = name + suffix;
        // IN ROLE makes the new role a member of the clients' group, which must already exist on
        // the cluster. Without membership %2 becomes empty and the role can only log in.
        admin(QStringLiteral("CREATE ROLE \"%1\" LOGIN%2").arg(r, inClients ? QStringLiteral(" IN ROLE \"%1\"").arg(clients) : QString()));
        madeRoles << r;
        return r;
    }
    // Reads T_Properties through the clients' connection as Login.
    bool readsAs(const QString& login)
    {
        // libpq takes the user from PGUSER when the connection string names none, so one and the
        // same clients' string can be tried as different roles.
        configtest::ScopedEnv user("PGUSER", login);
        auto c = std::make_shared<ado::Connection>();
        c->setConnectionString(config->Destination()->ConnectionString());
        try {
            c->Open();
            auto rs = c->Execute(QStringLiteral("SELECT COUNT(*) AS n FROM \"T_Properties\""));
            // An empty table also counts as not readable: true means that the login, the query and
            // the scripts' data were all there.
            const bool some = com::CLng((*rs)(QStringLiteral("n"))) > 0;
            c->Close();
            return some;
        } catch (const com::ComError&) {
            // A refused login and a refused query give the same answer, so false does not tell
            // which of them stopped the role.
            return false;
        }
    }
    // Adds a script to the installation's copy, so it belongs after begin and before the upgrade
    // runs.
    void upgradeFolder(const QString& folder, const QString& name, const QByteArray& text)
    {
        writeFile(inst->toolFolder() + QStringLiteral("/SQLOLEDB.1/") + folder + QLatin1Char('/') + name, text);
    }

    std::unique_ptr<Installation> inst;
    std::shared_ptr<clsConfig> config;
    QString target, clients, suffix;
    // Filled by role once the role exists, and emptied out on the cluster by TearDown.
    QStringList madeRoles;
};

TEST_F(SqlUpgradePostgreSQL, MakesTheDatabaseForTheClientsGroupOnly)
{
    begin(0);
    config->SqlUpgrade(clusterValue("host"));
    // Counts tables only, not views. A script that adds or removes a table in the public schema
    // has to change the 14 as well.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) AS n FROM information_schema.tables WHERE table_schema = 'public' "
                                   "AND table_type = 'BASE TABLE'")),
              14);
    EXPECT_GT(count(QStringLiteral("SELECT COUNT(*) AS n FROM \"T_Properties\"")), 0);
    EXPECT_GT(count(QStringLiteral("SELECT COUNT(*) AS n FROM \"T_Groups\"")), 0);

    // The clients' connection: this server, the new database, no password, no administrator.
    const QString clientsString = config->Destination()->ConnectionString();
    EXPECT_FALSE(ado::connectionStringHoldsPassword(clientsString)) << clientsString.toStdString();
    // The semicolon ties the match to the end of a value: for a user "pg", the text "pgdata;" is
    // not taken for the user name.
    EXPECT_FALSE(clientsString.contains(clusterValue("user") + QLatin1Char(';')));
    EXPECT_EQ(com::CStr(config->Destination()->Property(QStringLiteral("Initial Catalog"))), target);
    EXPECT_EQ(com::CStr(config->Destination()->Property(QStringLiteral("Data Source"))), clusterValue("host"));
    EXPECT_EQ(config->Profile(kKeyDbState, kServerSection), QStringLiteral("Created"));
    EXPECT_EQ(config->Profile(kKeyUpgrade, kServerSection), QString());
    // A complete upgrade stands at 3; the two failing cases below stop at 1, and an upgrade
    // followed by a conversion reaches 4.
    EXPECT_EQ(config->Progress(), 3);
    EXPECT_EQ(config->TargetName(), target);

    const QString log = inst->log();
    EXPECT_FALSE(log.contains(kSqlConnectPassword));
    EXPECT_FALSE(log.contains(configtest::kTestPassword));
    EXPECT_TRUE(log.contains(QStringLiteral("Executed script dbCreate (db = %1)").arg(target)));
    EXPECT_TRUE(log.contains(QStringLiteral("Executed script 'pelmora' (rc = 0)")));
    EXPECT_TRUE(log.contains(QStringLiteral("SqlUpgrade: created '")));

    if (!config->LocalUsersGroup().isEmpty()) {
        // Both roles use the same string and differ only in membership, so a difference in the
        // result comes from the group's rights.
        EXPECT_TRUE(readsAs(role(QStringLiteral("pelmora_member_"), true)));
        EXPECT_FALSE(readsAs(role(QStringLiteral("pelmora_outsider_"), false)));
    }
}

TEST_F(SqlUpgradePostgreSQL, AFailingCheckedScriptRaisesWithItsNameAndTheDatabaseStays)
{
    begin(1);
    // The leading semicolon in the file name marks a script whose failure is logged and passed
    // over; a script without it ends the upgrade when it fails.
    upgradeFolder(QStringLiteral("1"), QStringLiteral(";tolerated.sql"), "DROP TABLE no_such_table;");
    upgradeFolder(QStringLiteral("1"), QStringLiteral("zz-broken.sql"), "SELECT no_such_column FROM \"T_Groups\";");
    try {
        config->SqlUpgrade(clusterValue("host"));
        FAIL() << "no error";
    } catch (const com::ComError& e) {
        EXPECT_TRUE(e.description().endsWith(QStringLiteral("(zz-broken.sql)"))) << e.description().toStdString();
    }
    const QString log = inst->log();
    EXPECT_TRUE(log.contains(QStringLiteral("Executed script 'tolerated' (rc = "))) << log.toStdString();
    // A return code other than 0 shows that the script ran and failed, and was not simply left
    // out.
    EXPECT_FALSE(log.contains(QStringLiteral("Executed script 'tolerated' (rc = 0)")));
    EXPECT_TRUE(log.contains(QStringLiteral("failed after creating the database '%1'").arg(target)));
    // The check lies in the call: count raises if the failed upgrade had taken the database or the
    // table with it.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) AS n FROM \"T_Groups\"")) >= 0, true);
    EXPECT_EQ(config->Progress(), 1);
    EXPECT_EQ(config->Profile(kKeyDbState, kServerSection), QStringLiteral("Created"));
}

TEST_F(SqlUpgradePostgreSQL, AMissingAccessScriptGivesAnErrorNamingIt)
{
    begin(2);
    QFile::remove(inst->toolFolder() + QStringLiteral("/SQLOLEDB.1/dbAccess.sql"));
    try {
        config->SqlUpgrade(clusterValue("host"));
        FAIL() << "no error";
    } catch (const com::ComError& e) {
        EXPECT_TRUE(e.description().contains(QStringLiteral("dbAccess.sql"))) << e.description().toStdString();
    }
    EXPECT_EQ(config->Progress(), 1);
}

// A pending upgrade on the cluster replaces the pending conversion's target with its new
// database, which the conversion then fills; the link names it without a password.
TEST_F(SqlUpgradePostgreSQL, APendingUpgradeBecomesTheTargetOfThePendingConversion)
{
    begin(3);
    config->setProfile(kKeyUpgrade, kServerSection, clusterValue("host"));
    config->setProfile(kKeyConvert, kServerSection, QStringLiteral("DEMO"));
    config->setPendingPrompt([](const QString&) { return true; }); // an upgrade names a server
    // The recorder takes the converter's place: it notes how often it ran and the connection
    // string it was given, which is what the checks below read.
    auto recorder = std::make_shared<configtest::RecordingConverter>();
    EXPECT_TRUE(config->Restart(recorder));

    ASSERT_EQ(recorder->runs, 1);
    EXPECT_TRUE(recorder->convertedInto.contains(QStringLiteral("Initial Catalog=") + target))
        << recorder->convertedInto.toStdString();
    EXPECT_FALSE(ado::connectionStringHoldsPassword(recorder->convertedInto));
    EXPECT_EQ(config->Profile(kKeyUpgrade, kServerSection), QString());
    EXPECT_EQ(config->Profile(kKeyConvert, kServerSection), QString());
    EXPECT_EQ(config->Progress(), 4);
    EXPECT_TRUE(QFileInfo::exists(QDir(inst->shared()).filePath(QStringLiteral("Old.Pelmora.021017.150003.mdb"))));
    auto linked = std::make_shared<Velkor::Database>();
    QString link = QDir(inst->shared()).filePath(kDataLinkFile);
    linked->ReadStorage(link);
    // Reads the link back from disk, so it checks what a client would open and not what config
    // holds in memory.
    EXPECT_EQ(com::CStr(linked->Connection()->Property(QStringLiteral("Initial Catalog"))), target);
    EXPECT_FALSE(ado::connectionStringHoldsPassword(linked->Connection()->ConnectionString()));
    EXPECT_FALSE(inst->log().contains(kSqlConnectPassword));
}

} // namespace

namespace {

TEST(PingPostgreSQL, TheClusterAnswersAndAnEmptyFolderDoesNot)
{
    PELMORA_SKIP_WITHOUT_SERVER(true);
    EXPECT_TRUE(ado::pingServer(clusterValue("host")));
    QTemporaryDir empty;
    // A folder given as the server stands for a place to look for a socket; a new temporary folder
    // has none, so nothing can answer.
    EXPECT_FALSE(ado::pingServer(empty.path()));
}

} // namespace
