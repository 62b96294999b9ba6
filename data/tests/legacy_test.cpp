// The data layer on databases of earlier releases: the file provider's storage on an old Jet
// file, the stored queries of the current schema on a file shaped like release 4.00, and an old
// installation's data link that names its database in Windows form.
#include "connection/database.h"
#include "data/StgMSJET.h"
#include "data/modPelmoraData.h"
#include "data/queries/storedqueries.h"
#include "data/tests/sessiontest.h"
#include "platform/ado/ado.h"
#include "platform/ado/legacy.h"
#include "platform/ado/tests/jetfixturewriter.h"
#include "platform/com/comerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace PelmoraData;
using namespace jetfixture;
using com::Variant;

namespace {

// Runs the file storage, a stored query and the Windows-path lookup against small Jet files that
// are built on the spot. release400 supplies the tables and writeJetFile puts them in a temporary
// folder, once as Jet3 and once as Jet4 for the LegacyStorage cases. That fixture shares one
// Database object with StgMSJET, so a rename made through the storage can be checked on the
// Database as well. The LegacyDataLink cases do without the fixture: they write a link, read it
// back, look its file up in a shared folder and open a connection on the result. Failures are
// compared by the number that errorOf takes from the thrown ComError.
constexpr int32_t kFileExists = 58;
constexpr int32_t kFileAccess = 75;

// Release 4.00's accounts table: the current one.
Database release400(JetVersion v)
{
    // Only the version differs between the two runs; tables and rows are the same, so one set of
    // expectations serves both.
    Database db;
    db.version = v;
    // The rows cover the edges: user 0 has an empty name and a Null NameID, user 2 has a letter
    // outside ASCII and a session of 7 where the others hold -1. The stored query test spells out
    // all three rows, so a change here must be made there too.
    Table users{QStringLiteral("T_Users"),
                {{QStringLiteral("UserID"), ColumnType::Long},
                 {QStringLiteral("UserName"), ColumnType::Text, 255},
                 {QStringLiteral("UserSession"), ColumnType::Long},
                 {QStringLiteral("NameID"), ColumnType::Long}},
                {{Variant(int32_t(0)), Variant(QString()), Variant(int32_t(-1)), Variant::null()},
                 {Variant(int32_t(1)), Variant(QStringLiteral("admin")), Variant(int32_t(-1)), Variant(int32_t(1))},
                 {Variant(int32_t(2)), Variant(QString::fromUtf8("søren")), Variant(int32_t(7)), Variant(int32_t(2))}}};
    Table props{QStringLiteral("T_Properties"),
                {{QStringLiteral("Name"), ColumnType::Text, 50}, {QStringLiteral("Value"), ColumnType::Memo}},
                {{Variant(QStringLiteral("Version")), Variant(QStringLiteral("Osprey"))}}};
    db.tables = {users, props};
    return db;
}

// A file that cannot be opened gives the same empty array as an empty file, so the comparison only
// means something when the expected bytes are not empty.
QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns 0 when f runs through, in which case text is left as it was. Only ComError is caught;
// another exception type goes on to gtest and fails the test.
int32_t errorOf(const std::function<void()>& f, QString* text = nullptr)
{
    try {
        f();
    } catch (const com::ComError& e) {
        if (text)
            *text = e.description();
        return e.number();
    }
    return 0;
}

class LegacyStorage : public ::testing::TestWithParam<JetVersion> {
protected:
    void SetUp() override
    {
        path = dir.filePath(QStringLiteral("Pelmora.mdb"));
        writeJetFile(path, release400(GetParam()));
        // The test keeps a pointer to the same object the storage works on, which is how it sees
        // the name change.
        database = std::make_shared<Velkor::Database>();
        database->setName(path);
        storage.setDatabase(database);
    }
    datatest::MachineSettings settings;
    LogCapture log;
    // Members are destroyed in reverse order, so the storage and the Database go before the folder
    // that holds their file is removed.
    QTemporaryDir dir;
    QString path;
    Velkor::DatabasePtr database;
    StgMSJET storage;
};

TEST_P(LegacyStorage, NameRenamesTheOldFileWithItsBytesUnchanged)
{
    // Read first, because nothing is left under the old path after the rename.
    const QByteArray before = bytesOf(path);
    // The new name has dots of its own, yet .mdb is still appended: "240131" is not taken for an
    // extension.
    storage.setName(QStringLiteral("Old.Pelmora.240131"));
    const QString renamed = dir.filePath(QStringLiteral("Old.Pelmora.240131.mdb"));
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(bytesOf(renamed), before);
    // The Database holds the full path, while the storage reports the bare file name.
    EXPECT_EQ(database->Name(), renamed);
    EXPECT_EQ(storage.Name(), QStringLiteral("Old.Pelmora.240131.mdb"));
    // The renamed file still reads as the old database.
    auto c = std::make_shared<ado::Connection>();
    c->Open(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1").arg(renamed));
    // The row is stored as "Version" and asked for as "version", so the query also needs the
    // comparison to ignore case, as Jet does.
    auto rs = c->Execute(QStringLiteral("SELECT Value FROM T_Properties WHERE Name = 'version'"));
    EXPECT_EQ(rs->fields().Item(0).Value().stringValue(), QStringLiteral("Osprey"));
}

TEST_P(LegacyStorage, NameRefusesAnExistingTargetAndChangesNothing)
{
    // setName("Old") leads to Old.mdb beside the current file, so that is the name to occupy
    // beforehand.
    const QString other = dir.filePath(QStringLiteral("Old.mdb"));
    QFile f(other);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("someone else's file");
    f.close();
    const QByteArray before = bytesOf(path);
    QString text;
    EXPECT_EQ(errorOf([&] { storage.setName(QStringLiteral("Old")); }, &text), kFileExists);
    // The message has to name the full path of the file in the way, not just the short name passed
    // in.
    EXPECT_TRUE(text.contains(other)) << text.toStdString();
    EXPECT_EQ(bytesOf(path), before);
    EXPECT_EQ(bytesOf(other), QByteArray("someone else's file"));
    EXPECT_EQ(database->Name(), path);
}

TEST_P(LegacyStorage, BackupAndRestoreRaiseAClearError)
{
    // Comparing the listing from before the calls with the one after shows that a refused Backup
    // leaves no partly written copy.my file behind.
    const QStringList filesBefore = QDir(dir.path()).entryList(QDir::Files);
    QString text;
    EXPECT_EQ(errorOf([&] { storage.Backup(QStringLiteral("copy.mdb")); }, &text), kFileAccess);
    EXPECT_TRUE(text.contains(path) && text.contains(QStringLiteral("earlier release"))) << text.toStdString();
    EXPECT_EQ(errorOf([&] { storage.Restore(QStringLiteral("Pelmora.mdb")); }), kFileAccess);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), filesBefore);
    // Delete tells of its refusal by returning false; an error raised here would fail the test.
    EXPECT_FALSE(storage.Delete());
}

TEST_P(LegacyStorage, StoredQueryOfTheCurrentSchemaReadsTheOldFile)
{
    // The old file holds nothing but its two tables, so spUserQueryAll can only come from the
    // catalogue and must be registered before Open names it. Both versions may run in one process,
    // so registering again has to be harmless.
    registerStoredQueries(ado::QueryCatalogue::instance());
    auto c = std::make_shared<ado::Connection>();
    c->Open(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1").arg(path));
    auto rs = std::make_shared<ado::Recordset>();
    rs->Open(QStringLiteral("spUserQueryAll"), c);
    // Both versions must report wide text, although Jet 3 keeps text in a code page and Jet 4 in
    // Unicode.
    EXPECT_EQ(rs->fields().Item(QStringLiteral("UserName")).Type(), ado::DataType::adVarWChar);
    QStringList users;
    for (; !rs->isEOF(); rs->MoveNext()) {
        const auto& f = rs->fields();
        // NameID is Null for user 0, so it is tested before longValue is asked for. Row 1 becomes
        // "1:admin:-1:1" and row 0 becomes "0::-1:Null".
        const Variant name = f.Item(QStringLiteral("NameID")).Value();
        users << QStringLiteral("%1:%2:%3:%4")
                     .arg(f.Item(QStringLiteral("UserID")).Value().longValue())
                     .arg(f.Item(QStringLiteral("UserName")).Value().stringValue())
                     .arg(f.Item(QStringLiteral("UserSession")).Value().longValue())
                     .arg(name.isNull() ? QStringLiteral("Null") : QString::number(name.longValue()));
    }
    // Sorting makes the check independent of the order in which the query returns rows. Text order
    // equals number order here because the IDs have one digit.
    users.sort();
    EXPECT_EQ(users, (QStringList{QStringLiteral("0::-1:Null"), QStringLiteral("1:admin:-1:1"),
                                  QString::fromUtf8("2:søren:7:2")}));
}

// The suffix becomes part of the test name, so it must be unique and hold only characters gtest
// accepts.
INSTANTIATE_TEST_SUITE_P(Versions, LegacyStorage, ::testing::Values(JetVersion::Jet3, JetVersion::Jet4),
                         [](const auto& info) { return std::string(info.param == JetVersion::Jet3 ? "Jet3" : "Jet4"); });

// Accepted are a share path with two leading backslashes and a drive letter with a colon and
// either kind of slash. "localhost:5432" has a colon too, but after more than one letter.
TEST(LegacyDataLink, WindowsPathsAreRecognised)
{
    EXPECT_TRUE(IsWindowsPath(QStringLiteral("\\\\SRV\\PELMORA\\Pelmora.mdb")));
    EXPECT_TRUE(IsWindowsPath(QStringLiteral("X:\\Pelmora\\Pelmora.mdb")));
    EXPECT_TRUE(IsWindowsPath(QStringLiteral("c:/data/Pelmora.mdb")));
    EXPECT_FALSE(IsWindowsPath(QStringLiteral("/srv/pelmora/Pelmora.mdb")));
    EXPECT_FALSE(IsWindowsPath(QStringLiteral("Pelmora.mdb")));
    EXPECT_FALSE(IsWindowsPath(QStringLiteral("localhost:5432")));
}

// An old installation's Pelmora.udl names \\SRV\PELMORA\Pelmora.mdb; the shared folder holds the
// old Pelmora.mdb. The file of the same name in the shared folder is used, and the connection
// test (a new Database with the connection string, opened and closed) passes.
TEST(LegacyDataLink, OldLinkNamingAWindowsPathFindsTheFileInTheSharedFolder)
{
    datatest::MachineSettings settings;
    QTemporaryDir shared;
    const QString windowsPath = QStringLiteral("\\\\SRV\\PELMORA\\Pelmora.mdb");
    QString udl = QDir(shared.path()).filePath(QStringLiteral("Pelmora.udl"));
    {
        auto old = std::make_shared<Velkor::Database>();
        old->setProvider(ado::kJetProvider);
        // The path is only stored in the link here; no file needs to exist under it.
        old->setName(windowsPath);
        old->WriteStorage(udl);
    }
    auto db = std::make_shared<Velkor::Database>();
    db->ReadStorage(udl);
    const QString dataSource = com::CStr(db->Connection()->Property(QStringLiteral("Data Source")));
    // The rest of the test looks up this value, so it stops here if the link did not keep the
    // backslashes intact.
    ASSERT_EQ(dataSource, windowsPath);

    // Without the file in the folder there is nothing to use, and the link cannot be opened.
    EXPECT_TRUE(SharedFolderFile(dataSource, shared.path()).isEmpty());
    // A separate object takes over just the connection string, so opening it tests what the link
    // itself says.
    auto missing = std::make_shared<Velkor::Database>();
    missing->Connection()->setConnectionString(db->Connection()->ConnectionString());
    EXPECT_NE(errorOf([&] { missing->Connection()->Open(); }), 0);

    writeJetFile(QDir(shared.path()).filePath(QStringLiteral("Pelmora.mdb")), release400(JetVersion::Jet4));
    // The same call as before, with only the file added to the folder, now gives a path.
    const QString local = SharedFolderFile(dataSource, shared.path());
    ASSERT_EQ(local, QDir(shared.path()).filePath(QStringLiteral("Pelmora.mdb")));
    // This changes the data source in db's connection string, which the next object copies.
    db->setName(local);
    // Valid: a new Database with the connection string, opened and closed again.
    auto check = std::make_shared<Velkor::Database>();
    check->Connection()->setConnectionString(db->Connection()->ConnectionString());
    EXPECT_EQ(errorOf([&] {
                  check->Connection()->Open();
                  check->Connection()->Close();
              }),
              0);
    // The link file itself is left as it was (only the conversion rewrites it).
    auto again = std::make_shared<Velkor::Database>();
    again->ReadStorage(udl);
    EXPECT_EQ(com::CStr(again->Connection()->Property(QStringLiteral("Data Source"))), windowsPath);
}

TEST(LegacyDataLink, OnlyAPlainFileOfTheSameNameIsTaken)
{
    QTemporaryDir shared;
    // A folder bearing the right name must not be taken for the database.
    QDir(shared.path()).mkdir(QStringLiteral("Pelmora.mdb"));
    EXPECT_TRUE(SharedFolderFile(QStringLiteral("X:\\Pelmora.mdb"), shared.path()).isEmpty());
    // The last part of this path is "..", which would lead out of the shared folder instead of to
    // a file in it.
    EXPECT_TRUE(SharedFolderFile(QStringLiteral("X:\\.."), shared.path()).isEmpty());
    EXPECT_TRUE(SharedFolderFile(QStringLiteral("/elsewhere/Pelmora.mdb"), shared.path()).isEmpty());
}

} // namespace
