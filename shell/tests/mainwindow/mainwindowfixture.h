#pragma once
// The main window's test fixture: a keyed SQLCipher copy of the empty-database template seeded
// through the data layer's own members (so shared and repeating activities are stored as the
// program stores them), the process's login "anna" logged in, a second client logged in as "bo",
// the clock pinned at Wednesday 1 April 2026 10:30, per-user and machine settings in temporary
// folders, a faked notification area, and the program's state filled as start-up fills it.
//
// The seed, an Easter week:
//   groups  Sales, Workshop
//   names   Anna Berg (the user, Sales), Bo Dahl (logged in elsewhere, Sales), Carl Eng (both
//           groups), Dina Falk (Sales), Meeting room (no colour, Sales), Erik Gran, Frida Holm,
//           Gustav Ivers, Van 2 (Workshop)
//   types   Meeting, Customer, Travel, Training, Holiday, Private
//   events  a weekly staff meeting shared by Anna, Bo, Carl and Dina (Mondays 9:00); a daily
//           stand-up shared by Erik, Frida and Gustav (8:30); a customer visit shared by Anna,
//           Dina and the meeting room (Wednesday 10:00 to 11:30); travel, training, holidays and
//           Anna's overlapping budget review and lunch.
// Resources: as start-up installs them, the language pack of the locale (the English pack under
// the tests' C locale, which lists no holidays).
#include "common/clock.h"
#include "data/Root.h"
#include "data/tests/sessiontest.h"
#include "platform/win32/names.h"
#include "shell/mainwindow/frmMain.h"
#include "shell/modPelmoraShell.h"
#include "timegrid/screenmetrics.h"
#include "tray/notifyarea.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <functional>
#include <map>
#include <memory>

namespace mainwindowtest {

// 1 April 2026 10:30, a Wednesday of Easter week.
double clockAt();
// OLE date of a day in 2026 at a time.
double at(int month, int day, int hour = 0, int minute = 0);

// Points XDG_CONFIG_HOME (the per-user settings) at a folder of its own while it lives.
class ScopedUserStore {
public:
    ScopedUserStore();
    ~ScopedUserStore();
    ScopedUserStore(const ScopedUserStore&) = delete;
    ScopedUserStore& operator=(const ScopedUserStore&) = delete;

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
    bool m_had = false;
};

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Loads frmMain at 1600 x 1000 pixels (shown offscreen when Show); it becomes the program's
    // main window. Its clock is stopped after loading.
    PelmoraShell::frmMain& loadWindow(bool Show = true);

    // Runs a unit of work of the logged-in session, committed at its end.
    void write(const std::function<void()>& fn);

    // The seeded database, for raw SQL that breaks it.
    datatest::SessionDatabase& database() { return *m_db; }

    // Keys of the seed by name (groups, names, types, activities).
    std::map<QString, int32_t> key;

    std::shared_ptr<common::TestClock> clock;
    PelmoraData::RootPtr root;
    PelmoraData::RootPtr otherClient;
    std::shared_ptr<TravinTray::FakeNotifyArea> area;
    std::unique_ptr<PelmoraShell::frmMain> window;
    std::vector<com::ComError> shown; // what ShowError displayed
    int32_t appStops = 0;

private:
    void seed();

    std::unique_ptr<PelmoraShell::ScopedShellState> m_state;
    std::unique_ptr<ScopedUserStore> m_user;
    std::unique_ptr<datatest::MachineSettings> m_machine;
    std::unique_ptr<datatest::SessionDatabase> m_db;
    std::unique_ptr<common::ScopedClock> m_clock;
    std::unique_ptr<win32::ScopedLoginName> m_login;
    std::unique_ptr<TravinTray::ScopedNotifyArea> m_area;
    std::unique_ptr<VarnettaLib::ScopedScreenMetrics> m_metrics;
    std::unique_ptr<PelmoraShell::ScopedErrorDisplay> m_display;
    std::unique_ptr<PelmoraShell::ScopedAppStopHandler> m_stop;
};

} // namespace mainwindowtest
