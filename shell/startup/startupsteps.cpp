// The program's own windows as start-up's steps: the setup window, the login with its first-use
// window, the main window (load, show, its tray), the message window, the command dialogs of the
// Start command through the executor, and every loaded window unloaded through the forms list.
#include "forms/formlist.h"
#include "shell/commands/clsExecutionTrace.h"
#include "shell/startup/clsPatch.h"
#include "shell/mainwindow/frmMain.h"
#include "shell/startup/frmMessage.h"
#include "shell/startup/frmSetup.h"
#include "shell/startup/frmSplash.h"
#include "shell/startup/login.h"
#include "shell/modPelmoraShell.h"
#include "shell/startup/startup.h"
#include "tray/systray.h"

#include <QPointer>

namespace PelmoraShell {

namespace {

frmMain* mainWindow()
{
    return qobject_cast<frmMain*>(State().MainWindow.data());
}

void loadMainWindow()
{
    auto* window = new frmMain();
    window->setAttribute(Qt::WA_DeleteOnClose);
    forms::Load(window);
    State().MainWindow = window;
    // Failures reach start-up, which shows them; the half-loaded window is left as it is, so it
    // saves no settings.
    window->Form_Load();
    window->trayMain->Enabled(TrayEnabledWanted());
}

void showMainWindow(bool active)
{
    if (frmMain* window = mainWindow())
        window->ShowMainWindow(active);
}

void runStartCommand(const com::Variant& cmd)
{
    auto command = std::dynamic_pointer_cast<TravinLib::IAppCommand>(cmd.objectValue());
    if (!command || !State().Executor)
        return;
    State().Executor->Dialog(command, false);
}

void unloadAllWindows()
{
    // The main window's own unload ends the program, so it goes last.
    const QList<QWidget*> loaded = forms::Forms();
    QPointer<QWidget> main = State().MainWindow;
    for (QWidget* w : loaded) {
        if (w == main.data())
            continue;
        QPointer<QWidget> guard(w);
        w->close();
        if (guard)
            forms::Unload(guard);
    }
    if (main) {
        forms::Unload(main);
        main->close();
    }
}

bool setup(int32_t tag)
{
    frmSetup window;
    return window.Execute(tag);
}

void inform(const QString& text)
{
    frmMessage::Default().Inform(com::Variant(text), false);
}

} // namespace

StartupSteps ProgramSteps()
{
    StartupSteps s;
    s.setup = setup;
    s.login = Login;
    s.setTrayEnabled = SetTrayEnabled;
    s.inform = inform;
    s.unloadMessage = [] { frmMessage::Default().Unload(); };
    s.loadMainWindow = loadMainWindow;
    s.showMainWindow = showMainWindow;
    s.runStartCommand = runStartCommand;
    s.unloadAllWindows = unloadAllWindows;
    s.checkPatch = CheckPatch;
    s.showSplash = [] { frmSplash::Default().Execute(); };
    s.unloadSplash = frmSplash::UnloadDefault;
    return s;
}

} // namespace PelmoraShell
