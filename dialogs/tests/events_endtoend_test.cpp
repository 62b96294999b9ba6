// The program's way to the activity dialogs: the command made by name from the plug-in, the
// executor's Dialog and the modal dialog host, which loads the control from the plug-in folder
// (this test does not link the dialog library).
#include "data/tests/fixture.h"
#include "dialogs/tests/eventsworld.h"
#include "forms/tests/formstesting.h"
#include "forms/tests/modalscript.h"
#include "shell/commands/clsExecutionTrace.h"
#include "shell/modPelmoraShell.h"

#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using dlgtest::D;
using dlgtest::H;

// Puts a committed set of activities, a shell state and a trace executor around each test. The
// dialogs find Root and executor through the shell state, so both must be set before a command is
// shown.
class EventsEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        forms::testing::EnsureApplication();
        m_savedConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", m_userDir.path().toLocal8Bit());
        ASSERT_EQ(w.start(datatest::Engine::Sqlite), "");
        // The activities were added in a unit of work that is still open. Committing it makes them
        // visible to the dialogs' own units and to the test's second connection.
        w.commit();
        m_state = std::make_unique<PelmoraShell::ScopedShellState>();
        PelmoraShell::State().Root = w.fx.root;
        executor = std::make_shared<PelmoraShell::clsExecutionTrace>();
        PelmoraShell::State().Executor = executor;
    }
    // Runs even when SetUp stopped at its assertion, in which case the two pointers are still
    // empty and resetting them does nothing. The shell state goes before the database that its
    // Root works on.
    void TearDown() override
    {
        executor.reset();
        m_state.reset();
        w.stop();
        qputenv("XDG_CONFIG_HOME", m_savedConfig);
    }
    // Builds the command by class name and hands over operands by name, so the test needs no type
    // of the plug-in. Operands beyond these three, such as the times of a move, are added by the
    // caller before the command is shown.
    TravinLib::IAppCommandPtr make(const char* name, int32_t operation, int32_t event)
    {
        TravinLib::IAppCommandPtr cmd = PelmoraShell::CreatePlugin(QString::fromLatin1(name), QStringLiteral("PelmoraDlg"));
        EXPECT_NE(cmd, nullptr);
        cmd->setOperation(operation);
        cmd->setOperand(QStringLiteral("Root"), com::Variant(com::ObjectPtr(w.fx.root)));
        cmd->setOperand(QStringLiteral("EventID"), com::Variant(event));
        cmd->setOperand(QStringLiteral("GroupID"), com::Variant(int32_t{datatest::kTeam}));
        return cmd;
    }

    QTemporaryDir m_userDir;
    QByteArray m_savedConfig;
    dlgtest::EventsWorld w;
    std::unique_ptr<PelmoraShell::ScopedShellState> m_state;
    std::shared_ptr<PelmoraShell::clsExecutionTrace> executor;
};

// Moves the dentist from hours 38-39 to 40-41 after D, that is from 14-15 to 16-17 on the second
// day. No button is pressed: showing the dialog is enough to run the command.
TEST_F(EventsEndToEnd, AMoveRunsWhenItsDialogIsShown)
{
    auto cmd = make("MoveEvents", TravinLib::ecoUpdate, w.dentist);
    cmd->setOperand(QStringLiteral("T0"), com::Variant(com::OleDate{D + 40 * H}));
    cmd->setOperand(QStringLiteral("T1"), com::Variant(com::OleDate{D + 41 * H}));
    forms::ScriptedModal modal;
    // Stays empty if the label is not found, so the comparison below also catches a missing label.
    QString wait;
    modal.answer([&](QDialog& host) {
        // By now the command has run and the dialog has ended.
        if (auto* label = host.findChild<QLabel*>(QStringLiteral("lblPromptWait")))
            wait = label->text();
    });
    EXPECT_TRUE(executor->Dialog(cmd));
    EXPECT_EQ(modal.unanswered(), 0u);
    EXPECT_EQ(wait, QStringLiteral("Updating database. Please wait..."));
    EXPECT_EQ(w.rows(QStringLiteral("Dentist")), QStringList{QStringLiteral("Bror 40-41")});
    EXPECT_TRUE(executor->CanUndo());
}

// The text found in the editor proves that the stored activity was loaded before the script
// changes it. Afterwards the row must carry the new text with its old name and hours, 58-60.
TEST_F(EventsEndToEnd, TheEditorDrivenByAScript)
{
    auto cmd = make("EditEvents", TravinLib::ecoUpdate, w.workshop);
    forms::ScriptedModal modal;
    modal.answer([](QDialog& host) {
        auto* text = host.findChild<QPlainTextEdit*>(QStringLiteral("txtText"));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->toPlainText(), QStringLiteral("Workshop"));
        text->setPlainText(QStringLiteral("Workshop, room 2"));
        host.findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
    });
    EXPECT_TRUE(executor->Dialog(cmd));
    EXPECT_EQ(modal.unanswered(), 0u);
    EXPECT_EQ(w.rows(QStringLiteral("Workshop, room 2")), QStringList{QStringLiteral("Cilla 58-60")});
}

} // namespace
