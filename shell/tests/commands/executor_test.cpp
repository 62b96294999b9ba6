// The command executor on a real session: an SQLite database made from the empty-database
// template, the program state's Root attached to it.
#include "shell/commands/clsExecutionTrace.h"
#include "shell/modPelmoraShell.h"
#include "shell/startup/startup.h"

#include "connection/transaction.h"
#include "data/Properties.h"
#include "data/Root.h"
#include "data/modPelmoraData.h"
#include "data/tests/sessiontest.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <functional>

using namespace PelmoraShell;
using TravinLib::IAppCommandPtr;

namespace {

// A command that records its calls in a shared log and runs a body in Execute.
class RecordingCommand : public TravinLib::IAppCommand {
public:
    // The log is borrowed, not owned, and must outlive the command. A command made without a
    // dialog class reports an empty one.
    RecordingCommand(QString name, QStringList* log, QString dialogClass = QString())
        : m_name(std::move(name)), m_log(log), m_dialogClass(std::move(dialogClass))
    {
    }
    // Execute returns this function's answer, so a test can replace it to write to the database,
    // answer false or throw.
    std::function<bool()> body = [] { return true; };

    QString DialogClass() override { return m_dialogClass; }
    bool Granted() override { return true; }
    int32_t Operation() override { return 0; }
    void setOperation(int32_t) override {}
    com::Variant Operand(const QString&) override { return {}; }
    void setOperand(const QString&, const com::Variant&) override {}
    bool Prepare() override { return true; }
    // Logs before running the body, so a command that throws still leaves its ".Execute" entry.
    bool Execute() override
    {
        *m_log << m_name + ".Execute";
        return body();
    }
    bool Undo() override
    {
        *m_log << m_name + ".Undo";
        return true;
    }
    bool Redo() override
    {
        *m_log << m_name + ".Redo";
        return true;
    }
    const QString& name() const { return m_name; }

private:
    QString m_name;
    QStringList* m_log;
    QString m_dialogClass;
};

// Gives "?" for null and for commands of another type, so an unexpected slot shows up in a
// comparison instead of crashing.
QString nameOf(const IAppCommandPtr& cmd)
{
    auto r = std::dynamic_pointer_cast<RecordingCommand>(cmd);
    return r ? r->name() : QStringLiteral("?");
}

// Hears every event and writes it to the log.
class EventLog : public ExecutionTraceEvents {
public:
    // Shares the commands' log, which puts calls and events in one sequence and lets tests check
    // their order.
    explicit EventLog(QStringList* log) : m_log(log) {}
    void OnOperands(IAppCommandPtr Cmd) override { *m_log << "OnOperands " + nameOf(Cmd); }
    void OnExecuted(IAppCommandPtr Cmd) override { *m_log << "OnExecuted " + nameOf(Cmd); }
    void OnUndone(IAppCommandPtr Cmd) override { *m_log << "OnUndone " + nameOf(Cmd); }
    void OnRedone(IAppCommandPtr Cmd) override { *m_log << "OnRedone " + nameOf(Cmd); }
    void OnTick() override { *m_log << "OnTick"; }

private:
    QStringList* m_log;
};

// Gives each test a fresh database, Root and executor, with `events` connected so that command
// calls and executor events land in `log`. Commands come from command(), which binds them to that
// same log.
class ExecutorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string skip;
        sdb = datatest::SessionDatabase::create(datatest::Engine::Sqlite, skip);
        ASSERT_TRUE(sdb) << skip;
        // The database password is in the machine settings before Root is handed the database.
        settings.store().setString(datatest::kMachineKey, PelmoraData::kSettingDatabasePassword,
                                   datatest::SessionDatabase::key());
        State().Root = PelmoraData::Root::create();
        State().Root->setDatabase(sdb->newDatabase());
        executor = std::make_shared<clsExecutionTrace>();
        State().Executor = executor;
        executor->Events().connect(&events);
    }
    // `events` is declared after `executor` and so is destroyed first; disconnecting here keeps
    // the executor from holding a listener that is gone.
    void TearDown() override { executor->Events().disconnect(&events); }

    std::shared_ptr<RecordingCommand> command(const QString& name, const QString& dialogClass = QString())
    {
        return std::make_shared<RecordingCommand>(name, &log, dialogClass);
    }
    // The ring from the newest command back to the oldest.
    QStringList ring() const
    {
        QStringList names;
        // RingIndex turns an age into a slot, 0 being the newest. After eleven executions age 0 is
        // slot 0 and age 1 is slot 9, because the ring has wrapped.
        for (int32_t k = 0; k < executor->Count(); ++k)
            names << nameOf(executor->Slot(executor->RingIndex(k)));
        return names;
    }
    QStringList storedSetting(const QString& name)
    {
        // Reads the table through the test database rather than through Root, and returns one
        // value per matching row. An empty list means the setting was never stored. The name goes
        // into the SQL text as it is, so it must not contain a quote.
        QStringList values;
        for (const datatest::Row& r :
             sdb->select(QStringLiteral("SELECT \"Value\" FROM \"T_Properties\" WHERE \"Name\" = '%1'").arg(name)))
            values << com::CStr(r.at(0));
        return values;
    }

    ScopedShellState state;
    datatest::MachineSettings settings;
    std::unique_ptr<datatest::SessionDatabase> sdb;
    clsExecutionTracePtr executor;
    QStringList log;
    EventLog events{&log};
};

// ---- The ring

struct RingCase {
    const char* name;
    const char* steps;      // a capital letter executes that command; u undoes, r redoes
    const char* answers;    // per step: T, F, or - for Empty
    QStringList calls;      // commands' calls and events, in order
    // Expected state after the last step: `top` is the slot of the newest command held, `count`
    // includes undone commands, and `undone` tells how many of them are undone. "Auu" ends with 0,
    // 1 and 1: undoing moves neither top nor count.
    int32_t top, count, undone;
    bool canUndo, canRedo;
    QStringList ring;       // newest first
};

class RingSequences : public ExecutorTest, public ::testing::WithParamInterface<RingCase> {};

// Plays the steps one by one and compares only at the end, so `answers` and `log` carry what
// happened at each step while the counters describe the final ring.
TEST_P(RingSequences, SlotsCountersAnswersAndEvents)
{
    const RingCase& c = GetParam();
    std::map<QChar, std::shared_ptr<RecordingCommand>> commands;
    QString answers;
    for (QChar step : QString::fromLatin1(c.steps)) {
        // Holds three outcomes: true, false, or no value when there was nothing to undo or redo.
        std::optional<bool> r;
        if (step == QLatin1Char('u'))
            r = executor->Undo();
        else if (step == QLatin1Char('r'))
            r = executor->Redo();
        else {
            // The index operator makes an empty pointer for a new letter, which is filled below. A
            // letter used twice would execute the same command object again.
            auto& cmd = commands[step];
            if (!cmd)
                cmd = command(QString(step));
            r = executor->Execute(cmd);
        }
        answers += !r ? QLatin1Char('-') : *r ? QLatin1Char('T') : QLatin1Char('F');
    }
    EXPECT_EQ(answers, QString::fromLatin1(c.answers));
    EXPECT_EQ(log, c.calls);
    EXPECT_EQ(executor->Top(), c.top);
    EXPECT_EQ(executor->Count(), c.count);
    EXPECT_EQ(executor->Undone(), c.undone);
    EXPECT_EQ(executor->CanUndo(), c.canUndo);
    EXPECT_EQ(executor->CanRedo(), c.canRedo);
    EXPECT_EQ(ring(), c.ring);
}

// Builds the log of plain successful executions: "AB" gives A.Execute, OnExecuted A, B.Execute,
// OnExecuted B.
QStringList executions(const QString& names)
{
    QStringList out;
    for (QChar n : names)
        out << QString(n) + ".Execute" << "OnExecuted " + QString(n);
    return out;
}

// The ring has ten slots and an empty one has top 9, so the first command lands in slot 0. The
// eleventh, K, wraps to slot 0 and pushes out A, while count stays 10. In "ABCuuD" the undone B
// and C are dropped, leaving A in slot 0, and D takes slot 1: top 1, count 2. In "ABuurrr" the
// third redo finds nothing left and answers Empty without a call or an event.
INSTANTIATE_TEST_SUITE_P(
    Executor, RingSequences,
    ::testing::Values(
        RingCase{"FirstExecuteInSlot0", "A", "T", executions("A"), 0, 1, 0, true, false, {"A"}},
        RingCase{"ElevenExecutions", "ABCDEFGHIJK", "TTTTTTTTTTT", executions("ABCDEFGHIJK"), 0, 10, 0, true,
                 false, {"K", "J", "I", "H", "G", "F", "E", "D", "C", "B"}},
        RingCase{"UndoTwiceThenExecuteDropsTheUndone", "ABCuuD", "TTTTTT",
                 executions("ABC") + QStringList{"C.Undo", "OnUndone C", "B.Undo", "OnUndone B"} + executions("D"),
                 1, 2, 0, true, false, {"D", "A"}},
        RingCase{"RedoGoesForwardThenEmpty", "ABuurrr", "TTTTTT-",
                 executions("AB") + QStringList{"B.Undo", "OnUndone B", "A.Undo", "OnUndone A", "A.Redo",
                                                "OnRedone A", "B.Redo", "OnRedone B"},
                 1, 2, 0, true, false, {"B", "A"}},
        RingCase{"UndoOnEmptyRing", "u", "-", {}, 9, 0, 0, false, false, {}},
        RingCase{"UndoAllThenNothingMoreToUndo", "Auu", "TT-", executions("A") + QStringList{"A.Undo", "OnUndone A"},
                 0, 1, 1, false, true, {"A"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExecutorTest, TickRaisesOnTickAndNothingElse)
{
    executor->Tick();
    EXPECT_EQ(log, QStringList({"OnTick"}));
}

// ---- Execute on the database

TEST_F(ExecutorTest, CommandAnsweringFalseIsCommittedKeptAndAnnounced)
{
    auto cmd = command("Store", QStringLiteral("PelmoraDlg.ctlEditGroups"));
    // The write happens inside the transaction Execute opened. False is merely the command's
    // answer: it is passed to the caller and does not roll anything back.
    cmd->body = [] {
        State().Root->Properties()->Add(QStringLiteral("ShellTest"), QStringLiteral("kept"));
        return false;
    };
    EXPECT_FALSE(executor->Execute(cmd));
    EXPECT_EQ(storedSetting("ShellTest"), QStringList({"kept"}));
    EXPECT_EQ(ring(), QStringList({"Store"}));
    EXPECT_EQ(log, QStringList({"Store.Execute", "OnExecuted Store"}));
}

TEST_F(ExecutorTest, CommandThatRaisesLeavesNothingTheRingUnchangedAndNoEvent)
{
    // Puts one good command in the ring first, so the checks below can tell an unchanged ring from
    // an empty one.
    executor->Execute(command("A"));
    log.clear();
    auto cmd = command("Fails");
    cmd->body = []() -> bool {
        State().Root->Properties()->Add(QStringLiteral("ShellTest"), QStringLiteral("lost"));
        RaiseAppError(4191, QStringLiteral("PelmoraDlg"));
    };
    // Caught by hand instead of with EXPECT_THROW, because the number and the source must both
    // arrive unaltered.
    try {
        executor->Execute(cmd);
        FAIL() << "the command's failure must reach the caller";
    } catch (const com::ComError& e) {
        EXPECT_EQ(e.number(), com::appErrorNumber(4191));
        EXPECT_EQ(e.source(), "PelmoraDlg");
    }
    // The setting was added before the error was raised, so its absence shows that the transaction
    // was rolled back.
    EXPECT_TRUE(storedSetting("ShellTest").isEmpty());
    EXPECT_EQ(ring(), QStringList({"A"}));
    // Still slot 0: the failed command did not advance the ring to slot 1.
    EXPECT_EQ(executor->Top(), 0);
    EXPECT_EQ(log, QStringList({"Fails.Execute"}));
    // The connection is usable again: the next command runs.
    EXPECT_TRUE(executor->Execute(command("B")));
    EXPECT_EQ(ring(), QStringList({"B", "A"}));
}

TEST_F(ExecutorTest, TransactionsAreNamedAfterTheDialogClass)
{
    PelmoraData::LogCapture capture;
    const int32_t savedLevel = PelmoraData::logState().level;
    // Transaction starts have to appear in the captured log for the last check. The level is
    // global, so it is put back once the three calls are done.
    PelmoraData::logState().level = 2;
    executor->Execute(command("Plain"));
    // The name is "Execute:" plus the dialog class; with an empty class nothing follows the colon.
    EXPECT_EQ(State().Root->LastLogInfo(), "Execute:");
    executor->Execute(command("Groups", QStringLiteral("PelmoraDlg.ctlEditGroups")));
    EXPECT_EQ(State().Root->LastLogInfo(), "Execute:PelmoraDlg.ctlEditGroups");
    executor->Operands(command("Selection"));
    EXPECT_EQ(State().Root->LastLogInfo(), "ExecutionTrace.OnOperands");
    PelmoraData::logState().level = savedLevel;
    QStringList starts;
    for (const QString& line : capture.lines())
        if (line.contains(QLatin1String("XACT.START:")))
            starts << line.section(QStringLiteral("XACT.START:"), 1).section(QLatin1Char('('), 0, 0);
    // Comparing the whole list also shows that no further transaction was started along the way.
    EXPECT_EQ(starts, QStringList({"Execute:", "Execute:PelmoraDlg.ctlEditGroups", "ExecutionTrace.OnOperands"}));
}

TEST_F(ExecutorTest, NothingToExecuteAnswersFalseAndStartsNothing)
{
    EXPECT_FALSE(executor->Execute(nullptr));
    // An empty log info shows that no transaction was named, so the null command was turned away
    // before the database was involved.
    EXPECT_TRUE(State().Root->LastLogInfo().isEmpty());
    EXPECT_EQ(executor->Count(), 0);
    EXPECT_TRUE(log.isEmpty());
}

// The error is raised before the command runs, which the empty log confirms.
TEST_F(ExecutorTest, WithoutARootExecuteRaises91)
{
    State().Root.reset();
    try {
        executor->Execute(command("A"));
        FAIL();
    } catch (const com::ComError& e) {
        EXPECT_EQ(e.number(), com::vbeObjectNotSet);
    }
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(ExecutorTest, ListenerFailureOfOnExecutedReachesTheCallerAfterTheCommit)
{
    // Overrides just the one event; the others keep the base class's behaviour.
    struct Failing : ExecutionTraceEvents {
        void OnExecuted(IAppCommandPtr) override { com::raiseVb(com::vbeInvalidCall, "listener"); }
    } failing;
    executor->Events().connect(&failing);
    auto cmd = command("Store");
    cmd->body = [] {
        State().Root->Properties()->Add(QStringLiteral("ShellTest"), QStringLiteral("kept"));
        return true;
    };
    EXPECT_THROW(executor->Execute(cmd), com::ComError);
    // `failing` is a local object, so it must be disconnected before the test ends.
    executor->Events().disconnect(&failing);
    // The event comes after the commit and after the command entered the ring, so a listener's
    // error can undo neither. The caller sees an exception although the command has taken effect.
    EXPECT_EQ(storedSetting("ShellTest"), QStringList({"kept"}));
    EXPECT_EQ(ring(), QStringList({"Store"}));
}

// ---- Operands

class OperandsListener : public ExecutionTraceEvents {
public:
    // Must be set before the listener is connected and an event raised: calling an empty
    // std::function throws.
    std::function<void(IAppCommandPtr)> body;
    void OnOperands(IAppCommandPtr Cmd) override { body(Cmd); }
};

TEST_F(ExecutorTest, OperandsFromInsideAListenerDoesNothing)
{
    OperandsListener reentering;
    int heard = 0;
    // Calls the executor again while it is still raising the event. Without its guard this would
    // recurse without end; with it the inner call returns at once and `heard` stays 1.
    reentering.body = [&](IAppCommandPtr Cmd) {
        ++heard;
        executor->Operands(Cmd);
    };
    executor->Events().connect(&reentering);
    executor->Operands(command("Sel"));
    executor->Events().disconnect(&reentering);
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(log, QStringList({"OnOperands Sel"}));
    // The flag is clear again afterwards.
    executor->Operands(command("Sel2"));
    EXPECT_EQ(log, QStringList({"OnOperands Sel", "OnOperands Sel2"}));
}

TEST_F(ExecutorTest, OperandsPassesAFailingListenerOverAndTheNextStillHears)
{
    // Reconnecting `events` after the failing listener places it second, so its log entry proves
    // that the round went on past the failure.
    executor->Events().disconnect(&events);
    OperandsListener failing;
    failing.body = [](IAppCommandPtr) { RaiseAppError(0, QString(), QStringLiteral("listener fails")); };
    executor->Events().connect(&failing);
    executor->Events().connect(&events);
    EXPECT_NO_THROW(executor->Operands(command("Sel")));
    executor->Events().disconnect(&failing);
    EXPECT_EQ(log, QStringList({"OnOperands Sel"}));
    // The read-only transaction ended: the executor can start the next one.
    EXPECT_TRUE(executor->Execute(command("A")));
}

TEST_F(ExecutorTest, WritesInsideOperandsAreNotCommitted)
{
    OperandsListener writer;
    // The same kind of write is kept when a command makes it in Execute. Here the surrounding
    // transaction is read-only in effect: it ends without a commit and the setting disappears.
    writer.body = [](IAppCommandPtr) {
        State().Root->Properties()->Add(QStringLiteral("ShellTest"), QStringLiteral("not kept"));
    };
    executor->Events().connect(&writer);
    executor->Operands(command("Sel"));
    executor->Events().disconnect(&writer);
    EXPECT_TRUE(storedSetting("ShellTest").isEmpty());
}

// A command kept for undo that holds the session (as every dialog command does) must not keep
// it past the program's stop: it would end after the program's state is gone.
TEST_F(ExecutorTest, TheProgramsStopEndsTheSessionTheKeptCommandsHold)
{
    auto kept = command("A");
    // The lambda owns a shared reference to Root, so Root lives as long as this command does.
    kept->body = [session = State().Root] { return session != nullptr; };
    ASSERT_TRUE(executor->Execute(kept));
    ASSERT_TRUE(executor->CanUndo());
    // Watches Root without keeping it alive.
    const std::weak_ptr<PelmoraData::Root> session = State().Root;
    // Drops the test's own reference, leaving the ring as the command's holder. Otherwise the
    // session could not expire, whatever the stop sequence did.
    kept.reset();

    StartupSteps steps;
    // Empty steps replace closing the windows and ending the process, so the stop sequence can run
    // inside the test and return.
    steps.unloadAllWindows = [] {};
    steps.endProgram = [](int) {};
    ScopedStartupSteps scoped(std::move(steps));
    AppStopSequence(false);
    ResetProgramEnd();
    // Expires only if both the program state and the kept command have let go of Root.
    EXPECT_TRUE(session.expired());
    // The fixture still holds the executor, so it can be questioned after the stop; its ring must
    // now be empty.
    EXPECT_FALSE(executor->CanUndo());
    EXPECT_FALSE(executor->CanRedo());
    EXPECT_EQ(executor->Count(), 0);
}

} // namespace
