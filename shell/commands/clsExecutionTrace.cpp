/*
 * Runs commands and remembers the latest in a ring for undo and redo. mTop is the slot of the
 * newest command, mCount how many are held, and mUndone how many of the newest are undone at the
 * moment; RingIndex turns a distance from the newest into a slot. Execute records a command and
 * drops the undone ones, while Undo and Redo only move mUndone. Listeners are told after these
 * counters are up to date.
 */
#include "shell/commands/clsExecutionTrace.h"

#include "connection/transaction.h"
#include "data/Root.h"
#include "platform/com/comerror.h"
#include "forms/formlist.h"
#include "shell/commands/frmDialogs.h"
#include "shell/modPelmoraShell.h"

namespace PelmoraShell {

ExecutionTraceEvents::~ExecutionTraceEvents() = default;

clsExecutionTrace::~clsExecutionTrace() = default;

void clsExecutionTrace::Forget()
{
    mCommands.fill(nullptr);
    // With mTop on the last slot, the first Execute asks for RingIndex(-1), which wraps round to
    // slot 0.
    mTop = kRingSize - 1;
    mCount = 0;
    mUndone = 0;
}

std::shared_ptr<PelmoraData::Root> clsExecutionTrace::requireRoot() const
{
    std::shared_ptr<PelmoraData::Root> root = State().Root;
    if (!root)
        com::raiseVb(com::vbeObjectNotSet, kAppTitle);
    return root;
}

int32_t clsExecutionTrace::RingIndex(int32_t k) const
{
    // k is 0 for the newest command, positive for older ones and -1 for the slot after it. One
    // correction is enough while k stays within one ring length.
    int32_t i = mTop - k;
    if (i < 0)
        i += kRingSize;
    else if (i > kRingSize - 1)
        i -= kRingSize;
    return i;
}

void clsExecutionTrace::Operands(TravinLib::IAppCommandPtr AppCmd)
{
    // A listener that leads back here during the notification is ignored, which prevents endless
    // recursion.
    if (mInOperands)
        return;
    Velkor::TransactionPtr xact =
        requireRoot()->StartTransaction(false, QStringLiteral("ExecutionTrace.OnOperands"));
    {
        mInOperands = true;
        // The destructor resets the flag even if the notification is left by an exception.
        struct Clear {
            bool& flag;
            ~Clear() { flag = false; }
        } clear{mInOperands};
        m_events.raiseIgnoringFailures(&ExecutionTraceEvents::OnOperands, AppCmd);
    }
    xact->Done(false, false);
}

bool clsExecutionTrace::Dialog(TravinLib::IAppCommandPtr AppCmd, bool NewWindow)
{
    if (!AppCmd)
        return false;
    if (!NewWindow) {
        if (QWidget* open = forms::FindByTag(AppCmd->DialogClass())) {
            Operands(AppCmd);
            open->raise();
            open->activateWindow();
            return false;
        }
    }
    // The window holds the executor while it is open; an executor no shared pointer owns (a
    // test's) is lent without ownership.
    clsExecutionTracePtr self = weak_from_this().lock();
    if (!self)
        self = clsExecutionTracePtr(clsExecutionTracePtr(), this);
    auto* host = new frmDialogs();
    return host->Execute(AppCmd, self);
}

bool clsExecutionTrace::Execute(TravinLib::IAppCommandPtr AppCmd)
{
    if (!AppCmd)
        return false;
    const QString dialogClass = AppCmd->DialogClass();
    Velkor::TransactionPtr xact = requireRoot()->StartTransaction(true, QStringLiteral("Execute:") + dialogClass);
    // If this throws, the ring below stays as it was. A False answer is still recorded, which
    // clsBulkCommand depends on.
    const bool result = AppCmd->Execute();
    xact->Done(true, false);

    // The new command takes the slot of the oldest undone one. With mTop 5, mCount 6 and mUndone 2
    // it goes to slot 4, and mCount becomes 5. In a full ring with nothing undone it replaces the
    // oldest command.
    const int32_t i = RingIndex(mUndone - 1);
    mCommands[static_cast<size_t>(i)] = AppCmd;
    mTop = i;
    mCount -= mUndone;
    mUndone = 0;
    if (mCount < kRingSize)
        ++mCount;

    m_events.raise(&ExecutionTraceEvents::OnExecuted, AppCmd);
    return result;
}

std::optional<bool> clsExecutionTrace::Undo()
{
    if (!CanUndo())
        return std::nullopt;
    TravinLib::IAppCommandPtr cmd = mCommands[static_cast<size_t>(RingIndex(mUndone))];
    const bool result = cmd->Undo();
    // Counted only after Undo returns, so a command that throws can be tried again.
    ++mUndone;
    m_events.raise(&ExecutionTraceEvents::OnUndone, cmd);
    return result;
}

std::optional<bool> clsExecutionTrace::Redo()
{
    if (!CanRedo())
        return std::nullopt;
    // Stepping back first makes mUndone the distance of the command undone last: from 2 it becomes
    // 1, the slot just before mTop.
    --mUndone;
    TravinLib::IAppCommandPtr cmd = mCommands[static_cast<size_t>(RingIndex(mUndone))];
    const bool result = cmd->Redo();
    m_events.raise(&ExecutionTraceEvents::OnRedone, cmd);
    return result;
}

void clsExecutionTrace::Tick()
{
    m_events.raise(&ExecutionTraceEvents::OnTick);
}

} // namespace PelmoraShell
