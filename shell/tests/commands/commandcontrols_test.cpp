// The program's own dialog controls on a real session of either engine, in a host of the test's
// own: Ready, the rescaling, the captions, and the composite's run when shown.
#include "shell/commands/clsNullCommand.h"
#include "shell/tests/commands/sessioncommands.h"

#include <QDialog>
#include <QLabel>
#include <functional>

using namespace PelmoraShell;
using shelltest::errorOf;

namespace {

// ---- The controls alone, in a host of the test's own

class FakeHost : public QDialog, public PelmoraInterfaces::IAppDialogEvents {
public:
    // Both kinds of outcome go into one list, so a test can check their order as well as their
    // number.
    QStringList calls;
    // Runs inside OnError, which lets a test look at the rows and the session at the very moment
    // the host is told of a failure.
    std::function<void()> onError;
    // The bool is written as a digit: OnDone(0) for a run that went through, OnDone(1) for a
    // cancelled one.
    void OnDone(bool Canceled) override { calls << QStringLiteral("OnDone(%1)").arg(Canceled); }
    void OnError(int32_t Number, const QString&, const QString&) override
    {
        calls << QStringLiteral("OnError(%1)").arg(Number);
        if (onError)
            onError();
    }
    void OnRefresh() override { calls << QStringLiteral("OnRefresh"); }
};

// A string table without the two texts.
class NoTexts : public TravinLib::IResources {
public:
    TravinLib::PicturePtr GetIcon(int32_t) override { return nullptr; }
    TravinLib::PicturePtr GetBitmap(int32_t) override { return nullptr; }
    TravinLib::PicturePtr GetCursor(int32_t) override { return nullptr; }
    // Gives a null string for whatever number is asked, which the captions must take without
    // failing.
    QString GetString(int32_t) override { return QString(); }
    int32_t LocaleID() override { return 1033; }
};

// Each control refuses the other's command, and the bulk control refuses null as well, with a type
// mismatch at setCommand and not later at Ready. The refusals do no lasting harm: the right
// command is accepted afterwards by the same controls.
TEST(CommandControls, EachTakesOnlyItsOwnCommandClass)
{
    shelltest::app();
    ctlBulkCommand bulkCtl;
    ctlNullCommand nullCtl;
    auto bulk = std::make_shared<clsBulkCommand>();
    auto null = std::make_shared<clsNullCommand>();
    EXPECT_EQ(errorOf([&] { bulkCtl.setCommand(null->AsCommand()); }), com::vbeTypeMismatch);
    EXPECT_EQ(errorOf([&] { nullCtl.setCommand(bulk->AsCommand()); }), com::vbeTypeMismatch);
    EXPECT_EQ(errorOf([&] { bulkCtl.setCommand(nullptr); }), com::vbeTypeMismatch);
    bulkCtl.setCommand(bulk->AsCommand());
    nullCtl.setCommand(null->AsCommand());
    EXPECT_EQ(bulkCtl.Command(), bulk->AsCommand());
    EXPECT_EQ(nullCtl.Command(), null->AsCommand());
    EXPECT_FALSE(bulkCtl.Changed());
    EXPECT_EQ(bulkCtl.Notifier(), nullptr);
    EXPECT_EQ(nullCtl.Notifier(), nullptr);
}

class CommandControlsOnSession : public shelltest::SessionCommands {};

TEST_P(CommandControlsOnSession, ReadyFillsTheResourcesScalesToTheHostsFontAndPrepares)
{
    ScopedShellState fresh;
    // Resources must be empty here, or the check after Ready could not show that Ready filled
    // them.
    ASSERT_FALSE(State().Resources);
    FakeHost host;
    host.setFont(QFont(QStringLiteral("DejaVu Sans"), 16));
    auto* ctl = new ctlBulkCommand(&host);
    // Taken before Ready, since Ready rescales the control to the host's font.
    const QSize design = ctl->size();
    auto bulk = composite(2);
    ctl->setCommand(bulk->AsCommand());
    ctl->setResources(std::make_shared<NoTexts>()); // ignored
    EXPECT_TRUE(ctl->Ready());
    ASSERT_TRUE(State().Resources);
    EXPECT_EQ(ctl->Resources(), State().Resources);
    EXPECT_EQ(ctl->Name(), "Several activities");
    EXPECT_EQ(ctl->findChild<QLabel*>("lblPrompt")->text(), "Please wait while the selected activities are changed.");
    EXPECT_EQ(prepares(), (QStringList{"Add1.Prepare", "Add2.Prepare"}));
    // Twice the font: about twice the size, and the prompt follows.
    EXPECT_GT(ctl->width(), design.width() * 3 / 2);
    // The bound is loose, one and a half times for a doubled font, because the exact ratio depends
    // on the fonts found on the machine.
    EXPECT_GT(ctl->height(), design.height() * 3 / 2);
    EXPECT_EQ(ctl->findChild<QLabel*>("lblPrompt")->size(), ctl->size());
    // No kept size: the host may make it smaller.
    ctl->resize(100, 40);
    EXPECT_EQ(ctl->size(), QSize(100, 40));
}

TEST_P(CommandControlsOnSession, TablesWithoutTheTextsGiveEmptyCaptions)
{
    // Set before Ready, these resources are used as they are; Ready fills them in only when there
    // are none.
    State().Resources = std::make_shared<NoTexts>();
    FakeHost host;
    auto* ctl = new ctlBulkCommand(&host);
    ctl->setCommand(composite(1)->AsCommand());
    ctl->Ready();
    EXPECT_EQ(ctl->Name(), "");
    EXPECT_EQ(ctl->findChild<QLabel*>("lblPrompt")->text(), "");
}

TEST_P(CommandControlsOnSession, PrepareAnswersAndRunsOnceWhenShown)
{
    FakeHost host;
    auto* ctl = new ctlBulkCommand(&host);
    auto bulk = composite(3);
    // A false answer from the third command makes Ready answer false, but it neither skips a
    // Prepare nor keeps the composite from running once shown.
    cmds[2]->prepareAnswer = false;
    ctl->setCommand(bulk->AsCommand());
    EXPECT_FALSE(ctl->Ready());
    EXPECT_EQ(prepares(), (QStringList{"Add1.Prepare", "Add2.Prepare", "Add3.Prepare"}));
    host.show();
    QCoreApplication::processEvents();
    // The second show must not start a second run: three Execute entries and a single OnDone are
    // expected, not six and two.
    host.hide();
    host.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(executes(), (QStringList{"Add1.Execute", "Add2.Execute", "Add3.Execute"}));
    EXPECT_EQ(host.calls, QStringList{"OnDone(0)"});
    EXPECT_EQ(bulkRows(), 3);
}

TEST_P(CommandControlsOnSession, AFailureIsReportedAfterTheRollBack)
{
    FakeHost host;
    auto* ctl = new ctlBulkCommand(&host);
    auto bulk = composite(3);
    // The third command records its Execute and then fails, so all three names are in the log
    // although no row is left.
    cmds[2]->failIn = QStringLiteral("after add");
    // The rows are gone, and the session free, before the host hears of the failure.
    int32_t rowsWhenReported = -1;
    bool sessionFree = false;
    host.onError = [&] {
        rowsWhenReported = bulkRows();
        // Starting another unit of work serves as the probe: errorOf gives 0 only when the start
        // and its Done raise nothing, which shows that the failed run has let go of the session.
        sessionFree = errorOf([&] { f.root->StartTransaction(false, QStringLiteral("Next"))->Done(false, false); }) == 0;
    };
    ctl->setCommand(bulk->AsCommand());
    ASSERT_TRUE(ctl->Ready());
    host.show();
    QCoreApplication::processEvents();
    // The failure comes first and the cancelled end after it; a host that closes on OnDone has
    // then already had the error.
    EXPECT_EQ(host.calls, (QStringList{QStringLiteral("OnError(%1)").arg(shelltest::kRecordedFailure), "OnDone(1)"}));
    EXPECT_EQ(rowsWhenReported, 0);
    EXPECT_TRUE(sessionFree);
    EXPECT_EQ(executes(), (QStringList{"Add1.Execute", "Add2.Execute", "Add3.Execute"}));
}

TEST_P(CommandControlsOnSession, NullControlPreparesInsideAReadOnlyUnitAndAnswersFalse)
{
    FakeHost host;
    auto* ctl = new ctlNullCommand(&host);
    auto cmd = std::make_shared<clsNullCommand>();
    ctl->setCommand(cmd->AsCommand());
    // Without a Root there is no session to prepare in, so Ready raises. The same control can be
    // made ready again once the command has its Root.
    EXPECT_EQ(errorOf([&] { ctl->Ready(); }), com::vbeObjectNotSet);
    cmd->Root = f.root;
    EXPECT_FALSE(ctl->Ready());
    EXPECT_EQ(ctl->Name(), "Several activities");
}

TEST(CommandControls, ReadyOutsideADialogHostRaises13)
{
    shelltest::app();
    ScopedShellState fresh;
    // A plain widget does not implement IAppDialogEvents, so Ready finds no host in the parent and
    // raises the type mismatch.
    QWidget notAHost;
    auto* ctl = new ctlNullCommand(&notAHost);
    ctl->setCommand(std::make_shared<clsNullCommand>()->AsCommand());
    EXPECT_EQ(errorOf([&] { ctl->Ready(); }), com::vbeTypeMismatch);
}

INSTANTIATE_TEST_SUITE_P(Shell, CommandControlsOnSession, datatest::allEngines(), datatest::engineParamName);

} // namespace
