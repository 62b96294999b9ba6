#pragma once
// The contracts between a dialog control, its host window and the command executor (type library
// PelmoraInterfaces): IXtExecute, the executor as a dialog sees it (the host forwards every member
// to the executor); IXtExecuteEvents, the executor's notifications to a dialog that returned a
// notifier; IAppDialogEvents, what a dialog tells its host. Members are in slot order. All calls
// are synchronous on the user-interface thread; failures are raised as com::ComError.
#include "interfaces/IAppCommand.h"
#include "platform/com/object.h"

#include <QString>
#include <cstdint>

namespace PelmoraInterfaces {

inline constexpr const char* kIID_IXtExecute = "{B8A2657A-8631-443D-A750-CFF4661FB494}";
inline constexpr const char* kIID_IXtExecuteEvents = "{5A5EEAD3-77BE-4AF3-9E99-0E08A0341AF7}";
inline constexpr const char* kIID_IAppDialogEvents = "{F26B688A-57CF-49E2-95C7-C3172495FBE6}";

class IXtExecute : public virtual com::Object {
public:
    // 1. Publishes the command's operands to every dialog that wants notifications.
    virtual void Operands(TravinLib::IAppCommandPtr AppCmd) = 0;
    // 2. Opens the dialog of another command, or brings its open window forward.
    virtual bool Dialog(TravinLib::IAppCommandPtr AppCmd) = 0;
    // 3. Executes the command in a write transaction and keeps it for undo; the command's result.
    virtual bool Execute(TravinLib::IAppCommandPtr AppCmd) = 0;
    // 4, 5. Undo the newest executed, redo the newest undone command; False when there is none.
    virtual bool Undo() = 0;
    virtual bool Redo() = 0;
};

class IXtExecuteEvents : public virtual com::Object {
public:
    // 1. New operands were published (a selection, or a command whose dialog is open).
    virtual void OnOperands(TravinLib::IAppCommandPtr Cmd) = 0;
    // 2-4. A command was executed, undone, redone.
    virtual void OnExecuted(TravinLib::IAppCommandPtr Cmd) = 0;
    virtual void OnUndone(TravinLib::IAppCommandPtr Cmd) = 0;
    virtual void OnRedone(TravinLib::IAppCommandPtr Cmd) = 0;
    // 5. The main window's timer tick, while the dialog's host is the active window.
    virtual void OnTick() = 0;
    // 6. Asks the dialog to have Cmd executed: implementers pass it, as IAppCommand, to their
    //    host's IXtExecute::Execute.
    virtual void Request(com::ObjectPtr Cmd) = 0;
};

class IAppDialogEvents : public virtual com::Object {
public:
    // 1. The dialog is finished; the host closes its window.
    virtual void OnDone(bool Canceled) = 0;
    // 2. A failure inside the dialog; the host shows it and the dialog stays open.
    virtual void OnError(int32_t Number, const QString& Source, const QString& Description) = 0;
    // 3. The dialog changed its size or title; the host fits itself again.
    virtual void OnRefresh() = 0;
};

} // namespace PelmoraInterfaces
