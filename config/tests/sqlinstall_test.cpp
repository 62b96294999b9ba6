// Installing this computer's database server, the server names that count as this computer's,
// the script placeholders, and the parts of the server upgrade that need no server.
#include "config/clsConfig.h"
#include "config/profilekeys.h"
#include "config/tests/configtest.h"
#include "platform/win32/profile.h"

using namespace PelmoraConfig;
using configtest::Installation;

namespace {

// The server of another computer comes first, so code that took the first entry without asking
// whose it is would be caught.
int32_t servers(const OstrelServers* s)
{
    s->Add(s->context, u"db.example.org");
    s->Add(s->context, u"/var/run/postgresql");
    s->Add(s->context, u"localhost:5433");
    return OSTREL_S_OK;
}

// Gives each test a fresh installation and configuration. The server list is the same throughout,
// while the tests choose which servers answer, which programs are installed and how the setup
// ends.
class SqlInstallTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        config->setSharedFolder(inst.shared());
        // Programs started while the folder was set are forgotten, so the counts in the tests
        // begin at zero.
        inst.record.runs.clear();
        inst.serverList = &servers;
    }
    QString server(const QString& key) const { return config->Profile(key, kServerSection); }
    // The error SqlInstall raised; number 0 when none.
    com::ComError install(const QString& command)
    {
        try {
            config->SqlInstall(command);
        } catch (const com::ComError& e) {
            return e;
        }
        // Turning the outcome into a value lets a test check success and failure in the same way,
        // by the number.
        return com::ComError(0, QString(), QString());
    }

    Installation inst;
    std::shared_ptr<clsConfig> config = std::make_shared<clsConfig>();
};

TEST_F(SqlInstallTest, WhileARestartIsPendingTheCommandIsOnlyRecorded)
{
    // With this state set, an installation has to wait for the next run, so the command is kept
    // under Install.
    config->setProfile(kKeyState, QString(), kStateBoot);
    EXPECT_EQ(install(QStringLiteral("/opt/setup -q")).number(), 0);
    EXPECT_EQ(server(kKeyInstall), QStringLiteral("/opt/setup -q"));
    EXPECT_TRUE(inst.record.runs.empty());
    // Progress stays at 1; a completed installation takes it to 2.
    EXPECT_EQ(config->Progress(), 1);
}

TEST_F(SqlInstallTest, InstalledServerProgramsGive2390WithTheNewestVersion)
{
    // An earlier pending command is put in place to show that the refusal below removes it as
    // well.
    config->setProfile(kKeyInstall, kServerSection, QStringLiteral("/old pending"));
    // The newest version is listed last, and the message must name 15 and not 13.
    inst.serverPrograms = {QStringLiteral("13"), QStringLiteral("15")};
    const com::ComError e = install(QStringLiteral("/opt/setup"));
    EXPECT_EQ(e.number(), com::appErrorNumber(2390));
    EXPECT_TRUE(e.description().startsWith(QStringLiteral("A newer version of Microsoft SQL Server")));
    EXPECT_TRUE(e.description().endsWith(QStringLiteral("try again.(15).")));
    // The check for installed programs comes before the start, so the setup must not have run at
    // all.
    EXPECT_TRUE(inst.record.runs.empty());
    EXPECT_EQ(server(kKeyInstall), QString());
}

TEST_F(SqlInstallTest, TheCommandRunsAsAProgramWithArgumentsNeverThroughAShell)
{
    inst.answering = {QStringLiteral("/var/run/postgresql")};
    // The quotes hold the program's path together: /opt/my setup/x is the program and -q its one
    // argument. With no shell in between, the command line has to be split by the tool.
    EXPECT_EQ(install(QStringLiteral("\"/opt/my setup/x\" -q")).number(), 0);
    ASSERT_EQ(inst.record.runs.size(), 1u);
    EXPECT_EQ(inst.record.runs[0].program, QStringLiteral("/opt/my setup/x"));
    EXPECT_EQ(inst.record.runs[0].arguments, QStringList{"-q"});
    // 60 * 60 * 1000 is 3,600,000 milliseconds, so the setup may take an hour.
    EXPECT_EQ(inst.record.runs[0].timeoutMs, 60 * 60 * 1000);
}

TEST_F(SqlInstallTest, AFailingSetupGives2491WithItsStatus)
{
    // The setup's exit status appears in brackets at the end of the message.
    inst.otherExit = 1;
    const com::ComError e = install(QStringLiteral("/opt/setup"));
    EXPECT_EQ(e.number(), com::appErrorNumber(2491));
    EXPECT_EQ(e.description(), QStringLiteral("MSDE is not installed correct(1)"));
    EXPECT_EQ(config->Progress(), 1);
    // No owner is recorded for a server that was not installed; success writes Yes here.
    EXPECT_EQ(server(kKeyMsdeOwner), QString());
}

TEST_F(SqlInstallTest, NoAnsweringServerOfThisComputerGives2491)
{
    // A server does answer and it is in the list, but it belongs to another computer and so does
    // not prove that the installation worked.
    inst.answering = {QStringLiteral("db.example.org")};
    const com::ComError e = install(QStringLiteral("/opt/setup"));
    EXPECT_EQ(e.number(), com::appErrorNumber(2491));
    EXPECT_EQ(e.description(),
              QStringLiteral("MSDE is not installed correct(the PostgreSQL server of this computer does not answer)"));
    // No new run is asked for after a failure, or later steps would wait for a server that is not
    // there.
    EXPECT_NE(config->Profile(kKeyState), kStateBoot);
}

TEST_F(SqlInstallTest, SuccessRecordsTheServerAndAsksForANewRun)
{
    inst.answering = {QStringLiteral("/var/run/postgresql")};
    EXPECT_EQ(install(QStringLiteral("/opt/setup")).number(), 0);
    EXPECT_EQ(config->Progress(), 2);
    // Of the listed servers this is the one that both belongs to this computer and answers;
    // localhost:5433 is local too but silent here.
    EXPECT_EQ(config->LocalServer(), QStringLiteral("/var/run/postgresql"));
    EXPECT_EQ(server(kKeyMsdeOwner), QStringLiteral("Yes"));
    EXPECT_EQ(config->Profile(kKeyState), kStateBoot);
    // The command must not stay pending, as the new run would install a second time.
    EXPECT_EQ(server(kKeyInstall), QString());
}

struct LocalCase {
    const char* name;
    // The text <pc> stands for this computer's name, which is known when the test runs.
    QString server;
    bool local;
};

class LocalServerTable : public ::testing::TestWithParam<LocalCase> {};

TEST_P(LocalServerTable, BelongsToThisComputer)
{
    QString server = GetParam().server;
    server.replace(QStringLiteral("<pc>"), ComputerName());
    EXPECT_EQ(clsConfig::IsLocalServer(server), GetParam().local) << server.toStdString();
}

// Names are compared whole and without regard to case, once a port is taken off: <pc>:5433 is
// local, but <pc>0 and x<pc> are not, so a comparison of beginnings or endings would fail. The
// colons of ::1 are part of the address, and with a port it is written in brackets. A socket
// folder counts as local, an empty name does not.
INSTANTIATE_TEST_SUITE_P(Names, LocalServerTable,
                         ::testing::Values(LocalCase{"SocketFolder", "/var/run/postgresql", true},
                                           LocalCase{"SocketFolderWithPort", "/tmp:5433", true},
                                           LocalCase{"ComputerName", "<pc>", true},
                                           LocalCase{"ComputerNameWithPort", "<pc>:5433", true},
                                           LocalCase{"Localhost", "LocalHost", true},
                                           LocalCase{"Loopback", "127.0.0.1:5432", true},
                                           LocalCase{"LoopbackSix", "::1", true},
                                           LocalCase{"LoopbackSixWithPort", "[::1]:5432", true},
                                           LocalCase{"LongerName", "<pc>0", false},
                                           LocalCase{"OtherComputerEndingInTheName", "x<pc>", false},
                                           LocalCase{"OtherComputersInstance", "x<pc>\\SQL", false},
                                           LocalCase{"Remote", "db.example.org:5432", false},
                                           LocalCase{"Empty", "", false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct PlaceholderCase {
    const char* name;
    QString text;
    QString expected;
};

class PlaceholderTable : public ::testing::TestWithParam<PlaceholderCase> {};

// The same two replacement values are used for each text, so the cases differ in the placeholders
// alone.
TEST_P(PlaceholderTable, EveryOccurrenceWhateverItsCase)
{
    EXPECT_EQ(clsConfig::ReplacePlaceholders(GetParam().text, QStringLiteral("Pelmora.021017.143005"),
                                             QStringLiteral("users")),
              GetParam().expected);
}

// Adjacent placeholders must both be replaced: the name placeholder twice in a row gives the name
// twice with nothing between. A placeholder with an unknown name stays in the text, with its
// signs.
INSTANTIATE_TEST_SUITE_P(
    Texts, PlaceholderTable,
    ::testing::Values(
        PlaceholderCase{"Both", "CREATE DATABASE \"@@%%DATABASE_NAME%%\" -- @@%%BUILTIN_USERS%%",
                        "CREATE DATABASE \"Pelmora.021017.143005\" -- users"},
        PlaceholderCase{"SmallLetters", "@@%%database_name%%/@@%%Builtin_Users%%", "Pelmora.021017.143005/users"},
        PlaceholderCase{"Repeats", "@@%%DATABASE_NAME%%@@%%DATABASE_NAME%% @@%%BUILTIN_USERS%%@@%%BUILTIN_USERS%%",
                        "Pelmora.021017.143005Pelmora.021017.143005 usersusers"},
        PlaceholderCase{"NoneLeavesTheText", "SELECT '@@%%OTHER%%'", "SELECT '@@%%OTHER%%'"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SqlInstallTest, UpgradeWhileARestartIsPendingOnlyWritesUpgrade)
{
    config->setProfile(kKeyState, QString(), kStateBoot);
    config->SqlUpgrade(QStringLiteral("/var/run/postgresql"));
    EXPECT_EQ(server(kKeyUpgrade), QStringLiteral("/var/run/postgresql"));
    // No database state is written and no destination is set, so putting the upgrade off leaves
    // nothing but the server's name behind.
    EXPECT_EQ(server(kKeyDbState), QString());
    EXPECT_EQ(config->Progress(), 1);
    EXPECT_FALSE(config->DestinationStorage());
}

TEST_F(SqlInstallTest, AnUnreachableServerGivesTheProvidersErrorNamingIt)
{
    // A path inside the installation where no server listens, so the connection fails without
    // reaching out to another machine.
    const QString nowhere = inst.path(QStringLiteral("no server here"));
    // The creation script has to exist here. Without it the upgrade would end with the error about
    // the missing script, as in the next test, and the connection would not be what is tested.
    QDir().mkpath(inst.toolFolder() + QStringLiteral("/SQLOLEDB.1"));
    QFile create(inst.toolFolder() + QStringLiteral("/SQLOLEDB.1/dbCreate.sql"));
    ASSERT_TRUE(create.open(QIODevice::WriteOnly));
    create.write("CREATE DATABASE \"@@%%DATABASE_NAME%%\";");
    // Closed before the upgrade reads it, so that the text is in the file and not still in the
    // buffer.
    create.close();
    config->setProfile(kKeyUpgrade, kServerSection, QStringLiteral("earlier"));
    try {
        config->SqlUpgrade(nowhere);
        FAIL() << "no error";
    } catch (const com::ComError& e) {
        EXPECT_TRUE(e.description().contains(nowhere)) << e.description().toStdString();
    }
    // The failure leaves no trace of a database in the making: no state, no step forward and no
    // destination.
    EXPECT_EQ(server(kKeyDbState), QString());
    EXPECT_EQ(config->Progress(), 1);
    EXPECT_FALSE(config->DestinationStorage());
}

TEST_F(SqlInstallTest, AMissingCreationScriptGivesAnErrorNamingIt)
{
    try {
        // The installation comes without this script, and the message must give its full path, so
        // the user can see which file is needed.
        config->SqlUpgrade(QStringLiteral("/var/run/postgresql"));
        FAIL() << "no error";
    } catch (const com::ComError& e) {
        EXPECT_TRUE(e.description().contains(inst.toolFolder() + QStringLiteral("/SQLOLEDB.1/dbCreate.sql")))
            << e.description().toStdString();
    }
}

} // namespace
