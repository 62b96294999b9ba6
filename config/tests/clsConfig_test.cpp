// The installation settings: the shared folder and what it prepares, the profile keys, the
// connection test, the server list and the system number.
#include "config/clsConfig.h"
#include "config/profilekeys.h"
#include "config/tests/configtest.h"
#include "connection/database.h"
#include "platform/win32/profile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

using namespace PelmoraConfig;
using configtest::Installation;

namespace {

using configtest::linkedDatabase;
using configtest::opens;

// The data link's text, decoded from its UTF-16 form.
QString linkText(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray bytes = f.readAll();
    // `fromUtf16` counts 16-bit units while `size()` counts bytes, hence the halving; an odd last
    // byte is dropped.
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
}

// Reads the server section straight from the profile file in the shared folder, without going
// through `clsConfig`, so the tests see what was really written. A key that is absent gives an
// empty text.
QString server(const QString& shared, const QString& key)
{
    return win32::readProfileString(kServerSection, key, QString(), QDir(shared).filePath(kProfileFile));
}

QByteArray digest(const QString& file)
{
    QFile f(file);
    // `EXPECT_TRUE` and not `ASSERT_TRUE`: the asserting form returns without a value, which does
    // not compile in a function that returns a `QByteArray`.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// The order of the two members matters. `inst` puts the fake services and the temporary settings
// in place, and only then may `clsConfig` be constructed, because its constructor already needs
// the Windows version. On the way out `config` goes first, while the fakes it uses still exist.
class ConfigTest : public ::testing::Test {
protected:
    Installation inst;
    std::shared_ptr<clsConfig> config = std::make_shared<clsConfig>();

    QString sharedFile(const QString& name) const { return QDir(inst.shared()).filePath(name); }
};

// ---- The shared folder: how it is shared, and the files it holds afterwards

enum class Outcome { Shared, Refused, NoNet, Remote, NotShared };

// One row of the sharing table: what the fakes are told, and the outcome expected of it. `netExit`
// is the exit code of "usershare add" only; the fake lets "usershare delete" succeed in each row.
struct ShareCase {
    const char* name;
    int32_t driveType;
    bool netInstalled;
    int netExit;
    int shareSetting; // -1: no setting
    Outcome outcome;
};

// `ConfigTest` is a plain fixture without a parameter, so the row comes in through
// `WithParamInterface` as a second base.
class SharedFolderTable : public ConfigTest, public ::testing::WithParamInterface<ShareCase> {};

TEST_P(SharedFolderTable, PreparesTheFolderAndReportsTheShare)
{
    const ShareCase& c = GetParam();
    // The fakes read these fields when they are called, so they have to be set before
    // `setSharedFolder` but may be set after `config` was made.
    inst.driveType = c.driveType;
    inst.netInstalled = c.netInstalled;
    inst.netExit = c.netExit;
    // Two lines on purpose: the error's description is expected to carry the first one and leave
    // out "more".
    inst.netError = "net usershare add: usershares are currently disabled\nmore\n";
    // With -1 the value is not written at all, so the row tests the default, which is to share.
    // That differs from a stored 0, which turns sharing off.
    if (c.shareSetting >= 0)
        inst.machine().setNumber(configtest::kInstallationKey, kSettingShare, c.shareSetting);

    const QString path = QDir::cleanPath(inst.shared());
    bool raised = false;
    // The error is caught here and the test goes on, because a failed share must still leave the
    // folder, the profile and the database prepared. Those checks follow for failing and
    // succeeding rows alike.
    try {
        config->setSharedFolder(inst.shared());
    } catch (const com::ComError& e) {
        raised = true;
        EXPECT_EQ(e.number(), com::appErrorNumber(2291));
        EXPECT_EQ(e.source(), kAppTitle);
        // Without the `net` program there is no exit code, so -1 stands in its place with a fixed
        // text. For ShareRefused the description reads "<path>: This folder could not be shared
        // (2)", a line feed, and then the first line of what `net` wrote to standard error.
        const QString reason = c.outcome == Outcome::NoNet ? kNoNetText
                                                           : QStringLiteral("net usershare add: usershares are currently disabled");
        EXPECT_EQ(e.description(),
                  path + QStringLiteral(": This folder could not be shared (%1)\n").arg(c.outcome == Outcome::NoNet ? -1 : c.netExit) + reason);
    }
    const bool failed = c.outcome == Outcome::Refused || c.outcome == Outcome::NoNet;
    EXPECT_EQ(raised, failed);
    // Progress reaches 1 only when the call returns normally. The folder itself is remembered even
    // after a failed share, as the next check shows.
    EXPECT_EQ(config->Progress(), failed ? 0 : 1);
    EXPECT_EQ(config->SharedFolder(), inst.shared());

    // Samba's net: removed before added, never for a network drive or with Share = 0.
    if (c.outcome == Outcome::Shared || c.outcome == Outcome::Refused) {
        // Asserted, because the next lines index into the vector. ShareRefused also has two runs:
        // the delete comes first and ends with 0, and then the add ends with 2.
        ASSERT_EQ(inst.record.runs.size(), 2u);
        EXPECT_EQ(inst.record.runs[0].arguments, (QStringList{"usershare", "delete", "PELMORA"}));
        EXPECT_EQ(inst.record.runs[1].arguments,
                  (QStringList{"usershare", "add", "PELMORA", path, "Shared Pel Mora folder (created by Pelmora config.exe)",
                               "Everyone:F", "guest_ok=n"}));
        EXPECT_TRUE(inst.log().contains(QStringLiteral("Remove share PELMORA(rc = 0)")));
    } else {
        EXPECT_TRUE(inst.record.runs.empty());
    }
    if (c.outcome == Outcome::NotShared) {
        EXPECT_TRUE(inst.log().contains(QStringLiteral("SharedFolder: not shared")));
    }
    if (c.outcome == Outcome::Remote) {
        EXPECT_TRUE(inst.log().contains(QStringLiteral("SharedFolder: netfolder = ") + path));
    }

    // Only a share that succeeded is published under its network name. After a failure, on a
    // network drive or with sharing turned off, the shared-folder key holds the plain path, the
    // same value as the local-folder key.
    const QString network = c.outcome == Outcome::Shared
                                ? QStringLiteral("\\\\") + ComputerName() + QStringLiteral("\\PELMORA")
                                : path;
    EXPECT_EQ(server(inst.shared(), kKeySharedFolder), network);
    EXPECT_EQ(server(inst.shared(), kKeyLocalFolder), path);

    // The files are prepared in every case: a link naming the new database and holding no
    // password, and a database that opens with the installation's key only.
    const QString mdb = sharedFile(kDatabaseFile);
    EXPECT_EQ(QFileInfo(linkedDatabase(sharedFile(kDataLinkFile))).fileName(), kDatabaseFile);
    EXPECT_EQ(linkedDatabase(sharedFile(kDataLinkFile)), mdb);
    EXPECT_FALSE(linkText(sharedFile(kDataLinkFile)).contains(configtest::kTestPassword));
    EXPECT_FALSE(linkText(sharedFile(kDataLinkFile)).contains(QStringLiteral("Password"), Qt::CaseInsensitive));
    EXPECT_TRUE(opens(mdb, configtest::kTestPassword));
    // Needed beside the check above: a database created without a key would show up here by
    // opening with an empty one.
    EXPECT_FALSE(opens(mdb, QString()));
    EXPECT_TRUE(inst.log().contains(QStringLiteral("SharedFolder: building init. database")));
    EXPECT_FALSE(inst.log().contains(configtest::kTestPassword));
    // `Source` is checked only after a call that returned normally, since an error leaves
    // `setSharedFolder` early.
    if (!failed) {
        ASSERT_TRUE(config->SourceStorage());
        EXPECT_EQ(com::CStr(config->Source()->Property(QStringLiteral("Data Source"))), mdb);
    }
}

// The lambda makes the row's name the last part of the test's name. GoogleTest wants these unique
// and made of letters, digits and underscores, so a new row's name must keep to that.
INSTANTIATE_TEST_SUITE_P(
    Cases, SharedFolderTable,
    ::testing::Values(ShareCase{"FixedDriveShared", DriveFixed, true, 0, -1, Outcome::Shared},
                      ShareCase{"ShareSettingOne", DriveFixed, true, 0, 1, Outcome::Shared},
                      ShareCase{"ShareRefused", DriveFixed, true, 2, -1, Outcome::Refused},
                      ShareCase{"NetMissing", DriveFixed, false, 0, -1, Outcome::NoNet},
                      ShareCase{"NetworkDrive", DriveRemote, true, 0, -1, Outcome::Remote},
                      ShareCase{"ShareSettingZero", DriveFixed, true, 0, 0, Outcome::NotShared}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConfigTest, AnExistingDatabaseIsReusedByteForByte)
{
    config->setSharedFolder(inst.shared());
    const QByteArray before = digest(sharedFile(kDatabaseFile));
    // With the link gone, the second run has to find the database by its default name and write a
    // new link to it. The hash taken before shows whether the file was created again or altered on
    // the way.
    QFile::remove(sharedFile(kDataLinkFile));

    // A fresh object, so that nothing remembered from the first run can help it find the database.
    auto again = std::make_shared<clsConfig>();
    again->setSharedFolder(inst.shared());
    EXPECT_EQ(digest(sharedFile(kDatabaseFile)), before);
    EXPECT_TRUE(inst.log().contains(QStringLiteral("SharedFolder: found previous database file")));
    EXPECT_EQ(linkedDatabase(sharedFile(kDataLinkFile)), sharedFile(kDatabaseFile));
    EXPECT_TRUE(opens(sharedFile(kDatabaseFile), configtest::kTestPassword));
}

TEST_F(ConfigTest, TheProfileKeyDatabaseNamesTheFile)
{
    const QString other = inst.path(QStringLiteral("elsewhere/Office.mdb"));
    QDir().mkpath(QFileInfo(other).absolutePath());
    // The key must be in the profile before the folder is set, because `setSharedFolder` reads the
    // database's name from there. Only the parent folder is made here; the database file is left
    // for the call to create.
    win32::writeProfileString(kServerSection, kKeyDatabase, other, sharedFile(kProfileFile));

    config->setSharedFolder(inst.shared());
    EXPECT_FALSE(inst.log().contains(QStringLiteral("assuming database name")));
    EXPECT_TRUE(QFileInfo::exists(other));
    EXPECT_FALSE(QFileInfo::exists(sharedFile(kDatabaseFile)));
    EXPECT_EQ(linkedDatabase(sharedFile(kDataLinkFile)), other);
    EXPECT_TRUE(opens(other, configtest::kTestPassword));
}

TEST_F(ConfigTest, ALinkThatCannotBeReadMeansTheDefaultDatabase)
{
    QFile f(sharedFile(kDataLinkFile));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("\x01\x02 not a data link");
    // Closing flushes the bytes to disk; otherwise the call below could find an empty file instead
    // of an unreadable link.
    f.close();

    config->setSharedFolder(inst.shared());
    EXPECT_TRUE(inst.log().contains(QStringLiteral("SharedFolder: assuming database name 'pelmora.mdb'")));
    EXPECT_TRUE(opens(sharedFile(kDatabaseFile), configtest::kTestPassword));
    EXPECT_EQ(linkedDatabase(sharedFile(kDataLinkFile)), sharedFile(kDatabaseFile));
}

TEST_F(ConfigTest, WithoutAnInstallationPasswordTheDatabaseHasNoKey)
{
    // Takes away the password that the `Installation` constructor stored, so the database is
    // created without a key and opens with an empty one.
    inst.machine().deleteValue(configtest::kInstallationKey, QStringLiteral("DatabasePassword"));
    config->setSharedFolder(inst.shared());
    EXPECT_TRUE(opens(sharedFile(kDatabaseFile), QString()));
}

TEST_F(ConfigTest, AMissingFolderGives2090AndChangesNothing)
{
    const QString missing = inst.path(QStringLiteral("no such folder"));
    try {
        config->setSharedFolder(missing);
        // Reached only when nothing was thrown. `FAIL` records the failure and leaves the test, so
        // a call that wrongly succeeds cannot pass.
        FAIL() << "no error";
    } catch (const com::ComError& e) {
        EXPECT_EQ(e.number(), com::appErrorNumber(2090));
        EXPECT_EQ(e.source(), kAppTitle);
        EXPECT_EQ(e.description(), QStringLiteral("Wrong path to shared folder:\r\n'") + missing + QStringLiteral("'"));
    }
    EXPECT_FALSE(QFileInfo::exists(missing));
    // A path that is refused is not remembered, unlike a folder that exists but could not be
    // shared.
    EXPECT_TRUE(config->SharedFolder().isEmpty());
    EXPECT_TRUE(inst.record.runs.empty());
}

TEST_F(ConfigTest, AFolderOnARemovableOrMemoryDriveGives2290)
{
    inst.driveType = DriveRemovable;
    try {
        config->setSharedFolder(inst.shared());
        FAIL() << "no error";
    } catch (const com::ComError& e) {
        EXPECT_EQ(e.number(), com::appErrorNumber(2290));
        EXPECT_EQ(e.description(), QStringLiteral("Shared Folder must be local or shared hard-drive."));
    }
    EXPECT_TRUE(inst.log().contains(QStringLiteral("SharedFolder: bad drive type-1")));
    // The drive type is checked before anything is prepared, so the folder is still empty: no
    // profile, no link and no database.
    EXPECT_TRUE(QDir(inst.shared()).isEmpty());
    EXPECT_EQ(config->Progress(), 0);
}

// ---- Profile, connections, servers, the system number

TEST_F(ConfigTest, ProfileAddressesThisComputersSectionUnlessOneIsNamed)
{
    // The profile file lies in the shared folder, so the folder has to be set before a key is
    // written or read.
    config->setSharedFolder(inst.shared());
    // An empty section stands for the section named after this computer, for writing here and for
    // reading below. A key written to one section is not found in the other, which is why
    // `kKeyState` read from the server section gives an empty text.
    config->setProfile(kKeyState, QString(), kStateBoot);
    config->setProfile(kKeyUpgrade, kServerSection, QStringLiteral("db1"));
    const QString file = sharedFile(kProfileFile);
    EXPECT_EQ(win32::readProfileString(ComputerName(), kKeyState, QString(), file), kStateBoot);
    EXPECT_EQ(win32::readProfileString(kServerSection, kKeyUpgrade, QString(), file), QStringLiteral("db1"));
    EXPECT_EQ(config->Profile(kKeyState), kStateBoot);
    EXPECT_EQ(config->Profile(kKeyState, QString()), kStateBoot);
    EXPECT_EQ(config->Profile(kKeyState, kServerSection), QString());
    EXPECT_EQ(config->Profile(kKeyUpgrade, kServerSection), QStringLiteral("db1"));
    EXPECT_EQ(config->Profile(QStringLiteral("NoSuchKey")), QString());
}

TEST_F(ConfigTest, SourceAndDestinationAreNewConnectionsUntilSet)
{
    EXPECT_TRUE(config->Source());
    EXPECT_TRUE(config->Destination());
    // Before the folder is set, two calls give two different connections, so a property set on one
    // result would be lost on the next call. Afterwards both calls give the same one.
    EXPECT_NE(config->Source(), config->Source());
    config->setSharedFolder(inst.shared());
    EXPECT_EQ(config->Source(), config->Source());
}

TEST_F(ConfigTest, ValidOpensWithTheInstallationPasswordOrRaises2091)
{
    config->setSharedFolder(inst.shared());
    EXPECT_TRUE(config->Valid(config->Source()));

    const QString junk = inst.path(QStringLiteral("junk.mdb"));
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A file that exists but is no database, so that opening fails on its content and not on a
    // missing file.
    f.write(QByteArray(4096, 'x'));
    f.close();
    auto other = std::make_shared<ado::Connection>();
    other->setProvider(ado::kJetProvider);
    other->setProperty(QStringLiteral("Data Source"), junk);
    try {
        config->Valid(other);
        FAIL() << "no error";
    } catch (const com::ComError& e) {
        EXPECT_EQ(e.number(), com::appErrorNumber(2091));
        // The text names the shared folder's database, not the file that the tested connection
        // points at.
        EXPECT_EQ(e.description(), QStringLiteral("Cannot read from database connection: ") + sharedFile(kDatabaseFile));
    }
}

int32_t twoServers(const OstrelServers* s)
{
    s->Add(s->context, u"/var/run/postgresql");
    s->Add(s->context, u"db.example.org:5433");
    return OSTREL_S_OK;
}
int32_t noServers(const OstrelServers*)
{
    return OSTREL_S_OK;
}
// Delivers one name and then reports failure. The test expects no list at all, so the names that
// had already arrived must be dropped.
int32_t failingServers(const OstrelServers* s)
{
    s->Add(s->context, u"half");
    return OSTREL_E_FAIL;
}

TEST_F(ConfigTest, ServersGivesTheListAnEmptyListNoneOrTheLoadingError)
{
    inst.serverList = &twoServers;
    EXPECT_EQ(config->Servers(), (QStringList{"/var/run/postgresql", "db.example.org:5433"}));
    inst.serverList = &noServers;
    // An empty list and no list are different answers: a search that succeeded and found nothing
    // has a value, a search that failed has none.
    const auto empty = config->Servers();
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->isEmpty());
    inst.serverList = &failingServers;
    EXPECT_FALSE(config->Servers().has_value());
    // With no function set, the fake throws error 53 as if the library could not be loaded, and
    // `Servers` lets that error through to its caller.
    inst.serverList = nullptr;
    try {
        config->Servers();
        FAIL() << "no error";
    } catch (const com::ComError& e) {
        EXPECT_EQ(e.number(), 53);
    }
}

// The expected number is the platform times 1000, plus the major version times 100, plus the minor
// version. Windows98 gives 1 * 1000 + 4 * 100 + 10 = 1410, and WindowsXP gives 2 * 1000 + 5 * 100
// + 1 = 2501.
struct WindowsCase {
    const char* name;
    VersionRecord record;
    int32_t number;
};

class WindowsTable : public ::testing::TestWithParam<WindowsCase> {};

TEST_P(WindowsTable, NumberFromTheVersionRecord)
{
    Installation inst;
    inst.version = GetParam().record;
    EXPECT_EQ(clsConfig().Windows(), GetParam().number);
}

INSTANTIATE_TEST_SUITE_P(Records, WindowsTable,
                         ::testing::Values(WindowsCase{"Windows95", {148, 4, 0, 950, 1, {}}, 1400},
                                           WindowsCase{"Windows98", {148, 4, 10, 2222, 1, {}}, 1410},
                                           WindowsCase{"WindowsME", {148, 4, 90, 3000, 1, {}}, 1490},
                                           WindowsCase{"WindowsNT4", {148, 4, 0, 1381, 2, {}}, 2400},
                                           WindowsCase{"Windows2000", {148, 5, 0, 2195, 2, {}}, 2500},
                                           WindowsCase{"WindowsXP", {148, 5, 1, 2600, 2, {}}, 2501}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SystemVersion, IsOfTheNtFamilyAndNeverBelow2400)
{
    // Asks the real function, not the fake. Its answer is then handed to the fake, so that
    // `Windows` works from it: platform 2 and major version 4 give the lower bound, 2 * 1000 + 4 *
    // 100 = 2400.
    const auto v = SystemVersion();
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->platformId, 2);
    EXPECT_GE(v->major, 4);
    Installation inst;
    inst.version = v;
    EXPECT_GE(clsConfig().Windows(), 2400);
}

TEST(Construction, AVersionThatCannotBeReadShowsTheBoxAndEnds)
{
    Installation inst;
    inst.version.reset();
    // The answer has to be queued first, because the box appears while the constructor runs.
    inst.boxes.answer(forms::vbOK);
    // The fake `exit` records the status and throws `ProgramEnded` instead of ending the process,
    // which is what lets the test look at the box and the status afterwards.
    EXPECT_THROW(clsConfig(), ProgramEnded);
    ASSERT_EQ(inst.boxes.requests().size(), 1u);
    EXPECT_EQ(inst.boxes.requests()[0].prompt, QStringLiteral("Cannot obtain Windows version."));
    EXPECT_EQ(inst.boxes.requests()[0].title, QStringLiteral("ERROR"));
    EXPECT_EQ(inst.boxes.requests()[0].icon(), forms::vbCritical);
    EXPECT_EQ(inst.record.exits, std::vector<int>{0});
}

TEST(DriveType, TheFoldersOfThisMachine)
{
    EXPECT_EQ(SystemDriveType(QStringLiteral("/no/such/folder")), DriveUnknown);
    // Asked of the real machine, so the check is made only where this folder exists. A folder held
    // in memory counts as removable, the type that `setSharedFolder` refuses with 2290.
    if (QFileInfo(QStringLiteral("/dev/shm")).isDir()) {
        EXPECT_EQ(SystemDriveType(QStringLiteral("/dev/shm")), DriveRemovable);
    }
}

} // namespace
