/*
 * Runs the preparation against real files in a temporary home and checks what it leaves on disk,
 * in the settings and in the log. The fixture points the private and the resolved settings path at
 * the same file, so by default the run regards the installation as its own; tests change the paths
 * to reach the other outcomes. Databases are checked by opening them with a key, and "nothing
 * changed" by comparing snapshots of all files. PELMORA_EMPTY_TEMPLATE must be defined by the
 * build as the path of the template.
 */
#include "config/prepare/prepare.h"

#include "connection/database.h"
#include "data/schema/schema.h"
#include "platform/ado/ado.h"
#include "platform/registry/settingsstore.h"
#include "platform/win32/applog.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Has to be the same key path as in prepare.cpp, or the tests would read settings the run never
// writes.
const QString kKey = QStringLiteral("SOFTWARE\\Travin Software\\Pelmora");

// A failed stat gives 0xFFFF, which no masked mode can equal, so a missing file fails every
// comparison with an expected mode.
unsigned modeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 0777) : 0xFFFF;
}

// A file that cannot be opened looks like an empty one; tests that need the file check for that
// separately.
QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// False for any failure, so a positive check shows that the key fits, while a negative one is
// meaningful only beside a positive one on the same file.
bool opens(const QString& file, const QString& key)
{
    try {
        auto db = std::make_shared<Velkor::Database>();
        db->setProvider(ado::kJetProvider);
        db->setName(file);
        db->setPassword(key);
        db->Connection()->Open();
        db->Connection()->Close();
        return true;
    } catch (...) {
        return false;
    }
}

// A home of its own: config and data folders in a temporary folder.
class PrepareTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        paths.privateFile = home.filePath("config/pelmora/machine.ini");
        // Equal paths are what makes the run treat the installation as private.
        paths.settings = paths.privateFile;
        paths.sharedFolder = home.filePath("data/pelmora/shared");
        paths.templateFile = QStringLiteral(PELMORA_EMPTY_TEMPLATE);
        log = std::make_shared<win32::MemoryLogSink>();
        // Captures log entries from here on, so that a test can search them for the key.
        scope = std::make_unique<win32::ScopedAppLogSink>(log);
    }
    // A new store for each call, so checks after a run do not depend on an object made before it.
    registry::SettingsStore store() const { return registry::SettingsStore(paths.settings); }
    QString key() const { return store().text(kKey, "DatabasePassword"); }
    QString shared(const char* name) const { return QDir(paths.sharedFolder).filePath(QString::fromLatin1(name)); }
    // Every file under the temporary home with its contents.
    QMap<QString, QByteArray> snapshot() const
    {
        QMap<QString, QByteArray> files;
        QDirIterator it(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next();
            // The modification time is appended to the contents, so a file rewritten with the same
            // bytes still shows up as a change when its time differs.
            files.insert(f, contents(f) + QByteArray::number(QFileInfo(f).lastModified().toMSecsSinceEpoch()));
        }
        return files;
    }

    QTemporaryDir home;
    prepare::Paths paths;
    std::shared_ptr<win32::MemoryLogSink> log;
    // Declared last and so destroyed first: the log sink is put back before the log and the
    // temporary home go away.
    std::unique_ptr<win32::ScopedAppLogSink> scope;
};

TEST_F(PrepareTest, AFreshRunMakesAPrivateInstallation)
{
    const prepare::Result r = prepare::run(paths);
    ASSERT_EQ(r.kind, prepare::Result::Prepared) << r.message.toStdString();
    EXPECT_EQ(modeOf(QFileInfo(paths.settings).absolutePath()), 0700u);
    EXPECT_EQ(modeOf(paths.sharedFolder), 0700u);
    EXPECT_EQ(modeOf(paths.settings), 0600u);

    const QString k = key();
    ASSERT_EQ(k.size(), 64); // 256 bits, hex
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{64}$").match(k).hasMatch());
    EXPECT_EQ(store().text(kKey, "SharedFolder"), paths.sharedFolder);
    EXPECT_TRUE(opens(shared("Pelmora.mdb"), k));
    // Without this check a database that ignores its password would pass the line above.
    EXPECT_FALSE(opens(shared("Pelmora.mdb"), "wrong"));

    // The data link names the database and carries no key.
    const QByteArray link = contents(shared("Pelmora.udl"));
    ASSERT_FALSE(link.isEmpty());
    EXPECT_FALSE(link.contains(k.toLatin1()));
    // The link is searched twice, as single bytes and as UTF-16 text, since a key stored in
    // two-byte characters would escape the byte search. Half the byte count is the number of
    // UTF-16 units.
    EXPECT_FALSE(QString::fromUtf16(reinterpret_cast<const char16_t*>(link.constData()), link.size() / 2).contains(k));
    QString udl = shared("Pelmora.udl");
    auto db = std::make_shared<Velkor::Database>();
    // Reading the link back through the library shows that it can be used, not merely that it
    // exists.
    db->ReadStorage(udl);
    EXPECT_EQ(com::CStr(db->Connection()->Property(QStringLiteral("Data Source"))), shared("Pelmora.mdb"));

    // The key is in no other file and in no log entry or message.
    const auto files = snapshot();
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        // The settings file is the one place where the key belongs.
        if (it.key() != paths.settings) {
            EXPECT_FALSE(it.value().contains(k.toLatin1())) << it.key().toStdString();
        }
    }
    for (const auto& e : log->entries())
        EXPECT_FALSE(e.text.contains(k)) << e.text.toStdString();
    EXPECT_FALSE(r.message.contains(k));
}

TEST_F(PrepareTest, ASecondRunChangesNothing)
{
    ASSERT_EQ(prepare::run(paths).kind, prepare::Result::Prepared);
    const auto before = snapshot();
    // The first run stored SharedFolder and the link, so this one returns before taking the lock
    // or touching a mode.
    EXPECT_EQ(prepare::run(paths).kind, prepare::Result::NothingToDo);
    EXPECT_EQ(snapshot(), before);
}

// Each case stops the run after one of its steps; the next run completes it with the same key.
struct Interruption {
    // The flags tell which files survive the interruption: false for database or link means that
    // the file is removed before the second run.
    const char* name;
    bool database;
    bool link;
};

class InterruptedPrepare : public PrepareTest, public ::testing::WithParamInterface<Interruption> {};

TEST_P(InterruptedPrepare, IsCompletedWithTheSameKey)
{
    ASSERT_EQ(prepare::run(paths).kind, prepare::Result::Prepared);
    const QString k = key();
    registry::SettingsStore s = store();
    // Removed in every case: with SharedFolder and the link both present, the run would report
    // NothingToDo instead of completing the steps.
    s.deleteValue(kKey, "SharedFolder");
    if (!GetParam().link)
        QFile::remove(shared("Pelmora.udl"));
    if (!GetParam().database)
        QFile::remove(shared("Pelmora.mdb"));

    const prepare::Result r = prepare::run(paths);
    ASSERT_EQ(r.kind, prepare::Result::Prepared) << r.message.toStdString();
    EXPECT_EQ(key(), k);
    EXPECT_TRUE(opens(shared("Pelmora.mdb"), k));
    EXPECT_TRUE(QFileInfo::exists(shared("Pelmora.udl")));
    EXPECT_EQ(store().text(kKey, "SharedFolder"), paths.sharedFolder);
    // Exactly the database and the link: a leftover ".new" file or a database wrongly set aside
    // would raise the count.
    EXPECT_EQ(QDir(paths.sharedFolder).entryList(QDir::Files).size(), 2) << QDir(paths.sharedFolder).entryList(QDir::Files).join(' ').toStdString();
}

// The last argument names each case after its step, so a failure report shows where the run was
// interrupted.
INSTANTIATE_TEST_SUITE_P(Steps, InterruptedPrepare,
                         ::testing::Values(Interruption{"AfterTheKey", false, false},
                                           Interruption{"AfterTheDatabase", true, false},
                                           Interruption{"AfterTheDataLink", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PrepareTest, ALeftoverDatabaseIsSetAsideNeverDeleted)
{
    ASSERT_TRUE(QDir().mkpath(paths.sharedFolder));
    // No settings exist yet, so the run makes a fresh key that cannot open this database.
    PelmoraData::Schema::createFromTemplate(paths.templateFile, shared("Pelmora.mdb"), "another key");
    const QByteArray old = contents(shared("Pelmora.mdb"));

    ASSERT_EQ(prepare::run(paths).kind, prepare::Result::Prepared);
    EXPECT_TRUE(opens(shared("Pelmora.mdb"), key()));
    const QStringList aside = QDir(paths.sharedFolder).entryList({"Pelmora.mdb.*"}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_TRUE(QRegularExpression("^Pelmora\\.mdb\\.\\d{8}-\\d{6}$").match(aside[0]).hasMatch()) << aside[0].toStdString();
    // Equal bytes show that the attempt to open the old database with the wrong key did not alter
    // it.
    EXPECT_EQ(contents(QDir(paths.sharedFolder).filePath(aside[0])), old);
}

TEST_F(PrepareTest, WiderModesAreNarrowedBeforeTheKeyIsWritten)
{
    const QString config = QFileInfo(paths.settings).absolutePath();
    ASSERT_TRUE(QDir().mkpath(config));
    ASSERT_EQ(::chmod(QFile::encodeName(config).constData(), 0755), 0);
    {
        // The block ends the store's life before the mode is widened and the run opens the same
        // file.
        registry::SettingsStore s = store();
        s.setNumber(kKey, "Logging", 2);
    }
    // Widened only after the setting is written, so the run meets an existing file with mode 0644
    // and has to narrow it.
    ASSERT_EQ(::chmod(QFile::encodeName(paths.settings).constData(), 0644), 0);
    ASSERT_EQ(prepare::run(paths).kind, prepare::Result::Prepared);
    EXPECT_EQ(modeOf(config), 0700u);
    EXPECT_EQ(modeOf(paths.settings), 0600u);
    EXPECT_EQ(store().number(kKey, "Logging"), 2); // what was there stays
}

TEST_F(PrepareTest, AnExplicitOrSystemInstallationIsLeftAlone)
{
    paths.settings = home.filePath("elsewhere/machine.ini");
    const prepare::Result r = prepare::run(paths);
    EXPECT_EQ(r.kind, prepare::Result::NothingToDo);
    // The snapshot lists files only, so the shared folder gets a check of its own below.
    EXPECT_TRUE(snapshot().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(paths.sharedFolder));

    // The private path however chosen (here through a detour) is still the private one.
    paths.settings = home.filePath("config/pelmora/../pelmora/machine.ini");
    // Cleaning turns "config/pelmora/../pelmora" into "config/pelmora", so both paths compare
    // equal and the installation is made.
    EXPECT_EQ(prepare::run(paths).kind, prepare::Result::Prepared);
}

TEST_F(PrepareTest, AnInstallationWithItsDataLinkIsLeftAlone)
{
    QTemporaryDir other;
    QFile link(QDir(other.path()).filePath("Pelmora.udl"));
    // An empty file is enough, because the run only asks whether the link exists and does not read
    // it.
    ASSERT_TRUE(link.open(QIODevice::WriteOnly));
    link.close();
    registry::SettingsStore s = store();
    s.setString(kKey, "SharedFolder", other.path());
    // The other folder lies outside the temporary home, so this snapshot covers the settings but
    // not the link.
    const auto before = snapshot();
    EXPECT_EQ(prepare::run(paths).kind, prepare::Result::NothingToDo);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(PrepareTest, FailuresGiveAClearMessage)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(paths.settings).absolutePath()));
    QFile f(paths.settings);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A line the store cannot parse makes it report a problem, and the run stops before creating
    // anything.
    f.write("not a settings line\n");
    f.close();
    prepare::Result r = prepare::run(paths);
    EXPECT_EQ(r.kind, prepare::Result::Failed);
    EXPECT_TRUE(r.message.contains(paths.settings)) << r.message.toStdString();
    // With the broken file gone, the next run gets past the settings and fails at the template
    // instead.
    QFile::remove(paths.settings);

    paths.templateFile = home.filePath("missing.db");
    r = prepare::run(paths);
    EXPECT_EQ(r.kind, prepare::Result::Failed);
    EXPECT_TRUE(r.message.contains("missing.db")) << r.message.toStdString();
    // The key may already be stored at this point, but SharedFolder is not, so a later run starts
    // the steps again.
    EXPECT_TRUE(store().text(kKey, "SharedFolder").isEmpty()); // not claimed ready
}

} // namespace
