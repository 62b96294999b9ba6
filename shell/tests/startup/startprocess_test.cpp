// scripts/start as the user runs it, on temporary XDG folders with the machine settings pointed at
// the private path (so that a system installation cannot interfere): the first start makes the
// private installation (in the build folder: a shared folder in memory is refused) and stays up
// with its instance socket; a second start hands over to it and
// ends at once with status 0.
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

int modeOf(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return static_cast<int>(st.st_mode & 07777);
}

class StartScript : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(runtime.isValid());
        QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", home.filePath("config"));
        env.insert("XDG_DATA_HOME", home.filePath("data"));
        env.insert("XDG_STATE_HOME", home.filePath("state"));
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        env.insert("PELMORA_MACHINE_SETTINGS", settingsPath());
        env.insert("PELMORA_BUILD_DIR", QDir(QStringLiteral(PELMORA_BINARY_DIR)).absolutePath());
        env.insert("QT_QPA_PLATFORM", "offscreen");
    }
    void TearDown() override
    {
        if (first.state() != QProcess::NotRunning) {
            first.kill();
            first.waitForFinished(5000);
        }
    }

    QString settingsPath() const { return home.filePath("config/pelmora/machine.ini"); }
    QString sharedFolder() const { return home.filePath("data/pelmora/shared"); }
    void start(QProcess& p)
    {
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("bash"), {QStringLiteral(PELMORA_SOURCE_DIR "/scripts/start")});
    }
    QStringList sockets() const
    {
        return QDir(runtime.filePath("pelmora")).entryList({QStringLiteral("instance-*")}, QDir::System);
    }

    QTemporaryDir home{QStringLiteral(PELMORA_BINARY_DIR "/startprocess-XXXXXX")};
    QTemporaryDir runtime; // short: the instance socket's path has a length limit
    QProcessEnvironment env;
    QProcess first;
};

TEST_F(StartScript, TheFirstStartStaysUpWithItsSocketAndASecondHandsOverAndEnds)
{
    start(first);
    ASSERT_TRUE(first.waitForStarted(10000));
    for (int i = 0; i < 300 && sockets().isEmpty() && first.state() == QProcess::Running; ++i)
        QThread::msleep(100);
    ASSERT_EQ(first.state(), QProcess::Running) << first.readAll().toStdString();
    ASSERT_EQ(sockets().size(), 1);

    QProcess second;
    start(second);
    ASSERT_TRUE(second.waitForFinished(15000)) << "the second start did not end";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAll().toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);

    first.kill();
    ASSERT_TRUE(first.waitForFinished(10000));

    // The private installation that the first start made.
    EXPECT_EQ(modeOf(home.filePath("config/pelmora")), 0700);
    EXPECT_EQ(modeOf(settingsPath()), 0600);
    EXPECT_EQ(modeOf(sharedFolder()), 0700);
    EXPECT_TRUE(QFileInfo::exists(QDir(sharedFolder()).filePath("Pelmora.mdb")));
    EXPECT_TRUE(QFileInfo::exists(QDir(sharedFolder()).filePath("Pelmora.udl")));
    QFile settings(settingsPath());
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    const QByteArray text = settings.readAll();
    EXPECT_TRUE(text.contains("DatabasePassword"));
    EXPECT_TRUE(text.contains("SharedFolder"));
    QFile link(QDir(sharedFolder()).filePath("Pelmora.udl"));
    ASSERT_TRUE(link.open(QIODevice::ReadOnly));
    EXPECT_FALSE(link.readAll().toLower().contains("password=")) << "the key left the settings file";
}

} // namespace
