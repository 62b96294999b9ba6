#pragma once
// Login of the program's user and the switch of the tray icon, the two start-up steps that the
// setup window and the main window's setup menu call again.
//
// The login name is the operating system's (win32::loginName), trusted as it stands: the data
// layer attaches accounts to it and never asks for a password. A login the database does not
// know leads to the first-use window.
#include <cstdint>

namespace PelmoraShell {

// Logs the program's user in with State().SessionTag in the unit of work "Login", which is
// committed whatever the login answered. True when the session may go on: the login succeeded,
// or it was unknown (4090) and the first-use window attached it to a name. Any other failure is
// shown as a modal notice with its text, and the answer is False. With SessionTag 0 only the
// shared settings are loaded.
bool Login();

// Enables or disables the main window's tray icon control (its events and the window's clock);
// nothing while the main window is not loaded.
void SetTrayEnabled(bool Enabled);
// The state last asked of SetTrayEnabled, which a main window loaded later takes over: without
// it the window's clock would never tick after start-up.
bool TrayEnabledWanted();

// The main window's setup entry: the tray icon off while the modal setup window runs with the
// session tag, then on again and a full refresh of the main window, whatever the window answered.
void RunSetupWindow();

} // namespace PelmoraShell
