// Start-up and shutdown of the main program on a real private installation (made by
// PelmoraConfig --apply in temporary XDG folders), with the windows' steps, the random source and
// the end of the program recorded.
#include "shell/startup/startup.h"
#include "shell/tests/startup/privateinstallation.h"
#include "shell/tests/shelltest.h"

#include "data/Root.h"
#include "forms/tests/msgboxscript.h"
#include "platform/ado/legacy.h"
#include "platform/com/classregistry.h"
#include "platform/registry/settingsstore.h"
#include "platform/win32/applog.h"
#include "platform/win32/instance.h"
#include "platform/win32/names.h"
#include "platform/win32/profile.h"
#include "platform/win32/termination.h"
#include "shell/commands/clsNullCommand.h"
#include "shell/modPelmoraShell.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

using namespace PelmoraShell;

namespace {

// The section under which the tests write settings into machine.ini. It has to match the one the
// program reads, or a value set here would go unnoticed.
const QString kKey = QStringLiteral("SOFTWARE\\Travin Software\\Pelmora");

using shelltest::ScopedEnv;

// Runs the start and stop code with its steps replaced by lambdas that append to calls, so a test
// can compare the whole order as a list of strings. Members are built in declaration order, and
// that order matters: home comes first because the environment variables are made from its path,
// and shown and log come before the scopes that write to them. Destruction runs the other way
// round, so the environment is restored before the folder goes.
class StartupTest : public ::testing::Test {
protected:
    StartupTest()
        : config("XDG_CONFIG_HOME", home.filePath("config")),
          data("XDG_DATA_HOME", home.filePath("data")),
          runtime("XDG_RUNTIME_DIR", home.filePath("run")),
          machine("PELMORA_MACHINE_SETTINGS", home.filePath("config/pelmora/machine.ini")),
          errors([this](const com::ComError& e) { shown << e; }),
          stopHandler(nullptr),
          logScope(log)
    {
        shelltest::app();
        // Only the runtime folder is made. Settings and data stay absent until a test creates
        // them, so the plain fixture stands for a computer that was never set up.
        QDir().mkpath(home.filePath("run"));
        // The mark that the program has ended lives outside the fixture. Left over from an earlier
        // test, it would make the next stop count as a repeat and record no status.
        ResetProgramEnd();
        StartupSteps s;
        // The entry includes how many errors had been shown by then, so "setup 0 shown=0" proves
        // that no message came before the setup window.
        s.setup = [this](int32_t tag) {
            calls << QStringLiteral("setup %1 shown=%2").arg(tag).arg(shown.size());
            return setupAnswer;
        };
        s.checkPatch = [this](const QString&) { calls << QStringLiteral("patch"); };
        s.login = [this] {
            calls << QStringLiteral("login");
            return loginAnswer;
        };
        s.showSplash = [this] { calls << QStringLiteral("splash"); };
        s.unloadSplash = [this] { calls << QStringLiteral("unload splash"); };
        s.setTrayEnabled = [this](bool on) { calls << QStringLiteral("tray %1").arg(on); };
        // The call is recorded before the throw, so a failed load still appears in calls.
        s.loadMainWindow = [this] {
            calls << QStringLiteral("load main");
            if (mainFails)
                throw com::ComError(com::appErrorNumber(4711), "frmMain", "cannot load");
        };
        s.inform = [this](const QString& text) { calls << QStringLiteral("inform ") + text; };
        s.autoClean = [this] { calls << QStringLiteral("clean"); };
        s.unloadMessage = [this] { calls << QStringLiteral("unload message"); };
        s.showMainWindow = [this](bool active) { calls << QStringLiteral("show main %1").arg(active); };
        s.runStartCommand = [this](const com::Variant& cmd) {
            calls << QStringLiteral("start command");
            // The cast leaves started null when the object does not offer IAppCommand, which lets
            // a test check the type as well as the call.
            started = std::dynamic_pointer_cast<TravinLib::IAppCommand>(cmd.objectValue());
        };
        s.unloadAllWindows = [this] { calls << QStringLiteral("unload all"); };
        // A fixed value instead of a random one makes the session tag predictable: the default 0.0
        // gives tag 1.
        s.random = [this] { return r; };
        // Records the status instead of ending the process, so the test goes on and can also see a
        // second, unwanted end.
        s.endProgram = [this](int status) { ended << status; };
        steps = std::make_unique<ScopedStartupSteps>(std::move(s));
    }
    ~StartupTest() override { ResetProgramEnd(); }

    QString settingsPath() const { return home.filePath("config/pelmora/machine.ini"); }
    registry::SettingsStore store() const { return registry::SettingsStore(settingsPath()); }
    QString sharedFolder() const { return home.filePath("data/pelmora/shared"); }
    // Returns void because the ASSERT macros can only be used in a function without a result.
    void prepareInstallation()
    {
        const QString failure = shelltest::applyPrivateInstallation();
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    }
    // Searches all entries since the fixture was built for a part of the text. It cannot tell
    // which of several stops wrote an entry.
    bool logged(const QString& text) const
    {
        for (const auto& e : log->entries())
            if (e.text.contains(text))
                return true;
        return false;
    }

    QTemporaryDir home;
    ScopedEnv config, data, runtime, machine;
    ScopedShellState state;
    QList<com::ComError> shown;
    ScopedErrorDisplay errors;
    ScopedAppStopHandler stopHandler;
    std::shared_ptr<win32::MemoryLogSink> log = std::make_shared<win32::MemoryLogSink>();
    win32::ScopedAppLogSink logScope;
    std::unique_ptr<ScopedStartupSteps> steps;
    QStringList calls;
    QList<int> ended;
    // The defaults play a user who closes setup without finishing it and whose login succeeds. A
    // test changes only the answer it is about.
    bool setupAnswer = false;
    bool loginAnswer = true;
    bool mainFails = false;
    float r = 0.0f;
    TravinLib::IAppCommandPtr started;
};

// With no settings file there is no shared folder, so the patch step is left out. The setup step
// answers false, and this leads to AppStop(True), the unloading of the windows and status 1.
TEST_F(StartupTest, NoSharedFolderOpensSetupWithoutAPatchCheckAndCloseEndsWithStatus1)
{
    Main();
    EXPECT_EQ(calls, QStringList({"splash", "setup 0 shown=0", "unload all"}));
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_TRUE(logged("Closing now (True)"));
    EXPECT_EQ(ended, QList<int>({1}));
    EXPECT_FALSE(State().Root); // logged out and released
}

// A shared folder whose data link is missing or names nothing: setup, and no message first.
class BadDataLink : public StartupTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(BadDataLink, OpensSetupWithNoMessageFirst)
{
    QTemporaryDir shared;
    // Wrapping the parameter in a QByteArray compares the text; two char pointers would compare
    // addresses. The "missing" case skips the block and leaves the folder without a link.
    if (QByteArray(GetParam()) == "empty") {
        QFile f(QDir(shared.path()).filePath("Pelmora.udl"));
        // Opening for writing already creates the file, so it exists with a length of zero.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    registry::SettingsStore s = store();
    s.setString(kKey, "SharedFolder", shared.path());
    Main();
    // Only the first three calls are compared, as the case is about how setup is reached. Unlike
    // the start without a shared folder, the patch check does run here.
    EXPECT_EQ(calls.mid(0, 3), QStringList({"splash", "patch", "setup 0 shown=0"}));
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(ended, QList<int>({1}));
}

INSTANTIATE_TEST_SUITE_P(Cases, BadDataLink, ::testing::Values("missing", "empty"));

// The list is compared as a whole, so an added, lost or moved step fails the test. Neither setup
// nor a start command may appear, since the installation is complete and names no command.
TEST_F(StartupTest, APreparedInstallationRunsEveryStepInOrder)
{
    prepareInstallation();
    Main();
    EXPECT_TRUE(shown.isEmpty()) << (shown.isEmpty() ? "" : shown[0].what());
    EXPECT_EQ(calls, QStringList({"splash", "patch", "login", "tray 1", "load main",
                                  "inform Executing dayly backup routine...", "clean", "unload message",
                                  "unload splash", "show main 1"}));
    // A successful start returns from Main without ending the program, so no status may be
    // recorded yet.
    EXPECT_TRUE(ended.isEmpty());
    EXPECT_FALSE(ProgramEnded());
    EXPECT_EQ(State().SharedFolder, sharedFolder());
    EXPECT_EQ(State().SessionTag, 1);
    ASSERT_TRUE(State().Root);
    ASSERT_TRUE(State().Executor);
    ASSERT_TRUE(State().Resources);
}

struct LoggingCase {
    const char* text;
    int32_t level;
};

class LoggingSetting : public StartupTest, public ::testing::WithParamInterface<LoggingCase> {};

// Blanks around a number are accepted, so " 3 " gives 3, while "abc" and the empty text give 0.
// The case "2.5" gives 2, which both truncation and rounding to the even number would yield, so it
// does not tell them apart.
TEST_P(LoggingSetting, IsTakenWhenNumericElseZero)
{
    prepareInstallation();
    registry::SettingsStore s = store();
    s.setString(kKey, "Logging", GetParam().text);
    ASSERT_TRUE(Init());
    EXPECT_EQ(State().Logging, GetParam().level);
}

INSTANTIATE_TEST_SUITE_P(Cases, LoggingSetting,
                         ::testing::Values(LoggingCase{"abc", 0}, LoggingCase{"2", 2}, LoggingCase{"", 0},
                                           LoggingCase{" 3 ", 3}, LoggingCase{"2.5", 2}));

TEST_F(StartupTest, StartCommandOfThisComputer)
{
    prepareInstallation();
    const QString ini = QDir(sharedFolder()).filePath("Pelmora.ini");
    // The Start entry holds a ProgID, so the test registers a command class under a name of its
    // own for Init to find.
    com::ClassRegistry::instance().registerClass("StartupTest.Command", "{5F0E4E1C-2F55-4C0B-9E39-0B1F5A1D0001}",
                                                 [] { return std::make_shared<clsNullCommand>(); });
    // No Start: nothing runs.
    ASSERT_TRUE(Init());
    EXPECT_FALSE(calls.contains("start command"));

    // Another computer's Start is not this one's.
    win32::writeProfileString("OTHER-PC", "Start", "StartupTest.Command", ini);
    // Init runs three times on one fixture; clearing the list makes each check see only the latest
    // run.
    calls.clear();
    ASSERT_TRUE(Init());
    EXPECT_FALSE(calls.contains("start command"));

    // The section name is the computer's name, which is what makes a Start entry belong to one
    // machine in a file that all of them share.
    win32::writeProfileString(win32::computerName(), "Start", "StartupTest.Command", ini);
    calls.clear();
    ASSERT_TRUE(Init());
    EXPECT_TRUE(calls.contains("start command"));
    ASSERT_TRUE(started);
}

// The start command comes before the login, so a ProgID that cannot be created keeps the login
// window from opening. The error must name the ProgID, or nobody could tell which entry to
// correct.
TEST_F(StartupTest, ABadStartCommandIsShownAndEndsTheProgram)
{
    prepareInstallation();
    win32::writeProfileString(win32::computerName(), "Start", "NoSuchLibrary.NoSuchCommand",
                              QDir(sharedFolder()).filePath("Pelmora.ini"));
    Main();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(QString::fromUtf8(shown[0].what()).contains("NoSuchLibrary.NoSuchCommand")) << shown[0].what();
    EXPECT_FALSE(calls.contains("login"));
    EXPECT_EQ(ended, QList<int>({1}));
}

// A refused login counts as a failed start: the closing entry says True and the status is 1. The
// tray is switched on only after a login, so it must not have been touched.
TEST_F(StartupTest, ARefusedLoginStopsAsAFailure)
{
    prepareInstallation();
    loginAnswer = false;
    Main();
    EXPECT_FALSE(calls.contains("tray 1"));
    EXPECT_TRUE(logged("Closing now (True)"));
    EXPECT_EQ(ended, QList<int>({1}));
}

TEST_F(StartupTest, AFailureWhileTheMainWindowLoadsIsShownAndTheSessionEnds)
{
    // The load comes after the login, when a Root already exists, so the later check that it was
    // released means something.
    prepareInstallation();
    mainFails = true;
    Main();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].description(), "cannot load");
    // The logout and the closing entry ran, but no window was unloaded.
    EXPECT_TRUE(logged("Closing now (True)"));
    EXPECT_FALSE(calls.contains("unload all"));
    EXPECT_FALSE(State().Root);
    EXPECT_EQ(ended, QList<int>({1}));
}

// A missing settings file leads to setup, but one that cannot be parsed must not. Its error is
// shown once, with the path, and the start ends with status 1.
TEST_F(StartupTest, ADamagedSettingsFileEndsWithTheStoresErrorNamingIt)
{
    QDir().mkpath(home.filePath("config/pelmora"));
    QFile f(settingsPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("garbage line\n");
    f.close();
    Main();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].description().contains(settingsPath())) << shown[0].what();
    EXPECT_FALSE(calls.contains(QStringLiteral("setup 0 shown=0")));
    EXPECT_EQ(ended, QList<int>({1}));
}

TEST_F(StartupTest, AppStopWritesItsEntryWhateverLoggingAndEndsEvenWhenLogoutFails)
{
    // A Root without a database: the logout cannot start its unit of work.
    State().Root = PelmoraData::Root::create();
    // Zero is the lowest level used in these tests, and the closing entry has to be written even
    // then.
    State().Logging = 0;
    AppStopSequence(true);
    EXPECT_TRUE(logged("Closing now (True)"));
    // Root is released although its logout failed, and the steps after it still run.
    EXPECT_FALSE(State().Root);
    EXPECT_EQ(calls, QStringList({"unload all"}));
    EXPECT_EQ(ended, QList<int>({1}));

    // The main window's unload runs the nested AppStop(False): its own entry, still status 1.
    AppStopSequence(false);
    // The nested stop adds its log entry but no second status, so the 1 from the failed stop is
    // not replaced by a 0.
    EXPECT_TRUE(logged("Closing now (False)"));
    EXPECT_EQ(ended, QList<int>({1}));
}

// The fixture begins with no stop handler, so the first AppStop records nothing and does not use
// up the one recorded end. Once the handler is installed, the same call reaches the sequence, and
// False becomes status 0.
TEST_F(StartupTest, ANormalStopEndsWithStatus0)
{
    AppStop(false); // through the core's hook, as the main window's unload calls it
    EXPECT_EQ(ended.size(), 0); // Main installs the hook; without it the core leaves the loop
    SetAppStopHandler(AppStopSequence);
    AppStop(false);
    EXPECT_TRUE(logged("Closing now (False)"));
    EXPECT_EQ(ended, QList<int>({0}));
}

// A logout's SIGTERM, or SIGHUP, takes the normal way out: the AppStop sequence, once.
TEST_F(StartupTest, TerminationSignalsEndThroughAppStop)
{
    SetAppStopHandler(AppStopSequence);
    // Has to come before the raise, since the default action of SIGTERM would kill the test
    // process.
    EndOnTerminationSignals();
    ::raise(SIGTERM);
    // The stop runs from the event loop and not inside raise, so events are processed until a
    // status arrives, for at most 50 rounds of 20 ms, about one second.
    for (int i = 0; i < 50 && ended.isEmpty(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(logged("Closing now (False)"));
    EXPECT_EQ(calls, QStringList({"unload all"}));
    EXPECT_EQ(ended, QList<int>({0}));
    ::raise(SIGHUP); // already ending: nothing more
    // Here nothing is expected to happen, so there is no condition to wait for and a fixed number
    // of rounds is run instead.
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(ended, QList<int>({0}));
    // Signal handling belongs to the whole process and no fixture member restores it, so the test
    // clears the handler itself.
    win32::HandleTerminationSignals(nullptr);
}

// A SIGTERM that arrives while a start step runs stops the start before its next step (here no
// patch check, login or main window after the splash); the event loop then takes the normal
// way out at once.
TEST_F(StartupTest, ASigtermDuringAStartStepEndsTheStartBeforeItsNextStep)
{
    prepareInstallation();
    EndOnTerminationSignals();
    // Replaces one step in the set the fixture installed. The signal therefore arrives while Main
    // is still inside its first step.
    Steps().showSplash = [this] {
        calls << QStringLiteral("splash");
        ::raise(SIGTERM);
    };
    Main();
    EXPECT_EQ(calls, QStringList({"splash"}));
    // Main has returned but nothing has ended yet: it only broke off the start, and the stop
    // sequence waits for the event loop below.
    EXPECT_TRUE(ended.isEmpty());
    for (int i = 0; i < 50 && ended.isEmpty(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(calls, QStringList({"splash", "unload all"}));
    EXPECT_EQ(ended, QList<int>({0}));
    EXPECT_TRUE(logged("Closing now (False)"));
    win32::HandleTerminationSignals(nullptr);
    ado::setLegacyReaderWait(nullptr);
}

// A second start beside a first one that lives but does not answer says so in a box, in the
// installation's language, and ends without a window of its own.
TEST_F(StartupTest, ASecondStartBesideAFirstThatDoesNotAnswerSaysSoInABox)
{
    prepareInstallation();
    // 1031 is the locale number for German. Choosing it shows that the box takes its language from
    // the settings.
    registry::SettingsStore(settingsPath()).setNumber(kKey, PelmoraData::kSettingLCID, 1031);
    // The first one's life lock, held here: it lives, and nobody answers on its socket.
    const QString lock = win32::instanceSocketPath(settingsPath()) + QStringLiteral(".lock");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(lock).path()));
    const int fd = ::open(QFile::encodeName(lock).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    // An flock lock belongs to the open file description, so holding it here conflicts with a lock
    // taken through another open of the same file, even within one process.
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    forms::ScriptedMessageBoxes boxes;
    // The answer must be ready before Main runs, because the box is modal and would otherwise wait
    // for a user.
    boxes.answer(forms::vbOK);
    Main();
    ::close(fd);
    ASSERT_EQ(boxes.requests().size(), 1u);
    const auto german = com::query<TravinLib::IResources>(
        com::ClassRegistry::instance().tryCreate(PelmoraData::ResourcesProgId(1031)));
    ASSERT_TRUE(german);
    // Without this check, a text missing from the resources could be empty on both sides and the
    // comparison below would still pass.
    EXPECT_FALSE(german->GetString(602).isEmpty());
    EXPECT_EQ(boxes.requests()[0].prompt, german->GetString(602));
    EXPECT_EQ(boxes.requests()[0].icon(), forms::vbExclamation);
    // Not even the splash step may run, so the check for a first instance has to stay ahead of it.
    EXPECT_TRUE(calls.isEmpty()) << calls.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(ended, QList<int>({0}));
}

TEST(SessionTag, LiesBetween1And30001)
{
    EXPECT_EQ(SessionTagFrom(0.0f), 1);
    // The input lies in the range from 0 up to but not including 1, so the largest float below 1
    // is the true upper end. It must give 30001.
    EXPECT_EQ(SessionTagFrom(std::nextafter(1.0f, 0.0f)), 30001);
    EXPECT_EQ(SessionTagFrom(0.5f), 15001);
    for (int i = 0; i < 100; ++i) {
        const float r = ClockSeededRandom();
        ASSERT_GE(r, 0.0f);
        ASSERT_LT(r, 1.0f);
        // 16777216 is 2 to the power of 24, and multiplying a float by a power of two is exact
        // here. The product is whole only if the value is a multiple of 1/16777216.
        EXPECT_EQ(r * 16777216.0f, std::floor(r * 16777216.0f)); // 24 bits
    }
}

TEST(MessageFont, IsVerdanaAtTheMenuSizeOrNone)
{
    auto font = MessageFontFor(9.0);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->Name(), "Verdana");
    EXPECT_EQ(font->Size(), 9.0);
    // Zero and negative sizes give no font at all, so a caller must test the result before using
    // it.
    EXPECT_FALSE(MessageFontFor(0));
    EXPECT_FALSE(MessageFontFor(-1));
}

} // namespace
