// OK on the test cluster: the current file database, filled with data, is converted into a new
// database on the chosen server, and a second Root logs in through the link the pass wrote.
// The clock stands at a time of its own, so the new database's name is this suite's; it is
// dropped at the end.
#include "config/clsConfig.h"
#include "config/frmConfig.h"
#include "config/profilekeys.h"
#include "config/tests/clustertest.h"
#include "config/tests/configtest.h"
#include "connection/database.h"
#include "convert/Converter.h"
#include "data/Root.h"
#include "platform/ado/tests/testserver.h"
#include "forms/tests/formstesting.h"
#include "platform/win32/names.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

using namespace PelmoraConfig;

namespace {

using configtest::clusterValue;
using configtest::copyTree;

QStringList g_servers;
int32_t listedServers(const OstrelServers* s)
{
    for (const QString& name : g_servers)
        s->Add(s->context, reinterpret_cast<const char16_t*>(name.utf16()));
    return OSTREL_S_OK;
}

class WindowPostgreSQL : public ::testing::Test {
protected:
    void SetUp() override
    {
        PELMORA_SKIP_WITHOUT_SERVER(true);
        forms::testing::EnsureApplication();
        inst = std::make_unique<configtest::Installation>();
        inst->clock()->setNow(common::fromDateTime(QDateTime(QDate(2002, 10, 17), QTime(15, 20, 0))));
        target = clsConfig::TimeStampedName(QStringLiteral("Pelmora"));
        copyTree(qEnvironmentVariable("PELMORA_PLUGIN_PATH") + QStringLiteral("/SQLOLEDB.1"),
                 inst->toolFolder() + QStringLiteral("/SQLOLEDB.1"));
        inst->machine().setString(configtest::kInstallationKey, kSettingSharedFolder, inst->shared());
        inst->serverList = &listedServers;
        g_servers = QStringList{QStringLiteral("db.example.org"), clusterValue("host")};
        admin(QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(target));
    }
    void TearDown() override
    {
        if (!inst)
            return;
        window.reset();
        SetConfig(nullptr);
        admin(QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(target));
    }
    void admin(const QString& sql)
    {
        auto c = std::make_shared<ado::Connection>();
        c->setProvider(ado::kSqlProvider);
        c->setProperty(QStringLiteral("Data Source"), clusterValue("host"));
        c->setProperty(QStringLiteral("User ID"), clusterValue("user"));
        c->setProperty(QStringLiteral("Initial Catalog"), QStringLiteral("postgres"));
        c->Open();
        c->Execute(sql);
        c->Close();
    }
    QString file(const QString& name) const { return QDir(inst->shared()).filePath(name); }

    // The clients' connection logs in as the process's login role: the cluster's user.
    configtest::ScopedEnv pguser{"PGUSER", clusterValue("user")};
    std::unique_ptr<configtest::Installation> inst;
    std::unique_ptr<frmConfig> window;
    QString target;
};

TEST_F(WindowPostgreSQL, OKConvertsTheFileDatabaseIntoANewServerDatabaseThatTheLinkNames)
{
    inst->clock()->setNow(common::fromDateTime(QDateTime(QDate(2002, 10, 17), QTime(15, 19, 0))));
    {
        // An earlier run left a file database with data in it (the demonstration data).
        auto config = std::make_shared<clsConfig>();
        config->setSharedFolder(inst->shared());
        config->setProfile(kKeyConvert, kServerSection, QStringLiteral("DEMO"));
        config->setProfile(kKeySqlConnect, kServerSection,
                           QStringLiteral("Provider=SQLOLEDB.1;Data Source=%1;User ID=%2;Initial Catalog=postgres")
                               .arg(clusterValue("host"), clusterValue("user")));
        ASSERT_TRUE(config->Restart(std::make_shared<PelmoraConvert::Converter>()));
    }
    inst->clock()->setNow(common::fromDateTime(QDateTime(QDate(2002, 10, 17), QTime(15, 20, 0))));

    window = std::make_unique<frmConfig>();
    window->Form_Load();
    ASSERT_TRUE(inst->boxes.requests().empty()) << inst->boxes.requests()[0].prompt.toStdString();
    window->chkUpgrade->setCheckState(Qt::Checked);
    ASSERT_EQ(window->cboServer->currentText(), clusterValue("host"));
    inst->boxes.answer(forms::vbOK); // the installation is complete
    EXPECT_THROW(window->cmdOK->click(), ProgramEnded);
    ASSERT_EQ(inst->boxes.requests().size(), 1u);
    EXPECT_EQ(inst->boxes.requests()[0].icon(), forms::vbInformation) << inst->boxes.requests()[0].prompt.toStdString();
    EXPECT_EQ(inst->record.exits, std::vector<int>{0});

    // The link names the new server database and holds no password.
    auto link = std::make_shared<Velkor::Database>();
    QString linkFile = file(kDataLinkFile);
    link->ReadStorage(linkFile);
    const QString text = link->Connection()->ConnectionString();
    EXPECT_FALSE(ado::connectionStringHoldsPassword(text)) << text.toStdString();
    EXPECT_EQ(link->Connection()->Provider(), ado::kSqlProvider);
    EXPECT_EQ(com::CStr(link->Connection()->Property(QStringLiteral("Initial Catalog"))), target);
    EXPECT_FALSE(QFileInfo::exists(file(kDatabaseFile)));
    EXPECT_TRUE(QFileInfo::exists(file(QStringLiteral("Old.Pelmora.021017.152000.mdb"))));
    EXPECT_FALSE(inst->log().contains(configtest::kTestPassword));

    // A second Root logs in through the link, as a workstation does, and finds the data.
    auto root = PelmoraData::Root::create();
    root->setDatabase(link);
    Velkor::TransactionPtr unit = root->StartTransaction(true, QStringLiteral("Login"));
    EXPECT_GT(root->Login(1), 0);
    auto names = link->Connection()->Execute(QStringLiteral("SELECT COUNT(*) AS n FROM \"T_Names\" WHERE \"NameID\" > 1"));
    EXPECT_EQ(com::CLng((*names)(QStringLiteral("n"))), 20);
    unit->Done(true, false);
    root->Logout();
}

} // namespace
