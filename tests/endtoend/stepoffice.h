#pragma once
// An office of its own for one step of the journey: empty XDG folders and machine settings, the
// private installation made by the program that scripts/start runs first (PelmoraConfig --apply), on the
// server engine a new database of the test cluster behind the shared folder's data link, the
// program's own start-up (the first-use window answered OK for the administrator "eve"), then the
// office written through the data layer: two groups, six names, five activity types and a week
// of activities. Each test gets its own folders and database, so the steps run side by side.
#include "common/tests/scopedenv.h"
#include "data/tests/sessiontest.h"
#include "forms/tests/modalscript.h"
#include "platform/win32/names.h"
#include "shell/modPelmoraShell.h"
#include "shell/startup/startup.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <map>
#include <memory>
#include <gtest/gtest.h>

class QWidget;
class QApplication;

namespace PelmoraShell {
class frmMain;
}

namespace endtoend {

using datatest::Engine;

QApplication& app();

// The engine's name in a test's name, and its tag in a picture's name.
std::string engineName(const ::testing::TestParamInfo<Engine>& info);

class StepOffice : public ::testing::TestWithParam<Engine> {
protected:
    StepOffice();
    ~StepOffice() override;

    static QString bin();
    static QString engineTag();
    // Saves build/bin/screens/journey/<name>-<file|server>.png.
    static void picture(QWidget& w, const QString& name);

    QString sharedFolder() const;
    QString home(const QString& relative) const;
    PelmoraShell::frmMain* mainWindow() const;
    QString firstError() const;

    // A fresh machine: PelmoraConfig --apply, and on the server engine the data link pointed at a new
    // database of the test cluster (BackupFolder set to a folder of the test's own).
    void prepareMachine();
    // The program's start-up; the first start answers the first-use window with OK.
    void start(bool firstUse);
    // The program ends as its close does (logout, closing entry, windows unloaded); the state is
    // then fresh for a new start.
    void stop();
    // prepareMachine, the first start, the office seeded and shown: the main window on
    // "Personale" in the week of the activities.
    void openOffice();

    // One unit of work of the program's Root.
    void write(const std::function<void()>& fn);
    void seedOffice();
    // The main window's week scale (View, Scale, "1 Week"), from today.
    void showWeek();

    QStringList rowLabels() const;
    // The activities' texts in the main window's rows (every band of every row).
    QStringList weekTexts() const;

    QTemporaryDir m_home;
    testsupport::ScopedEnv m_config, m_data, m_runtime, m_machine;
    win32::ScopedLoginName m_login;
    PelmoraShell::ScopedShellState m_state;
    QList<com::ComError> shown;
    PelmoraShell::ScopedErrorDisplay m_errors;
    PelmoraShell::ScopedAppStopHandler m_stopHandler;
    std::unique_ptr<PelmoraShell::ScopedStartupSteps> m_steps;
    forms::ScriptedModal modal;
    QList<int> ended;
    QString serverDatabase;
    // Keys of the seeded groups, names, types and activities by their text.
    std::map<QString, int32_t> key;
    double weekStart = 0;
};

} // namespace endtoend
