#pragma once
// The main program's own two dialog controls: ctlBulkCommand runs a composite command as soon as
// its host shows it and closes; ctlNullCommand prepares a null command, which answers False, so
// its host never shows it. Both follow the dialog frame in the main program's variant: the
// program's global resources, no bridge (the control holds its host itself), a rescaling of their
// own width and height with no kept size, and Changed always False.
#include "interfaces/IAppCommand.h"
#include "interfaces/IAppDialog.h"
#include "interfaces/IXtExecute.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class QLabel;

namespace com {
class ClassRegistry;
}
namespace PelmoraData {
class Root;
}

namespace PelmoraShell {

class clsBulkCommand;
class clsNullCommand;

// Registers "PelmoraShell.ctlBulkCommand" and "PelmoraShell.ctlNullCommand".
void RegisterCommandControls(com::ClassRegistry& reg);

// What the two controls share.
class ShellDialogControl : public QWidget, public TravinLib::IAppDialog {
    Q_OBJECT
public:
    // Text 19000 of the program's resources.
    QString Name() override;
    bool Changed() override { return false; }
    com::Object* Notifier() override { return nullptr; } // modal
    // Ignored: the control uses the program's resources.
    void setResources(TravinLib::IResourcesPtr) override {}
    TravinLib::IResourcesPtr Resources() override;

protected:
    explicit ShellDialogControl(QWidget* parent);
    // Ready's common steps: the program's resources (the built-in table when it has none), the
    // caption pass, the rescaling to the container's font, and the host (13 when the window is
    // no dialog host).
    void readyFrame();
    // Prepare of cmd inside the read-only unit of work of root (91 without one).
    static bool prepareIn(const std::shared_ptr<PelmoraData::Root>& root, TravinLib::IAppCommand& cmd);
    // The host, while it lives; raises 91 once it is gone.
    PelmoraInterfaces::IAppDialogEvents& host() const;

    std::shared_ptr<PelmoraData::Root> Root;

private:
    QPointer<QWidget> mHost;
};

class ctlBulkCommand : public ShellDialogControl {
    Q_OBJECT
public:
    explicit ctlBulkCommand(QWidget* parent = nullptr);

    bool Ready() override;
    // Keeps a clsBulkCommand; any other command raises 13.
    void setCommand(TravinLib::IAppCommandPtr NewCommand) override;
    TravinLib::IAppCommandPtr Command() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Executes the composite in one unit of work and tells the host it is done; at most once.
    void runComposite();

    QLabel* lblPrompt;
    std::shared_ptr<clsBulkCommand> mCommand;
    bool mQueued = false; // the run is posted, or has been
};

class ctlNullCommand : public ShellDialogControl {
    Q_OBJECT
public:
    explicit ctlNullCommand(QWidget* parent = nullptr);

    bool Ready() override;
    // Keeps a clsNullCommand; any other command raises 13.
    void setCommand(TravinLib::IAppCommandPtr NewCommand) override;
    TravinLib::IAppCommandPtr Command() override;

private:
    std::shared_ptr<clsNullCommand> mCommand;
};

} // namespace PelmoraShell
