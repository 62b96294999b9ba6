// Processes killed at random moments (SIGKILL, no chance to clean up) while they make a first
// installation, convert a database or write a backup; the next run must end with a working,
// complete installation and nothing lost. Each scenario tries a few seeded kill points within a
// small time budget; PELMORA_KILL_SECONDS sets a longer budget per scenario.
#include "config/tests/keyeddatabase.h"
#include "connection/database.h"
#include "data/StgMSJET.h"
#include "data/schema/schema.h"
#include "platform/registry/settingsstore.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <iostream>

namespace {

const QString kInstallationKey = QStringLiteral("SOFTWARE\\Travin Software\\Pelmora");
// This one name links both sides of the backup scenario. backupEnv in the last test sets it, and
// BackupChild reads it in the process that run starts. It is not set in the parent, so there the
// test program behaves as usual.
const char* const kChildVariable = "PELMORA_KILL_TEST_BACKUP";

// The backup child: this test program started again with the database and its key in the
// environment; it writes the backup the program's daily backup writes and ends.
struct BackupChild {
    // backupChild is a global object, so this constructor runs before main. With the variable set,
    // the process makes its backup and ends here, and no test is ever run in it. Without the
    // variable it returns at once and the tests start.
    BackupChild()
    {
        const QByteArray order = qgetenv(kChildVariable);
        if (order.isEmpty())
            return;
        // The order is the database path, a newline and the key, so neither may hold a newline.
        // value() gives an empty string for a part that is absent instead of failing.
        const QList<QByteArray> parts = order.split('\n');
        // Status 1 stands unless Backup returns: a ComError leaves it as it is, while a true
        // result turns it into 0 and a false one into 2. The parent takes only 0 as a finished
        // backup.
        int status = 1;
        try {
            auto db = std::make_shared<Velkor::Database>();
            db->setProvider(ado::kJetProvider);
            db->setName(QString::fromLocal8Bit(parts.value(0)));
            db->setPassword(QString::fromLocal8Bit(parts.value(1)));
            PelmoraData::StgMSJET storage;
            storage.setDatabase(db);
            status = storage.Backup(QStringLiteral("AUTOBAK.Pelmora.mdb")) ? 0 : 2;
        } catch (const com::ComError& e) {
            std::cerr << e.description().toStdString() << '\n';
        }
        // _Exit skips static destructors and exit handlers and never goes on to main. Returning
        // instead would start the whole test suite inside the child, each backup scenario starting
        // more children.
        std::_Exit(status);
    }
} backupChild;

// An unset, unreadable, zero or negative value falls back to 4 seconds.
int killSeconds()
{
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("PELMORA_KILL_SECONDS", &ok);
    return ok && seconds > 0 ? seconds : 4;
}

using configtest::openKeyed;

// Gives the first field of each row as text, in the order of the result. A COUNT(*) thus comes
// back as a list of one string, such as "300", which the callers compare with a QStringList. A
// failure to open or to query is thrown on to the caller as a ComError.
QStringList column(const QString& file, const QString& key, const QString& sql)
{
    auto db = openKeyed(file, key);
    auto rs = db->Connection()->Execute(sql);
    QStringList out;
    for (; !rs->isEOF(); rs->MoveNext())
        out << com::CStr(rs->fields().Item(0).Value());
    db->Connection()->Close();
    return out;
}

// Follows the link file as a client would: ReadStorage loads it into a database object, and the
// data source is then asked of the connection, which is not opened here. An empty result means
// that the link names no database.
QString linkedDatabase(const QString& link)
{
    auto db = std::make_shared<Velkor::Database>();
    QString name = link;
    db->ReadStorage(name);
    const com::Variant v = db->Connection()->Property(QStringLiteral("Data Source"));
    return v.isNothingLike() ? QString() : com::CStr(v);
}

// Files a killed run may leave that a finished one never does.
QStringList leftovers(const QString& folder)
{
    // Looks only in the folder itself, not below it. Hidden files are listed too, since a
    // half-written file may have a name that starts with a dot.
    QStringList found;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        if (name.contains(QStringLiteral(".part")) || name.endsWith(QStringLiteral(".lock")) ||
            name.endsWith(QStringLiteral("-journal")) || name == QStringLiteral("Pelmora.switch"))
            found << name;
    return found;
}

void copyTree(const QString& from, const QString& to)
{
    // Directories are listed along with the files so that each target folder can be made before
    // files are copied into it. QFile::copy does not overwrite, so the target must be a fresh
    // folder.
    QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    QDir().mkpath(to);
    while (it.hasNext()) {
        const QString path = it.next();
        // The rest of the path keeps its leading slash: from "/t/ready", the file
        // "/t/ready/Pelmora.mdb" gives "/Pelmora.mdb", which is put after the target folder.
        const QString target = to + path.mid(from.size());
        if (QFileInfo(path).isDir())
            QDir().mkpath(target);
        else
            QFile::copy(path, target);
    }
    // mkpath gives the folder the default rights of the process; this narrows them to the owner
    // alone.
    QFile::setPermissions(to, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// The scenarios share one course. An unkilled run on a probe home is timed first, that time bounds
// the kill points, and killRepeatedly then prepares a new home for each seed, kills a run in it
// and lets the next run prove that nothing was lost.
class KillTest : public ::testing::Test {
protected:
    static QProcessEnvironment environment(const QString& home)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // An inherited value would lead the program to a settings file outside the home. With it
        // removed and the folders below set, each run keeps to its own home, and key() finds the
        // settings under config/pelmora.
        env.remove(QStringLiteral("PELMORA_MACHINE_SETTINGS"));
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/state"));
        return env;
    }
    static QString shared(const QString& home) { return home + QStringLiteral("/data/pelmora/shared"); }
    // The tests do not choose this key: the installing run writes it to the machine settings, and
    // it is read back from there. It is empty while no key has been stored.
    static QString key(const QString& home)
    {
        return registry::SettingsStore(home + QStringLiteral("/config/pelmora/machine.ini"))
            .text(kInstallationKey, QStringLiteral("DatabasePassword"));
    }

    // Starts a program; when killAfterMs >= 0 it is killed then (SIGKILL) unless it ended first.
    // Gives its exit status (-2 when it was killed), and its standard error in errors.
    static int run(const QString& program, const QStringList& arguments, const QProcessEnvironment& env,
                   int killAfterMs = -1, QString* errors = nullptr)
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(program, arguments);
        // -3 stands for a program that could not be started within 30 seconds, which keeps it
        // apart from the -2 of a killed one.
        if (!p.waitForStarted(30000))
            return -3;
        // The wait doubles as the timer: it returns false when the time is up and the program
        // still runs. With 0 it does not wait at all, so the kill comes right after the start.
        if (killAfterMs >= 0 && !p.waitForFinished(killAfterMs)) {
            ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
            // The killed process must be gone before the caller starts the next run on the same
            // home, or two processes could be at work on the same files.
            p.waitForFinished(30000);
            return -2;
        }
        if (!p.waitForFinished(180000))
            return -3;
        if (errors)
            *errors = QString::fromLocal8Bit(p.readAllStandardError());
        // A program that dies by a signal of its own also gives -2, so killRepeatedly counts it as
        // killed.
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    }

    static QString config() { return QStringLiteral(PELMORA_BINARY_DIR "/bin/PelmoraConfig"); }

    // Kills `start` at seeded random moments within the time an unkilled run takes, runs `next`
    // after each kill and checks the result; gives (tried, killed before the end, held).
    struct Counts {
        int tried = 0, killed = 0, held = 0;
    };
    // Only the result of nextRunHolds decides about a try. The status of the killed run is merely
    // counted, because a late kill point may find the program already finished, and the next run
    // must hold then as well.
    Counts killRepeatedly(const char* label, int durationMs, const std::function<void(const QString&)>& prepare,
                          const std::function<int(const QString&, int)>& start,
                          const std::function<bool(const QString&)>& nextRunHolds)
    {
        Counts c;
        QElapsedTimer budget;
        budget.start();
        // At least three seeds are tried, even when the budget is already spent. The clock also
        // covers preparing and checking, and is read only between tries, so the last try may run
        // past the budget.
        for (quint32 seed = 1; c.tried < 3 || budget.elapsed() < killSeconds() * 1000; ++seed) {
            QRandomGenerator random(seed);
            // bounded leaves out its upper limit, hence the + 1: for a duration of 250 the kill
            // comes after 0 to 250 ms. The seed fixes the random sequence, but the moment also
            // depends on the measured duration, so the same seed may give another moment in
            // another run.
            const int at = static_cast<int>(random.bounded(durationMs + 1));
            // Each seed has its own home, such as "backup-7", so no try can see what an earlier
            // one left.
            const QString home = m_root.filePath(QStringLiteral("%1-%2").arg(QLatin1String(label)).arg(seed));
            prepare(home);
            const int status = start(home, at);
            ++c.tried;
            if (status == -2)
                ++c.killed;
            const bool held = nextRunHolds(home);
            if (held)
                ++c.held;
            EXPECT_TRUE(held) << label << ": seed " << seed << ", killed after " << at << " ms";
            // The home goes away even when the try failed, so the disk holds one try at a time. To
            // look into a failure, keep the folder here and use the seed and moment from the
            // message.
            QDir(home).removeRecursively();
            // A long budget with short runs ends here, after 200 tries.
            if (c.tried >= 200)
                break;
        }
        std::cout << label << ": " << c.tried << " kill points tried, " << c.killed << " killed before the end, "
                  << c.held << " held\n";
        RecordProperty(std::string(label) + "_tried", c.tried);
        RecordProperty(std::string(label) + "_held", c.held);
        return c;
    }

    // Hands back the status of f and puts the elapsed milliseconds in ms, so that a test can
    // demand success and get the range of its kill points from one call.
    static int timed(const std::function<int()>& f, int& ms)
    {
        QElapsedTimer t;
        t.start();
        const int status = f();
        ms = static_cast<int>(t.elapsed());
        return status;
    }

    // Holds every home of a test, the probe included, and is removed with the fixture. Each test
    // checks isValid first, since all its paths are built on this folder.
    QTemporaryDir m_root{QStringLiteral(PELMORA_BINARY_DIR "/killtest-XXXXXX")};
};

// A complete private installation: a key, a database that opens with it and holds the schema, a
// link naming it, nothing half made.
::testing::AssertionResult installationIsWhole(const QString& home, const QString& sharedFolder, const QString& key)
{
    if (key.isEmpty())
        return ::testing::AssertionFailure() << "no key";
    const QString database = sharedFolder + QStringLiteral("/Pelmora.mdb");
    // Both paths are cleaned first, so that a doubled slash or a "." in the link does not count as
    // another database.
    if (QDir::cleanPath(linkedDatabase(sharedFolder + QStringLiteral("/Pelmora.udl"))) != QDir::cleanPath(database))
        return ::testing::AssertionFailure() << "the link names '" << linkedDatabase(sharedFolder + "/Pelmora.udl").toStdString() << "'";
    try {
        // The count itself does not matter. The query throws when the file is absent, the key does
        // not fit or the schema lacks the table, and that is what is being asked.
        column(database, key, QStringLiteral("SELECT COUNT(*) FROM T_Properties"));
    } catch (const com::ComError& e) {
        return ::testing::AssertionFailure() << "the database does not open: " << e.description().toStdString();
    }
    if (const QStringList left = leftovers(sharedFolder); !left.isEmpty())
        return ::testing::AssertionFailure() << "left over: " << left.join(' ').toStdString();
    (void)home;
    return ::testing::AssertionSuccess();
}

TEST_F(KillTest, AFirstStartKilledAnywhereIsCompletedByTheNextStart)
{
    ASSERT_TRUE(m_root.isValid());
    int duration = 0;
    const QString probe = m_root.filePath(QStringLiteral("probe"));
    // This run starts without any home folder and must succeed and leave a whole installation.
    // Otherwise neither its duration nor the later checks would mean anything.
    ASSERT_EQ(timed([&] { return run(config(), {"--apply", "--first-start"}, environment(probe)); }, duration), 0);
    ASSERT_TRUE(installationIsWhole(probe, shared(probe), key(probe)));

    const Counts c = killRepeatedly(
        "first-start", duration, [](const QString& home) { QDir().mkpath(home); },
        [&](const QString& home, int at) { return run(config(), {"--apply", "--first-start"}, environment(home), at); },
        [&](const QString& home) {
            // The next start gets no kill time and must end with 0. ADD_FAILURE gives the reason,
            // and killRepeatedly adds the seed and the moment.
            QString errors;
            const int status = run(config(), {"--apply", "--first-start"}, environment(home), -1, &errors);
            if (status != 0) {
                ADD_FAILURE() << "the next start ended with " << status << ": " << errors.toStdString();
                return false;
            }
            const ::testing::AssertionResult whole = installationIsWhole(home, shared(home), key(home));
            if (!whole)
                ADD_FAILURE() << whole.message();
            return static_cast<bool>(whole);
        });
    EXPECT_EQ(c.held, c.tried);
}

TEST_F(KillTest, AConversionKilledAnywhereKeepsEveryRowAndIsCompletedByTheNextStart)
{
    ASSERT_TRUE(m_root.isValid());
    // A ready installation with an office's rows, made afresh for every kill.
    QString k;
    const auto prepare = [&](const QString& home) {
        ASSERT_EQ(run(config(), {"--apply"}, environment(home)), 0);
        // Each home gets its own key, so k is replaced with every preparation. holds then opens
        // the database with this key from before the kill, so a conversion that lost or changed it
        // would fail.
        k = key(home);
        auto db = openKeyed(shared(home) + QStringLiteral("/Pelmora.mdb"), k);
        db->Connection()->Execute(QStringLiteral("INSERT INTO T_Groups (GroupText) VALUES ('Kontoret')"));
        db->Connection()->Execute(QStringLiteral("INSERT INTO T_Messages (MsgTo, MsgFrom, MsgText) VALUES (1, 1, 'Ring tilbage')"));
        // One transaction holds all 300 rows, so they are committed together instead of one by
        // one.
        db->Connection()->Execute(QStringLiteral("BEGIN"));
        for (int i = 0; i < 300; ++i)
            db->Connection()->Execute(
                QStringLiteral("INSERT INTO T_Properties (Name, Value) VALUES ('Kontor.%1', '%2')").arg(i).arg(QString(200, u'x')));
        db->Connection()->Execute(QStringLiteral("COMMIT"));
        db->Connection()->Close();
    };
    int duration = 0;
    const QString probe = m_root.filePath(QStringLiteral("probe"));
    prepare(probe);
    // The probe already has an installation, so this second --apply is the conversion whose time
    // is measured.
    ASSERT_EQ(timed([&] { return run(config(), {"--apply"}, environment(probe)); }, duration), 0);

    const auto holds = [&](const QString& home) {
        QString errors;
        // The start script's run finds a switch left half way and completes it.
        int status = run(config(), {"--apply", "--first-start"}, environment(home), -1, &errors);
        if (status != 0) {
            ADD_FAILURE() << "the next start ended with " << status << ": " << errors.toStdString();
            return false;
        }
        const QString database = shared(home) + QStringLiteral("/Pelmora.mdb");
        const ::testing::AssertionResult whole = installationIsWhole(home, shared(home), k);
        if (!whole) {
            ADD_FAILURE() << whole.message();
            return false;
        }
        // The groups may include others than the one added, so it only has to be among them. The
        // messages must be exactly the one inserted, and the count exactly 300, so a row copied
        // twice fails just as a lost one does.
        const bool rows = column(database, k, QStringLiteral("SELECT GroupText FROM T_Groups")).contains(QStringLiteral("Kontoret")) &&
                          column(database, k, QStringLiteral("SELECT MsgText FROM T_Messages")) == QStringList{QStringLiteral("Ring tilbage")} &&
                          column(database, k, QStringLiteral("SELECT COUNT(*) FROM T_Properties WHERE Name LIKE 'Kontor.%'")) ==
                              QStringList{QStringLiteral("300")};
        if (!rows) {
            ADD_FAILURE() << "rows are missing";
            return false;
        }
        // The conversion can be run again.
        status = run(config(), {"--apply"}, environment(home), -1, &errors);
        if (status != 0) {
            ADD_FAILURE() << "a repeated conversion ended with " << status << ": " << errors.toStdString();
            return false;
        }
        // The second conversion must neither drop nor double the message, nor leave files of its
        // own behind.
        return column(database, k, QStringLiteral("SELECT MsgText FROM T_Messages")) == QStringList{QStringLiteral("Ring tilbage")} &&
               leftovers(shared(home)).isEmpty();
    };
    const Counts c = killRepeatedly(
        "conversion", duration, prepare,
        [&](const QString& home, int at) { return run(config(), {"--apply"}, environment(home), at); }, holds);
    EXPECT_EQ(c.held, c.tried);
}

TEST_F(KillTest, ABackupKilledAnywhereLeavesNothingTheNextBackupKeeps)
{
    ASSERT_TRUE(m_root.isValid());
    const QString key = QStringLiteral("kill-test-key");
    // The big database is built once and copied for each kill, which spares every try the 20000
    // inserts.
    const QString ready = m_root.filePath(QStringLiteral("ready"));
    QDir().mkpath(ready);
    PelmoraData::Schema::createFromTemplate(QStringLiteral(PELMORA_EMPTY_TEMPLATE), ready + QStringLiteral("/Pelmora.mdb"), key);
    {
        auto db = openKeyed(ready + QStringLiteral("/Pelmora.mdb"), key);
        db->Connection()->Execute(QStringLiteral("BEGIN"));
        // 20000 values of 200 characters make about 4 million characters for the backup to write.
        for (int i = 0; i < 20000; ++i)
            db->Connection()->Execute(
                QStringLiteral("INSERT INTO T_Properties (Name, Value) VALUES ('Kontor.%1', '%2')").arg(i).arg(QString(200, u'x')));
        db->Connection()->Execute(QStringLiteral("COMMIT"));
        // The connection is closed before prepare copies the folder, so the copies are taken from
        // a database that is not in use.
        db->Connection()->Close();
    }
    const auto backupEnv = [&](const QString& home) {
        QProcessEnvironment env = environment(home);
        // The same form that BackupChild takes apart: path, newline, key.
        env.insert(QString::fromLatin1(kChildVariable), home + QStringLiteral("/Pelmora.mdb\n") + key);
        return env;
    };
    // The link in /proc leads to the running test program itself, so the child is the same binary
    // wherever it was built. This works on Linux only.
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    const auto prepare = [&](const QString& home) { copyTree(ready, home); };
    int duration = 0;
    const QString probe = m_root.filePath(QStringLiteral("probe"));
    prepare(probe);
    ASSERT_EQ(timed([&] { return run(self, {}, backupEnv(probe)); }, duration), 0);

    const Counts c = killRepeatedly(
        "backup", duration, prepare, [&](const QString& home, int at) { return run(self, {}, backupEnv(home), at); },
        [&](const QString& home) {
            // A later backup removes what the killed one left and writes a whole one.
            const int status = run(self, {}, backupEnv(home));
            if (status != 0) {
                ADD_FAILURE() << "the next backup ended with " << status;
                return false;
            }
            if (const QStringList left = leftovers(home); !left.isEmpty()) {
                ADD_FAILURE() << "left over: " << left.join(' ').toStdString();
                return false;
            }
            // The backup must open with the same key as its source and hold all 20000 rows. The
            // source is counted too, since a killed backup must not harm the database it reads.
            return column(home + QStringLiteral("/AUTOBAK.Pelmora.mdb"), key,
                          QStringLiteral("SELECT COUNT(*) FROM T_Properties WHERE Name LIKE 'Kontor.%'")) ==
                       QStringList{QStringLiteral("20000")} &&
                   column(home + QStringLiteral("/Pelmora.mdb"), key,
                          QStringLiteral("SELECT COUNT(*) FROM T_Properties WHERE Name LIKE 'Kontor.%'")) ==
                       QStringList{QStringLiteral("20000")};
        });
    EXPECT_EQ(c.held, c.tried);
}

} // namespace
