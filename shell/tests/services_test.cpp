// The program-wide services: numbered errors, the error display and the way out, the handler
// guard, the log and the plug-in factory.
#include "shell/modPelmoraShell.h"
#include "forms/tests/modalscript.h"
#include "shell/tests/screenshot.h"
#include "shell/tests/shelltest.h"

#include "platform/com/classregistry.h"
#include "platform/registry/settingsstore.h"
#include "platform/win32/applog.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <stdexcept>

using namespace PelmoraShell;
using com::ComError;

namespace {

// A string table that answers "T<id>".
class NumberedTexts : public TravinLib::IResources {
public:
    TravinLib::PicturePtr GetIcon(int32_t) override { return nullptr; }
    TravinLib::PicturePtr GetBitmap(int32_t) override { return nullptr; }
    TravinLib::PicturePtr GetCursor(int32_t) override { return nullptr; }
    // The answer is built from the ID, so "T903" in an expected description proves that
    // State().Resources was asked and with which number.
    QString GetString(int32_t ID) override { return QStringLiteral("T%1").arg(ID); }
    int32_t LocaleID() override { return 1033; }
};

// Hands the thrown ComError back by value, so a test can check its number, source and description
// one by one. When fn returns normally the test is marked as failed and a blank error with number
// 0 comes back. An exception of another type isn't caught here and reaches GoogleTest.
ComError raised(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const ComError& e) {
        return e;
    }
    // ADD_FAILURE records the failure and carries on; the fatal FAIL and ASSERT forms only compile
    // in functions that return void.
    ADD_FAILURE() << "nothing raised";
    return ComError(0, QString(), QString());
}

// ---- RaiseAppError

struct RaiseCase {
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters, digits or underscores.
    const char* name;
    int32_t number;
    const char* source;
    const char* description;
    bool ownTexts; // State().Resources answers "T<id>"
    int32_t expectNumber;
    const char* expectSource;
    const char* expectDescription;
};

// Carries no set-up of its own; it only ties the row type to TEST_P and to the table below.
class RaiseAppErrorTable : public ::testing::TestWithParam<RaiseCase> {};

TEST_P(RaiseAppErrorTable, NumberSourceAndDescription)
{
    const RaiseCase& c = GetParam();
    // Must stand before the change to Resources: it puts a fresh state in place and brings the old
    // one back at the end, so the string table doesn't reach the next row.
    ScopedShellState state;
    if (c.ownTexts)
        State().Resources = std::make_shared<NumberedTexts>();
    const ComError e = raised([&] { RaiseAppError(c.number, c.source, c.description); });
    EXPECT_EQ(e.number(), c.expectNumber);
    EXPECT_EQ(e.source(), c.expectSource);
    EXPECT_EQ(e.description(), c.expectDescription);
}

// The expected number is -2147221504 plus the number passed: 4590 gives -2147216914, and 0 gives
// the base itself. OwnTextWins has both a text of its own and a table that would answer "T903", so
// it settles which of the two comes first.
INSTANTIATE_TEST_SUITE_P(
    Services, RaiseAppErrorTable,
    ::testing::Values(
        RaiseCase{"ZeroWithOwnText", 0, "", "internal abort", false, -2147221504, "Pelmora", "internal abort"},
        RaiseCase{"TextFromBuiltInTable", 4590, "", "", false, -2147221504 + 4590, "Pelmora",
                  "You are not authorized to add new activity-bars."},
        RaiseCase{"AccountInUse", 95, "PelmoraDlg", "", false, -2147221504 + 95, "PelmoraDlg",
                  "Another user is logged on using Your account. Pel Mora will be terminated now."},
        RaiseCase{"TextFromProgramResources", 903, "", "", true, -2147221504 + 903, "Pelmora", "T903"},
        RaiseCase{"OwnTextWins", 903, "frmSetup", "Wrong", true, -2147221504 + 903, "frmSetup", "Wrong"},
        RaiseCase{"NumberWithoutText", 31999, "", "", false, -2147221504 + 31999, "Pelmora", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- ShowError, AppStop and Guarded

struct Recorder {
    // Both handlers write to this one list, so a comparison also checks the order of showing and
    // stopping. It's declared before them because their lambdas use it through this: it exists
    // before they are installed and outlives them. For the same reason a Recorder must stay where
    // it was built.
    QStringList calls;
    ScopedErrorDisplay display{[this](const ComError& e) {
        calls << QStringLiteral("show %1 %2").arg(e.number()).arg(e.description());
    }};
    // The bool is formatted as a number, so an end after a failure reads "stop 1" and a normal one
    // "stop 0".
    ScopedAppStopHandler stop{[this](bool failed) { calls << QStringLiteral("stop %1").arg(failed); }};
};

// The recorded numbers include the base: -2147221504 + 4591 is -2147216913, and + 95 is
// -2147221409.
TEST(ShowError, ShowsTheFailureAndEndsTheProgramOnlyFor95)
{
    ScopedShellState state;
    Recorder r;
    ShowError(ComError(com::appErrorNumber(4591), "PelmoraData", "not yours"));
    EXPECT_EQ(r.calls, QStringList({"show -2147216913 not yours"}));
    // Emptied so that the second comparison holds just the calls for 95, where the display has to
    // come before the stop.
    r.calls.clear();
    ShowError(ComError(com::appErrorNumber(95), "PelmoraData", "in use"));
    EXPECT_EQ(r.calls, QStringList({"show -2147221409 in use", "stop 1"}));
}

TEST(ShowError, AFailingDisplayIsPassedOverAnd95StillEndsTheProgram)
{
    ScopedShellState state;
    QStringList calls;
    // The exception comes from the display itself, so ShowError has to swallow it and still go on
    // to the stop.
    ScopedErrorDisplay display([](const ComError&) { throw std::runtime_error("no window"); });
    ScopedAppStopHandler stop([&](bool failed) { calls << QStringLiteral("stop %1").arg(failed); });
    // Keeps whatever is logged during the test in memory; the entries aren't checked.
    win32::ScopedAppLogSink sink(std::make_shared<win32::MemoryLogSink>());
    ShowError(ComError(com::appErrorNumber(95), "x", "in use"));
    EXPECT_EQ(calls, QStringList({"stop 1"}));
}

// No ScopedErrorDisplay is installed here, so the program's own window appears and the scripted
// answer plays the user.
TEST(ShowError, DefaultDisplayIsTheMessageWindowsErrorKind)
{
    // Qt needs the QApplication before the first widget is made.
    shelltest::app();
    ScopedShellState state;
    forms::ScriptedModal windows;
    // Runs while the window is open. The checks are EXPECT and not ASSERT, so a failed one doesn't
    // return early and skip the click on cmdOK that ends the window.
    windows.answer([](QDialog& w) {
        EXPECT_EQ(w.windowTitle(), "Error");
        EXPECT_EQ(w.findChild<QPlainTextEdit*>("txtError")->toPlainText(), "Type mismatch (13)");
        EXPECT_EQ(w.findChild<QLabel*>("lblPrompt")->text(), "Click on 'OK' to continue");
        EXPECT_FALSE(w.findChild<QPushButton*>("cmdCancel")->isVisible());
        // PendingError is set only while the error is on show: it has a value here and none once
        // ShowError has returned.
        EXPECT_TRUE(State().PendingError.has_value());
        w.findChild<QPushButton*>("cmdOK")->click();
    });
    ScopedAppStopHandler stop([](bool) { ADD_FAILURE() << "no stop for this failure"; });
    ShowError(ComError(com::vbeTypeMismatch, "PelmoraDlg", ""));
    EXPECT_EQ(static_cast<int>(windows.shown().size()), 1);
    EXPECT_FALSE(State().PendingError.has_value());
}

// No ScopedAppStopHandler is installed, so the default way out runs and its exit code can be read
// from exec().
TEST(AppStop, WithoutStartUpsHandlerLeavesTheEventLoopWithCode1After95)
{
    shelltest::app();
    ScopedShellState state;
    forms::ScriptedModal windows;
    QString shownText;
    windows.answer([&](QDialog& w) {
        shownText = w.findChild<QPlainTextEdit*>("txtError")->toPlainText();
        w.findChild<QPushButton*>("cmdOK")->click();
    });
    // The failure must be raised from inside the event loop, because QCoreApplication::exit does
    // nothing before exec() has started. A zero timer queues it until then.
    QTimer::singleShot(0, [] {
        Guarded([] { RaiseAppError(kErrAccountInUse); });
    });
    // Ends a loop that AppStop failed to leave after 10 seconds. Its code 99 differs from the
    // expected 1, so a hang turns into a failed check.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    watchdog.start(10000);
    EXPECT_EQ(QCoreApplication::exec(), 1);
    EXPECT_EQ(static_cast<int>(windows.shown().size()), 1);
    // The window shows the plain number 95, without the base that ComError::number() carries.
    EXPECT_EQ(shownText, "Another user is logged on using Your account. Pel Mora will be terminated now. (95)");
}

TEST(AppStop, NormalEndGoesThroughTheSameHandler)
{
    QList<bool> stops;
    ScopedAppStopHandler stop([&](bool failed) { stops << failed; });
    AppStop(false);
    EXPECT_EQ(stops, QList<bool>({false}));
}

struct GuardCase {
    const char* name;
    std::function<void()> body;
    bool ok;
    // The one line Recorder should hold. When it's empty, no call at all is allowed, so a stop
    // would fail the row too.
    QString shown;
};

class GuardedTable : public ::testing::TestWithParam<GuardCase> {};

// Guarded's return value tells the caller whether the body ran through. The list is compared as a
// whole, so these failures must be shown once and must not stop the program.
TEST_P(GuardedTable, NothingCrossesTheHandlerAndFailuresAreShown)
{
    ScopedShellState state;
    Recorder r;
    EXPECT_EQ(Guarded(GetParam().body), GetParam().ok);
    if (GetParam().shown.isEmpty())
        EXPECT_TRUE(r.calls.isEmpty());
    else
        EXPECT_EQ(r.calls, QStringList({GetParam().shown}));
}

// A ComError keeps its own number, here 6. Other exceptions share -2147467259: a std::exception
// brings its what() text, while a thrown int has none and gets "Unknown failure".
INSTANTIATE_TEST_SUITE_P(
    Services, GuardedTable,
    ::testing::Values(
        GuardCase{"NoFailure", [] {}, true, QString()},
        GuardCase{"ComError", [] { com::raiseVb(com::vbeOverflow); }, false, "show 6 Overflow"},
        GuardCase{"OtherException", [] { throw std::runtime_error("disk full"); }, false,
                  "show -2147467259 disk full"},
        GuardCase{"AnythingElse", [] { throw 42; }, false, "show -2147467259 Unknown failure"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Log

struct LogCase {
    const char* name;
    int32_t logging;
    int32_t level;
    bool written;
    // Compared only when written is true; in the other rows it has no effect.
    win32::LogLevel kind;
};

class LogGating : public ::testing::TestWithParam<LogCase> {};

TEST_P(LogGating, LevelAtOrBelowLoggingIsWrittenAndLevel0AsAnError)
{
    const LogCase& c = GetParam();
    ScopedShellState state;
    State().Logging = c.logging;
    auto sink = std::make_shared<win32::MemoryLogSink>();
    win32::ScopedAppLogSink scope(sink);
    Log(c.level, QStringLiteral("text"));
    // ASSERT, because front() on an empty list below would be undefined.
    ASSERT_EQ(sink->entries().size(), c.written ? 1u : 0u);
    if (c.written) {
        EXPECT_EQ(sink->entries().front().level, c.kind);
        EXPECT_EQ(sink->entries().front().source, "Pelmora");
        EXPECT_EQ(sink->entries().front().text, "--: text(/)");
    }
}

// With Logging 2, levels 0, 1 and 2 are written and 3 is dropped. Level 0 doesn't depend on the
// threshold: it's written even at -1, where a plain "level <= Logging" would drop it.
INSTANTIATE_TEST_SUITE_P(
    Services, LogGating,
    ::testing::Values(LogCase{"Off_Level0", 0, 0, true, win32::LogLevel::Error},
                      LogCase{"Off_Level1", 0, 1, false, win32::LogLevel::Information},
                      LogCase{"Level2_Level0", 2, 0, true, win32::LogLevel::Error},
                      LogCase{"Level2_Level1", 2, 1, true, win32::LogLevel::Information},
                      LogCase{"Level2_Level2", 2, 2, true, win32::LogLevel::Information},
                      LogCase{"Level2_Level3", 2, 3, false, win32::LogLevel::Information},
                      LogCase{"Negative_Level0", -1, 0, true, win32::LogLevel::Error}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Log, LineCarriesTheLogTag)
{
    ScopedShellState state;
    State().Logging = 2;
    // The tag goes in front of "--"; in the table above, with a fresh state, the line starts with
    // "--" itself.
    State().LogTag = QStringLiteral("vnwMain.DblClick");
    auto sink = std::make_shared<win32::MemoryLogSink>();
    win32::ScopedAppLogSink scope(sink);
    Log(2, QStringLiteral("Event.Selected"));
    ASSERT_EQ(sink->entries().size(), 1u);
    EXPECT_EQ(sink->entries().front().text, "vnwMain.DblClick--: Event.Selected(/)");
}

// ---- CreatePlugin

class TestCommand : public TravinLib::IAppCommand {
public:
    // The name comes back from DialogClass, which is how a test tells which registered class
    // CreatePlugin made. The other members give fixed answers.
    explicit TestCommand(QString name) : m_name(std::move(name)) {}
    QString DialogClass() override { return m_name; }
    bool Granted() override { return true; }
    int32_t Operation() override { return 0; }
    void setOperation(int32_t) override {}
    com::Variant Operand(const QString&) override { return {}; }
    void setOperand(const QString&, const com::Variant&) override {}
    bool Prepare() override { return true; }
    bool Execute() override { return true; }
    bool Undo() override { return false; }
    bool Redo() override { return false; }

private:
    QString m_name;
};

// Can be created like any registered class but doesn't implement IAppCommand, so creation works
// and the conversion after it fails.
class NotACommand : public com::Object {};

class CreatePluginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Sends machine settings to a file in this test's own folder, so the Plugins entries of
        // the real machine play no part. SetUp runs after the members are built, so m_dir already
        // exists.
        qputenv("PELMORA_MACHINE_SETTINGS", m_dir.filePath("machine.ini").toLocal8Bit());
        auto& reg = com::ClassRegistry::instance();
        // Under the real library's prefix: the empty plug-in folder keeps the library away.
        reg.registerClass("PelmoraDlg.ShellTestEdit", QString(),
                          [] { return std::make_shared<TestCommand>("standard"); });
        reg.registerClass("ShellTestPlugins.Replacement", QString(),
                          [] { return std::make_shared<TestCommand>("replacement"); });
        reg.registerClass("ShellTestPlugins.NotACommand", QString(), [] { return std::make_shared<NotACommand>(); });
    }
    // Runs before the fixture's members are destroyed, so the variable is gone before the folder
    // it points into.
    void TearDown() override { qunsetenv("PELMORA_MACHINE_SETTINGS"); }
    // Stores the replacement for a class: the value's name is the bare class name, its content the
    // full identifier to create instead.
    void plugin(const QString& cls, const QString& id)
    {
        registry::SettingsStore(m_dir.filePath("machine.ini"))
            .setString(QStringLiteral("SOFTWARE\\Travin Software\\Pelmora\\Plugins"), cls, id);
    }
    shelltest::EmptyPluginPath m_plugins;
    QTemporaryDir m_dir;
};

// The identifier is put together as library, dot, class: "PelmoraDlg.ShellTestEdit".
TEST_F(CreatePluginTest, LibraryAndClassWithoutPluginsSetting)
{
    EXPECT_EQ(CreatePlugin("ShellTestEdit", "PelmoraDlg")->DialogClass(), "standard");
}

TEST_F(CreatePluginTest, PluginsSettingNamesAnotherClass)
{
    plugin("ShellTestEdit", "ShellTestPlugins.Replacement");
    EXPECT_EQ(CreatePlugin("ShellTestEdit", "PelmoraDlg")->DialogClass(), "replacement");
    // The setting is read at each call, so this second write takes effect at once.
    plugin("ShellTestEdit", "");
    EXPECT_EQ(CreatePlugin("ShellTestEdit", "PelmoraDlg")->DialogClass(), "standard");
}

TEST_F(CreatePluginTest, NothingToMakeRaises429NamingTheIdentifier)
{
    ComError e = raised([] { CreatePlugin("NoSuchClass", "ShellTestPlugins"); });
    EXPECT_EQ(e.number(), com::vbeCantCreate);
    EXPECT_EQ(e.source(), "ShellTestPlugins.NoSuchClass");
    // The standard class is still registered, yet a setting that names a missing class raises
    // instead of falling back to it. The error's source is the identifier from the setting.
    plugin("ShellTestEdit", "ShellTestPlugins.Missing");
    e = raised([] { CreatePlugin("ShellTestEdit", "PelmoraDlg"); });
    EXPECT_EQ(e.number(), com::vbeCantCreate);
    EXPECT_EQ(e.source(), "ShellTestPlugins.Missing");
}

TEST_F(CreatePluginTest, ObjectWithoutIAppCommandRaises13)
{
    const ComError e = raised([] { CreatePlugin("NotACommand", "ShellTestPlugins"); });
    EXPECT_EQ(e.number(), com::vbeTypeMismatch);
    EXPECT_EQ(e.source(), "ShellTestPlugins.NotACommand");
}

// ---- State and small helpers

TEST(ShellState, ScopedResetGivesAFreshStateAndRestoresTheOldOne)
{
    // Values unlike the defaults, so the checks can tell the fresh state inside the block from the
    // restored one after it.
    State().SessionTag = 17;
    State().LogTag = QStringLiteral("outer");
    {
        ScopedShellState state;
        EXPECT_EQ(State().SessionTag, 0);
        EXPECT_TRUE(State().LogTag.isEmpty());
        EXPECT_EQ(State().Root, nullptr);
        State().SessionTag = 5;
    }
    EXPECT_EQ(State().SessionTag, 17);
    EXPECT_EQ(State().LogTag, "outer");
    // Clears what this test put into the program-wide state, so later tests in the process don't
    // see 17 and "outer".
    State() = ShellState();
}

TEST(Max, ReturnsTheSecondWhenEqualAndTheLargerOtherwise)
{
    EXPECT_EQ(Max(3.0f, 2.0f), 3.0f);
    EXPECT_EQ(Max(2.0f, 3.0f), 3.0f);
    // 0.0f and -0.0f compare equal, so only the sign bit shows which of the two arguments came
    // back.
    const float negZero = -0.0f;
    EXPECT_TRUE(std::signbit(Max(0.0f, negZero))); // equal: B
}

} // namespace
