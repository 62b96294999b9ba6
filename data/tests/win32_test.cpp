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

void ensureApp()
{
    static int argc = 1;
    static char name[] = "data_win32_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        static QCoreApplication app(argc, argv);
}

struct SplitCase {
    const char* name;
    const char* line;
    QStringList args;
};

class SplitLines : public ::testing::TestWithParam<SplitCase> {};

} // namespace

TEST_P(SplitLines, AsTheWindowsRuntimeSplitsThem)
{
    EXPECT_EQ(SplitCommandLine(QString::fromUtf8(GetParam().line)), GetParam().args);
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

TEST(RunAndWait, ReturnsTheExitCode)
{
    ensureApp();
    EXPECT_EQ(RunAndWait(QStringLiteral("/bin/sh"), QString(), QStringLiteral("-c \"exit 3\"")), 3);
}

TEST(RunAndWait, RunsInTheGivenFolder)
{
    ensureApp();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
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
        FAIL() << "no error";
    } catch (const com::ComError& e) {
        EXPECT_EQ(e.source(), QStringLiteral("Win32"));
    }
}

TEST(RunAndWait, TimeoutEndsTheProgramAndKeepsTheUserInterfaceAlive)
{
    ensureApp();
    bool ticked = false;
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
        EXPECT_EQ(e.description(), Win32ErrorText(ENOENT));
    }
}
