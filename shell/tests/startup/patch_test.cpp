// The patch finder on files in temporary folders: version texts, the folder scan, the newest
// listed patch, and starting only a listed patch whose copy matches its digest, with the list
// trusted only in a settings file no one else can write.
#include "shell/startup/clsPatch.h"
#include "shell/modPelmoraShell.h"
#include "shell/startup/startup.h"
#include "shell/mainwindow/timescales.h"
#include "shell/tests/shelltest.h"

#include "data/Root.h"
#include "data/tests/sessiontest.h"
#include "forms/tests/msgboxscript.h"
#include "common/oledatetime.h"
#include "platform/com/comerror.h"
#include "platform/win32/applog.h"
#include "platform/com/tests/errorof.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QThread>
#include <sys/stat.h>
#include <unistd.h>

using namespace PelmoraShell;

// Lets gtest print a QString as quoted text in failure messages. It must be in the global
// namespace, where QString is, to be found.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// The dot at the end belongs to the stem, so neither "Pelmora Patch4.01.run" nor "Pelmora
// Patches.4.01.run" matches. The extension is kept without its dot.
const QString kStem = QStringLiteral("Pelmora Patch.");
const QString kExt = QStringLiteral("run");

using comtest::errorOf;

// ---- Version texts

struct VersionCase {
    const char* name;
    QString text;
    // Major times 100000 plus minor times 1000 plus revision, so 4.01.597 gives 400000 + 1000 +
    // 597 = 401597 and numbers compare in release order. -1 stands for an invalid text.
    int32_t number;
    QString id; // PatchID of the number; empty for an invalid text
};

class Versions : public ::testing::TestWithParam<VersionCase> {};

TEST_P(Versions, ParseAndPatchIDAgree)
{
    const VersionCase& c = GetParam();
    EXPECT_EQ(clsPatch::Parse(c.text), c.number);
    // The ID is the canonical form and need not equal the text parsed: "4.1" and "4.01" both give
    // 401000, whose ID is "4.01". A revision of zero is left out, others are padded to three
    // digits.
    if (!c.id.isEmpty()) {
        EXPECT_EQ(clsPatch::PatchID(c.number), c.id);
    }
}

// The minor part goes up to 99 and the revision up to 999, as a larger one would spill into the
// part above it. 21474.83.647 is exactly the largest 32-bit number; one more gives -1 and does not
// wrap to a negative version. Signs and leading blanks are refused, not skipped.
INSTANTIATE_TEST_SUITE_P(
    Table, Versions,
    ::testing::Values(VersionCase{"Full", "4.01.597", 401597, "4.01.597"},
                      VersionCase{"NoRevision", "4.02", 402000, "4.02"},
                      VersionCase{"ShortMinor", "4.1", 401000, "4.01"},
                      VersionCase{"ShortRevision", "4.01.5", 401005, "4.01.005"},
                      VersionCase{"MajorFive", "5.00", 500000, "5.00"},
                      VersionCase{"LowestRevision", "0.00.001", 1, "0.00.001"},
                      VersionCase{"Largest", "21474.83.647", 2147483647, "21474.83.647"},
                      VersionCase{"BeyondLong", "21474.83.648", -1, ""},
                      VersionCase{"MinorHundred", "4.100", -1, ""},
                      VersionCase{"RevisionThousand", "4.01.1000", -1, ""},
                      VersionCase{"Letters", "4.01.5a", -1, ""},
                      VersionCase{"FourParts", "1.2.3.4", -1, ""},
                      VersionCase{"OnePart", "4", -1, ""},
                      VersionCase{"Empty", "", -1, ""},
                      VersionCase{"EmptyPart", "4..1", -1, ""},
                      VersionCase{"Negative", "-4.01", -1, ""},
                      VersionCase{"NegativeMinor", "4.-1", -1, ""},
                      VersionCase{"Blank", " 4.01", -1, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The folder and the list

void writeFile(const QString& path, const QByteArray& data, QFileDevice::Permissions mode = QFileDevice::ReadOwner |
                                                                                         QFileDevice::WriteOwner)
{
    // Opening for writing empties an existing file, so a second call with the same path replaces
    // the contents. Tests use this to change a patch after it has been listed.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(data);
    f.close();
    // Set after writing, so the mode is exactly the one asked for and does not depend on the umask
    // of the process running the test.
    QFile::setPermissions(path, mode);
}

// toHex gives lowercase digits, the one form of digest that the list accepts.
QString sha256(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

// A shared folder, machine settings of the test's own, the log captured and the cache redirected.
class PatchFolder : public ::testing::Test {
protected:
    PatchFolder() : m_savedCache(qgetenv("XDG_CACHE_HOME"))
    {
        // Apply puts its copy of a patch below the cache folder. Pointing the variable at a
        // temporary folder keeps the user's own cache out of the tests and lets them check what is
        // left behind.
        qputenv("XDG_CACHE_HOME", m_cache.path().toLocal8Bit());
    }
    // Runs before the members are destroyed, so the variable no longer names the temporary folder
    // when that folder is removed.
    ~PatchFolder() override { qputenv("XDG_CACHE_HOME", m_savedCache); }

    QString file(const QString& name) const { return m_shared.filePath(name); }
    QString patchName(const QString& version) const { return kStem + version + "." + kExt; }
    // A patch file holding a script that writes the marker file when it runs.
    QByteArray addPatch(const QString& version, const QString& name = QString())
    {
        const QByteArray script = "#!/bin/sh\necho " + version.toUtf8() + " > '" + marker().toUtf8() + "'\n";
        writeFile(file(name.isEmpty() ? patchName(version) : name), script,
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Kept by version so that the Recent tests can work out the digest of a file made earlier.
        m_contents.insert(version, script);
        return script;
    }
    // Stores the digest as given, without a check, so tests can also list a malformed one.
    void list(const QString& version, const QString& digest)
    {
        settings.store().setString(kPatchesKey, version, digest);
    }
    void listPatch(const QString& version, const QByteArray& contents) { list(version, sha256(contents)); }
    // Sets path, stem and extension, and the last of the three starts the scan. The files must
    // therefore be in the folder before this call, and a scan that fails raises out of it.
    clsPatch& finder()
    {
        m_patch.setPath(m_shared.path());
        m_patch.setBaseName(kStem);
        m_patch.setExtension(kExt);
        return m_patch;
    }
    QString marker() const { return m_shared.filePath(QStringLiteral("marker")); }
    // Returns soon after the marker appears, so a long limit costs nothing when the patch does
    // run. When nothing should run the whole time is waited, which is why those tests pass a short
    // one.
    bool waitForMarker(int ms) const
    {
        QDeadlineTimer deadline(ms);
        while (!QFile::exists(marker()) && !deadline.hasExpired())
            QThread::msleep(20);
        QThread::msleep(50); // the script's write is complete
        return QFile::exists(marker());
    }
    QStringList logLines() const
    {
        QStringList lines;
        for (const auto& e : m_log->entries())
            lines << e.text;
        return lines;
    }

    QTemporaryDir m_shared;
    QTemporaryDir m_cache;
    QMap<QString, QByteArray> m_contents;
    QByteArray m_savedCache;
    datatest::MachineSettings settings;
    ScopedShellState state;
    std::shared_ptr<win32::MemoryLogSink> m_log = std::make_shared<win32::MemoryLogSink>();
    // Declared after m_log because it is initialized from it; members are made in the order of
    // declaration.
    win32::ScopedAppLogSink m_logScope{m_log};
    clsPatch m_patch;
};

struct ScanCase {
    const char* name;
    QStringList files;
    std::vector<int32_t> found;
    QStringList foundFiles;
};

class Scan : public PatchFolder, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(Scan, FindsTheFilesOfTheStemAndExtensionWithAValidVersion)
{
    const ScanCase& c = GetParam();
    // The contents do not matter to the scan; it goes by name alone, and digests come in later.
    for (const QString& name : c.files)
        writeFile(file(name), "x");
    QDir(m_shared.path()).mkdir(patchName("4.03")); // a folder is no patch
    clsPatch& p = finder();
    EXPECT_EQ(p.NewEnum(), c.found);
    QStringList files;
    // FileOf must give the name found in the folder. A name rebuilt from the number would be
    // "Pelmora Patch.4.01.597.run" where the file is really called "Pelmora Patch.4.1.597.run".
    for (int32_t n : p.NewEnum())
        files << QFileInfo(p.FileOf(n)).fileName();
    EXPECT_EQ(files, c.foundFiles);
}

// Stem and extension match in any letter case. What stands between them must be a whole valid
// version: "Pelmora Patch..run" leaves an empty one and "Pelmora Patch.4.run" a single part, so
// neither is found.
INSTANTIATE_TEST_SUITE_P(
    Table, Scan,
    ::testing::Values(
        ScanCase{"LetterCase",
                 {"Pelmora Patch.4.01.597.run", "PELMORA PATCH.4.01.600.RUN", "pelmora patch.4.02.Run"},
                 {401597, 401600, 402000},
                 {"Pelmora Patch.4.01.597.run", "PELMORA PATCH.4.01.600.RUN", "pelmora patch.4.02.Run"}},
        ScanCase{"Extension",
                 {"Pelmora Patch.4.01.597.bak", "Pelmora Patch.4.01.598.run.bak", "Pelmora Patch.4.01.599",
                  "Pelmora Patch.4.01.600.exe", "Pelmora Patch.4.01.601.run"},
                 {401601},
                 {"Pelmora Patch.4.01.601.run"}},
        ScanCase{"InvalidVersions",
                 {"Pelmora Patch.4.01.5a.run", "Pelmora Patch.4.100.run", "Pelmora Patch.4.01.1000.run",
                  "Pelmora Patch.1.2.3.4.run", "Pelmora Patch.4.run", "Pelmora Patch..run"},
                 {},
                 {}},
        ScanCase{"OtherStems",
                 {"Other Patch.4.01.597.run", "Pelmora Patches.4.01.run", "Pelmora Patch4.01.run"},
                 {},
                 {}},
        ScanCase{"ShortVersionKeepsItsFile", {"Pelmora Patch.4.1.597.run"}, {401597}, {"Pelmora Patch.4.1.597.run"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PatchFolder, ScansOnlyOnceAllThreeAreSetAndAgainOnEachChange)
{
    writeFile(file(patchName("4.01.597")), "x");
    writeFile(file(kStem + "4.02.exe"), "x");
    clsPatch p;
    p.setPath(m_shared.filePath("missing"));
    p.setBaseName(kStem); // no scan yet: the missing folder raises only once all three are set
    EXPECT_EQ(errorOf([&] { p.setExtension(kExt); }), 76);
    // The failed scan leaves the finder empty but usable: setting a good path next is enough,
    // since the stem and extension are kept.
    EXPECT_EQ(p.Count(), 0);

    p.setPath(m_shared.path());
    EXPECT_EQ(p.NewEnum(), std::vector<int32_t>{401597});
    // A number is a position counted from 1, a text is a version. The text must be in the
    // canonical form: "4.1.597" raises although Parse would give the same number as "4.01.597".
    EXPECT_EQ(p.Item(com::Variant(int32_t(1))), 401597);
    EXPECT_EQ(p.Item(com::Variant(QStringLiteral("4.01.597"))), 401597);
    EXPECT_EQ(errorOf([&] { p.Item(com::Variant(int32_t(2))); }), 9);
    EXPECT_EQ(errorOf([&] { p.Item(com::Variant(QStringLiteral("4.1.597"))); }), 5);

    // The change drops the old result and scans anew, so 401597 is gone and only the file with the
    // new extension is there. "EXE" finds the lowercase ".exe".
    p.setExtension(QStringLiteral("EXE"));
    EXPECT_EQ(p.NewEnum(), std::vector<int32_t>{402000});
    // An empty stem counts as not set, so the list is emptied and no scan is made.
    p.setBaseName(QString());
    EXPECT_EQ(p.Count(), 0);
}

// "4.01.597" and "4.1.597" are both number 401597, and a number can lead to one file only. The
// scan raises instead of picking one, and keeps neither.
TEST_F(PatchFolder, TwoFilesOfOneVersionRaise)
{
    writeFile(file(patchName("4.01.597")), "x");
    writeFile(file(patchName("4.1.597")), "x");
    EXPECT_EQ(errorOf([&] { finder(); }), com::vbeKeyExists);
    EXPECT_EQ(m_patch.Count(), 0);
}

TEST_F(PatchFolder, PatchDateIsTheFilesDateOrTheZeroDate)
{
    writeFile(file(patchName("4.1.597")), "x");
    clsPatch& p = finder();
    const double date = p.PatchDate(401597);
    const double now = common::fromDateTime(QDateTime::currentDateTime());
    // Dates are counted in days, so 60 / 86400 is one minute of slack between writing the file and
    // reading the clock.
    EXPECT_NEAR(date, now, 60.0 / 86400.0);
    EXPECT_EQ(p.PatchDate(402000), 0.0);
    // The version stays in the finder's list, but the date is read from the file when asked for,
    // so a file removed after the scan gives the zero date and no error.
    QFile::remove(file(patchName("4.1.597")));
    EXPECT_EQ(p.PatchDate(401597), 0.0);
}

// ---- Recent

struct RecentCase {
    const char* name;
    QString running;
    QStringList present;
    QStringList listed;
    // Listed in addition to the versions in listed; empty when the case has none.
    QString malformed; // listed with a digest that is no SHA-256
    int32_t recent;
};

class Recent : public PatchFolder, public ::testing::WithParamInterface<RecentCase> {};

TEST_P(Recent, GivesTheNewestListedPatchOfTheRunningMajorRelease)
{
    const RecentCase& c = GetParam();
    for (const QString& v : c.present)
        addPatch(v);
    for (const QString& v : c.listed) {
        // A listed version without a file still needs a well-formed digest, or it would be passed
        // over for that reason and log a line.
        QByteArray contents = "absent";
        for (const QString& present : c.present) {
            // Compared by number, so a version listed as "4.2" gets the digest of the file made
            // for "4.02".
            if (clsPatch::Parse(present) == clsPatch::Parse(v))
                contents = m_contents.value(present);
        }
        listPatch(v, contents);
    }
    if (!c.malformed.isEmpty())
        list(c.malformed, QStringLiteral("not a digest"));
    clsPatch& p = finder();
    // Replaces the source of the running version, so the table does not depend on the release the
    // tests are built from.
    p.setVersionSource([&] { return c.running; });
    EXPECT_EQ(p.Recent(), c.recent);
    if (!c.malformed.isEmpty()) {
        // An entry that cannot be used is reported once and then skipped, so an older usable patch
        // is still found. Entries that are merely missing, too old or without a file are passed
        // over silently.
        EXPECT_EQ(logLines(), QStringList{"--: The listed patch " + c.malformed +
                                          " is not used: its digest is no lowercase hex SHA-256.(/)"});
    } else {
        EXPECT_TRUE(logLines().isEmpty());
    }
}

// With 4.01.597 running, AllListed gives 402000: 500000 is higher but of another major release.
// NewestUnlisted falls back to 401600 because 4.02 has no digest. A patch has to be newer than the
// running release, so an equal one gives 0, which stands for no patch.
INSTANTIATE_TEST_SUITE_P(
    Table, Recent,
    ::testing::Values(
        RecentCase{"AllListed", "4.01.597", {"4.01.600", "4.02", "5.00"}, {"4.01.600", "4.02", "5.00"}, "", 402000},
        RecentCase{"NewestUnlisted", "4.01.597", {"4.01.600", "4.02", "5.00"}, {"4.01.600", "5.00"}, "", 401600},
        RecentCase{"NewestMalformed", "4.01.597", {"4.01.600", "4.02", "5.00"}, {"4.01.600"}, "4.02", 401600},
        RecentCase{"NothingListed", "4.01.597", {"4.01.600", "4.02"}, {}, "", 0},
        RecentCase{"OnlyOlder", "4.01.597", {"4.01.500"}, {"4.01.500"}, "", 0},
        RecentCase{"OnlyTheRunningOne", "4.01.597", {"4.01.597"}, {"4.01.597"}, "", 0},
        RecentCase{"ListedButAbsent", "4.01.597", {"4.01.600"}, {"4.01.600", "4.02"}, "", 401600},
        RecentCase{"ListedUnderShortName", "4.01.597", {"4.02"}, {"4.2"}, "", 402000}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The trust in the list

TEST_F(PatchFolder, AListInAFileOthersCanWriteIsNotUsed)
{
    const QByteArray script = addPatch("4.02");
    listPatch("4.02", script);
    clsPatch& p = finder();
    p.setVersionSource([] { return QStringLiteral("4.01.597"); });
    // Shows that the patch is found while the modes are good, so the zeros below can come from the
    // changed modes only.
    EXPECT_EQ(p.Recent(), 402000);

    const QString path = settings.filePath();
    ::chmod(QFile::encodeName(path).constData(), 0664);
    EXPECT_EQ(p.Recent(), 0);
    ::chmod(QFile::encodeName(path).constData(), 0600);
    const QString folder = QFileInfo(path).absolutePath();
    ::chmod(QFile::encodeName(folder).constData(), 0777);
    // The file's own mode is right again here, but whoever can write to the folder can put another
    // file in its place, so the folder is checked as well.
    EXPECT_EQ(p.Recent(), 0);
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    // Found again as soon as the modes are put back: the check is made on each call and its
    // outcome is not kept.
    EXPECT_EQ(p.Recent(), 402000);
    // One line for each of the two refusals, in order. The calls that found the patch log nothing.
    EXPECT_EQ(logLines(), (QStringList{"--: The list of patches in " + path +
                                           " is not used: it is writable by group or others.(/)",
                                       "--: The list of patches in " + path + " is not used: its folder " + folder +
                                           " is writable by group or others.(/)"}));
}

TEST_F(PatchFolder, AListInAFileOfAnotherUserIsNotUsed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving the file to another user needs root";
    const QByteArray script = addPatch("4.02");
    listPatch("4.02", script);
    // The contents and modes stay as they were, and root can still read the file, so the refusal
    // comes from the owner alone.
    ASSERT_EQ(::chown(QFile::encodeName(settings.filePath()).constData(), 65534, 65534), 0);
    clsPatch& p = finder();
    p.setVersionSource([] { return QStringLiteral("4.01.597"); });
    EXPECT_EQ(p.Recent(), 0);
    EXPECT_EQ(logLines(), QStringList{"--: The list of patches in " + settings.filePath() +
                                      " is not used: it is owned by another user.(/)"});
}

// ---- Apply

TEST_F(PatchFolder, AnUnknownVersionGivesMinusOneAndStartsNothing)
{
    listPatch("4.02", addPatch("4.02"));
    clsPatch& p = finder();
    // Takes the place of the real process start. ADD_FAILURE is used because the lambda returns a
    // value, and the ASSERT macros need a void function.
    p.setStarter([](const QString&, const QString&) -> int32_t {
        ADD_FAILURE() << "nothing may start";
        return 42;
    });
    // 4.02 is in the folder and listed, but the version asked for is not there. That gives -1
    // without a log line, unlike a patch that is found and refused.
    EXPECT_EQ(p.Apply(403000), -1);
    EXPECT_TRUE(logLines().isEmpty());
}

TEST_F(PatchFolder, StartsAPrivateCopyInTheRootFolder)
{
    // The file name and the list both use the short form "4.1.597" while Apply is asked for
    // 401597, so both must be matched by number.
    listPatch("4.1.597", addPatch("4.01.597", patchName("4.1.597")));
    clsPatch& p = finder();
    QString started, folder;
    p.setStarter([&](const QString& f, const QString& d) {
        started = f;
        folder = d;
        return 42;
    });
    // The starter's value comes back unchanged as the result of Apply.
    EXPECT_EQ(p.Apply(401597), 42);
    // The patch gets the root as its working folder, so files it names by relative path are not
    // looked up in the shared folder.
    EXPECT_EQ(folder, "/");
    const QFileInfo copy(started);
    EXPECT_EQ(copy.fileName(), patchName("4.1.597"));
    // section drops the last part of the path. The copy therefore lies in a folder of its own
    // directly below "pelmora" in the cache, not in "pelmora" itself.
    EXPECT_EQ(copy.absoluteDir().absolutePath().section('/', 0, -2), QDir(m_cache.filePath("pelmora")).absolutePath());
    // Qt has separate bits for owner, current user, group and others, and the mask covers all
    // four. Equality with the owner and user bits means group and others have no access to the
    // folder holding the copy.
    EXPECT_EQ(QFileInfo(copy.absolutePath()).permissions() & 0x7777,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadUser |
                  QFileDevice::WriteUser | QFileDevice::ExeUser);
    EXPECT_TRUE(copy.isExecutable());
}

// The real start: a script as the patch writes the marker file only when it is listed and matches.
struct StartCase {
    const char* name;
    bool listed;
    bool changedAfterListing;
    bool groupWritableSettings;
    QString reason; // of the log line; empty when the patch runs
};

class Start : public PatchFolder, public ::testing::WithParamInterface<StartCase> {};

TEST_P(Start, RunsOnlyAListedPatchWhoseCopyMatches)
{
    const StartCase& c = GetParam();
    shelltest::app();
    const QByteArray script = addPatch("4.02");
    if (c.listed)
        listPatch("4.02", script);
    if (c.changedAfterListing)
        addPatch("4.02.1", patchName("4.02")); // other contents under the same name
    // Done after the list is written, so the mode is the one Apply meets when it reads the list.
    if (c.groupWritableSettings)
        ::chmod(QFile::encodeName(settings.filePath()).constData(), 0660);
    clsPatch& p = finder();
    const int32_t result = p.Apply(402000);
    if (c.reason.isEmpty()) {
        // Values up to 32 do not count as a start, so this tells a running patch from the error
        // results. The marker then shows that the script really ran.
        EXPECT_GT(result, 32);
        EXPECT_TRUE(waitForMarker(10000));
        EXPECT_TRUE(logLines().isEmpty());
        return;
    }
    EXPECT_EQ(result, clsPatch::kRefused);
    EXPECT_FALSE(waitForMarker(500));
    ASSERT_FALSE(logLines().isEmpty());
    // The last line is taken because a list that is not used logs a line of its own before this
    // one. Only the beginning is compared, as the text after "its SHA-256 " depends on the
    // contents.
    EXPECT_TRUE(logLines().last().startsWith("--: The patch " + file(patchName("4.02")) + " (version 4.02) is not started: " +
                                             c.reason))
        << logLines().join('\n').toStdString();
    // Nothing is left in the cache.
    EXPECT_TRUE(QDir(m_cache.filePath("pelmora")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

// A list in a file that the group can write counts as no list at all, so the reason is the same as
// for an unlisted patch.
INSTANTIATE_TEST_SUITE_P(
    Table, Start,
    ::testing::Values(StartCase{"ListedAndMatching", true, false, false, ""},
                      StartCase{"Unlisted", false, false, false, "it is not listed"},
                      StartCase{"ChangedAfterListing", true, true, false, "its SHA-256 "},
                      StartCase{"ListInGroupWritableFile", true, false, true, "it is not listed"}),
    [](const auto& info) { return std::string(info.param.name); });

// The shared folder is another user's: between the scan and the start the listed file may be
// swapped for a link or a FIFO. Nothing is read through a link, nothing waits on a FIFO, nothing
// outside the folder runs, and the log line names the file.
struct SwapCase {
    const char* name;
    // A plain function pointer is enough, since the lambdas in the table capture nothing. It gets
    // the place of the patch and the path of the copy outside.
    void (*swap)(const QString& patch, const QString& outside);
    const char* reason;
};

void symlinkTo(const QString& target, const QString& at)
{
    // The target comes first, the place of the link second. The target need not exist, which the
    // dangling link relies on.
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()), 0);
}

class Swapped : public PatchFolder, public ::testing::WithParamInterface<SwapCase> {
protected:
    QTemporaryDir m_outside;
};

TEST_P(Swapped, IsNotStartedAndNothingOutsideIsRead)
{
    shelltest::app();
    const QByteArray script = addPatch("4.02");
    listPatch("4.02", script);
    // The listed contents also lie outside the folder, where the link may point.
    const QString outsideCopy = m_outside.filePath(QStringLiteral("patch.run"));
    // The same contents as the listed patch, so its digest would match. If the link were followed
    // the script would run and write the marker; the refusal can therefore not be put down to the
    // digest.
    writeFile(outsideCopy, script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    clsPatch& p = finder();
    // The finder has scanned while the real file was there and keeps its path. The swap must come
    // after this, as it is the time between scan and start that is tested.
    ASSERT_EQ(p.FileOf(402000), file(patchName("4.02")));
    // Neither symlink nor mkfifo replaces an existing name, so the file has to go first.
    ASSERT_TRUE(QFile::remove(file(patchName("4.02"))));
    GetParam().swap(file(patchName("4.02")), outsideCopy);

    EXPECT_EQ(p.Apply(402000), clsPatch::kRefused);
    EXPECT_FALSE(waitForMarker(500));
    ASSERT_FALSE(logLines().isEmpty());
    EXPECT_TRUE(logLines().last().startsWith("--: The patch " + file(patchName("4.02")) +
                                             " (version 4.02) is not started: " + QString::fromLatin1(GetParam().reason) + "."))
        << logLines().join('\n').toStdString();
    EXPECT_TRUE(QDir(m_cache.filePath("pelmora")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

// Following the link to /dev/zero would give a read that never ends, and opening a FIFO for
// reading normally waits for a writer. Either would hang the test instead of failing it.
INSTANTIATE_TEST_SUITE_P(
    Table, Swapped,
    ::testing::Values(
        SwapCase{"LinkToAnOutsideCopy", [](const QString& patch, const QString& outside) { symlinkTo(outside, patch); },
                 "it is a link, which is not followed"},
        SwapCase{"DanglingLink", [](const QString& patch, const QString& outside) { symlinkTo(outside + ".none", patch); },
                 "it is a link, which is not followed"},
        SwapCase{"Fifo", [](const QString& patch, const QString&) {
                     ASSERT_EQ(::mkfifo(QFile::encodeName(patch).constData(), 0666), 0);
                 },
                 "it is not a regular file"},
        SwapCase{"LinkToAnEndlessDevice", [](const QString& patch, const QString&) { symlinkTo("/dev/zero", patch); },
                 "it is a link, which is not followed"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- CheckPatch: the offer at start-up

class Offer : public PatchFolder {
protected:
    Offer()
    {
        shelltest::app();
        // CheckPatch compares with the version of this Root, so it has to exist before a test
        // calls it.
        State().Root = PelmoraData::Root::create(); // the running release is its Version
        // Whether the program has ended is kept outside the fixture, and a test that answers Yes
        // sets it. It is cleared before and after each test so that none sees another's end.
        ResetProgramEnd();
    }
    ~Offer() override { ResetProgramEnd(); }

    // The newer patch of the running major release, listed with its digest.
    QString newer() const
    {
        const int32_t running = clsPatch::Parse(State().Root->Version());
        // Fifty revisions above the running release: for 4.01.597 that would be 401647, or
        // "4.01.647". Worked out from the running version, so it stays newer when the release
        // changes.
        return clsPatch::PatchID(running + 50);
    }
    // Builds the expected prompt with a finder of its own, because the text holds the date of the
    // patch file. It uses the program's stem and extension, so the files made with kStem and kExt
    // are offered only if these agree.
    QString question(const QString& version) const
    {
        clsPatch p;
        p.setPath(m_shared.path());
        p.setBaseName(kPatchBaseName);
        p.setExtension(kPatchExtension);
        return "A newer Pelmora version has been found. (" + version + " - " +
               ShortDateText(p.PatchDate(clsPatch::Parse(version))) +
               ")\nClick 'Yes' to installere the new Pelmora version.\nClick 'No' to start the old Pelmora version.";
    }

    QList<int> ends;
    // Replaces the step that ends the program with one that notes the status, or the test process
    // itself would end. The list it writes to is declared before it and so outlives it.
    ScopedStartupSteps steps{[this] {
        StartupSteps s;
        s.endProgram = [this](int status) { ends << status; };
        return s;
    }()};
    forms::ScriptedMessageBoxes boxes;
};

TEST_F(Offer, NoReturnsWithoutStartingAnything)
{
    listPatch(newer(), addPatch(newer()));
    boxes.answer(forms::vbNo);
    CheckPatch(m_shared.path());
    ASSERT_EQ(boxes.requests().size(), 1u);
    const forms::MsgBoxRequest& r = boxes.requests()[0];
    EXPECT_EQ(r.title, "Pel Mora Update");
    EXPECT_EQ(r.buttonSet(), forms::vbYesNo);
    EXPECT_EQ(r.icon(), forms::vbQuestion);
    EXPECT_EQ(r.prompt, question(newer()));
    EXPECT_FALSE(ProgramEnded());
    EXPECT_TRUE(ends.isEmpty());
    // ProgramEnded alone would not show a patch that was started all the same, so the marker is
    // waited for as well.
    EXPECT_FALSE(waitForMarker(300));
}

TEST_F(Offer, YesStartsThePatchAndEndsTheProgram)
{
    listPatch(newer(), addPatch(newer()));
    boxes.answer(forms::vbYes);
    CheckPatch(m_shared.path());
    // One box only: after a successful start there is no further message, and the program ends
    // with status 0.
    EXPECT_EQ(boxes.requests().size(), 1u);
    EXPECT_TRUE(ProgramEnded());
    EXPECT_EQ(ends, QList<int>{0});
    EXPECT_TRUE(waitForMarker(10000));
}

TEST_F(Offer, TwoFilesOfOneVersionOfferNothingAndFailNothing)
{
    const QString version = newer();
    listPatch(version, addPatch(version));
    // The zero before the major part gives a second file name with the same version number, so the
    // scan raises. CheckPatch catches that and logs one line, and start-up goes on without an
    // offer.
    addPatch(version, kPatchBaseName + "0" + version + "." + kPatchExtension);
    CheckPatch(m_shared.path()); // no box is scripted: none may come
    EXPECT_TRUE(boxes.requests().empty());
    EXPECT_FALSE(ProgramEnded());
    ASSERT_EQ(logLines().size(), 1);
    EXPECT_TRUE(logLines()[0].startsWith("--: No patch is offered from " + m_shared.path() + ": ")) << logLines()[0].toStdString();
}

TEST_F(Offer, AChangedDigestShowsTheReasonAndStartUpGoesOn)
{
    listPatch(newer(), addPatch(newer()));
    // Writes other contents under the listed name, so the digest no longer matches. "changed" is
    // just text for the script, not a version.
    addPatch("changed", patchName(newer()));
    // Two boxes are expected, in this order: the offer, answered Yes, and then the reason why the
    // patch was not started.
    boxes.answer(forms::vbYes);
    boxes.answer(forms::vbOK);
    CheckPatch(m_shared.path());
    ASSERT_EQ(boxes.requests().size(), 2u);
    const forms::MsgBoxRequest& r = boxes.requests()[1];
    EXPECT_EQ(r.title, "Pel Mora Update");
    EXPECT_EQ(r.buttonSet(), forms::vbOKOnly);
    EXPECT_TRUE(r.prompt.startsWith("The patch " + file(patchName(newer())) + " (version " + newer() +
                                    ") is not started: its SHA-256 "))
        << r.prompt.toStdString();
    // A refused patch must not end the program; the user goes on with the version already
    // installed.
    EXPECT_FALSE(ProgramEnded());
    EXPECT_FALSE(waitForMarker(300));
}

TEST_F(Offer, AMissingFolderOffersNothing)
{
    // The scan raises for a missing folder. Here that becomes a single log line and no box, so a
    // shared folder that is out of reach does not stop start-up.
    CheckPatch(m_shared.filePath("missing"));
    EXPECT_TRUE(boxes.requests().empty());
    EXPECT_EQ(logLines().size(), 1);
}

} // namespace
