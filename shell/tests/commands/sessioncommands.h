#pragma once
// Shared by the suites of the command controls: a seeded session of either engine as the
// program's Root (no unit of work open: the controls open their own), an executor, the two
// controls registered, and composites of commands that each add one activity for Cilla.
#include "shell/commands/clsBulkCommand.h"
#include "shell/commands/clsExecutionTrace.h"
#include "shell/commands/ctlCommandControls.h"
#include "shell/modPelmoraShell.h"
#include "shell/tests/commands/commandstest.h"
#include "shell/tests/shelltest.h"

#include "data/Events.h"
#include "data/Root.h"
#include "data/clsPermissions.h"
#include "data/tests/fixture.h"
#include "platform/com/classregistry.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QStyleFactory>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace shelltest {

using datatest::Engine;
using PelmoraShell::ExecutionTraceEvents;

inline constexpr double D = 45356; // 5 March 2024
inline constexpr double H = 1.0 / 24;

// The executor's command events, counted.
class ExecutedEvents : public ExecutionTraceEvents {
public:
    int executed = 0;
    void OnExecuted(TravinLib::IAppCommandPtr) override { ++executed; }
};

class SessionCommands : public ::testing::TestWithParam<Engine> {
protected:
    static void SetUpTestSuite()
    {
        shelltest::app();
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 8));
    }
    void SetUp() override
    {
        const std::string skip = f.start(GetParam());
        if (!skip.empty())
            GTEST_SKIP() << skip;
        f.useSession(datatest::managerSession());
        PelmoraData::clsPermissions& p = f.root->Permissions();
        p.setNameOwner(datatest::kCilla, 2);
        p.setTypeOwner(datatest::kMeeting, datatest::kTeam);
        // The controls open their own units of work.
        f.unit->Done(true, false);
        f.unit.reset();
        events = f.root->CreateEvents();
        PelmoraShell::State().Root = f.root;
        executor = std::make_shared<PelmoraShell::clsExecutionTrace>();
        PelmoraShell::State().Executor = executor;
        executor->Events().connect(&executed);
        PelmoraShell::RegisterCommandControls(com::ClassRegistry::instance());
    }
    void TearDown() override
    {
        if (executor)
            executor->Events().disconnect(&executed);
        QCoreApplication::processEvents(); // deleteLater of the host windows
        events.reset();
        PelmoraShell::State().Executor.reset();
        PelmoraShell::State().Root.reset();
        f.stop();
    }

    // A command that adds one activity for Cilla, and raises after adding when told.
    std::shared_ptr<RecordingCommand> adder(int i)
    {
        auto cmd = std::make_shared<RecordingCommand>(QStringLiteral("Add%1").arg(i), log);
        std::weak_ptr<RecordingCommand> weak = cmd;
        cmd->onExecute = [this, i, weak] {
            events->AddNew(datatest::kCilla, datatest::kMeeting, D + (8 + i) * H, D + (9 + i) * H,
                           QStringLiteral("Bulk %1").arg(i));
            if (auto c = weak.lock(); c && c->failIn == QLatin1String("after add"))
                throw com::ComError(shelltest::kRecordedFailure, QStringLiteral("Add%1").arg(i), QStringLiteral("Add failed"));
        };
        return cmd;
    }
    std::shared_ptr<PelmoraShell::clsBulkCommand> composite(int n)
    {
        auto bulk = std::make_shared<PelmoraShell::clsBulkCommand>();
        for (int i = 1; i <= n; ++i) {
            cmds.push_back(adder(i));
            bulk->Add(cmds.back(), QStringLiteral("~%1~0").arg(i));
        }
        bulk->AsCommand()->setOperation(TravinLib::ecoInsert);
        bulk->AsCommand()->setOperand(QStringLiteral("Root"), com::Variant(f.root));
        return bulk;
    }
    // Rows the composite's commands wrote, read on a connection of their own (committed only).
    int32_t bulkRows()
    {
        return static_cast<int32_t>(
            f.sdb->select(QStringLiteral(R"(SELECT "EvtID" FROM "T_Events" WHERE "EvtText" IN ('Bulk 1', 'Bulk 2', 'Bulk 3'))")).size());
    }
    QStringList executes() const { return log->filter(QStringLiteral(".Execute")); }
    QStringList prepares() const { return log->filter(QStringLiteral(".Prepare")); }

    datatest::CollectionFixture f;
    PelmoraShell::ScopedShellState state;
    // What reaches the program's error display, which never blocks a test.
    QList<int32_t> displayed;
    PelmoraShell::ScopedErrorDisplay display{[this](const com::ComError& e) { displayed << e.number(); }};
    shelltest::EmptyPluginPath plugins;
    std::shared_ptr<PelmoraData::Events> events;
    PelmoraShell::clsExecutionTracePtr executor;
    ExecutedEvents executed;
    std::shared_ptr<QStringList> log = std::make_shared<QStringList>();
    std::vector<std::shared_ptr<RecordingCommand>> cmds;
};

} // namespace shelltest
