/*
 * Runs real child processes (sh, printf, cat, sleep) through runProcess and checks what comes
 * back: exit code, both output streams, or a com::ComError when the child cannot start, runs too
 * long or dies by a signal. Several tests depend on the Qt event loop turning during the wait, so
 * the fixture provides an application object first. The table at the end tests splitCommandLine
 * alone, without starting a process.
 */
#include "platform/win32/process.h"

#include "platform/com/comerror.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace win32;

namespace {

class ProcessTest : public ::testing::Test {
protected:
    // Qt allows one application object per process, so an existing one is kept. QCoreApplication
    // refers to argc and argv for as long as it lives, which is why they are static.
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "platform_win32_tests";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            static QCoreApplication app(argc, argv);
    }
    // The script is a single argument to sh -c. The limit of 20 seconds keeps a stuck child from
    // blocking the whole test run.
    static ProcessOptions shell(const QString& script)
    {
        ProcessOptions o;
        o.program = "sh";
        o.arguments = {"-c", script};
        o.timeoutMs = 20000;
        return o;
    }
};

TEST_F(ProcessTest, ReturnsTheExitCode)
{
    EXPECT_EQ(runProcess(shell("exit 3")).exitCode, 3);
    ProcessOptions o = shell("exit 0");
    o.timeoutMs.reset(); // no limit
    EXPECT_EQ(runProcess(o).exitCode, 0);
}

TEST_F(ProcessTest, ArgumentsAreNeverSplitOrInterpreted)
{
    ProcessOptions o;
    o.program = "printf";
    // printf repeats its format for each remaining argument, so every "|" marks the end of one
    // argument as the child received it. A split "a b" or an expanded $HOME would show in the
    // output.
    o.arguments = {"%s|", "a b", "$HOME;echo no", "`id`"};
    EXPECT_EQ(runProcess(o).standardOutput, "a b|$HOME;echo no|`id`|");
}

TEST_F(ProcessTest, ExtraEnvironmentAndInputReachTheChild)
{
    ProcessOptions o = shell("printf '%s/' \"$PELMORA_TEST_SECRET\"; cat; echo oops >&2");
    o.extraEnvironment["PELMORA_TEST_SECRET"] = "s3cret value";
    o.input = "from stdin";
    const ProcessResult r = runProcess(o);
    EXPECT_EQ(r.standardOutput, "s3cret value/from stdin");
    EXPECT_EQ(r.standardError, "oops\n");
    EXPECT_FALSE(o.arguments.join(' ').contains("s3cret")); // not on the command line
}

TEST_F(ProcessTest, StandardInputIsClosedWhenNothingIsGiven)
{
    // cat ends only when its input ends; with standard input left open it would run into the time
    // limit and raise.
    ProcessOptions o;
    o.program = "cat";
    o.timeoutMs = 10000;
    EXPECT_EQ(runProcess(o).exitCode, 0);
}

TEST_F(ProcessTest, RunsInTheWorkingDirectory)
{
    QTemporaryDir dir;
    // The temporary folder may lie behind a symbolic link, so pwd -P and canonicalFilePath both
    // give the resolved path.
    ProcessOptions o = shell("pwd -P");
    o.workingDirectory = dir.path();
    EXPECT_EQ(runProcess(o).standardOutput.trimmed(), QFileInfo(dir.path()).canonicalFilePath().toUtf8());
}

TEST_F(ProcessTest, StartFailureIsReportedAtOnce)
{
    ProcessOptions o;
    o.program = "/nonexistent/pelmora-no-such-program";
    QElapsedTimer t;
    t.start();
    try {
        runProcess(o); // no timeout: only a prompt report can end this test
        FAIL() << "no error";
    } catch (const com::ComError& e) {
        EXPECT_EQ(e.number(), com::appErrorNumber(32000));
        EXPECT_EQ(e.source(), "Win32");
        EXPECT_TRUE(e.description().contains("pelmora-no-such-program"));
    }
    EXPECT_LT(t.elapsed(), 5000);
}

TEST_F(ProcessTest, TimeoutKillsAndRaises)
{
    ProcessOptions o;
    o.program = "sleep";
    o.arguments = {"30"};
    // 200 ms against a child that sleeps 30 seconds: the bound of 10 seconds below holds only if
    // the wait is cut short.
    o.timeoutMs = 200;
    QElapsedTimer t;
    t.start();
    try {
        runProcess(o);
        FAIL() << "no error";
    } catch (const com::ComError& e) {
        EXPECT_EQ(e.number(), com::vbeInvalidCall);
        EXPECT_EQ(e.description(), "There is no response from the command line statement.  Process Terminated");
    }
    EXPECT_LT(t.elapsed(), 10000);
}

TEST_F(ProcessTest, CrashIsNotAnExitCode)
{
    // $$ is the shell's own process number, so sh itself dies by signal 9 and leaves no exit code
    // to return.
    EXPECT_THROW(runProcess(shell("kill -9 $$")), com::ComError);
}

TEST_F(ProcessTest, EventLoopKeepsRunningWhileWaiting)
{
    bool ticked = false;
    // Due after 20 ms while the child takes 500 ms, so it can fire in time only from an event loop
    // running inside runProcess.
    QTimer::singleShot(20, [&] { ticked = true; });
    EXPECT_EQ(runProcess(shell("sleep 0.5")).exitCode, 0);
    EXPECT_TRUE(ticked);
}

TEST_F(ProcessTest, QuittingApplicationStillWaitsForTheChild)
{
    // The exit request comes about 280 ms before the child ends; a wait that stopped with it would
    // not get the exit code 4.
    QTimer::singleShot(20, [] { QCoreApplication::exit(0); });
    EXPECT_EQ(runProcess(shell("sleep 0.3; exit 4")).exitCode, 4);
    // The application's own exec() clears the quit state again for the tests that follow.
    QTimer::singleShot(0, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
}

TEST_F(ProcessTest, EmptyProgramRaisesFive)
{
    EXPECT_THROW(runProcess(ProcessOptions{}), com::ComError);
}

// One command line with its expected arguments; name becomes part of the test's name, so it must
// be unique and without blanks.
struct SplitCase {
    const char* name;
    const char* line;
    QStringList args;
};

class SplitLines : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitLines, AsTheWindowsRuntimeSplitsThem)
{
    EXPECT_EQ(splitCommandLine(QString::fromUtf8(GetParam().line)), GetParam().args);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, SplitLines,
    ::testing::Values(
        SplitCase{"Empty", "", {}}, SplitCase{"Blanks", "  \t ", {}},
        SplitCase{"Words", "-v4  -w\tx", {"-v4", "-w", "x"}},
        SplitCase{"QuotedBlank", "-dest:\"C:\\My Data\\a.mdb\" -src:\"b c\"", {"-dest:C:\\My Data\\a.mdb", "-src:b c"}},
        SplitCase{"EmptyQuoted", "a \"\" b", {"a", "", "b"}},
        SplitCase{"BackslashesAlone", "C:\\dir\\\\x", {"C:\\dir\\\\x"}},
        SplitCase{"EvenBackslashesBeforeQuote", "\"a\\\\\" b", {"a\\", "b"}},
        SplitCase{"OddBackslashesBeforeQuote", "a\\\"b", {"a\"b"}},
        SplitCase{"DoubledQuoteInside", "\"say \"\"hi\"\"\"", {"say \"hi\""}},
        SplitCase{"ShellCharactersStayText", "; rm -rf / $(x) `y` | z", {";", "rm", "-rf", "/", "$(x)", "`y`", "|", "z"}}),
    [](const ::testing::TestParamInfo<SplitCase>& i) { return std::string(i.param.name); });

} // namespace
