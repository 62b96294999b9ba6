/*
 * Logs the session in and switches the tray control around the setup window. Login first collects
 * any failure as a number and text, then finishes its unit of work, and only then picks success,
 * the first-use window or a notice. The wanted tray state lives here, apart from the main window,
 * so it can be set before that window exists.
 */
#include "shell/startup/login.h"

#include "connection/transaction.h"
#include "data/Root.h"
#include "platform/com/comerror.h"
#include "forms/msgbox.h"
#include "shell/startup/frmCreate.h"
#include "shell/mainwindow/frmMain.h"
#include "shell/startup/frmMessage.h"
#include "shell/startup/frmSetup.h"
#include "tray/systray.h"
#include "shell/modPelmoraShell.h"

namespace PelmoraShell {

namespace {

// Application error 4090: no account carries this login.
constexpr int32_t kErrUnknownUser = 4090;

void inform(const QString& text)
{
    frmMessage::Default().Inform(com::Variant(text), true);
}

} // namespace

bool Login()
{
    int32_t number = 0;
    QString description;
    // Declared outside the try so that it can still be finished after the login has raised an
    // error.
    Velkor::TransactionPtr xact;
    try {
        std::shared_ptr<PelmoraData::Root> root = State().Root;
        if (!root)
            throw com::ComError(com::vbeObjectNotSet, kAppTitle, com::vbErrorText(com::vbeObjectNotSet));
        xact = root->StartTransaction(true, QStringLiteral("Login"));
        root->Login(State().SessionTag);
    } catch (const com::ComError& e) {
        number = e.number();
        description = e.description();
    }
    // Null when there was no Root or the unit of work could not start; nothing is left to finish
    // then.
    if (xact) {
        try {
            xact->Done(true, false);
        } catch (const com::ComError& e) {
            // A login that could not be committed is no login.
            if (number == 0) {
                // Only a first error is recorded: if the login gave 4090 and Done fails too, 4090
                // stays and still leads to the first-use window.
                number = e.number();
                description = e.description();
            }
        }
    }
    if (number == com::appErrorNumber(kErrUnknownUser)) {
        frmCreate window;
        return window.Execute(State().SessionTag);
    }
    if (number == 0)
        return true;
    inform(description);
    return false;
}

namespace {
// Start-up switches the tray on before the main window loads; the window takes the state then.
bool trayWanted = false;
} // namespace

void SetTrayEnabled(bool Enabled)
{
    trayWanted = Enabled;
    if (auto* window = qobject_cast<frmMain*>(State().MainWindow.data()))
        window->trayMain->Enabled(Enabled);
}

bool TrayEnabledWanted()
{
    return trayWanted;
}

void RunSetupWindow()
{
    SetTrayEnabled(false);
    {
        // The inner block destroys the setup window before the tray goes on again and the main
        // window refreshes.
        frmSetup window(State().MainWindow.data());
        window.Execute(State().SessionTag);
    }
    SetTrayEnabled(true);
    if (auto* window = qobject_cast<frmMain*>(State().MainWindow.data()))
        window->RefreshWindow(0, 0);
}

} // namespace PelmoraShell
