// The program's way to the group editor: the command factory makes the command, the executor
// opens the dialog host, and the host loads the control from the plug-in folder (this test does
// not link the dialog library).
#include "data/Groups.h"
#include "data/tests/fixture.h"
#include "forms/tests/formstesting.h"
#include "forms/formlist.h"
#include "forms/tests/modalscript.h"
#include "shell/commands/clsCommands.h"
#include "shell/commands/clsExecutionTrace.h"
#include "shell/modPelmoraShell.h"

#include <QCoreApplication>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

namespace {

// Types a name into the group editor and presses OK, then looks for the stored row. The row is
// read through the fixture's own connection, so the test sees what reached the database and not
// what the dialog believes it saved.
TEST(DialogsEndToEnd, InsertGroupThroughTheExecutorAndTheHost)
{
    forms::testing::EnsureApplication();
    QTemporaryDir userDir;
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    // The environment belongs to the whole process, so the old value is put back at the end.
    // Meanwhile configuration files looked up through this variable land in the temporary folder.
    qputenv("XDG_CONFIG_HOME", userDir.path().toLocal8Bit());

    datatest::CollectionFixture fx;
    ASSERT_EQ(fx.start(datatest::Engine::Sqlite), "");
    // The unit of work that start() leaves open is closed here, because the dialog opens its own.
    fx.unit->Done(false, true);
    fx.unit.reset();
    fx.useSession(datatest::adminSession());
    {
        // The inner block ends the shell state, the script and the commands before the rows are
        // read and fx.stop() takes the database away.
        PelmoraShell::ScopedShellState state;
        PelmoraShell::State().Root = fx.root;
        auto executor = std::make_shared<PelmoraShell::clsExecutionTrace>();
        PelmoraShell::State().Executor = executor;

        forms::ScriptedModal modal;
        // The answer has to be queued before Dialog is called: a modal dialog holds the caller
        // until it ends, so later lines could not reach its widgets. ASSERT_NE in here leaves only
        // the lambda, not the test.
        modal.answer([](QDialog& host) {
            auto* text = host.findChild<QLineEdit*>(QStringLiteral("txtName"));
            ASSERT_NE(text, nullptr);
            text->setText(QStringLiteral("Sales"));
            host.findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
        });
        PelmoraShell::clsCommands commands;
        EXPECT_TRUE(executor->Dialog(commands.InsertGroup()));
        // Zero unanswered means the queued answer was used, and one shown window means the command
        // opened no second dialog.
        EXPECT_EQ(modal.unanswered(), 0u);
        EXPECT_EQ(modal.shown().size(), 1u);
    }
    const auto rows = fx.sdb->select(QStringLiteral(R"(SELECT "GroupOwner" FROM "T_Groups" WHERE "GroupText" = 'Sales')"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(com::CLng(rows[0][0]), 3);
    fx.stop();
    qputenv("XDG_CONFIG_HOME", savedConfig);
}

// The program's state around one test: a database, its Root and an executor.
class ProgramWorld {
public:
    // A constructor cannot use the ASSERT macros, since they return from the function they stand
    // in. A failed start is therefore kept in ready, and each test asserts it before touching the
    // executor.
    explicit ProgramWorld(const datatest::TestSession& session)
    {
        forms::testing::EnsureApplication();
        m_saved = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", m_userDir.path().toLocal8Bit());
        ready = fx.start(datatest::Engine::Sqlite).empty();
        if (!ready)
            return;
        fx.unit->Done(false, true);
        fx.unit.reset();
        fx.useSession(session);
        // The shell state is created only once the database stands, and before State() is written
        // to. After a failed start the optional stays empty.
        m_state.emplace();
        PelmoraShell::State().Root = fx.root;
        executor = std::make_shared<PelmoraShell::clsExecutionTrace>();
        PelmoraShell::State().Executor = executor;
    }
    // Lets go of the executor and the shell state first and stops the database last, since the
    // shell's Root works on that database. Leaving this to the members' own destruction would run
    // fx.stop() too early. After a failed start the two resets do nothing and the environment is
    // still restored.
    ~ProgramWorld()
    {
        executor.reset();
        m_state.reset();
        fx.stop();
        qputenv("XDG_CONFIG_HOME", m_saved);
    }

    datatest::CollectionFixture fx;
    std::shared_ptr<PelmoraShell::clsExecutionTrace> executor;
    bool ready = false;

private:
    QTemporaryDir m_userDir;
    QByteArray m_saved;
    std::optional<PelmoraShell::ScopedShellState> m_state;
};

// With no message stored for the name, the command still counts as done: Dialog answers true, no
// window opens and nothing is left to undo. No answer is queued, because none should be needed.
TEST(DialogsEndToEnd, ShowMessagesWithoutAMessageShowsNoWindow)
{
    ProgramWorld world(datatest::userSession());
    ASSERT_TRUE(world.ready);
    forms::ScriptedModal modal;
    PelmoraShell::clsCommands commands;
    EXPECT_TRUE(world.executor->Dialog(commands.ShowMessages(datatest::kCilla)));
    EXPECT_TRUE(modal.shown().empty());
    EXPECT_FALSE(world.executor->CanUndo());
}

// Fills contact and text, then checks the single stored message. The sender is not typed anywhere:
// kBror comes from the manager's session, while the receiver is the name given to the command.
TEST(DialogsEndToEnd, InfoMessageStoresTheMessageTypedIntoIt)
{
    ProgramWorld world(datatest::managerSession());
    ASSERT_TRUE(world.ready);
    forms::ScriptedModal modal;
    modal.answer([](QDialog& host) {
        auto* about = host.findChild<QPlainTextEdit*>(QStringLiteral("txtAbout"));
        ASSERT_NE(about, nullptr);
        host.findChild<QLineEdit*>(QStringLiteral("txtContact"))->setText(QStringLiteral("Jens Hansen"));
        about->setPlainText(QStringLiteral("Call about the crane."));
        host.findChild<QPushButton*>(QStringLiteral("cmdOk"))->click();
    });
    PelmoraShell::clsCommands commands;
    EXPECT_TRUE(world.executor->Dialog(commands.InfoMessage(datatest::kCilla, QStringLiteral("Cilla"))));
    EXPECT_EQ(modal.unanswered(), 0u);
    const auto rows = world.fx.sdb->select(
        QStringLiteral(R"(SELECT "MsgTo", "MsgFrom", "MsgContact", "MsgFlags", "MsgText" FROM "T_Messages")"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(com::CLng(rows[0][0]), datatest::kCilla);
    EXPECT_EQ(com::CLng(rows[0][1]), datatest::kBror);
    EXPECT_EQ(com::CStr(rows[0][2]), QStringLiteral("Jens Hansen"));
    EXPECT_EQ(com::CLng(rows[0][3]), 1);
    EXPECT_EQ(com::CStr(rows[0][4]), QStringLiteral("Call about the crane."));
}

} // namespace

TEST(DialogsEndToEnd, NameEditorStaysOpenAcrossOKAndRefreshesFromTheHost)
{
    ProgramWorld world(datatest::adminSession());
    ASSERT_TRUE(world.ready);
    {
        // The main window has listed the groups, as at every start.
        auto xact = world.fx.root->StartTransaction(false, QStringLiteral("test.Groups"));
        world.fx.root->CreateGroups()->Enumerate();
        xact->Done(false, false);
    }
    forms::ScriptedModal modal;
    PelmoraShell::clsCommands commands;
    // Modeless: the executor's Dialog returns at once.
    EXPECT_FALSE(world.executor->Dialog(commands.InsertName(datatest::kBoard)));
    EXPECT_TRUE(modal.shown().empty());
    // A QPointer turns null when its widget is deleted, which lets the checks after Cancel look at
    // the window without touching freed memory.
    QPointer<QWidget> window = forms::FindByTag(QStringLiteral("PelmoraDlg.ctlEditNames"));
    ASSERT_FALSE(window.isNull());
    EXPECT_TRUE(window->isVisible());
    auto* list = window->findChild<QListWidget*>(QStringLiteral("lstNames"));
    auto* text = window->findChild<QLineEdit*>(QStringLiteral("txtName"));
    ASSERT_NE(list, nullptr);
    ASSERT_NE(text, nullptr);
    // Counted before both Hanna and Gerd are added, yet the list is expected to grow by one only.
    const int offered = list->count();
    // A name another client adds shows only after a refresh.
    world.fx.sdb->exec(
        QStringLiteral(R"(INSERT INTO "T_Names" ("NameID", "NameText", "NameOwner", "NameColor") VALUES (9, 'Hanna', 2, -1))"));
    text->setText(QStringLiteral("Gerd"));
    window->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
    // The join needs both the name and its place in group 5, so a count of 1 proves that the two
    // rows were written, and written once.
    const auto rows = world.fx.sdb->select(QStringLiteral(
        R"(SELECT COUNT(*) FROM "T_Names" n JOIN "T_MapNames" m ON m."NameID" = n."NameID" WHERE n."NameText" = 'Gerd' AND m."GroupID" = 5)"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(com::CLng(rows[0][0]), 1);
    EXPECT_TRUE(world.executor->CanUndo());
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(text->text().isEmpty());
    EXPECT_EQ(list->count(), offered + 1) << "the executed event refreshed the list";
    window->findChild<QPushButton*>(QStringLiteral("cmdCancel"))->click();
    // Deferred deletes wait for an event loop, and none is running in the test, so they are
    // delivered by hand. Otherwise the closed window could still be found by its tag below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull() || !window->isVisible());
    EXPECT_EQ(forms::FindByTag(QStringLiteral("PelmoraDlg.ctlEditNames")), nullptr);
}
