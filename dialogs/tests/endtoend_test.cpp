// The program's way to the group editor: the command factory makes the command, the executor
// opens the dialog host, and the host loads the control from the plug-in folder (this test does
// not link the dialog library).
#include "data/tests/fixture.h"
#include "platform/forms/tests/formstesting.h"
#include "platform/forms/tests/modalscript.h"
#include "shell/clsCommands.h"
#include "shell/clsExecutionTrace.h"
#include "shell/modPelmoraShell.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(DialogsEndToEnd, InsertGroupThroughTheExecutorAndTheHost)
{
    forms::testing::EnsureApplication();
    QTemporaryDir userDir;
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", userDir.path().toLocal8Bit());

    datatest::CollectionFixture fx;
    ASSERT_EQ(fx.start(datatest::Engine::Sqlite), "");
    fx.unit->Done(false, true);
    fx.unit.reset();
    fx.useSession(datatest::adminSession());
    {
        PelmoraShell::ScopedShellState state;
        PelmoraShell::State().Root = fx.root;
        auto executor = std::make_shared<PelmoraShell::clsExecutionTrace>();
        PelmoraShell::State().Executor = executor;

        forms::ScriptedModal modal;
        modal.answer([](QDialog& host) {
            auto* text = host.findChild<QLineEdit*>(QStringLiteral("txtName"));
            ASSERT_NE(text, nullptr);
            text->setText(QStringLiteral("Sales"));
            host.findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
        });
        PelmoraShell::clsCommands commands;
        EXPECT_TRUE(executor->Dialog(commands.InsertGroup()));
        EXPECT_EQ(modal.unanswered(), 0u);
        EXPECT_EQ(modal.shown().size(), 1u);
    }
    const auto rows = fx.sdb->select(QStringLiteral(R"(SELECT "GroupOwner" FROM "T_Groups" WHERE "GroupText" = 'Sales')"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(com::CLng(rows[0][0]), 3);
    fx.stop();
    qputenv("XDG_CONFIG_HOME", savedConfig);
}

} // namespace
