// The first start on a fresh machine, in process: PelmoraConfig --apply makes the private
// installation in temporary XDG folders, Main runs with the program's own window steps, OK is
// pressed in the first-use window, and the main window shows the first group, its user and its
// activity type. Closing it ends the program with status 0; a second start goes straight to the
// main window.
#include "shell/startup/startup.h"
#include "tray/systray.h"
#include "shell/tests/localepin.h"
#include "shell/tests/startup/privateinstallation.h"
#include "shell/tests/shelltest.h"

#include "forms/tests/modalscript.h"
#include "platform/win32/applog.h"
#include "platform/win32/names.h"
#include "shell/startup/clsAutoClean.h"
#include "shell/startup/frmCreate.h"
#include "shell/mainwindow/frmMain.h"
#include "shell/startup/frmMessage.h"
#include "shell/startup/login.h"
#include "shell/modPelmoraShell.h"
#include "timegrid/labellistctl.h"
#include "timegrid/tests/captions.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace PelmoraShell;

namespace {

using shelltest::ScopedEnv;

using VarnettaLib::testing::captions;

class FirstStart : public ::testing::Test {
protected:
    FirstStart()
        : config("XDG_CONFIG_HOME", home.filePath("config")),
          data("XDG_DATA_HOME", home.filePath("data")),
          runtime("XDG_RUNTIME_DIR", home.filePath("run")),
          machine("PELMORA_MACHINE_SETTINGS", home.filePath("config/pelmora/machine.ini")),
          login(QStringLiteral("eve")),
          errors([this](const com::ComError& e) { shown << e; }),
          stopHandler(nullptr),
          logScope(log)
    {
        shelltest::app();
        QDir().mkpath(home.filePath("run"));
        ResetProgramEnd();
        const QString failure = shelltest::applyPrivateInstallation();
        EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
        StartupSteps s = ProgramSteps();
        s.random = [] { return 0.0f; };
        s.endProgram = [this](int status) { ended << status; };
        steps = std::make_unique<ScopedStartupSteps>(std::move(s));
    }
    ~FirstStart() override
    {
        if (State().MainWindow)
            delete State().MainWindow.data();
        ResetProgramEnd();
    }

    QString sharedFolder() const { return home.filePath("data/pelmora/shared"); }
    frmMain* mainWindow() const { return qobject_cast<frmMain*>(State().MainWindow.data()); }
    bool logged(const QString& text) const
    {
        for (const auto& e : log->entries())
            if (e.text.contains(text))
                return true;
        return false;
    }
    QString firstError() const { return shown.isEmpty() ? QString() : shown.front().description(); }
    // Closes the main window as the user would, and lets its deletion run.
    void closeMainWindow()
    {
        QPointer<QWidget> w = State().MainWindow;
        ASSERT_TRUE(w);
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QTemporaryDir home;
    ScopedEnv config, data, runtime, machine;
    win32::ScopedLoginName login;
    // A Danish office's workstation, as the first group's names are.
    PelmoraShell::testing::ScopedLocale locale{QLocale(QLocale::Danish, QLocale::Denmark)};
    ScopedShellState state;
    QList<com::ComError> shown;
    ScopedErrorDisplay errors;
    ScopedAppStopHandler stopHandler;
    std::shared_ptr<win32::MemoryLogSink> log = std::make_shared<win32::MemoryLogSink>();
    win32::ScopedAppLogSink logScope;
    forms::ScriptedModal modal;
    std::unique_ptr<ScopedStartupSteps> steps;
    QList<int> ended;
};

TEST_F(FirstStart, OkInTheFirstUseWindowShowsTheMainWindowWithTheFirstGroupAndClosingEndsWithStatus0)
{
    modal.answer([](QDialog& d) { dynamic_cast<frmCreate&>(d).cmdOK->click(); });
    Main();
    EXPECT_EQ(firstError(), QString());
    EXPECT_EQ(modal.shown(), std::vector<QString>{QStringLiteral("frmCreate")});
    EXPECT_TRUE(ended.isEmpty());
    frmMain* w = mainWindow();
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->trayMain->Enabled()); // switched on before the window loaded: the clock runs
    EXPECT_FALSE(frmMessage::Default().Window()); // the backup notice is gone
    QCoreApplication::processEvents();
    w->Redraw(0, 3);
    EXPECT_EQ(w->lblGroup->text().trimmed(), QStringLiteral("Personale"));
    EXPECT_EQ(captions(*w->vnlMain), QStringList{QStringLiteral("eve")});
    EXPECT_EQ(captions(*w->llbTypes), QStringList{QStringLiteral("Aktivitet 1")});
    EXPECT_FALSE(QDir(sharedFolder()).entryList({kAutoBackupPrefix + QStringLiteral("*")}, QDir::Files).isEmpty())
        << QDir(sharedFolder()).entryList().join(QStringLiteral(", ")).toStdString();

    const QDir bin(QCoreApplication::applicationDirPath());
    ASSERT_TRUE(bin.mkpath(QStringLiteral("screens")));
    const QString path = bin.filePath(QStringLiteral("screens/frmMain-first-start.png"));
    EXPECT_TRUE(w->grab().save(path)) << path.toStdString();

    closeMainWindow();
    EXPECT_EQ(ended, QList<int>({0}));
    EXPECT_TRUE(logged(QStringLiteral("Closing now (False)")));
    EXPECT_FALSE(State().Root);
}

TEST_F(FirstStart, ASecondStartGoesStraightToTheMainWindow)
{
    {
        ScopedShellState first;
        modal.answer([](QDialog& d) { dynamic_cast<frmCreate&>(d).cmdOK->click(); });
        Main();
        ASSERT_EQ(firstError(), QString());
        closeMainWindow();
    }
    ResetProgramEnd();
    ended.clear();
    Main();
    EXPECT_EQ(firstError(), QString());
    EXPECT_EQ(modal.shown(), std::vector<QString>{QStringLiteral("frmCreate")}); // only the first start's
    ASSERT_TRUE(mainWindow());
    EXPECT_TRUE(mainWindow()->isVisible());
    EXPECT_EQ(mainWindow()->lblGroup->text().trimmed(), QStringLiteral("Personale"));
    EXPECT_TRUE(ended.isEmpty());
}

} // namespace
