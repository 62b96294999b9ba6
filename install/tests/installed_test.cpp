// An installed tree works on its own: `cmake --install` into a temporary prefix, then a fresh
// machine (empty XDG folders, no plug-in path) starts Pelmora through the installed launcher. The
// launcher prepares the private installation from the installed template, and the main program
// finds its libraries and plug-ins in the installed program folder, never in the build folder.
// The installed main program is stood in for by install_firststart, which runs the same Main with
// the first-use window answered OK (nobody is at the desk of a test).
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

namespace {

const QString kBuildBin = QStringLiteral(PELMORA_BINARY_DIR "/bin");

// Runs a program to its end and returns what it wrote, with standard error merged in so that
// failure messages show it. The status is the exit code, -1 when the program did not start or ran
// longer than two minutes, and -2 when it crashed.
QString run(const QString& program, const QStringList& args, const QProcessEnvironment& env, int& status)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(120000)) {
        p.kill();
        // The killed process is waited for so that it is gone before the QProcess object is
        // destroyed.
        p.waitForFinished();
        status = -1;
    } else {
        status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    }
    return QString::fromUtf8(p.readAll());
}

QString loginName()
{
    const passwd* me = getpwuid(getuid());
    return me ? QString::fromLocal8Bit(me->pw_name) : QString();
}

// Gives the rest of the first line that begins with the tag and a blank, or an empty text when
// there is none. For the tag SHELL the line "SHELL /a/b.so" gives "/a/b.so".
QString lineAfter(const QString& output, const QString& tag)
{
    for (const QString& line : output.split(QLatin1Char('\n')))
        if (line.startsWith(tag + QLatin1Char(' ')))
            return line.mid(tag.size() + 1);
    return QString();
}

// Installs once and shares the tree between the tests, since an install is costly and they mostly
// read it. The members are static because each test gets its own fixture object.
class InstalledTree : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        prefix = new QTemporaryDir();
        ASSERT_TRUE(prefix->isValid());
        int status = 0;
        const QString out = run(QStringLiteral(PELMORA_CMAKE),
                                {QStringLiteral("--install"), QStringLiteral(PELMORA_BINARY_DIR), QStringLiteral("--prefix"),
                                 prefix->path()},
                                QProcessEnvironment::systemEnvironment(), status);
        // A failed ASSERT leaves only this function, so installedOk stays false and each test
        // checks it before touching the tree.
        ASSERT_EQ(status, 0) << out.toStdString();
        installedOk = true;
    }
    static void TearDownTestSuite()
    {
        // Deleting the object also removes the installed tree from the disk.
        delete prefix;
        prefix = nullptr;
    }
    static QString installed(const QString& relative) { return QDir(prefix->path()).filePath(relative); }
    static QString programFolder() { return installed(QStringLiteral(PELMORA_LIBDIR "/pelmora")); }

    static QTemporaryDir* prefix;
    static bool installedOk;
};
QTemporaryDir* InstalledTree::prefix = nullptr;
bool InstalledTree::installedOk = false;

TEST_F(InstalledTree, HoldsTheProgramsModulesTemplateScriptsAndMenuEntries)
{
    ASSERT_TRUE(installedOk);
    // EXPECT is used inside the loop so that one run names every file that is absent, not just the
    // first.
    for (const char* file : {"Pelmora", "PelmoraConfig", "TravinDB", "Farrow", "PelmoraJetReader", "libPelmoraShell.so", "libPelmoraDlg.so",
                             "libPelmoraRpt.so", "libPelmoraConvert.so", "libPelmora1030.so", "libPelmora1031.so",
                             "libPelmora1033.so", "pelmora-empty.db", "Pelmora.jpg", "SQLOLEDB.1/dbCreate.sql",
                             "SQLOLEDB.1/dbAccess.sql", "SQLOLEDB.1/0/pelmora.sql",
                             "SQLOLEDB.1/1/eventperiod.sql"})
        EXPECT_TRUE(QFileInfo::exists(QDir(programFolder()).filePath(QString::fromLatin1(file)))) << file;
    // The reader of earlier releases' files runs from there with the libraries beside it: without
    // its arguments it says how it is used (a missing library would end it before a word).
    QProcess reader;
    // With both search paths taken out of the environment, the reader cannot borrow libraries or
    // plug-ins from folders the developer's session points to.
    QProcessEnvironment bare = QProcessEnvironment::systemEnvironment();
    bare.remove(QStringLiteral("PELMORA_PLUGIN_PATH"));
    bare.remove(QStringLiteral("LD_LIBRARY_PATH"));
    reader.setProcessEnvironment(bare);
    reader.start(QDir(programFolder()).filePath(QStringLiteral("PelmoraJetReader")), {});
    ASSERT_TRUE(reader.waitForFinished(30000));
    EXPECT_EQ(reader.exitCode(), 3);
    EXPECT_TRUE(reader.readAllStandardError().contains("usage: PelmoraJetReader"));
    // Test modules stay in the build folder.
    for (const char* file : {"libComTestModule.so", "libPelmora9999.so", "libTrennicProbe.so", "install_firststart"})
        EXPECT_FALSE(QFileInfo::exists(QDir(programFolder()).filePath(QString::fromLatin1(file)))) << file;

    QStringList entries{QStringLiteral("pelmora")};
    if (QFileInfo::exists(QDir(programFolder()).filePath(QStringLiteral("PelmoraConfig"))))
        entries << QStringLiteral("pelmora-config");
    for (const QString& entry : entries) {
        const QString launcher = installed(QStringLiteral(PELMORA_BINDIR "/") + entry);
        EXPECT_TRUE(QFileInfo(launcher).isExecutable()) << launcher.toStdString();
        const QString desktop = installed(QStringLiteral(PELMORA_DATADIR "/applications/%1.desktop").arg(entry));
        // A desktop entry has the same group and key layout as an INI file, so QSettings can read
        // it.
        QSettings d(desktop, QSettings::IniFormat);
        d.beginGroup(QStringLiteral("Desktop Entry"));
        EXPECT_EQ(d.value(QStringLiteral("Type")).toString(), QStringLiteral("Application")) << desktop.toStdString();
        // The entry must hold the full path of the launcher under this temporary prefix, so a path
        // fixed for another prefix fails here.
        EXPECT_EQ(d.value(QStringLiteral("Exec")).toString(), launcher) << desktop.toStdString();
        // The icon is a bare name that the desktop looks up in its icon theme, which is why the
        // matching PNG is checked under hicolor next.
        EXPECT_EQ(d.value(QStringLiteral("Icon")).toString(), entry);
        EXPECT_TRUE(QFileInfo::exists(installed(QStringLiteral(PELMORA_DATADIR "/icons/hicolor/32x32/apps/%1.png").arg(entry))))
            << entry.toStdString();
        // The validator is an optional tool: where it is not installed, the entry is judged by the
        // checks above alone.
        const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        if (!validator.isEmpty()) {
            int status = 0;
            const QString out = run(validator, {desktop}, QProcessEnvironment::systemEnvironment(), status);
            EXPECT_EQ(status, 0) << out.toStdString();
        }
    }
}

TEST_F(InstalledTree, AFreshMachineStartsFromIt)
{
    ASSERT_TRUE(installedOk);
    // The installed main program, stood in for by the test's program under its name.
    const QString mainProgram = QDir(programFolder()).filePath(QStringLiteral("Pelmora"));
    // QFile::copy refuses to overwrite, so the installed program has to go first. This changes the
    // shared tree for any test that runs after this one.
    ASSERT_TRUE(QFile::remove(mainProgram));
    ASSERT_TRUE(QFile::copy(QDir(kBuildBin).filePath(QStringLiteral("install_firststart")), mainProgram));

    QTemporaryDir home;
    for (const char* folder : {"config", "data", "run"})
        ASSERT_TRUE(QDir(home.path()).mkpath(QString::fromLatin1(folder)));
    // The XDG rules require the runtime folder to be open to its owner only, and mkpath creates it
    // with the default permissions.
    QFile::setPermissions(home.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("PELMORA_PLUGIN_PATH"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath("config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath("data"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), home.filePath("state"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath("run"));
    env.insert(QStringLiteral("PELMORA_MACHINE_SETTINGS"), home.filePath("config/pelmora/machine.ini"));
    // The offscreen platform lets windows be shown and grabbed without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    ASSERT_TRUE(QDir(kBuildBin).mkpath(QStringLiteral("screens/journey")));
    const QString picture = QDir(kBuildBin).filePath(QStringLiteral("screens/journey/01-first-start-installed.png"));
    // The picture lives in the build folder and outlasts the test, so an earlier run's copy is
    // removed; otherwise the last check could pass on an old file.
    QFile::remove(picture);

    int status = 0;
    const QString out = run(installed(QStringLiteral(PELMORA_BINDIR "/pelmora")), {QStringLiteral("--picture"), picture},
                            env, status);
    ASSERT_EQ(status, 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("Prepared a private installation"))) << out.toStdString();
    EXPECT_TRUE(QFileInfo::exists(home.filePath("data/pelmora/shared/Pelmora.mdb")));
    // The SHELL line names a file, so its folder is compared. Canonical paths are used on both
    // sides because the temporary folder may be reached through a symbolic link.
    EXPECT_EQ(QFileInfo(lineAfter(out, QStringLiteral("SHELL"))).canonicalPath(), QFileInfo(programFolder()).canonicalFilePath())
        << out.toStdString();
    // PLUGINS names the folder itself. Several folders joined with a colon would not be an
    // existing path and would give an empty canonical path, so this also requires that there is
    // exactly one.
    EXPECT_EQ(QFileInfo(lineAfter(out, QStringLiteral("PLUGINS"))).canonicalFilePath(),
              QFileInfo(programFolder()).canonicalFilePath())
        << out.toStdString();
    EXPECT_EQ(lineAfter(out, QStringLiteral("DIALOG")), QStringLiteral("frmCreate")) << out.toStdString();
    // The line feed before the word limits the match to the start of a line, so ERROR inside
    // another message does not count.
    EXPECT_FALSE(out.contains(QStringLiteral("\nERROR "))) << out.toStdString();
    // The row labels are split at the separator and compared whole: a label that merely contains
    // the login name is not enough.
    EXPECT_TRUE(lineAfter(out, QStringLiteral("READY")).split(QLatin1Char('|')).contains(loginName()))
        << out.toStdString();
    EXPECT_TRUE(QFileInfo::exists(picture));
}

} // namespace
