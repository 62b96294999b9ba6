// The process and error-text helpers.
#include "data/modWin32.h"
#include "platform/com/comerror.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <cerrno>

using namespace PelmoraData;

namespace {

// Creates the application object on the first call only; later calls find the existing instance.
// Each RunAndWait test calls this first, so any one of them can run alone or in any order.
void ensureApp()
{
    // QCoreApplication keeps references to argc and argv for its whole life, so they are static
    // like the object itself.
    static int argc = 1;
    static char name[] = "data_win32_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        static QCoreApplication app(argc, argv);
}

} // namespace

// RunAndWait splits its command line with the process runner's splitCommandLine (platform/win32).
TEST(RunAndWait, ReturnsTheExitCode)
{
    ensureApp();
    // The quotes keep "exit 3" as one argument. Split in two, sh would run a bare exit, take 3 as
    // $0 and return 0.
    EXPECT_EQ(RunAndWait(QStringLiteral("/bin/sh"), QString(), QStringLiteral("-c \"exit 3\"")), 3);
}

TEST(RunAndWait, RunsInTheGivenFolder)
{
    ensureApp();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The file name is relative, so it lands in dir only if the program was started there.
    EXPECT_EQ(RunAndWait(QStringLiteral("/bin/sh"), dir.path(), QStringLiteral("-c \"touch here\"")), 0);
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("here"))));
}

TEST(RunAndWait, NoShellSeesTheCommandLine)
{
    ensureApp();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Were this passed through a shell, the second command would create the file.
    RunAndWait(QStringLiteral("/bin/echo"), dir.path(), QStringLiteral("x; touch injected"));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("injected"))));
}

TEST(RunAndWait, AProgramThatCannotStartRaisesAtOnce)
{
    ensureApp();
    try {
        RunAndWait(QStringLiteral("/nonexistent/program"), QString(), QString());
        // Without this, a call that returns normally would pass the test.
        FAIL() << "no error";
    } catch (const com::ComError& e) {
        EXPECT_EQ(e.source(), QStringLiteral("Win32"));
    }
}

TEST(RunAndWait, TimeoutEndsTheProgramAndKeepsTheUserInterfaceAlive)
{
    ensureApp();
    bool ticked = false;
    // The timer can fire only if RunAndWait processes events on this thread while it waits,
    // because nothing else here runs an event loop.
    QTimer::singleShot(20, [&] { ticked = true; });
    try {
        RunAndWait(QStringLiteral("/bin/sleep"), QString(), QStringLiteral("10"), 300);
        FAIL() << "no error";
    } catch (const com::ComError& e) {
        EXPECT_EQ(e.number(), 5);
        EXPECT_EQ(e.description(), QStringLiteral("There is no response from the command line statement.  Process Terminated"));
    }
    EXPECT_TRUE(ticked);
}

TEST(Win32Errors, TextAndRaise)
{
    EXPECT_FALSE(Win32ErrorText(ENOENT).isEmpty());
    try {
        RaiseWin32Error(ENOENT);
    } catch (const com::ComError& e) {
        EXPECT_EQ(e.source(), QStringLiteral("Win32"));
        // Compared with the helper's own text, since the system's wording can differ by platform
        // and locale.
        EXPECT_EQ(e.description(), Win32ErrorText(ENOENT));
    }
}
