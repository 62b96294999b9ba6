#include "platform/win32/applog.h"
#include "platform/win32/instance.h"
#include "platform/win32/termination.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <mutex>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace win32;

namespace {

class SingleInstanceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char arg0[] = "instance_test";
        static char* argv[] = {arg0, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
    }
    void SetUp() override
    {
        ASSERT_TRUE(runtime.isValid());
        m_old = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    }
    void TearDown() override
    {
        if (m_old.isNull())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", m_old);
    }
    QString settings(const char* name = "machine.ini") const { return runtime.filePath(QString::fromLatin1(name)); }

    QTemporaryDir runtime;
    QByteArray m_old;
};

// A first instance serving requests on a thread of its own, as another process would.
class FirstInstance {
public:
    explicit FirstInstance(const QString& settingsPath)
    {
        m_context.moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(&m_context, [this, settingsPath] {
            m_instance = std::make_unique<SingleInstance>(settingsPath);
            m_instance->setOnActivate([this] { ++activations; });
            outcome = m_instance->start();
        }, Qt::BlockingQueuedConnection);
    }
    ~FirstInstance()
    {
        QMetaObject::invokeMethod(&m_context, [this] { m_instance.reset(); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    // Holds the instance's thread (it answers nothing) while the returned lock lives.
    std::unique_lock<std::mutex> stop()
    {
        std::unique_lock held(m_stopped);
        QMetaObject::invokeMethod(&m_context, [this] { std::lock_guard wait(m_stopped); });
        return held;
    }
    SingleInstance::Outcome outcome = SingleInstance::Outcome::Off;
    std::atomic<int> activations{0};

private:
    QThread m_thread;
    QObject m_context;
    std::mutex m_stopped;
    std::unique_ptr<SingleInstance> m_instance;
};

TEST_F(SingleInstanceTest, ARequestReachesTheListenerAndTheSecondInstanceEnds)
{
    FirstInstance first(settings());
    ASSERT_EQ(first.outcome, SingleInstance::Outcome::Listening);
    const QString folder = runtime.filePath("pelmora");
    EXPECT_TRUE(QFileInfo(folder).isDir());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    SingleInstance second(settings());
    EXPECT_EQ(second.socketPath(), instanceSocketPath(settings()));
    EXPECT_TRUE(second.socketPath().startsWith(folder + "/"));
    EXPECT_EQ(second.start(), SingleInstance::Outcome::Activated);
    EXPECT_EQ(first.activations.load(), 1);
}

TEST_F(SingleInstanceTest, UnknownTooLongAndSlowRequestsAreDropped)
{
    FirstInstance first(settings());
    ASSERT_EQ(first.outcome, SingleInstance::Outcome::Listening);
    const QString path = instanceSocketPath(settings());
    EXPECT_EQ(SingleInstance::request(path, "quit"), QString());
    EXPECT_EQ(SingleInstance::request(path, QByteArray(500, 'a')), QString());
    EXPECT_EQ(SingleInstance::request(path, "activat"), QString());
    EXPECT_EQ(first.activations.load(), 0);
    EXPECT_EQ(SingleInstance::request(path, ""), QString());
    EXPECT_EQ(first.activations.load(), 0);
    {
        // A client that never ends its line is cut off after the time limit.
        QLocalSocket slow;
        slow.connectToServer(path);
        ASSERT_TRUE(slow.waitForConnected(2000));
        slow.write("activ");
        slow.flush();
        EXPECT_TRUE(slow.waitForDisconnected(3 * SingleInstance::kTimeoutMs));
        EXPECT_EQ(first.activations.load(), 0);
    }
    // The listener still serves afterwards.
    EXPECT_EQ(SingleInstance::request(path, "activate"), "ok");
    EXPECT_EQ(first.activations.load(), 1);
}

TEST_F(SingleInstanceTest, ASocketLeftByACrashIsReplaced)
{
    const QString path = instanceSocketPath(settings());
    ASSERT_FALSE(path.isEmpty());
    // A bound socket whose owner is gone: the file stays, nobody answers.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    ASSERT_LT(size_t(native.size()), sizeof(addr.sun_path));
    std::memcpy(addr.sun_path, native.constData(), size_t(native.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    ::close(fd);
    ASSERT_TRUE(QFileInfo::exists(path));

    FirstInstance first(settings());
    EXPECT_EQ(first.outcome, SingleInstance::Outcome::Listening);
    EXPECT_EQ(SingleInstance::request(path, "activate"), "ok");
}

// A first instance that does not answer (a busy window, a stopped process) still lives: a second
// start says so and ends, and leaves its socket alone.
TEST_F(SingleInstanceTest, AStoppedFirstInstanceKeepsItsPlace)
{
    FirstInstance first(settings());
    ASSERT_EQ(first.outcome, SingleInstance::Outcome::Listening);
    const QString path = instanceSocketPath(settings());
    auto log = std::make_shared<MemoryLogSink>();
    {
        ScopedAppLogSink scope(log);
        const std::unique_lock stopped = first.stop();
        SingleInstance second(settings());
        EXPECT_EQ(second.start(), SingleInstance::Outcome::Busy);
        EXPECT_TRUE(QFileInfo::exists(path));
    }
    ASSERT_EQ(log->entries().size(), 1u);
    EXPECT_TRUE(log->entries()[0].text.contains("does not answer"));
    // Going on, it answers on its own socket; the next start comes to it.
    SingleInstance third(settings());
    EXPECT_EQ(third.start(), SingleInstance::Outcome::Activated);
    EXPECT_GE(first.activations.load(), 1);
}

// The lock goes with the first instance's end, so the next start takes its place at once.
TEST_F(SingleInstanceTest, AfterTheFirstEndsTheNextListens)
{
    auto first = std::make_unique<FirstInstance>(settings());
    ASSERT_EQ(first->outcome, SingleInstance::Outcome::Listening);
    first.reset();
    SingleInstance next(settings());
    EXPECT_EQ(next.start(), SingleInstance::Outcome::Listening);
}

// SIGTERM and SIGHUP become calls on the event loop, one per signal; without a call they end
// the process again.
TEST(TerminationSignals, ComeToTheEventLoopOnePerSignal)
{
    static int argc = 1;
    static char arg0[] = "instance_test";
    static char* argv[] = {arg0, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
    QList<int> received;
    ASSERT_TRUE(HandleTerminationSignals([&](int signal) { received << signal; }));
    ::raise(SIGTERM);
    ::raise(SIGHUP);
    EXPECT_TRUE(received.isEmpty()); // nothing runs inside the signal handler
    for (int i = 0; i < 50 && received.size() < 2; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(received, QList<int>({SIGTERM, SIGHUP}));
    ASSERT_TRUE(HandleTerminationSignals(nullptr));
    struct sigaction now {};
    ::sigaction(SIGTERM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

// A long wait on the event loop's thread lets posted work run (a window's repaint is such work),
// but no timer and not the signal's call: those wait for the event loop. Once a signal has come
// every wait gives up, also after the event loop got the call (once): the program is ending.
TEST(TerminationSignals, ABusyWaitAnswersWithoutRunningTheSignalsCallOrTimers)
{
    static int argc = 1;
    static char arg0[] = "instance_test";
    static char* argv[] = {arg0, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
    EXPECT_FALSE(TerminationRequested()) << "nothing requested without the handling";
    QList<int> received;
    ASSERT_TRUE(HandleTerminationSignals([&](int signal) { received << signal; }));
    QObject context;
    bool posted = false, timer = false;
    QMetaObject::invokeMethod(&context, [&] { posted = true; }, Qt::QueuedConnection);
    QTimer::singleShot(1, &context, [&] { timer = true; });
    QThread::msleep(5);
    EXPECT_TRUE(AnswerWhileBusy());
    EXPECT_TRUE(posted);
    EXPECT_FALSE(timer);

    EXPECT_FALSE(TerminationRequested());
    ::raise(SIGTERM);
    EXPECT_TRUE(TerminationRequested());
    EXPECT_FALSE(AnswerWhileBusy());
    EXPECT_FALSE(AnswerWhileBusy());
    EXPECT_TRUE(received.isEmpty());
    for (int i = 0; i < 50 && received.isEmpty(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(received, QList<int>({SIGTERM}));
    EXPECT_TRUE(TerminationRequested());
    EXPECT_FALSE(AnswerWhileBusy());
    ASSERT_TRUE(HandleTerminationSignals(nullptr));
    EXPECT_FALSE(TerminationRequested());
}

TEST_F(SingleInstanceTest, OtherInstallationsHaveOtherSockets)
{
    FirstInstance first(settings("a/machine.ini"));
    ASSERT_EQ(first.outcome, SingleInstance::Outcome::Listening);
    EXPECT_NE(instanceSocketPath(settings("a/machine.ini")), instanceSocketPath(settings("b/machine.ini")));
    SingleInstance other(settings("b/machine.ini"));
    EXPECT_EQ(other.start(), SingleInstance::Outcome::Listening);
    EXPECT_EQ(first.activations.load(), 0);
}

TEST_F(SingleInstanceTest, AFolderOfSomebodyElsesModeTurnsDetectionOff)
{
    // The runtime folder's pelmora folder is open to others, and the fallback is taken instead.
    ASSERT_TRUE(QDir(runtime.path()).mkdir("pelmora"));
    QFile::setPermissions(runtime.filePath("pelmora"), QFileDevice::Permissions(0x7777));
    const QString folder = instanceSocketFolder();
    EXPECT_FALSE(folder.startsWith(runtime.path())) << folder.toStdString();
    if (!folder.isEmpty()) {
        EXPECT_EQ(folder, QDir::tempPath() + "/pelmora-" + QString::number(::getuid()));
    }

    // With no usable folder at all, detection is off with one log line.
    const QByteArray oldTmp = qgetenv("TMPDIR");
    QFile blocker(runtime.filePath("not-a-folder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qputenv("TMPDIR", blocker.fileName().toLocal8Bit()); // nothing can be made under a file
    auto log = std::make_shared<MemoryLogSink>();
    {
        ScopedAppLogSink scope(log);
        SingleInstance alone(settings());
        EXPECT_TRUE(alone.socketPath().isEmpty());
        EXPECT_EQ(alone.start(), SingleInstance::Outcome::Off);
    }
    if (oldTmp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", oldTmp);
    ASSERT_EQ(log->entries().size(), 1u);
    EXPECT_TRUE(log->entries()[0].text.contains("not detected"));
}

} // namespace
