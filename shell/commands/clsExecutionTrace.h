#pragma once
// clsExecutionTrace: the command executor, the program's only undo stack. Every command reaches
// the data layer through it: Execute runs a command inside a write transaction named
// "Execute:" + its DialogClass, keeps the last ten executed commands in a ring for Undo and Redo,
// Operands publishes a command's operands to every listener, Tick relays the main window's timer.
// The session is State().Root, read at each call.
//
// Events are a com::EventSource, not Qt signals, so a listener's failure reaches the caller of the
// member that raised it (as a VB event handler's error does), except in Operands, which passes a
// failing listener over and still lets the others hear it.
//
// As the contract has it: Execute commits whatever the command answers (a command may answer
// False after a successful change), and Undo counts an undo that answered False. A failure while
// starting the transaction, in the command or in the commit is not caught: the transaction is
// released undone (rolled back), the ring is untouched and OnExecuted is not raised.
#include "interfaces/IAppCommand.h"
#include "platform/com/events.h"
#include "platform/com/object.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

namespace PelmoraData {
class Root;
}

namespace PelmoraShell {

class ExecutionTraceEvents {
public:
    virtual ~ExecutionTraceEvents();
    // 1. Operands was called (or Dialog found the command's dialog already open).
    virtual void OnOperands(TravinLib::IAppCommandPtr Cmd) {}
    // 2-4. A command was executed, undone, redone.
    virtual void OnExecuted(TravinLib::IAppCommandPtr Cmd) {}
    virtual void OnUndone(TravinLib::IAppCommandPtr Cmd) {}
    virtual void OnRedone(TravinLib::IAppCommandPtr Cmd) {}
    // 5. The main window's timer tick.
    virtual void OnTick() {}
};

class clsExecutionTrace : public virtual com::Object, public std::enable_shared_from_this<clsExecutionTrace> {
public:
    static constexpr int32_t kRingSize = 10;

    clsExecutionTrace() = default;
    ~clsExecutionTrace() override;
    clsExecutionTrace(const clsExecutionTrace&) = delete;
    clsExecutionTrace& operator=(const clsExecutionTrace&) = delete;

    com::EventSource<ExecutionTraceEvents>& Events() { return m_events; }

    // Publishes the command's operands inside the read-only transaction
    // "ExecutionTrace.OnOperands"; a call from inside an OnOperands listener does nothing.
    void Operands(TravinLib::IAppCommandPtr AppCmd);

    // ---- Opening a command's dialog

    // Opens the command's dialog in a new dialog host window and answers its Execute; unless
    // NewWindow, a loaded window whose tag equals DialogClass exactly gets the command's operands
    // (Operands) and the focus instead, and the answer is False. nullptr: False.
    bool Dialog(TravinLib::IAppCommandPtr AppCmd, bool NewWindow = false);

    // ---- Executing, undoing and redoing

    // Executes the command and keeps it in the ring; the command's own answer. nullptr: False,
    // and nothing starts.
    bool Execute(TravinLib::IAppCommandPtr AppCmd);
    // The newest command still done, undone; empty when there is none (callers read it as False).
    std::optional<bool> Undo();
    // The newest undone command, redone; empty when there is none.
    std::optional<bool> Redo();
    bool CanUndo() const { return mUndone < mCount; }
    bool CanRedo() const { return mUndone >= 1; }

    // Raises OnTick.
    void Tick();

    // Lets go of every command kept for undo and redo: the program ends, and the data session
    // those commands hold must end with it, not after the program's state is gone.
    void Forget();

    // ---- The ring, read-only (tests)

    // The slot k steps back from the newest command (0: the newest, -1: the slot after it).
    int32_t RingIndex(int32_t k) const;
    int32_t Top() const { return mTop; }
    int32_t Count() const { return mCount; }
    int32_t Undone() const { return mUndone; }
    TravinLib::IAppCommandPtr Slot(int32_t i) const { return mCommands.at(static_cast<size_t>(i)); }

protected:
    // State().Root; raises 91 when the program has none.
    std::shared_ptr<PelmoraData::Root> requireRoot() const;

    com::EventSource<ExecutionTraceEvents> m_events;

private:
    std::array<TravinLib::IAppCommandPtr, kRingSize> mCommands;
    int32_t mTop = kRingSize - 1;
    int32_t mCount = 0;
    int32_t mUndone = 0;
    bool mInOperands = false;
};

using clsExecutionTracePtr = std::shared_ptr<clsExecutionTrace>;

} // namespace PelmoraShell
