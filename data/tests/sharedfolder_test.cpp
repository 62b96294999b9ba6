// The file engine's switch journal, copies and lock files in a shared folder that another login
// may write: hostile journals are refused without touching anything, planted links are never
// written through, copies of killed runs go and copies being written stay, and a folder where
// nothing can be made fails at once naming it. One login here; the office label runs two.
#include "connection/database.h"
#include "data/StgMSJET.h"
#include "data/modPelmoraData.h"
#include "data/schema/schema.h"
#include "data/tests/sessiontest.h"
#include "data/tests/suite.h"
#include "platform/ado/ado.h"
#include "platform/com/comerror.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace PelmoraData;
using com::Variant;

namespace {

ado::ConnectionPtr openPlain(const QString& path)
{
    auto c = std::make_shared<ado::Connection>();
    c->setProvider(ado::kJetProvider);
    c->setProperty(QStringLiteral("Data Source"), Variant(path));
    c->Open();
    return c;
}

QStringList groupsIn(const QString& path)
{
    auto c = openPlain(path);
    ado::RecordsetPtr rs = c->Execute(QStringLiteral("SELECT GroupText FROM T_Groups ORDER BY GroupText"));
    QStringList names;
    for (; !rs->isEOF(); rs->MoveNext())
        names << com::CStr(rs->fields().Item(0).Value());
    rs->Close();
    c->Close();
    return names;
}

void addGroup(const QString& path, const QString& name)
{
    auto c = openPlain(path);
    c->Execute(QStringLiteral("INSERT INTO T_Groups (GroupText) VALUES ('%1')").arg(name));
    c->Close();
}

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

bool makeLink(const QString& target, const QString& link)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0;
}

// Every entry under a folder, links as links, with a digest of each file's bytes.
QStringList treeOf(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        QString line = path.mid(folder.size());
        if (info.isSymLink())
            line += QStringLiteral(" -> ") + info.symLinkTarget();
        else if (info.isFile())
            line += QLatin1Char(' ') + QString::fromLatin1(QCryptographicHash::hash(bytesOf(path), QCryptographicHash::Sha1).toHex());
        out << line;
    }
    out.sort();
    return out;
}

// A shared folder holding a database and its data link, beside a folder of the user's own files
// that nothing done in the shared folder may change.
class SharedFolder : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        ASSERT_TRUE(QDir(root.path()).mkdir(QStringLiteral("shared")));
        ASSERT_TRUE(QDir(root.path()).mkdir(QStringLiteral("home")));
        shared = root.filePath(QStringLiteral("shared"));
        home = root.filePath(QStringLiteral("home"));
        ASSERT_TRUE(writeFile(outside(QStringLiteral("notes.txt")), "the user's notes\n"));
        ASSERT_TRUE(writeFile(outside(QStringLiteral("notes.txt-journal")), "a companion\n"));
        ASSERT_TRUE(writeFile(outside(QStringLiteral(".bashrc")), "export PATH\n"));
        ASSERT_TRUE(writeFile(outside(QStringLiteral("attacker.txt")), "planted\n"));
        Schema::createFromTemplate(QStringLiteral(PELMORA_EMPTY_TEMPLATE), file(QStringLiteral("Pelmora.mdb")), QString());
        auto db = std::make_shared<Velkor::Database>();
        db->setProvider(ado::kJetProvider);
        db->setName(file(QStringLiteral("Pelmora.mdb")));
        QString link = file(QStringLiteral("Pelmora.udl"));
        db->WriteStorage(link);
        homeBefore = treeOf(home);
        databaseBefore = bytesOf(file(QStringLiteral("Pelmora.mdb")));
        linkBefore = bytesOf(file(QStringLiteral("Pelmora.udl")));
    }
    QString file(const QString& name) const { return QDir(shared).filePath(name); }
    QString outside(const QString& name) const { return QDir(home).filePath(name); }
    QString journal() const { return file(QStringLiteral("Pelmora.switch")); }
    QStringList refusedJournals() const
    {
        return QDir(shared).entryList({QStringLiteral("Pelmora.switch.refused-*")}, QDir::AllEntries | QDir::System);
    }
    // A journal as the switch writes it (names of the folder), with lines replaced or dropped.
    QByteArray journalText(const QHash<QString, QString>& changes) const
    {
        QList<std::pair<QString, QString>> lines = {
            {QStringLiteral("Source"), QStringLiteral("Pelmora.mdb")},
            {QStringLiteral("Legacy"), QStringLiteral("0")},
            {QStringLiteral("Old"), QStringLiteral("Old.Pelmora.240131.093005.mdb")},
            {QStringLiteral("Converted"), QStringLiteral("Pelmora.240131.093005.mdb")},
            {QStringLiteral("Final"), QStringLiteral("Pelmora.mdb")},
            {QStringLiteral("Link"), QStringLiteral("Pelmora.udl")},
            {QStringLiteral("Connection"),
             QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1").arg(file(QStringLiteral("Pelmora.mdb")))},
            {QStringLiteral("End"), QStringLiteral("1")}};
        QByteArray text;
        for (const auto& [key, value] : lines) {
            const QString v = changes.value(key, value);
            if (v != QStringLiteral("<drop>"))
                text += (key + QLatin1Char('=') + v + QLatin1Char('\n')).toUtf8();
        }
        return text;
    }

    datatest::MachineSettings settings;
    QTemporaryDir root;
    QString shared, home;
    QStringList homeBefore;
    QByteArray databaseBefore, linkBefore;
};

// A journal that another login may have planted, and what it would make the switch do.
struct HostileJournal {
    const char* name;
    // What the test puts at Pelmora.switch (given the fixture).
    std::function<void(SharedFolder&)> plant;
};

class RefusedJournal : public SharedFolder, public ::testing::WithParamInterface<HostileJournal> {};

TEST_P(RefusedJournal, IsSetAsideNamedOnceAndNothingOutsideOrInsideChanges)
{
    GetParam().plant(*this);
    const bool converted = QFileInfo::exists(file(QStringLiteral("Pelmora.240131.093005.mdb")));
    QString text;
    EXPECT_EQ(datatest::errorOf([&] { FinishPendingSwitch(shared); }, &text), 75);
    EXPECT_TRUE(text.contains(journal())) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("refused"))) << text.toStdString();
    EXPECT_EQ(treeOf(home), homeBefore);
    EXPECT_EQ(bytesOf(file(QStringLiteral("Pelmora.mdb"))), databaseBefore);
    EXPECT_EQ(bytesOf(file(QStringLiteral("Pelmora.udl"))), linkBefore);
    EXPECT_EQ(converted, QFileInfo::exists(file(QStringLiteral("Pelmora.240131.093005.mdb"))));
    // Set aside under a name that says so, and said once: the next start finds nothing.
    EXPECT_FALSE(QFileInfo(journal()).exists() || QFileInfo(journal()).isSymLink());
    EXPECT_EQ(refusedJournals().size(), 1) << refusedJournals().join(u' ').toStdString();
    EXPECT_EQ(datatest::errorOf([&] { EXPECT_FALSE(FinishPendingSwitch(shared)); }), 0);
}

void plantText(SharedFolder& f, const QHash<QString, QString>& changes)
{
    ASSERT_TRUE(writeFile(f.journal(), f.journalText(changes)));
}

const HostileJournal kHostileJournals[] = {
    // The roll-back would remove the user's file and its companions.
    {"ConvertedOutsideWithSourceAndNoOld",
     [](SharedFolder& f) {
         plantText(f, {{QStringLiteral("Converted"), f.outside(QStringLiteral("notes.txt"))},
                       {QStringLiteral("Old"), f.file(QStringLiteral("Old.Pelmora.mdb"))}});
     }},
    // The completion would rename the planted file over the user's own.
    {"EmptySourceFinalOutside",
     [](SharedFolder& f) {
         plantText(f, {{QStringLiteral("Source"), QString()},
                       {QStringLiteral("Old"), QString()},
                       {QStringLiteral("Converted"), f.outside(QStringLiteral("attacker.txt"))},
                       {QStringLiteral("Final"), f.outside(QStringLiteral(".bashrc"))},
                       {QStringLiteral("Connection"), QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1")
                                                          .arg(f.outside(QStringLiteral(".bashrc")))}});
     }},
    // A data link written outside.
    {"LinkOutside",
     [](SharedFolder& f) {
         plantText(f, {{QStringLiteral("Source"), QString()},
                       {QStringLiteral("Old"), QString()},
                       {QStringLiteral("Converted"), QString()},
                       {QStringLiteral("Final"), QString()},
                       {QStringLiteral("Link"), f.outside(QStringLiteral("pelmora.udl"))},
                       {QStringLiteral("Connection"), QStringLiteral("Provider=SQLOLEDB;Data Source=server")}});
     }},
    // Another link of the folder is not the folder's data link.
    {"LinkNotTheDataLink",
     [](SharedFolder& f) {
         plantText(f, {{QStringLiteral("Link"), QStringLiteral("Other.udl")}});
     }},
    // The link would name a file database outside the folder.
    {"ConnectionNamesAFileOutside",
     [](SharedFolder& f) {
         ASSERT_TRUE(writeFile(f.file(QStringLiteral("Pelmora.240131.093005.mdb")), "converted"));
         ASSERT_TRUE(writeFile(f.file(QStringLiteral("Old.Pelmora.240131.093005.mdb")), "old"));
         plantText(f, {{QStringLiteral("Connection"), QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1")
                                                          .arg(f.outside(QStringLiteral("notes.txt")))}});
     }},
    // A way out of the folder through "..".
    {"DotDot",
     [](SharedFolder& f) {
         plantText(f, {{QStringLiteral("Converted"), f.file(QStringLiteral("../home/notes.txt"))},
                       {QStringLiteral("Old"), QStringLiteral("Old.Pelmora.mdb")}});
     }},
    {"BareDotDot",
     [](SharedFolder& f) {
         plantText(f, {{QStringLiteral("Converted"), QStringLiteral("..")},
                       {QStringLiteral("Old"), QStringLiteral("Old.Pelmora.mdb")}});
     }},
    // A name of the folder that is a link to the user's file.
    {"SourceIsALinkOutside",
     [](SharedFolder& f) {
         ASSERT_TRUE(makeLink(f.outside(QStringLiteral("notes.txt")), f.file(QStringLiteral("Linked.mdb"))));
         ASSERT_TRUE(writeFile(f.file(QStringLiteral("Pelmora.240131.093005.mdb")), "converted"));
         plantText(f, {{QStringLiteral("Source"), QStringLiteral("Linked.mdb")}});
     }},
    {"FinalIsADanglingLink",
     [](SharedFolder& f) {
         ASSERT_TRUE(makeLink(f.outside(QStringLiteral("made.txt")), f.file(QStringLiteral("New.mdb"))));
         ASSERT_TRUE(writeFile(f.file(QStringLiteral("Pelmora.240131.093005.mdb")), "converted"));
         ASSERT_TRUE(writeFile(f.file(QStringLiteral("Old.Pelmora.240131.093005.mdb")), "old"));
         plantText(f, {{QStringLiteral("Final"), QStringLiteral("New.mdb")},
                       {QStringLiteral("Connection"), QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1")
                                                          .arg(f.file(QStringLiteral("New.mdb")))}});
     }},
    // A journal cut before its last line is not taken as whole: the roll-back it records would
    // remove the converted file.
    {"WithoutEnd",
     [](SharedFolder& f) {
         ASSERT_TRUE(writeFile(f.file(QStringLiteral("Pelmora.240131.093005.mdb")), "converted"));
         plantText(f, {{QStringLiteral("End"), QStringLiteral("<drop>")}});
     }},
    // Would hang every start.
    {"Fifo", [](SharedFolder& f) { ASSERT_EQ(::mkfifo(QFile::encodeName(f.journal()).constData(), 0660), 0); }},
    // Would grow memory without bound.
    {"LinkToAnEndlessFile", [](SharedFolder& f) { ASSERT_TRUE(makeLink(QStringLiteral("/dev/urandom"), f.journal())); }},
    {"Huge",
     [](SharedFolder& f) {
         QByteArray text = f.journalText({});
         text.prepend(QByteArray(1 << 20, '\n'));
         ASSERT_TRUE(writeFile(f.journal(), text));
     }},
};

INSTANTIATE_TEST_SUITE_P(Planted, RefusedJournal, ::testing::ValuesIn(kHostileJournals),
                         [](const ::testing::TestParamInfo<HostileJournal>& info) { return std::string(info.param.name); });

// A switch whose source was set aside already is completed, never rolled back: the converted
// copy (with its marker row) becomes the database, although the source still has its name.
TEST_F(SharedFolder, ASwitchWhoseSourceWasSetAsideIsCompletedNotRolledBack)
{
    const QString converted = file(QStringLiteral("Pelmora.240131.093005.mdb"));
    ASSERT_TRUE(QFile::copy(file(QStringLiteral("Pelmora.mdb")), converted));
    addGroup(converted, QStringLiteral("Converted marker"));
    ASSERT_TRUE(QFile::copy(file(QStringLiteral("Pelmora.mdb")), file(QStringLiteral("Old.Pelmora.240131.093005.mdb"))));
    ASSERT_TRUE(writeFile(journal(), journalText({})));
    EXPECT_TRUE(FinishPendingSwitch(shared));
    EXPECT_TRUE(groupsIn(file(QStringLiteral("Pelmora.mdb"))).contains(QStringLiteral("Converted marker")));
    EXPECT_FALSE(QFileInfo::exists(converted));
    EXPECT_FALSE(QFileInfo::exists(journal()));
    EXPECT_TRUE(refusedJournals().isEmpty());
    EXPECT_EQ(treeOf(home), homeBefore);
}

// The switch as the configuration tool runs it: its journal records names of the folder, and a
// switch with a file outside the folder is refused before anything changes.
TEST_F(SharedFolder, ASwitchRunsInTheFolderAndRefusesAFileOutsideIt)
{
    const QString converted = file(QStringLiteral("Pelmora.240131.093005.mdb"));
    ASSERT_TRUE(QFile::copy(file(QStringLiteral("Pelmora.mdb")), converted));
    addGroup(converted, QStringLiteral("Converted marker"));
    DatabaseSwitch change;
    change.source = file(QStringLiteral("Pelmora.mdb"));
    change.old = file(QStringLiteral("Old.Pelmora.240131.093005.mdb"));
    change.converted = converted;
    change.final = file(QStringLiteral("Pelmora.mdb"));
    change.link = file(QStringLiteral("Pelmora.udl"));
    change.connection = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1").arg(change.final);

    DatabaseSwitch away = change;
    away.old = outside(QStringLiteral("Old.mdb"));
    QString text;
    EXPECT_EQ(datatest::errorOf([&] { RunDatabaseSwitch(away); }, &text), 75);
    EXPECT_TRUE(text.contains(outside(QStringLiteral("Old.mdb")))) << text.toStdString();
    EXPECT_FALSE(QFileInfo::exists(journal()));
    EXPECT_TRUE(QFileInfo::exists(converted));
    EXPECT_EQ(treeOf(home), homeBefore);

    RunDatabaseSwitch(change);
    EXPECT_TRUE(groupsIn(file(QStringLiteral("Pelmora.mdb"))).contains(QStringLiteral("Converted marker")));
    EXPECT_FALSE(groupsIn(change.old).contains(QStringLiteral("Converted marker")));
    EXPECT_FALSE(QFileInfo::exists(journal()));
}

// A journal planted as a dangling link is replaced, never written through.
TEST_F(SharedFolder, TheJournalIsNeverWrittenThroughALink)
{
    ASSERT_TRUE(makeLink(outside(QStringLiteral("journal.txt")), journal()));
    DatabaseSwitch change;
    change.link = file(QStringLiteral("Pelmora.udl"));
    change.connection = QStringLiteral("Provider=SQLOLEDB;Data Source=server");
    EXPECT_EQ(datatest::errorOf([&] { RunDatabaseSwitch(change); }), 75);
    EXPECT_FALSE(QFileInfo::exists(outside(QStringLiteral("journal.txt"))));
    EXPECT_EQ(treeOf(home), homeBefore);
}

// A lock file planted as a link (to a file that does not exist yet) is made anew in the folder;
// nothing is created at its target.
TEST_F(SharedFolder, LockFilesPlantedAsLinksAreNeverFollowed)
{
    ASSERT_TRUE(makeLink(outside(QStringLiteral("switch-lock")), file(QStringLiteral("Pelmora.switch.lock"))));
    ASSERT_TRUE(makeLink(outside(QStringLiteral("copy-lock")), file(QStringLiteral("Pelmora.mdb.part0000abcd.lock"))));
    ASSERT_TRUE(writeFile(file(QStringLiteral("Pelmora.mdb.part0000abcd")), "a killed run's copy"));
    EXPECT_FALSE(FinishPendingSwitch(shared));
    EXPECT_EQ(treeOf(home), homeBefore);
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("Pelmora.mdb.part0000abcd"))));
    EXPECT_EQ(QDir(shared).entryList({QStringLiteral("*.lock")}, QDir::AllEntries | QDir::System), QStringList());
}

// A copy whose writer still holds its lock stays; one whose writer is gone (its lock held by
// nobody, or missing) goes with its journal and lock.
TEST_F(SharedFolder, LeftoverCopiesGoAndACopyBeingWrittenStays)
{
    CopyBeside held(file(QStringLiteral("Backup.mdb")));
    const QString dest = held.create();
    ASSERT_TRUE(writeFile(dest, "being written"));
    for (const char* name : {"Old.mdb.part0123abcd", "Old.mdb.part0123abcd-journal", "Old.mdb.part0123abcd.lock",
                             "Other.mdb.part89abcdef"})
        ASSERT_TRUE(writeFile(file(QLatin1String(name)), "left by a killed run"));
    RemoveLeftoverCopies(shared);
    EXPECT_EQ(bytesOf(held.path()), QByteArray("being written"));
    EXPECT_TRUE(QFileInfo::exists(held.path() + QStringLiteral(".lock")));
    EXPECT_EQ(QDir(shared).entryList({QStringLiteral("Old.mdb*"), QStringLiteral("Other.mdb*")}, QDir::AllEntries),
              QStringList());
    EXPECT_TRUE(held.putInPlace(false));
    EXPECT_EQ(bytesOf(file(QStringLiteral("Backup.mdb"))), QByteArray("being written"));
}

// A lock left by another login's killed run of an earlier release (0600, so this login may not
// open it) does not keep that run's copy for good: only a held lock counts. Needs a second user
// id, so it runs only where the tests run as root.
TEST_F(SharedFolder, ALeftoverLockAnotherLoginCannotOpenDoesNotKeepItsCopy)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as a second user id";
    ASSERT_EQ(::chmod(QFile::encodeName(root.path()).constData(), 0711), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0777), 0);
    ASSERT_TRUE(writeFile(file(QStringLiteral("Old.mdb.part0123abcd")), "left by a killed run"));
    ASSERT_TRUE(writeFile(file(QStringLiteral("Old.mdb.part0123abcd.lock")), ""));
    ASSERT_EQ(::chmod(QFile::encodeName(file(QStringLiteral("Old.mdb.part0123abcd.lock"))).constData(), 0600), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The other login: an unprivileged id of no group.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0)
            ::_exit(2);
        RemoveLeftoverCopies(shared);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("Old.mdb.part0123abcd"))));
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("Old.mdb.part0123abcd.lock"))));
}

// A link planted under the copy's name once its lock exists is replaced by the copy itself, and
// a name swapped after the copy was made is not put in place.
TEST_F(SharedFolder, ACopyIsNeverWrittenThroughALinkPlantedUnderItsName)
{
    {
        CopyBeside copy(file(QStringLiteral("AUTOBAK.Pelmora.mdb")));
        ASSERT_TRUE(makeLink(outside(QStringLiteral("raced.txt")), copy.path()));
        ASSERT_TRUE(writeFile(copy.create(), "the copy"));
        EXPECT_TRUE(copy.putInPlace(true));
    }
    EXPECT_FALSE(QFileInfo(file(QStringLiteral("AUTOBAK.Pelmora.mdb"))).isSymLink());
    EXPECT_EQ(bytesOf(file(QStringLiteral("AUTOBAK.Pelmora.mdb"))), QByteArray("the copy"));
    {
        CopyBeside copy(file(QStringLiteral("Second.mdb")));
        ASSERT_TRUE(writeFile(copy.create(), "the copy"));
        ASSERT_TRUE(QFile::remove(copy.path()));
        ASSERT_TRUE(makeLink(outside(QStringLiteral("notes.txt")), copy.path()));
        EXPECT_FALSE(copy.putInPlace(true));
    }
    EXPECT_FALSE(QFileInfo(file(QStringLiteral("Second.mdb"))).exists() ||
                 QFileInfo(file(QStringLiteral("Second.mdb"))).isSymLink());
    EXPECT_EQ(treeOf(home), homeBefore);
}

// The file engine's backup into a folder where nothing can be made fails at once, naming it.
struct UnwritableFolder {
    const char* name;
    std::function<QString(SharedFolder&)> backup; // the backup's file
};

class BackupIntoUnwritableFolder : public SharedFolder, public ::testing::WithParamInterface<UnwritableFolder> {};

TEST_P(BackupIntoUnwritableFolder, RaisesNamingTheFolderAtOnce)
{
    const QString backup = GetParam().backup(*this);
    auto database = std::make_shared<Velkor::Database>();
    database->setName(file(QStringLiteral("Pelmora.mdb")));
    StgMSJET storage;
    storage.setDatabase(database);
    QString text;
    EXPECT_EQ(datatest::errorOf([&] { storage.Backup(backup); }, &text), 75);
    EXPECT_TRUE(text.contains(FolderOf(backup))) << text.toStdString();
}

const UnwritableFolder kUnwritableFolders[] = {
    {"Missing", [](SharedFolder& f) { return f.outside(QStringLiteral("missing/Backup.mdb")); }},
    {"ARegularFile",
     [](SharedFolder& f) { return f.outside(QStringLiteral("notes.txt")) + QStringLiteral("/Backup.mdb"); }},
    // A folder that takes no new file, whoever asks.
    {"RefusesNewFiles", [](SharedFolder&) { return QStringLiteral("/proc/Backup.mdb"); }},
};

INSTANTIATE_TEST_SUITE_P(Folders, BackupIntoUnwritableFolder, ::testing::ValuesIn(kUnwritableFolders),
                         [](const ::testing::TestParamInfo<UnwritableFolder>& info) { return std::string(info.param.name); });

// The daily backup's name planted as a link (to the database itself, or outside) is refused once,
// naming it, and set aside; the next backup is made under the free name and nothing outside
// changes.
TEST_F(SharedFolder, ABackupNamePlantedAsALinkIsRefusedOnceAndNeverWrittenThrough)
{
    for (const QString& target : {file(QStringLiteral("Pelmora.mdb")), outside(QStringLiteral("notes.txt"))}) {
        const QString backup = file(QStringLiteral("AUTOBAK.Pelmora.mdb"));
        QFile::remove(backup);
        ASSERT_TRUE(makeLink(target, backup));
        auto database = std::make_shared<Velkor::Database>();
        database->setName(file(QStringLiteral("Pelmora.mdb")));
        StgMSJET storage;
        storage.setDatabase(database);
        QString text;
        EXPECT_EQ(datatest::errorOf([&] { storage.Backup(QStringLiteral("AUTOBAK.Pelmora.mdb")); }, &text), 75);
        EXPECT_TRUE(text.contains(backup)) << text.toStdString();
        EXPECT_FALSE(QFileInfo(backup).isSymLink());
        EXPECT_TRUE(storage.Backup(QStringLiteral("AUTOBAK.Pelmora.mdb")));
        EXPECT_FALSE(QFileInfo(backup).isSymLink());
        EXPECT_TRUE(QFileInfo(backup).isFile());
        EXPECT_EQ(bytesOf(file(QStringLiteral("Pelmora.mdb"))), databaseBefore);
        EXPECT_EQ(treeOf(home), homeBefore);
    }
}

// Files made in a folder that a group shares are writable by the group, whatever the umask; in a
// private folder they stay the owner's.
class FolderMode : public SharedFolder, public ::testing::WithParamInterface<std::pair<mode_t, mode_t>> {};

TEST_P(FolderMode, BackupsAndLocksGetTheFoldersMode)
{
    const auto [folderMode, fileMode] = GetParam();
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), folderMode), 0);
    for (const mode_t mask : {mode_t(022), mode_t(007), mode_t(077)}) {
        const mode_t saved = ::umask(mask);
        QFile::remove(file(QStringLiteral("AUTOBAK.Pelmora.mdb")));
        auto database = std::make_shared<Velkor::Database>();
        database->setName(file(QStringLiteral("Pelmora.mdb")));
        StgMSJET storage;
        storage.setDatabase(database);
        const bool made = storage.Backup(QStringLiteral("AUTOBAK.Pelmora.mdb"));
        CopyBeside copy(file(QStringLiteral("Held.mdb")));
        struct stat lock {};
        const int locked = ::stat(QFile::encodeName(copy.path() + QStringLiteral(".lock")).constData(), &lock);
        ::umask(saved);
        EXPECT_TRUE(made);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(file(QStringLiteral("AUTOBAK.Pelmora.mdb"))).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, fileMode) << "umask " << mask;
        ASSERT_EQ(locked, 0);
        EXPECT_EQ(lock.st_mode & 0777, fileMode) << "umask " << mask;
    }
}

INSTANTIATE_TEST_SUITE_P(Folders, FolderMode,
                         ::testing::Values(std::pair<mode_t, mode_t>{02770, 0660}, std::pair<mode_t, mode_t>{0700, 0600}),
                         [](const ::testing::TestParamInfo<std::pair<mode_t, mode_t>>& info) {
                             return info.param.first == 02770 ? std::string("GroupShared") : std::string("Private");
                         });

} // namespace
