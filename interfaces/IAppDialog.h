#pragma once
// IAppDialog (type library TravinLib): a dialog control shown inside a host window of the main
// program. Members are in the contract's slot order.
//
// What every implementer must do:
//   - Be a QWidget class that also implements IAppDialog, registered under its identifier (the
//     command's DialogClass), so the host creates it by that identifier.
//   - Find its host as its window(): that widget implements PelmoraInterfaces::IAppDialogEvents
//     (OnDone, OnError, OnRefresh) and PelmoraInterfaces::IXtExecute (the executor).
//   - Expect Command and Resources to be set once each, then Notifier read, then Ready read once;
//     show nothing before Ready (when it answers False the dialog is never shown and its Name
//     is not read).
#include "interfaces/IAppCommand.h"
#include "interfaces/IResources.h"
#include "platform/com/object.h"

#include <QString>
#include <memory>

namespace TravinLib {

inline constexpr const char* kIID_IAppDialog = "{AF732964-F36A-4A5E-A875-0A0DA8B6EDCB}";

class IAppDialog : public virtual com::Object {
public:
    // 1. The dialog's title in the current language (the host's caption).
    virtual QString Name() = 0;
    // 2. Sets the dialog up for showing (texts, rescaling, binding to the host, Prepare of the
    //    command); True when it can be shown.
    virtual bool Ready() = 0;
    // 3. Whether the user changed anything.
    virtual bool Changed() = 0;
    // 4, 5. The command the dialog edits.
    virtual void setCommand(IAppCommandPtr NewCommand) = 0;
    virtual IAppCommandPtr Command() = 0;
    // 6. An object implementing PelmoraInterfaces::IXtExecuteEvents that wants the executor's
    //    notifications (the host then shows the dialog modeless), or nullptr (modal). Not owned:
    //    it lives as long as the dialog, usually the dialog itself.
    virtual com::Object* Notifier() = 0;
    // 7, 8. The text and picture source.
    virtual void setResources(IResourcesPtr NewResources) = 0;
    virtual IResourcesPtr Resources() = 0;
};

using IAppDialogPtr = std::shared_ptr<IAppDialog>;

} // namespace TravinLib
