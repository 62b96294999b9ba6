// The restart state machine and the conversion into a new database, with a recording converter
// and with the real one.
#include "config/clsConfig.h"
#include "config/profilekeys.h"
#include "config/tests/configtest.h"
#include "connection/database.h"
#include "convert/Converter.h"

#include <QFileInfo>

using namespace PelmoraConfig;
using configtest::Installation;

namespace {

struct RecordingConverter : PelmoraConvert::_Convert {
    com::EventSource<PelmoraConvert::ConvertEvents> source;
    Velkor::DatabasePtr src, dst;
    QString log;
    int runs = 0;
    bool fail = false;
    com::EventSource<PelmoraConvert::ConvertEvents>& events() override { return source; }
    void setSource(Velkor::DatabasePtr s) override { src = std::move(s); }
    Velkor::DatabasePtr Source() const override { return src; }
    void setDestination(Velkor::DatabasePtr d) override { dst = std::move(d); }
    Velkor::DatabasePtr Destination() const override { return dst; }
    void setLogFile(const QString& f) override { log = f; }
    QString LogFile() const override { return log; }
    com::Variant Property(const QString&) override { return com::Variant(); }
    void setProperty(const QString&, const com::Variant&) override {}
    void Convert() override
    {
        ++runs;
        if (fail)
            throw com::ComError(com::appErrorNumber(3091), QStringLiteral("Convert"), QStringLiteral("Cannot convert"));
    }
};

bool opens(const QString& file, const QString& key)
{
    try {
        auto db = std::make_shared<Velkor::Database>();
        db->setProvider(ado::kJetProvider);
        db->setName(file);
        db->setPassword(key);
        db->Connection()->Open();
        db->Connection()->Execute(QStringLiteral("SELECT COUNT(*) FROM T_Properties"));
        db->Connection()->Close();
        return true;
    } catch (const com::ComError&) {
        return false;
    }
}

QString linkedDatabase(const QString& link)
{
    auto db = std::make_shared<Velkor::Database>();
    QString name = link;
    db->ReadStorage(name);
    return com::CStr(db->Connection()->Property(QStringLiteral("Data Source")));
}

class RestartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        config->setSharedFolder(inst.shared());
        inst.record.runs.clear();
    }
    QString file(const QString& name) const { return QDir(inst.shared()).filePath(name); }
    QString server(const QString& key) const { return config->Profile(key, kServerSection); }

    Installation inst;
    std::shared_ptr<clsConfig> config = std::make_shared<clsConfig>();
    std::shared_ptr<RecordingConverter> recorder = std::make_shared<RecordingConverter>();
};

TEST_F(RestartTest, NothingPendingIsFalse)
{
    EXPECT_FALSE(config->Restart(recorder));
    EXPECT_TRUE(inst.log().contains(QStringLiteral("\tRestart:\n")));
    EXPECT_TRUE(inst.log().contains(QStringLiteral("\tRestart: done\n")));
    EXPECT_EQ(recorder->runs, 0);
}

TEST_F(RestartTest, APendingInstallThatIsNotConfirmedIsClearedAndNothingRuns)
{
    config->setProfile(kKeyInstall, kServerSection, QStringLiteral("/opt/setup -q"));
    QString asked;
    config->setInstallPrompt([&](const QString& command) {
        asked = command;
        return QString();
    });
    EXPECT_FALSE(config->Restart(recorder));
    EXPECT_EQ(asked, QStringLiteral("/opt/setup -q"));
    EXPECT_EQ(server(kKeyInstall), QString());
    EXPECT_TRUE(inst.record.runs.empty());
}

TEST_F(RestartTest, WhileARestartIsPendingTheNewTargetIsOnlyRecorded)
{
    config->setProfile(kKeyState, QString(), kStateBoot);
    config->Convert(QString(), recorder);
    EXPECT_EQ(recorder->runs, 0);
    EXPECT_NE(config->Progress(), 4);
    const QString recorded = server(kKeyConvert);
    EXPECT_TRUE(recorded.contains(QStringLiteral("Pelmora.021017.143005.mdb"))) << recorded.toStdString();
    EXPECT_FALSE(ado::connectionStringHoldsPassword(recorded));
    EXPECT_TRUE(QFileInfo::exists(file(QStringLiteral("Pelmora.021017.143005.mdb"))));
}

TEST_F(RestartTest, AFailingConversionLeavesTheOldDatabaseAndTheLinkAndClearsConvert)
{
    config->setProfile(kKeyConvert, kServerSection, QStringLiteral("DEMO"));
    recorder->fail = true;
    const QString before = linkedDatabase(file(kDataLinkFile));
    EXPECT_THROW(config->Restart(recorder), com::ComError);
    EXPECT_EQ(server(kKeyConvert), QString());
    EXPECT_EQ(linkedDatabase(file(kDataLinkFile)), before);
    EXPECT_TRUE(opens(file(kDatabaseFile), configtest::kTestPassword));
    EXPECT_NE(config->Progress(), 4);
}

TEST_F(RestartTest, DemoFillsTheNewPelmoraMdbAndSetsTheOldOneAside)
{
    config->setProfile(kKeyConvert, kServerSection, QStringLiteral("DEMO"));
    auto converter = std::make_shared<PelmoraConvert::Converter>();
    EXPECT_TRUE(config->Restart(converter));
    EXPECT_EQ(config->Progress(), 4);
    EXPECT_EQ(server(kKeyConvert), QString());
    EXPECT_TRUE(QFileInfo::exists(file(QStringLiteral("Old.Pelmora.021017.143005.mdb"))));
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("Pelmora.021017.143005.mdb"))));
    EXPECT_EQ(linkedDatabase(file(kDataLinkFile)), file(kDatabaseFile));
    EXPECT_TRUE(opens(file(kDatabaseFile), configtest::kTestPassword));
    auto db = std::make_shared<Velkor::Database>();
    db->setProvider(ado::kJetProvider);
    db->setName(file(kDatabaseFile));
    db->setPassword(configtest::kTestPassword);
    db->Connection()->Open();
    auto rs = db->Connection()->Execute(QStringLiteral("SELECT COUNT(*) AS n FROM T_Names"));
    EXPECT_GT(com::CLng((*rs)(QStringLiteral("n"))), 1);
    db->Connection()->Close();
    EXPECT_FALSE(inst.log().contains(configtest::kTestPassword));
}

} // namespace
