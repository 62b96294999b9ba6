// The storage providers without a server: the file engine's provider on keyed database files
// (rename, backup, restore, delete, another client's unit of work), the choice of Root.Storage,
// and the server provider's dump devices and the way it runs PostgreSQL's programs.
#include "common/clock.h"
#include "connection/database.h"
#include "connection/transaction.h"
#include "data/Root.h"
#include "data/StgMSJET.h"
#include "data/StgMSSQL.h"
#include "data/modPelmoraData.h"
#include "data/schema/schema.h"
#include "data/tests/sessiontest.h"
#include "data/tests/suite.h"
#include "platform/ado/ado.h"
#include "platform/com/comerror.h"
#include "platform/com/oledate.h"
#include "platform/win32/names.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace PelmoraData;
using com::Variant;
using datatest::errorOf;

namespace {

// The database is created with this key, so openFile and each Database on the file must use the
// same one.
const QString kKey = QStringLiteral("installation key");

// 31 January 2024, 09:30:05.
double fixedNow()
{
    return com::oleFromCivil(com::CivilDateTime{2024, 1, 31, 9, 30, 5});
}

// Gives an open connection that is independent of the Database under test; the caller closes it.
// The properties have to be set before Open, which uses them to find and unlock the file.
ado::ConnectionPtr openFile(const QString& path)
{
    auto c = std::make_shared<ado::Connection>();
    c->setProvider(ado::kJetProvider);
    c->setProperty(QStringLiteral("Data Source"), Variant(path));
    c->setProperty(QStringLiteral("Jet OLEDB:Database Password"), Variant(kKey));
    c->Open();
    return c;
}

// The value of the shared setting "Version" in the file; the file must open with the key.
QString versionIn(const QString& path)
{
    auto c = openFile(path);
    ado::RecordsetPtr rs = c->Execute(QStringLiteral("SELECT \"Value\" FROM \"T_Properties\" WHERE \"Name\" = 'Version'"));
    // A missing row reads as a null string, so it fails the comparison with an expected value.
    const QString v = rs->isEOF() ? QString() : com::CStr(rs->fields().Item(0).Value());
    rs->Close();
    // Closed at once, so that this helper does not hold the file while the provider renames or
    // replaces it.
    c->Close();
    return v;
}

// The tests use the setting as a marker: a different value before each step shows afterwards which
// copy of the database a file holds. The change is made on a connection of its own, as another
// client would make it.
void setVersionIn(const QString& path, const QString& value)
{
    auto c = openFile(path);
    c->Execute(QStringLiteral("UPDATE \"T_Properties\" SET \"Value\" = '%1' WHERE \"Name\" = 'Version'").arg(value));
    c->Close();
}

// A file that cannot be opened reads as empty. Tests that compare a backup before and after
// therefore first assert that the backup was made.
QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A keyed database made from the template in a folder of its own, a Database on it, the clock
// standing at fixedNow() and the log at level 1 with its lines captured.
class JetStorage : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The log state is shared by the whole process, so it is saved here and put back in
        // TearDown; otherwise the level would carry over into other tests.
        m_savedLog = logState();
        logState() = LogState{};
        logState().level = 1;
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without
        // its folder.
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("Pelmora.mdb"));
        Schema::createFromTemplate(QStringLiteral(PELMORA_EMPTY_TEMPLATE), path, kKey);
        // No provider is set: a Database without one counts as a database of the file engine.
        database = std::make_shared<Velkor::Database>();
        database->setName(path);
        database->setPassword(kKey);
        storage = std::make_shared<StgMSJET>();
        storage->setDatabase(database);
    }
    void TearDown() override { logState() = m_savedLog; }

    // The folder's files; another client's journal comes and goes with its unit of work.
    QStringList files() const
    {
        QStringList names = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
        // SQLite names its rollback journal after the database, so Pelmora.mdb-journal is left out
        // and Pelmora.mdb stays.
        names.removeIf([](const QString& n) { return n.endsWith(QStringLiteral("-journal")); });
        return names;
    }
    QString file(const QString& name) const { return dir.filePath(name); }
    // Searches for a part of a line, so a test can leave out what it cannot predict, such as the
    // name of a temporary file.
    bool logged(const QString& text) const
    {
        for (const QString& line : log.lines())
            if (line.contains(text))
                return true;
        return false;
    }
    // Runs one unit of work on the Database, so that its connection is open (idle) afterwards.
    QString readThroughDatabase()
    {
        Velkor::TransactionPtr xact = database->StartTransaction(false, QStringLiteral("test"));
        ado::RecordsetPtr rs = database->Connection()->Execute(
            QStringLiteral("SELECT \"Value\" FROM \"T_Properties\" WHERE \"Name\" = 'Version'"));
        const QString v = com::CStr(rs->fields().Item(0).Value());
        rs->Close();
        xact->Done(true, false);
        return v;
    }

    // Declared first, so the fixed time is in place before the other members are made and outlasts
    // them. Since the clock stands still, two operations in one test get the same time stamp.
    common::ScopedClock clock{std::make_shared<common::TestClock>(fixedNow())};
    datatest::MachineSettings settings;
    LogCapture log;
    // Declared before the Database and the provider, which are therefore released before the
    // folder is removed.
    QTemporaryDir dir;
    QString path;
    Velkor::DatabasePtr database;
    std::shared_ptr<StgMSJET> storage;

private:
    LogState m_savedLog;
};

TEST(StorageNames, FolderAndFileOfADatabasePath)
{
    // Both kinds of separator count, whatever the platform: a share path with backslashes is split
    // like a path with slashes.
    EXPECT_EQ(FileNameOf(QStringLiteral("\\\\server\\share\\Pelmora.mdb")), QStringLiteral("Pelmora.mdb"));
    EXPECT_EQ(FileNameOf(QStringLiteral("/srv/pelmora/Pelmora.mdb")), QStringLiteral("Pelmora.mdb"));
    EXPECT_EQ(FileNameOf(QStringLiteral("Pelmora.mdb")), QStringLiteral("Pelmora.mdb"));
    EXPECT_EQ(FolderOf(QStringLiteral("/srv/pelmora/Pelmora.mdb")), QStringLiteral("/srv/pelmora"));
    // A bare file name has no folder, and the result is empty, not ".".
    EXPECT_EQ(FolderOf(QStringLiteral("Pelmora.mdb")), QString());

    auto db = std::make_shared<Velkor::Database>();
    db->setName(QStringLiteral("\\\\server\\share\\Pelmora.mdb"));
    StgMSJET s;
    s.setDatabase(db);
    EXPECT_EQ(s.Name(), QStringLiteral("Pelmora.mdb"));
}

TEST_F(JetStorage, DeleteRemovesNothingAndSaysWhetherTheFileIsGone)
{
    // The result answers "is the file gone?", so it is false while the file exists, and the file
    // stays.
    EXPECT_FALSE(storage->Delete());
    EXPECT_TRUE(QFileInfo::exists(path));
    database->setName(file(QStringLiteral("Missing.mdb")));
    // With no file at the new path the same call gives true.
    EXPECT_TRUE(storage->Delete());
}

TEST_F(JetStorage, ExclusiveIsOnlyKept)
{
    EXPECT_FALSE(storage->Exclusive());
    storage->setExclusive(true);
    EXPECT_TRUE(storage->Exclusive());
    // Another connection can still open and read the file, so the flag takes no lock.
    EXPECT_EQ(versionIn(path), QStringLiteral("Osprey"));
}

// newName is what setName receives, and file is the name expected in the folder afterwards.
struct RenameCase {
    const char* name;
    const char* newName;
    const char* file;
};

class JetRename : public JetStorage, public ::testing::WithParamInterface<RenameCase> {};

TEST_P(JetRename, CompactsIntoTheNewFileSwitchesTheConnectionAndDeletesTheOld)
{
    // The marker shows later that the new file holds this database's rows and not a fresh
    // template.
    setVersionIn(path, QStringLiteral("renamed"));
    EXPECT_EQ(readThroughDatabase(), QStringLiteral("renamed")); // the connection stays open, idle
    storage->setName(QString::fromUtf8(GetParam().newName));
    const QString target = file(QString::fromUtf8(GetParam().file));
    // A single file is left: the old database is deleted and no temporary file remains.
    EXPECT_EQ(files(), QStringList{QString::fromUtf8(GetParam().file)});
    EXPECT_EQ(versionIn(target), QStringLiteral("renamed"));
    EXPECT_EQ(storage->Name(), QString::fromUtf8(GetParam().file));
    EXPECT_EQ(database->Name(), target);
    // The next unit of work, on a new connection, opens the renamed file.
    database->Tick();
    // The idle connection dates from before the rename; the ticks let it close, so that the read
    // below has to open the file anew.
    database->Tick();
    EXPECT_EQ(readThroughDatabase(), QStringLiteral("renamed"));
    // For the first case the line reads DbCopy:, the path of Old.mdb, <-, the path of Pelmora.mdb,
    // (True).
    EXPECT_TRUE(logged(QStringLiteral("DbCopy:") + target + QStringLiteral("<-") + path + QStringLiteral("(True)")));
}

// The extension is compared with case: "Old.mdb" is kept as it is, while "Old.MDB" does not count
// as having one and becomes "Old.MDB.mdb".
INSTANTIATE_TEST_SUITE_P(Names, JetRename,
                         ::testing::Values(RenameCase{"NoExtension", "Old", "Old.mdb"},
                                           RenameCase{"UpperCaseExtension", "Old.MDB", "Old.MDB.mdb"},
                                           RenameCase{"LowerCaseExtension", "Old.mdb", "Old.mdb"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(JetStorage, RenameOntoAnExistingFileRaisesNamingItAndChangesNothing)
{
    QFile other(file(QStringLiteral("Other.mdb")));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    // The contents are no database, so comparing the bytes is enough to show that the file was
    // left alone.
    other.write("not mine");
    other.close();

    QString text;
    // An existing target raises 58, and the message names the full path, not just the name passed
    // in.
    EXPECT_EQ(errorOf([&] { storage->setName(QStringLiteral("Other")); }, &text), 58);
    EXPECT_TRUE(text.contains(file(QStringLiteral("Other.mdb")))) << text.toStdString();
    EXPECT_EQ(bytesOf(file(QStringLiteral("Other.mdb"))), QByteArray("not mine"));

    // Its own name: the database is neither deleted nor touched.
    EXPECT_EQ(errorOf([&] { storage->setName(QStringLiteral("Pelmora")); }), 58);
    EXPECT_EQ(versionIn(path), QStringLiteral("Osprey"));
    EXPECT_EQ(database->Name(), path);
    EXPECT_EQ(files(), (QStringList{QStringLiteral("Other.mdb"), QStringLiteral("Pelmora.mdb")}));
}

// The name is built from date, time and the database's file name: 31 January 2024, 09:30:05 gives
// 240131.093005.Pelmora.mdb.
TEST_F(JetStorage, BackupWithoutNameIsTimeStampedBesideTheDatabase)
{
    EXPECT_TRUE(storage->Backup(QString()));
    const QString backup = file(QStringLiteral("240131.093005.Pelmora.mdb"));
    EXPECT_EQ(files(), (QStringList{QStringLiteral("240131.093005.Pelmora.mdb"), QStringLiteral("Pelmora.mdb")}));
    EXPECT_EQ(versionIn(backup), QStringLiteral("Osprey"));
    EXPECT_EQ(versionIn(path), QStringLiteral("Osprey"));
    // The compaction writes to a temporary file whose name the test does not know, so the search
    // starts at the arrow.
    EXPECT_TRUE(logged(QStringLiteral("<-") + path + QStringLiteral("(True)")));
    // The finished copy is then moved to its final name, which is why a failed compaction cannot
    // damage an earlier backup.
    EXPECT_TRUE(logged(QStringLiteral("DbMove:") + backup + QStringLiteral("<-")));
}

TEST_F(JetStorage, ASecondBackupReplacesTheFirst)
{
    EXPECT_TRUE(storage->Backup(QStringLiteral("Backup.mdb")));
    setVersionIn(path, QStringLiteral("second"));
    EXPECT_TRUE(storage->Backup(QStringLiteral("Backup.mdb")));
    // The backup holds the row as it was at the second call, and the listing below shows that no
    // numbered or temporary copy was kept.
    EXPECT_EQ(versionIn(file(QStringLiteral("Backup.mdb"))), QStringLiteral("second"));
    EXPECT_EQ(files(), (QStringList{QStringLiteral("Backup.mdb"), QStringLiteral("Pelmora.mdb")}));
}

// A full path is used as given; a bare name, as in the tests above, is placed beside the database.
TEST_F(JetStorage, BackupIntoAnotherFolderByPath)
{
    QTemporaryDir other;
    const QString backup = other.filePath(QStringLiteral("Elsewhere.mdb"));
    EXPECT_TRUE(storage->Backup(backup));
    EXPECT_EQ(versionIn(backup), QStringLiteral("Osprey"));
}

TEST_F(JetStorage, FailingCompactionLeavesDatabaseAndEarlierBackupInPlace)
{
    ASSERT_TRUE(storage->Backup(QStringLiteral("Backup.mdb")));
    const QByteArray before = bytesOf(file(QStringLiteral("Backup.mdb")));
    setVersionIn(path, QStringLiteral("changed"));
    // A compaction that leaves half a file behind and fails.
    storage->setCompactor([](const QString&, const QString& dest, const QString&) -> bool {
        QFile f(dest);
        if (f.open(QIODevice::WriteOnly))
            f.write("half");
        f.close();
        QFile::remove(dest);
        throw com::ComError(26, QStringLiteral("SQLCipher"), QStringLiteral("disk I/O error"));
    });
    // The compactor's error reaches the caller with its number unchanged.
    EXPECT_EQ(errorOf([&] { storage->Backup(QStringLiteral("Backup.mdb")); }), 26);
    EXPECT_EQ(bytesOf(file(QStringLiteral("Backup.mdb"))), before);
    EXPECT_EQ(versionIn(path), QStringLiteral("changed"));
    EXPECT_EQ(files(), (QStringList{QStringLiteral("Backup.mdb"), QStringLiteral("Pelmora.mdb")}));

    // A compaction that reports the database busy: false, and nothing moves.
    storage->setCompactor([](const QString&, const QString&, const QString&) { return false; });
    EXPECT_FALSE(storage->Backup(QStringLiteral("Backup.mdb")));
    EXPECT_EQ(bytesOf(file(QStringLiteral("Backup.mdb"))), before);
}

TEST_F(JetStorage, BackupOrRestoreOntoTheDatabaseItselfIsRefused)
{
    // A bare name and a full path both lead to the database itself, so the check has to compare
    // resolved paths, not the text passed in.
    EXPECT_EQ(errorOf([&] { storage->Backup(QStringLiteral("Pelmora.mdb")); }), com::vbeInvalidCall);
    EXPECT_EQ(errorOf([&] { storage->Restore(path); }), com::vbeInvalidCall);
    EXPECT_EQ(versionIn(path), QStringLiteral("Osprey"));
    // Nothing was created, neither a temporary copy nor a set-aside file.
    EXPECT_EQ(files(), QStringList{QStringLiteral("Pelmora.mdb")});
}

TEST_F(JetStorage, RestoreGivesTheRowsAsTheyWereAndSetsTheOldDatabaseAside)
{
    ASSERT_TRUE(storage->Backup(QStringLiteral("Backup.mdb")));
    const QByteArray backupBytes = bytesOf(file(QStringLiteral("Backup.mdb")));
    setVersionIn(path, QStringLiteral("changed"));
    EXPECT_EQ(readThroughDatabase(), QStringLiteral("changed")); // the own connection stays open

    EXPECT_TRUE(storage->Restore(QStringLiteral("Backup.mdb")));
    EXPECT_EQ(versionIn(path), QStringLiteral("Osprey"));
    // The caller's connection was open during the restore and still reads the restored rows, not
    // those of the replaced database.
    EXPECT_EQ(readThroughDatabase(), QStringLiteral("Osprey"));
    // The database being replaced is kept under time stamp, "restored" and its own file name, so a
    // restore made by mistake can be undone.
    const QString setAside = file(QStringLiteral("240131.093005.restored.Pelmora.mdb"));
    EXPECT_EQ(versionIn(setAside), QStringLiteral("changed"));
    // The backup is copied, not moved, so it can be restored again, as happens below.
    EXPECT_EQ(bytesOf(file(QStringLiteral("Backup.mdb"))), backupBytes);
    // There are two copies: the current database to its set-aside name, and the backup to the
    // database's path. logged() looks for each line but does not check their order.
    EXPECT_TRUE(logged(QStringLiteral("DbCopy:") + setAside + QStringLiteral("<-") + path + QStringLiteral("(True)")));
    EXPECT_TRUE(logged(QStringLiteral("DbCopy:") + path + QStringLiteral("<-") + file(QStringLiteral("Backup.mdb")) +
                       QStringLiteral("(True)")));

    // A second restore in the same second keeps the first set-aside file.
    setVersionIn(path, QStringLiteral("again"));
    // The clock has not moved, so the set-aside name is already taken and the next one gets a
    // number: restored.2.
    EXPECT_TRUE(storage->Restore(QStringLiteral("Backup.mdb")));
    EXPECT_EQ(versionIn(setAside), QStringLiteral("changed"));
    EXPECT_EQ(versionIn(file(QStringLiteral("240131.093005.restored.2.Pelmora.mdb"))), QStringLiteral("again"));
    EXPECT_EQ(versionIn(path), QStringLiteral("Osprey"));
}

TEST_F(JetStorage, FailingRestoreLeavesTheDatabaseWorking)
{
    QFile bad(file(QStringLiteral("Bad.mdb")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // 8192 equal bytes are not a database that the key can open, so the restore fails on the
    // contents although the file exists.
    bad.write(QByteArray(8192, 'x'));
    bad.close();
    setVersionIn(path, QStringLiteral("kept"));
    EXPECT_NE(errorOf([&] { storage->Restore(QStringLiteral("Bad.mdb")); }), 0);
    EXPECT_EQ(versionIn(path), QStringLiteral("kept"));
    // No set-aside file appears in the listing: the failed restore left nothing behind.
    EXPECT_EQ(files(), (QStringList{QStringLiteral("Bad.mdb"), QStringLiteral("Pelmora.mdb")}));

    // A backup that does not exist raises 53, and the database stays as it was.
    EXPECT_EQ(errorOf([&] { storage->Restore(QStringLiteral("Missing.mdb")); }), 53);
    EXPECT_EQ(versionIn(path), QStringLiteral("kept"));
}

// Another client's unit of work holds the database, whether it has changed a row or only read.
class JetBusy : public JetStorage, public ::testing::WithParamInterface<bool> {};

// Runs once with a writing and once with a reading client. While that client's unit of work is
// open, the provider has to give up without changing a file, and afterwards it has to work again.
TEST_P(JetBusy, AnotherClientsUnitOfWorkMakesBackupAndRestoreReturnFalse)
{
    const bool writes = GetParam();
    ASSERT_TRUE(storage->Backup(QStringLiteral("Backup.mdb")));
    const QByteArray backupBytes = bytesOf(file(QStringLiteral("Backup.mdb")));
    // Taken before the other client starts. Its uncommitted change is not in the database file
    // yet, so the bytes must still match after the refused calls.
    const QByteArray databaseBytes = bytesOf(path);

    // A second Database on the same path has its own connection and so behaves like another
    // client.
    auto other = std::make_shared<Velkor::Database>();
    other->setName(path);
    other->setPassword(kKey);
    Velkor::TransactionPtr xact = other->StartTransaction(writes, QStringLiteral("other client"));
    if (writes)
        other->Connection()->Execute(
            QStringLiteral("UPDATE \"T_Properties\" SET \"Value\" = 'uncommitted' WHERE \"Name\" = 'Version'"));
    else
        other->Connection()->Execute(QStringLiteral("SELECT count(*) FROM \"T_Properties\""))->Close();

    EXPECT_FALSE(storage->Backup(QStringLiteral("Backup.mdb")));
    // The time-stamped form is refused as well, and no file of that name is left.
    EXPECT_FALSE(storage->Backup(QString()));
    EXPECT_FALSE(storage->Restore(QStringLiteral("Backup.mdb")));
    EXPECT_EQ(files(), (QStringList{QStringLiteral("Backup.mdb"), QStringLiteral("Pelmora.mdb")}));
    EXPECT_EQ(bytesOf(file(QStringLiteral("Backup.mdb"))), backupBytes);
    EXPECT_EQ(bytesOf(path), databaseBytes);
    // setName has no result to return, so here the busy database is reported by raising 75.
    EXPECT_EQ(errorOf([&] { storage->setName(QStringLiteral("Renamed")); }), 75);
    EXPECT_EQ(files(), (QStringList{QStringLiteral("Backup.mdb"), QStringLiteral("Pelmora.mdb")}));

    xact->Done(true, true);
    // The other client can finish its work: the refused calls neither ended nor undid it. In the
    // writing case its row is now committed.
    EXPECT_EQ(versionIn(path), writes ? QStringLiteral("uncommitted") : QStringLiteral("Osprey"));
    // Once the unit of work is done, the same call succeeds on the same provider, so a refusal
    // leaves no lasting state.
    EXPECT_TRUE(storage->Backup(QStringLiteral("Backup.mdb")));
}

INSTANTIATE_TEST_SUITE_P(Clients, JetBusy, ::testing::Values(true, false),
                         [](const auto& info) { return std::string(info.param ? "Writing" : "Reading"); });

// ---- Root.Storage ----

class RootStorage : public ::testing::Test {
protected:
    // Declared before the Root, so the test's own machine settings are in place when the Root is
    // created.
    datatest::MachineSettings settings;
    RootPtr root = Root::create();
};

// server tells which provider is expected: true for StgMSSQL, false for StgMSJET.
struct ChoiceCase {
    const char* name;
    Variant provider;
    bool server;
};

class RootStorageChoice : public RootStorage, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(RootStorageChoice, ANumberOrProviderNameGivesAProviderWithoutDatabase)
{
    TravinLib::ITravinStoragePtr s = root->Storage(GetParam().provider);
    ASSERT_TRUE(s);
    // Both casts are checked, so the object must be the expected provider and must not be the
    // other one.
    EXPECT_EQ(std::dynamic_pointer_cast<StgMSSQL>(s) != nullptr, GetParam().server);
    EXPECT_EQ(std::dynamic_pointer_cast<StgMSJET>(s) != nullptr, !GetParam().server);
    // A number or a provider name says nothing about a database, so the caller has to set one
    // before using the provider.
    EXPECT_FALSE(s->Database());
}

// The number 1 comes as a 16-bit and as a 32-bit integer, because the choice must depend on the
// value and not on the Variant's type.
INSTANTIATE_TEST_SUITE_P(Choices, RootStorageChoice,
                         ::testing::Values(ChoiceCase{"One", Variant(int16_t(1)), false},
                                           ChoiceCase{"OneLong", Variant(int32_t(1)), false},
                                           ChoiceCase{"JetName", Variant(QStringLiteral("Microsoft.Jet.OLEDB.4.0")), false},
                                           ChoiceCase{"Two", Variant(int32_t(2)), true},
                                           ChoiceCase{"SqlName", Variant(QStringLiteral("SQLOLEDB.1")), true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RootStorage, ADatabaseGivesTheProviderOfItsConnectionHoldingIt)
{
    auto server = std::make_shared<Velkor::Database>();
    server->setProvider(ado::kSqlProvider);
    TravinLib::ITravinStoragePtr s = root->Storage(Variant(com::ObjectPtr(server)));
    ASSERT_TRUE(std::dynamic_pointer_cast<StgMSSQL>(s));
    // The provider holds the very object passed in, not a copy, so changes the caller makes to it
    // later count for the provider too.
    EXPECT_EQ(s->Database(), server);

    auto file = std::make_shared<Velkor::Database>();
    // This Database names no provider and is given to the file engine.
    s = root->Storage(Variant(com::ObjectPtr(file)));
    ASSERT_TRUE(std::dynamic_pointer_cast<StgMSJET>(s));
    EXPECT_EQ(s->Database(), file);
}

TEST_F(RootStorage, AConnectionStringGivesItsProviderHoldingANewDatabase)
{
    // Text made of key=value pairs is taken as a connection string, and a new Database is built
    // from it. Text such as "SQLOLEDB.1" alone is taken as a provider name and gives no Database.
    TravinLib::ITravinStoragePtr s = root->Storage(
        Variant(QStringLiteral("Provider=SQLOLEDB.1;Data Source=dbhost;Initial Catalog=pelmora")));
    ASSERT_TRUE(std::dynamic_pointer_cast<StgMSSQL>(s));
    ASSERT_TRUE(s->Database());
    // For the server the name is the Initial Catalog; for the file engine, below, it is the file
    // name of the Data Source.
    EXPECT_EQ(s->Name(), QStringLiteral("pelmora"));
    EXPECT_EQ(s->Database()->Provider(), ado::kSqlProvider);

    // A connection string without a Provider part falls to the file engine.
    s = root->Storage(Variant(QStringLiteral("Data Source=/srv/pelmora/Pelmora.mdb")));
    ASSERT_TRUE(std::dynamic_pointer_cast<StgMSJET>(s));
    EXPECT_EQ(s->Name(), QStringLiteral("Pelmora.mdb"));
}

// named is the text that the error message has to contain, so that a user can see which value was
// refused.
struct RefusedCase {
    const char* name;
    Variant provider;
    const char* named;
};

class RootStorageRefused : public RootStorage, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RootStorageRefused, AnyOtherProviderRaisesAnErrorNamingIt)
{
    QString text;
    EXPECT_EQ(errorOf([&] { root->Storage(GetParam().provider); }, &text),
              ado::adoErrorNumber(ado::AdoError::ProviderNotFound));
    EXPECT_TRUE(text.contains(QString::fromUtf8(GetParam().named))) << text.toStdString();
}

// In the last case the message must name the provider taken from inside the connection string.
INSTANTIATE_TEST_SUITE_P(
    Refused, RootStorageRefused,
    ::testing::Values(RefusedCase{"ProviderName", Variant(QStringLiteral("MSDASQL")), "MSDASQL"},
                      RefusedCase{"OtherNumber", Variant(int32_t(3)), "3"},
                      RefusedCase{"ConnectionStringOfOtherProvider",
                                  Variant(QStringLiteral("Provider=Microsoft.ACE.OLEDB.12.0;Data Source=x.accdb")),
                                  "Microsoft.ACE.OLEDB.12.0"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the server provider's devices, without a server ----

class SqlDevices : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        database = std::make_shared<Velkor::Database>();
        // The string holds a port and a password, so the tests can check how the host is split and
        // that the password stays out of messages. No server is needed: the tests stop earlier or
        // replace the programs.
        database->Connection()->setConnectionString(QStringLiteral(
            "Provider=SQLOLEDB.1;Data Source=dbhost:5433;Initial Catalog=pelmora;User Id=clerk;Password=s3cret"));
        database->setProvider(ado::kSqlProvider);
        storage = std::make_shared<StgMSSQL>();
        storage->setDatabase(database);
    }
    // Kept out of SetUp because one test needs the setting to be absent.
    void setFolder(const QString& path)
    {
        settings.store().setValue(datatest::kMachineKey, kSettingBackupFolder, registry::Value::string(path));
    }
    // Hidden files count too, so a temporary dump under a dotted name would be noticed.
    QStringList files() const { return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

    datatest::MachineSettings settings;
    QTemporaryDir folder;
    Velkor::DatabasePtr database;
    std::shared_ptr<StgMSSQL> storage;
};

TEST_F(SqlDevices, NameDeleteAndLocalHost)
{
    EXPECT_EQ(storage->Name(), QStringLiteral("pelmora"));
    storage->setName(QStringLiteral("other"));
    // Renaming is ignored without an error: the name is still the database's.
    EXPECT_EQ(storage->Name(), QStringLiteral("pelmora"));
    EXPECT_FALSE(storage->Delete());
    // The host name is cut to its first 32 characters; a shorter one stays whole.
    EXPECT_EQ(storage->LocalHost(), win32::computerName().left(32));
    EXPECT_LE(storage->LocalHost().size(), 32);
}

TEST_F(SqlDevices, VerifyDeviceCreatesAPrivateFileOnceAndFindsItInAnyCase)
{
    setFolder(folder.path());
    // False means that the device did not exist; the call has now created it, with ".bak" added to
    // the name.
    EXPECT_FALSE(storage->VerifyDevice(QStringLiteral("AUTOBAK.Pelmora")));
    EXPECT_EQ(files(), QStringList{QStringLiteral("AUTOBAK.Pelmora.bak")});
    const QFileInfo info(folder.filePath(QStringLiteral("AUTOBAK.Pelmora.bak")));
    // Neither the group nor others may read the file, since it will hold a dump of the whole
    // database.
    EXPECT_EQ(info.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    // The lower-case name finds the existing file and gives true; the listing below shows that no
    // second file was made beside it.
    EXPECT_TRUE(storage->VerifyDevice(QStringLiteral("autobak.pelmora")));
    EXPECT_EQ(files(), QStringList{QStringLiteral("AUTOBAK.Pelmora.bak")});
}

class SqlDeviceRefused : public SqlDevices, public ::testing::WithParamInterface<const char*> {};

TEST_P(SqlDeviceRefused, ANameThatLeavesTheFolderIsRefused)
{
    setFolder(folder.path());
    const QString name = QString::fromUtf8(GetParam());
    // False is also the answer for a device that was just created, so the empty listing below is
    // what proves the refusal.
    EXPECT_FALSE(storage->VerifyDevice(name));
    EXPECT_EQ(errorOf([&] { storage->Backup(name); }), 52);
    EXPECT_EQ(errorOf([&] { storage->Restore(name); }), 52);
    EXPECT_TRUE(files().isEmpty());
    // "sub/name" must not create the folder "sub" either.
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
}

// Both separators are refused on any platform, and so are two dots in a row even without a
// separator, as in "a..b", and the empty name.
INSTANTIATE_TEST_SUITE_P(Names, SqlDeviceRefused,
                         ::testing::Values("../escape", "sub/name", "sub\\name", "a..b", ""));

TEST_F(SqlDevices, WithoutBackupFolderNothingIsWrittenAnywhere)
{
    EXPECT_FALSE(storage->VerifyDevice(QStringLiteral("AUTOBAK.Pelmora")));
    QString text;
    // Without the setting the provider raises 76; it does not fall back to a folder of its own
    // choosing.
    EXPECT_EQ(errorOf([&] { storage->Backup(QStringLiteral("AUTOBAK.Pelmora")); }, &text), 76);
    // The error ends with the connection string, without its password.
    EXPECT_TRUE(text.endsWith(
        QStringLiteral("(Provider=SQLOLEDB.1;Data Source=dbhost:5433;Initial Catalog=pelmora;User Id=clerk)")))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("s3cret")));
}

// pg_dump and pg_restore get the login through their environment, never their arguments; a dump
// replaces the device's contents only when it succeeded.
TEST_F(SqlDevices, DumpProgramGetsTheLoginByEnvironmentAndReplacesTheDeviceOnlyOnSuccess)
{
    setFolder(folder.path());
    std::vector<win32::ProcessOptions> calls;
    QByteArray contents = "first dump";
    int exitCode = 0;
    // Stands in for pg_dump: it records the call and writes contents to the file named in the
    // arguments. contents and exitCode are captured by reference, so the steps below change what
    // the next run does.
    storage->setProcessRunner([&](const win32::ProcessOptions& o) {
        calls.push_back(o);
        for (const QString& a : o.arguments)
            if (a.startsWith(QStringLiteral("--file="))) {
                // "--file=" has 7 characters, so the path starts at position 7.
                QFile f(a.mid(7));
                if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                    f.write(contents);
            }
        win32::ProcessResult r;
        r.exitCode = exitCode;
        if (exitCode != 0)
            r.standardError = "pg_dump: error: connection refused\n";
        return r;
    });
    EXPECT_TRUE(storage->Backup(QStringLiteral("AUTOBAK.Pelmora")));
    // One backup starts one program.
    ASSERT_EQ(calls.size(), 1u);
    // Just the end is compared, because the program may be given with a path.
    EXPECT_TRUE(calls[0].program.endsWith(QStringLiteral("pg_dump")));
    for (const QString& a : calls[0].arguments)
        EXPECT_FALSE(a.contains(QStringLiteral("s3cret"))) << a.toStdString();
    EXPECT_EQ(calls[0].extraEnvironment.value(QStringLiteral("PGPASSWORD")), QStringLiteral("s3cret"));
    // The Data Source "dbhost:5433" is split at the colon into host and port, which the PostgreSQL
    // programs read from separate variables.
    EXPECT_EQ(calls[0].extraEnvironment.value(QStringLiteral("PGHOST")), QStringLiteral("dbhost"));
    EXPECT_EQ(calls[0].extraEnvironment.value(QStringLiteral("PGPORT")), QStringLiteral("5433"));
    EXPECT_EQ(calls[0].extraEnvironment.value(QStringLiteral("PGDATABASE")), QStringLiteral("pelmora"));
    EXPECT_EQ(calls[0].extraEnvironment.value(QStringLiteral("PGUSER")), QStringLiteral("clerk"));
    const QString device = folder.filePath(QStringLiteral("AUTOBAK.Pelmora.bak"));
    EXPECT_EQ(bytesOf(device), QByteArray("first dump"));

    contents = "second dump";
    // The other spelling writes to the existing device, so the same file is read below.
    EXPECT_TRUE(storage->Backup(QStringLiteral("autobak.pelmora")));
    EXPECT_EQ(bytesOf(device), QByteArray("second dump"));

    // The program now writes its file and then reports failure, as a dump that breaks off halfway
    // would.
    contents = "broken";
    exitCode = 1;
    QString text;
    EXPECT_NE(errorOf([&] { storage->Backup(QStringLiteral("AUTOBAK.Pelmora")); }, &text), 0);
    // The program's own error output becomes part of the message, so the cause is not lost behind
    // the exit code.
    EXPECT_TRUE(text.contains(QStringLiteral("connection refused"))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("User Id=clerk)"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("s3cret")));
    // "broken" was written to the dump file but did not reach the device, so the dump goes to a
    // separate file that takes the device's place after exit code 0.
    EXPECT_EQ(bytesOf(device), QByteArray("second dump"));
    // That separate file is gone again, after the failed run as well.
    EXPECT_EQ(files(), QStringList{QStringLiteral("AUTOBAK.Pelmora.bak")});
}

TEST_F(SqlDevices, RestoreOfAMissingDeviceRaisesWithTheConnectionString)
{
    setFolder(folder.path());
    QString text;
    // A device that does not exist raises 53 before any program is needed.
    EXPECT_EQ(errorOf([&] { storage->Restore(QStringLiteral("Nothing")); }, &text), 53);
    EXPECT_TRUE(text.endsWith(QStringLiteral("User Id=clerk)"))) << text.toStdString();
    // Restore does not create the missing device, unlike VerifyDevice, which makes an empty file
    // for a new name.
    EXPECT_TRUE(files().isEmpty());
}

} // namespace
