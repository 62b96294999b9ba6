// The main window's setup entry on the main window's fixture: the tray icon is off while the
// setup window runs in its session form, on again after it, and the window refreshes.
#include "shell/startup/frmSetup.h"
#include "shell/startup/login.h"
#include "shell/tests/mainwindow/mainwindowfixture.h"

#include "forms/tests/modalscript.h"
#include "tray/systray.h"

#include <QPushButton>
#include <QTabBar>

using namespace PelmoraShell;

namespace {

class SetupEntry : public mainwindowtest::MainWindowTest {};

TEST_F(SetupEntry, PausesTheTrayWhileTheSetupWindowRuns)
{
    frmMain& w = loadWindow();
    SetTrayEnabled(true);
    ASSERT_TRUE(w.trayMain->Enabled());
    forms::ScriptedModal modal;
    bool during = true;
    int tabs = 0;
    modal.answer([&](QDialog& d) {
        auto& f = dynamic_cast<frmSetup&>(d);
        during = w.trayMain->Enabled();
        tabs = f.tabSetup->count();
        f.cmdClose->click();
    });
    RunSetupWindow();
    EXPECT_FALSE(during);
    EXPECT_EQ(tabs, 3); // the session's form
    EXPECT_TRUE(w.trayMain->Enabled());
    EXPECT_TRUE(shown.empty());
}

TEST_F(SetupEntry, SetTrayEnabledWithoutAMainWindowDoesNothing)
{
    State().MainWindow = nullptr;
    EXPECT_NO_THROW(SetTrayEnabled(false));
}

} // namespace
