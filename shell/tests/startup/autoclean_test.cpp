// The daily backup on real databases made from the schema: the due check's table, a backup with
// the day recorded, another client's unit of work, failing and missing providers, and the server
// provider with and without its backup folder.
#include "platform/ado/tests/testserver.h"
#include "shell/startup/clsAutoClean.h"
#include "shell/modPelmoraShell.h"
#include "shell/tests/shelltest.h"

#include "common/clock.h"
#include "connection/database.h"
#include "connection/transaction.h"
#include "data/Properties.h"
#include "data/Root.h"
#include "data/StgMSSQL.h"
#include "data/tests/sessiontest.h"
#include "platform/com/comerror.h"
#include "platform/com/oledate.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <optional>

using namespace PelmoraShell;
using datatest::Engine;

namespace {

// An OLE date counts days, with the time as a fraction: 9:30 adds 9.5/24, about 0.396, to the
// day's number. Without a time it's midnight, a whole number.
double at(int y, int m, int d, int hh = 0, int nn = 0)
{
    return com::oleFromCivil(com::CivilDateTime{y, m, d, hh, nn, 0});
}

// A session of the program's state on a fresh database, the clock pinned, failures recorded.
class AutoCleanSession {
public:
    // The members are built before this body runs, so the clock, the fresh state and the error
    // display are already in place. If no database can be made, sdb stays null, skip holds the
    // reason and State().Root isn't set. setSetting and setting use sdb unchecked, so they need a
    // session whose database was made.
    explicit AutoCleanSession(Engine engine)
    {
        shelltest::app(); // the server provider's programs run with the event loop alive
        std::string why;
        sdb = datatest::SessionDatabase::create(engine, why);
        if (!sdb) {
            skip = why;
            return;
        }
        settings.store().setString(datatest::kMachineKey, PelmoraData::kSettingDatabasePassword,
                                   datatest::SessionDatabase::key());
        State().Root = PelmoraData::Root::create();
        State().Root->setDatabase(sdb->newDatabase());
    }
    // Lets go of the Root and its database before the members are destroyed, while the database
    // behind sdb still exists.
    ~AutoCleanSession() { State().Root.reset(); }

    // Deletes first, so there is at most one row per name afterwards. nullopt leaves no row at
    // all, which is a different case from a row with an unusable text. It writes straight to the
    // database, past any settings the Root has already read.
    void setSetting(const QString& name, const std::optional<QString>& value)
    {
        sdb->exec(QStringLiteral("DELETE FROM \"T_Properties\" WHERE \"Name\" = '%1'").arg(name));
        if (value)
            sdb->exec(QStringLiteral("INSERT INTO \"T_Properties\" (\"Name\", \"Value\") VALUES ('%1', '%2')")
                          .arg(name, *value));
    }
    // The stored text, or nothing when there is no row (a Null value reads as "").
    std::optional<QString> setting(const QString& name)
    {
        const auto rows = sdb->select(
            QStringLiteral("SELECT \"Value\" FROM \"T_Properties\" WHERE \"Name\" = '%1'").arg(name));
        if (rows.empty())
            return std::nullopt;
        return rows[0][0].isNull() ? QString() : com::CStr(rows[0][0]);
    }

    std::string skip;
    datatest::MachineSettings settings;
    ScopedShellState state;
    // The pinned day is 31 January 2024. Tests that record 2024.01.30 as the last backup are
    // therefore one day on, and due with an interval of 1.
    std::shared_ptr<common::TestClock> clock = std::make_shared<common::TestClock>(at(2024, 1, 31, 9, 30));
    common::ScopedClock clockScope{clock};
    // Declared before the display, whose lambda appends to it through this.
    std::vector<com::ComError> shown;
    ScopedErrorDisplay display{[this](const com::ComError& e) { shown.push_back(e); }};
    // Declared last and so destroyed first, while the settings, state and clock are still in
    // place.
    std::unique_ptr<datatest::SessionDatabase> sdb;
};

// ---- The due check

struct DueCase {
    const char* name;
    // nullopt means that the row is missing, here and in last.
    std::optional<QString> interval;
    std::optional<QString> last;
    double now;
    bool due;
    // The interval found in the database after the check: an unusable one must have been replaced
    // there by "1", a usable one left as it was.
    QString storedInterval;
    // What LastDate() gives after the check; 0.0 stands for a missing or unreadable day.
    double lastRead;
};

class DueCheck : public ::testing::TestWithParam<DueCase> {};

TEST_P(DueCheck, DecidesFromTheSharedSettingsAndMendsABadInterval)
{
    const DueCase& c = GetParam();
    AutoCleanSession s(Engine::Sqlite);
    s.setSetting(kAutoCleanInterval, c.interval);
    s.setSetting(kAutoCleanLast, c.last);
    // Replaces the session's pinned time, so it must come before CheckDate.
    s.clock->setNow(c.now);
    clsAutoClean clean;
    EXPECT_EQ(clean.CheckDate(), c.due);
    EXPECT_EQ(s.setting(kAutoCleanInterval), std::optional<QString>(c.storedInterval));
    EXPECT_EQ(clean.LastDate(), c.lastRead);
    EXPECT_EQ(s.setting(kAutoCleanLast), c.last); // the check never records a day
    EXPECT_TRUE(s.shown.empty());
}

// A backup is due once the days since the last one reach the interval. With 2 and 31 May, 1 June
// 23:59 is still too early and 2 June 0:00 is due; with 0 it's due on the same day. 99999999999
// doesn't fit 32 bits and counts as 1. A last day must be a real date written as year.month.day:
// 2001.02.30 and 31.05.2001 both read as 0.0, which makes the backup due.
INSTANTIATE_TEST_SUITE_P(
    Table, DueCheck,
    ::testing::Values(
        DueCase{"SameDayLateEvening", "1", "2001.05.31", at(2001, 5, 31, 23, 59), false, "1", at(2001, 5, 31)},
        DueCase{"NextDayJustAfterMidnight", "1", "2001.05.31", at(2001, 6, 1, 0, 1), true, "1", at(2001, 5, 31)},
        DueCase{"IntervalZeroSameDay", "0", "2001.06.01", at(2001, 6, 1, 12, 0), true, "0", at(2001, 6, 1)},
        DueCase{"IntervalTwoOneDayOn", "2", "2001.05.31", at(2001, 6, 1, 23, 59), false, "2", at(2001, 5, 31)},
        DueCase{"IntervalTwoTwoDaysOn", "2", "2001.05.31", at(2001, 6, 2, 0, 0), true, "2", at(2001, 5, 31)},
        DueCase{"TextIntervalStoresOne", "abc", "2001.05.31", at(2001, 5, 31, 12, 0), false, "1", at(2001, 5, 31)},
        DueCase{"EmptyIntervalStoresOne", "", "2001.05.31", at(2001, 5, 31, 12, 0), false, "1", at(2001, 5, 31)},
        DueCase{"HugeIntervalStoresOne", "99999999999", "2001.05.31", at(2001, 6, 1), true, "1", at(2001, 5, 31)},
        DueCase{"MissingIntervalStoresOne", std::nullopt, "2001.05.31", at(2001, 5, 31), false, "1", at(2001, 5, 31)},
        DueCase{"LastMissing", "1", std::nullopt, at(2001, 5, 31), true, "1", 0.0},
        DueCase{"LastGarbage", "1", "garbage", at(2001, 5, 31), true, "1", 0.0},
        DueCase{"LastNoSuchDay", "1", "2001.02.30", at(2001, 5, 31), true, "1", 0.0},
        DueCase{"LastOtherForm", "1", "31.05.2001", at(2001, 5, 31), true, "1", 0.0},
        DueCase{"NothingStored", std::nullopt, std::nullopt, at(2001, 5, 31), true, "1", 0.0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Clean on the file engine

class FileBackup : public ::testing::Test {
protected:
    // Each test starts with a backup due: the last one is a day before the pinned 31 January and
    // the interval is 1.
    void SetUp() override
    {
        s.setSetting(kAutoCleanInterval, QStringLiteral("1"));
        s.setSetting(kAutoCleanLast, QStringLiteral("2024.01.30"));
    }
    // On the file engine the database's name is its path, and the backup is expected in the same
    // folder.
    QString folder() const { return QFileInfo(State().Root->Database()->Name()).absolutePath(); }
    QStringList backups() const
    {
        // Matches on the prefix alone, so a backup under an unexpected name would also show up in
        // the comparison.
        return QDir(folder()).entryList({QStringLiteral("AUTOBAK.*")}, QDir::Files);
    }

    AutoCleanSession s{Engine::Sqlite};
};

TEST_F(FileBackup, MakesTheBackupOnceADayAndRecordsTheDay)
{
    clsAutoClean().Clean();
    EXPECT_TRUE(s.shown.empty());
    EXPECT_EQ(backups(), QStringList{QStringLiteral("AUTOBAK.Pelmora.mdb")});
    EXPECT_EQ(s.setting(kAutoCleanLast), std::optional<QString>(QStringLiteral("2024.01.31")));

    // Later that day (another start) nothing is made.
    QFile::remove(QDir(folder()).filePath(QStringLiteral("AUTOBAK.Pelmora.mdb")));
    s.clock->setNow(at(2024, 1, 31, 23, 59));
    // The file has been deleted, so only the recorded day can hold this second run back. At 23:59
    // the day is still the same.
    clsAutoClean().Clean();
    EXPECT_TRUE(backups().isEmpty());
    EXPECT_TRUE(s.shown.empty());
}

TEST_F(FileBackup, ADayRecordedByAnotherWorkstationSinceLoginCounts)
{
    // This session has read the settings (as login does) before another workstation made the backup.
    {
        // This unit of work is finished before Clean starts, so just the settings it read remain,
        // with 2024.01.30 as the last day.
        Velkor::TransactionPtr x = State().Root->StartTransaction(false, QStringLiteral("Login"));
        State().Root->Properties()->Query();
        x->Done(false, false);
    }
    // Goes into the database behind the Root's back. Clean must read the settings again: going by
    // the 30th it read earlier, it would make a second backup.
    s.setSetting(kAutoCleanLast, QStringLiteral("2024.01.31"));
    clsAutoClean().Clean();
    EXPECT_TRUE(backups().isEmpty());
}

// Another client with a unit of work open on the file.
class OtherClient {
public:
    // Opens the same file through a Database of its own, so its unit of work is separate from the
    // one the program uses.
    explicit OtherClient(const QString& file)
    {
        m_db->setName(file);
        m_db->setPassword(datatest::SessionDatabase::key());
    }
    void begin()
    {
        m_xact = m_db->StartTransaction(false, QStringLiteral("other client"));
        // Makes the unit of work touch the file at once; SQLite's default BEGIN takes no lock
        // until a statement reads or writes.
        m_db->Connection()->Execute(QStringLiteral("SELECT count(*) FROM \"T_Properties\""))->Close();
    }
    // Needs a begin() first, as m_xact is null until then.
    void end() { m_xact->Done(false, true); }

private:
    Velkor::DatabasePtr m_db = std::make_shared<Velkor::Database>();
    Velkor::TransactionPtr m_xact;
};

TEST_F(FileBackup, AnotherClientsUnitOfWorkDuringTheBackupLeavesTheDayUnrecorded)
{
    OtherClient other(State().Root->Database()->Name());
    std::shared_ptr<PelmoraData::Root> root = State().Root;
    // The other client begins once the due check is done, so only the backup meets it.
    clsAutoClean([&] {
        // Clean calls this function for its storage provider, which gives the test a point between
        // the check and the backup. The provider returned is the real one for the database.
        other.begin();
        return root->Storage(com::Variant(root->Database()));
    }).Clean();
    // A backup that can't be made here is no error for the user: nothing is shown, and the
    // unchanged day makes the next start try again.
    EXPECT_TRUE(s.shown.empty());
    EXPECT_TRUE(backups().isEmpty());
    EXPECT_EQ(s.setting(kAutoCleanLast), std::optional<QString>(QStringLiteral("2024.01.30")));

    other.end();
    clsAutoClean().Clean(); // the next start makes it
    EXPECT_EQ(backups(), QStringList{QStringLiteral("AUTOBAK.Pelmora.mdb")});
    EXPECT_EQ(s.setting(kAutoCleanLast), std::optional<QString>(QStringLiteral("2024.01.31")));
}

TEST_F(FileBackup, AnotherClientsUnitOfWorkThroughoutShowsTheLockedDatabase)
{
    OtherClient other(State().Root->Database()->Name());
    other.begin();
    clsAutoClean().Clean(); // the due check cannot begin its unit of work
    ASSERT_EQ(s.shown.size(), 1u);
    // Searches for a part of the message, so the rest of its wording may change; the full text is
    // printed if the word is missing.
    EXPECT_NE(s.shown[0].description().indexOf(QStringLiteral("locked")), -1) << s.shown[0].what();
    EXPECT_TRUE(backups().isEmpty());
    other.end();
    EXPECT_EQ(s.setting(kAutoCleanLast), std::optional<QString>(QStringLiteral("2024.01.30")));
}

// A provider that records the name it was asked for and answers or raises as told.
class FakeStorage : public TravinLib::ITravinStorage {
public:
    // Must be set before Backup is called; an empty std::function throws when it's invoked.
    std::function<bool(const QString&)> backup;
    QStringList asked;

    std::shared_ptr<Velkor::Database> Database() const override { return nullptr; }
    void setDatabase(std::shared_ptr<Velkor::Database>) override {}
    // Clean puts "AUTOBAK." in front of this name, which gives the "AUTOBAK.fake" checked below.
    QString Name() const override { return QStringLiteral("fake"); }
    void setName(const QString&) override {}
    bool Exclusive() const override { return false; }
    void setExclusive(bool) override {}
    bool Delete() override { return false; }
    bool Backup(const QString& BackupName) override
    {
        // Recorded before the answer is asked for, so the name is kept even when backup raises.
        asked << BackupName;
        return backup(BackupName);
    }
    bool Restore(const QString&) override { return false; }
};

TEST_F(FileBackup, ARaisingProviderIsShownAndCleanReturns)
{
    auto fake = std::make_shared<FakeStorage>();
    // The return type is spelled out because a body that only throws would be deduced as void,
    // which doesn't fit a function returning bool.
    fake->backup = [](const QString&) -> bool { throw com::ComError(75, "PelmoraData", "Path/File access error"); };
    clsAutoClean([fake] { return fake; }).Clean();
    EXPECT_EQ(fake->asked, QStringList{QStringLiteral("AUTOBAK.fake")});
    ASSERT_EQ(s.shown.size(), 1u);
    EXPECT_EQ(s.shown[0].number(), 75);
    EXPECT_EQ(s.setting(kAutoCleanLast), std::optional<QString>(QStringLiteral("2024.01.30")));
}

// The second Clean gets as far as asking for a provider only because the first left the day at the
// 30th. Neither a false result nor a null provider shows an error, unlike a provider that raises.
TEST_F(FileBackup, AFailedBackupOrNoProviderLeavesTheDayUnrecorded)
{
    auto fake = std::make_shared<FakeStorage>();
    fake->backup = [](const QString&) { return false; };
    clsAutoClean([fake] { return fake; }).Clean();
    EXPECT_EQ(fake->asked.size(), 1);
    clsAutoClean([] { return TravinLib::ITravinStoragePtr(); }).Clean();
    EXPECT_TRUE(s.shown.empty());
    EXPECT_EQ(s.setting(kAutoCleanLast), std::optional<QString>(QStringLiteral("2024.01.30")));
}

// A fresh state has no Root, so there's no database to ask. Clean must pass the failure to the
// error display instead of letting it out to its caller.
TEST(AutoCleanWithoutDatabase, TheFailureIsShown)
{
    ScopedShellState state;
    std::vector<com::ComError> shown;
    ScopedErrorDisplay display([&](const com::ComError& e) { shown.push_back(e); });
    clsAutoClean().Clean();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].number(), com::vbeObjectNotSet);
}

// ---- The server: a dump into the backup folder, or the provider's error at each start

class ServerBackup : public ::testing::TestWithParam<bool> {};

TEST_P(ServerBackup, DumpsIntoTheBackupFolderOrShowsWhyNot)
{
    PELMORA_SKIP_WITHOUT_SERVER(true);
    const bool withFolder = GetParam();
    AutoCleanSession s(Engine::Postgres);
    // The server may be there and the database still not be made; the test then ends here, before
    // anything uses sdb.
    if (!s.sdb)
        GTEST_SKIP() << s.skip;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    if (withFolder)
        s.settings.store().setString(datatest::kMachineKey, PelmoraData::kSettingBackupFolder, folder.path());
    s.setSetting(kAutoCleanLast, QStringLiteral("2024.01.30"));
    // The dump is named after the server's database, so the expected file is "AUTOBAK.", this name
    // and ".bak".
    const QString name = com::CStr(State().Root->Database()->Connection()->Property(QStringLiteral("Initial Catalog")));

    clsAutoClean().Clean();
    if (withFolder) {
        EXPECT_TRUE(s.shown.empty());
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("AUTOBAK.") + name + ".bak"});
        EXPECT_EQ(s.setting(kAutoCleanLast), std::optional<QString>(QStringLiteral("2024.01.31")));
    } else {
        // A missing folder raises in the provider, so it's shown, while the locked file above only
        // gave a silent refusal.
        ASSERT_EQ(s.shown.size(), 1u);
        EXPECT_EQ(s.setting(kAutoCleanLast), std::optional<QString>(QStringLiteral("2024.01.30")));
        // The day wasn't recorded, so the backup is still due and the same failure comes up a
        // second time.
        clsAutoClean().Clean(); // shown again at the next start
        EXPECT_EQ(s.shown.size(), 2u);
    }
}

// Bool() runs the test with false and with true, named "Missing" and "Set".
INSTANTIATE_TEST_SUITE_P(PostgreSQL, ServerBackup, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Set" : "Missing"); });

} // namespace
