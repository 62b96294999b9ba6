// The program PelmoraConfig --apply as the README's first command runs it, in a temporary home in
// the build folder (a disk file system: a shared folder in memory is refused).
#include "config/tests/keyeddatabase.h"
#include "connection/database.h"
#include "platform/registry/settingsstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Starts out as a run that did not finish: status stays -1 if the program fails to start or runs
// out of time, and is -2 after a crash. No test expects either value, so both fail.
struct Outcome {
    int status = -1;
    QString out, err;
};

// Starts the built program as a separate process and judges it from outside, by exit status,
// output and files. run() gives each call the same temporary home, so successive calls within a
// test act on one installation.
class ApplyProgram : public ::testing::Test {
protected:
    Outcome run(const QStringList& arguments, const QString& locale = QString())
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!locale.isEmpty())
            env.insert(QStringLiteral("LC_ALL"), locale);
        // A value inherited from the tester's environment would send the program to another
        // settings file; without it the file is expected under the config folder set below.
        env.remove(QStringLiteral("PELMORA_MACHINE_SETTINGS"));
        env.insert(QStringLiteral("HOME"), home.path());
        // HOME alone is not enough: an inherited XDG variable takes precedence over the default
        // below HOME, and the run would leave the temporary home.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath("config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath("data"));
        env.insert(QStringLiteral("XDG_STATE_HOME"), home.filePath("state"));
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(PELMORA_BINARY_DIR "/bin/PelmoraConfig"), arguments);
        Outcome r;
        // Waits at most two minutes. After a timeout the QProcess destructor kills a program that
        // is still running, so it does not outlive the test.
        if (!p.waitForFinished(120000))
            return r;
        // An exit code has a meaning only after a normal exit, so a crash gets its own value.
        r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
        r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
        r.err = QString::fromLocal8Bit(p.readAllStandardError());
        return r;
    }
    QString shared(const QString& name) const { return home.filePath("data/pelmora/shared/") + name; }
    // Standard error without Qt's own notes about the environment.
    static QString errors(const Outcome& r)
    {
        QStringList lines = r.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The toolkit's and the libraries' log lines (a category and a colon) are not the run's errors.
        lines.removeIf([](const QString& l) {
            // Lines are dropped by how they begin, so an error that merely mentions one of these
            // words further on is kept.
            return l.startsWith(QStringLiteral("QStandardPaths:")) || l.startsWith(QStringLiteral("pelmora."));
        });
        return lines.join(QLatin1Char('\n'));
    }

    // Qt replaces the XXXXXX with characters that make the folder unique, and removes the folder
    // with the object. Tests check isValid() first, as creation can fail.
    QTemporaryDir home{QStringLiteral(PELMORA_BINARY_DIR "/applyprogram-XXXXXX")};
};

TEST_F(ApplyProgram, AFreshHomeIsPreparedAndAHomeWithDataIsConverted)
{
    ASSERT_TRUE(home.isValid());
    Outcome r = run({QStringLiteral("--apply")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(errors(r).isEmpty()) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("Prepared a private installation"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("nothing to convert"))) << r.out.toStdString();
    EXPECT_TRUE(QFileInfo::exists(shared(QStringLiteral("Pelmora.mdb"))));
    EXPECT_TRUE(QFileInfo::exists(shared(QStringLiteral("Pelmora.udl"))));

    // The start script's run on a ready installation: silent, nothing changes.
    const QDateTime made = QFileInfo(shared(QStringLiteral("Pelmora.mdb"))).lastModified();
    // Runs on the same home as before; the unchanged time of the database shows that it was not
    // made again.
    r = run({QStringLiteral("--apply"), QStringLiteral("--first-start")});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    EXPECT_EQ(QFileInfo(shared(QStringLiteral("Pelmora.mdb"))).lastModified(), made);

    // Data in it: an explicit run converts it and says the installation is complete.
    {
        // The key exists only in the settings file that the program wrote, so the test reads it
        // there to open the database itself.
        const QString key = registry::SettingsStore(home.filePath("config/pelmora/machine.ini"))
                                .text(QStringLiteral("SOFTWARE\\Travin Software\\Pelmora"), QStringLiteral("DatabasePassword"));
        auto db = configtest::openKeyed(shared(QStringLiteral("Pelmora.mdb")), key);
        db->Connection()->Execute(QStringLiteral("INSERT INTO T_Groups (GroupText) VALUES ('Kontoret')"));
        // The test's connection is closed before the program is started on the same file.
        db->Connection()->Close();
    }
    r = run({QStringLiteral("--apply")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(errors(r).isEmpty()) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Reading groups\n"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.endsWith(QStringLiteral("Installation of Pel Mora Server is completed.\n"))) << r.out.toStdString();
    // One conversion leaves one old database; the first run had nothing to convert and adds none.
    EXPECT_EQ(QDir(home.filePath("data/pelmora/shared")).entryList({QStringLiteral("Old.Pelmora.*.mdb")}).size(), 1);
}

// The run's own lines read in the user's language.
TEST_F(ApplyProgram, TheLinesReadInTheUsersLanguage)
{
    ASSERT_TRUE(home.isValid());
    struct Case {
        const char* locale;
        const char* prepared;
        const char* nothingToConvert;
    };
    for (const Case& c : {Case{"da_DK.UTF-8", "Privat installation forberedt: indstillinger ", "der er intet at konvertere"},
                          Case{"de_DE.UTF-8", "Private Installation vorbereitet: Einstellungen ",
                               "Es gibt nichts zu konvertieren"}}) {
        // Adds the locale to the message of a failed check, as both cases share the same lines.
        SCOPED_TRACE(c.locale);
        // A home that is already prepared would not print the first line again. The call removes
        // the folder itself too, so it is made anew below.
        QDir(home.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(home.path()));
        const Outcome r = run({QStringLiteral("--apply")}, QString::fromLatin1(c.locale));
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Exactly two lines, the preparation and the note that there is nothing to convert, so an
        // extra line in any language fails here.
        ASSERT_EQ(lines.size(), 2) << r.out.toStdString();
        EXPECT_TRUE(lines[0].startsWith(QString::fromUtf8(c.prepared))) << r.out.toStdString();
        EXPECT_TRUE(lines[1].contains(QString::fromUtf8(c.nothingToConvert))) << r.out.toStdString();
    }
}

TEST_F(ApplyProgram, ErrorsGoToStandardErrorWithStatusOne)
{
    ASSERT_TRUE(home.isValid());
    ASSERT_TRUE(QDir().mkpath(home.filePath("config/pelmora")));
    QFile f(home.filePath("config/pelmora/machine.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a settings line\n");
    // Closing writes the buffered text out; the program started next would otherwise find an empty
    // file.
    f.close();
    const Outcome r = run({QStringLiteral("--apply")});
    EXPECT_EQ(r.status, 1);
    // An error must not leak into standard output, where a caller may be reading the run's normal
    // lines.
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    // The message begins with the program's name and also gives the full path of the damaged file.
    EXPECT_TRUE(errors(r).startsWith(QStringLiteral("PelmoraConfig: "))) << r.err.toStdString();
    EXPECT_TRUE(errors(r).contains(home.filePath("config/pelmora/machine.ini"))) << r.err.toStdString();
}

// A damaged database of an earlier release, of the kind that took libmdb down: the run ends
// with status 1 and an error naming it, and nothing is lost.
TEST_F(ApplyProgram, ADamagedOldReleaseFileIsRefusedNamingIt)
{
    ASSERT_TRUE(home.isValid());
    // A complete installation comes first, so that settings, key and link are in order and the
    // database is the one thing wrong.
    ASSERT_EQ(run({QStringLiteral("--apply")}).status, 0);
    const QString database = shared(QStringLiteral("Pelmora.mdb"));
    ASSERT_TRUE(QFile::remove(database));
    ASSERT_TRUE(QFile::copy(QStringLiteral(PELMORA_HOSTILE_MDB "/crash-catalog-map-1.mdb"), database));
    // QFile::copy takes over the source's permissions; owner read and write are set so that a
    // read-only source does not decide the outcome.
    QFile::setPermissions(database, QFile::ReadOwner | QFile::WriteOwner);
    const QByteArray before = [&] {
        QFile f(database);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    const Outcome r = run({QStringLiteral("--apply")});
    // Status 1 also rules out a crash of the program, which run() would report as -2.
    EXPECT_EQ(r.status, 1) << r.err.toStdString();
    EXPECT_TRUE(errors(r).contains(database)) << r.err.toStdString();
    QFile f(database);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The refused file is still in its place with the same bytes, neither converted nor set aside.
    EXPECT_EQ(f.readAll(), before);
}

TEST_F(ApplyProgram, AnUnknownArgumentGivesTheUsage)
{
    // The first argument is misspelt; the second is a known option that is not accepted without
    // --apply.
    for (const QStringList& args : {QStringList{QStringLiteral("--aply")}, QStringList{QStringLiteral("--first-start")}}) {
        const Outcome r = run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(errors(r).startsWith(QStringLiteral("usage: PelmoraConfig"))) << r.err.toStdString();
        // The arguments are judged before any settings are written, so a mistyped command leaves
        // the home without a config folder.
        EXPECT_FALSE(QFileInfo::exists(home.filePath("config")));
    }
}

} // namespace
