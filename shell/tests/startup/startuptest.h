#pragma once
// The start-up windows' suites: the program's state on a keyed SQLCipher database made from the
// template (seeded with the data layer's fixture where asked), machine and per-user settings in
// temporary folders, the process's login pinned, the clock pinned, and every modal window,
// message box and file dialog answered by a script. Failures shown are recorded.
#include "shell/modPelmoraShell.h"
#include "shell/tests/shelltest.h"

#include "common/clock.h"
#include "data/tests/sessiontest.h"
#include "platform/com/comerror.h"
#include "forms/tests/filedialogscript.h"
#include "forms/tests/modalscript.h"
#include "forms/tests/msgboxscript.h"
#include "platform/win32/names.h"

#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

namespace startuptest {

// Points XDG_CONFIG_HOME (the per-user settings) at a folder of its own while it lives.
class UserSettingsFolder {
public:
    UserSettingsFolder() = default;

private:
    QTemporaryDir m_dir;
    testsupport::ScopedEnv m_config{"XDG_CONFIG_HOME", m_dir.path()};
};

class StartupSession {
public:
    // A fresh template database, or the fixture's seed; login "eve"; SessionTag 7.
    explicit StartupSession(bool seeded, const QString& login = QStringLiteral("eve"));
    ~StartupSession();

    // A new folder holding Pelmora.udl that names this session's database.
    QString goodFolder();
    // A new folder whose Pelmora.udl names a database file that does not exist.
    QString unreachableFolder();
    void setSharedFolder(const QString& folder);
    QString machineSharedFolder() const;

    std::vector<datatest::Row> select(const QString& sql) { return sdb->select(sql); }
    int32_t scalar(const QString& sql);
    int32_t exec(const QString& sql) { return sdb->exec(sql); }
    // Codes of the failures shown: the application number (4090) or the raw one.
    std::vector<int32_t> shownNumbers() const;

    std::string skip;
    datatest::MachineSettings settings;
    UserSettingsFolder userSettings;
    PelmoraShell::ScopedShellState state;
    win32::ScopedLoginName login;
    std::shared_ptr<common::TestClock> clock;
    common::ScopedClock clockScope;
    forms::ScriptedModal modal;
    forms::ScriptedMessageBoxes boxes;
    forms::ScriptedFileDialogs files;
    std::vector<com::ComError> shown;
    PelmoraShell::ScopedErrorDisplay display;
    std::unique_ptr<datatest::SessionDatabase> sdb;
    std::vector<std::unique_ptr<QTemporaryDir>> folders;
};

// The number an application error n carries.
inline int32_t app(int32_t n)
{
    return com::appErrorNumber(n);
}

} // namespace startuptest
