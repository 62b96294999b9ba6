/*
 * Builds, before each test, a small working world around the main window and takes it apart again
 * afterwards. SetUp installs the scoped replacements first, then opens a client on a fresh SQLite
 * database, fills the shell state from it, logs in and seeds the data in one transaction. The key
 * map ties the steps together: each row created stores its number there under a readable label,
 * and later steps and the tests look it up. The window itself is made only when a test calls
 * loadWindow, which needs that state in place. TearDown releases the window and both clients
 * before the database and the shell state.
 */
#include "shell/tests/mainwindow/mainwindowfixture.h"

#include "data/Clusters.h"
#include "data/Events.h"
#include "data/Groups.h"
#include "data/Names.h"
#include "data/Types.h"
#include "data/resources/resources.h"
#include "platform/com/oledate.h"
#include "shell/commands/clsExecutionTrace.h"
#include "shell/tests/shelltest.h"

#include <QTimer>

namespace mainwindowtest {

double at(int month, int day, int hour, int minute)
{
    // The whole part is the day and the fraction the share of 1440 minutes: 1 April 10:30 gives
    // 46113 + 630/1440 = 46113.4375. An omitted time means midnight at the start of the day.
    return static_cast<double>(com::oleDayNumber(2026, month, day)) + (hour * 60 + minute) / 1440.0;
}

double clockAt()
{
    return at(4, 1, 10, 30);
}

ScopedUserStore::ScopedUserStore()
{
    // Recorded apart from the value, so that a variable that was unset is removed again at the end
    // instead of being left set but empty.
    m_had = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    m_previous = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", m_dir.path().toLocal8Bit());
}

ScopedUserStore::~ScopedUserStore()
{
    // This body runs before m_dir is destroyed, so the variable no longer points at the temporary
    // folder when that is deleted.
    if (m_had)
        qputenv("XDG_CONFIG_HOME", m_previous);
    else
        qunsetenv("XDG_CONFIG_HOME");
}

namespace {

// Everything of the seed belongs to the role group Users, which holds every account's name.
constexpr int32_t kUsers = 3;

// Packs row numbers as an array of variants inside one variant, the form in which the seed hands
// several names to a set at once.
com::Variant names(std::initializer_list<int32_t> ids)
{
    std::vector<com::Variant> v;
    for (int32_t id : ids)
        v.emplace_back(id);
    return com::Variant(com::SafeArray::of(std::move(v)));
}

} // namespace

void MainWindowTest::SetUp()
{
    shelltest::app();
    m_state = std::make_unique<PelmoraShell::ScopedShellState>();
    m_user = std::make_unique<ScopedUserStore>();
    m_machine = std::make_unique<datatest::MachineSettings>();
    // The key stored here is the one the session database itself reports, and it is in place
    // before a client is given that database.
    m_machine->store().setString(datatest::kMachineKey, PelmoraData::kSettingDatabasePassword,
                                 datatest::SessionDatabase::key());
    std::string skip;
    m_db = datatest::SessionDatabase::create(datatest::Engine::Sqlite, skip);
    // A failure leaves SetUp here, and gtest still calls TearDown; the members not yet made are
    // null then, which their reset accepts.
    ASSERT_TRUE(m_db) << skip;
    // Kept in a member as well as installed, so a test can move the time while the program reads
    // the same clock.
    clock = std::make_shared<common::TestClock>(clockAt());
    m_clock = std::make_unique<common::ScopedClock>(clock);
    m_metrics = std::make_unique<VarnettaLib::ScopedScreenMetrics>(VarnettaLib::ScreenMetrics{15, 15});
    area = std::make_shared<TravinTray::FakeNotifyArea>();
    m_area = std::make_unique<TravinTray::ScopedNotifyArea>(area);
    // Installed before the first login, so errors reported during the seeding are collected in
    // shown too.
    m_display = std::make_unique<PelmoraShell::ScopedErrorDisplay>(
        [this](const com::ComError& e) { shown.push_back(e); });
    m_stop = std::make_unique<PelmoraShell::ScopedAppStopHandler>([this](bool) { ++appStops; });
    m_login = std::make_unique<win32::ScopedLoginName>(QStringLiteral("anna"));

    root = PelmoraData::Root::create();
    root->setDatabase(m_db->newDatabase());
    // As start-up: the program's resources are what the data layer's root gives, the language
    // pack of the locale.
    PelmoraShell::State().Root = root;
    PelmoraShell::State().Resources = root->Resources(0);
    auto font = std::make_shared<TravinLib::FontObject>();
    font->Name(QStringLiteral("DejaVu Sans"));
    font->Size(8);
    PelmoraShell::State().MessageFont = font;
    // The same number is passed to Login below; the second client uses 99, which keeps the two
    // sessions apart.
    PelmoraShell::State().SessionTag = 4711;
    PelmoraShell::State().Executor = std::make_shared<PelmoraShell::clsExecutionTrace>();

    // First use of a new database: the login attaches itself to a new name and is administrator.
    write([&] { key[QStringLiteral("Anna Berg")] = root->Login(4711, com::Variant(QStringLiteral("Anna Berg"))); });
    // Needs the login above, which puts Anna's number in the key map.
    seed();
}

// The window goes first, while the clients, clock and notification area it was loaded with still
// exist. The state holds a bare pointer to it and its own reference to root, so both are cleared
// explicitly. A derived fixture that has observers connected to the window must disconnect them
// before calling this.
void MainWindowTest::TearDown()
{
    window.reset();
    otherClient.reset();
    PelmoraShell::State().MainWindow = nullptr;
    PelmoraShell::State().Root.reset();
    root.reset();
    m_stop.reset();
    m_display.reset();
    m_login.reset();
    m_area.reset();
    m_metrics.reset();
    m_clock.reset();
    m_db.reset();
    m_machine.reset();
    m_user.reset();
    m_state.reset();
}

// Works on root only, so it cannot write for otherClient. If fn throws, Done is not reached.
void MainWindowTest::write(const std::function<void()>& fn)
{
    Velkor::TransactionPtr unit = root->StartTransaction(true, QStringLiteral("test"));
    fn();
    unit->Done(true, false);
}

void MainWindowTest::seed()
{
    write([&] {
        auto groups = root->CreateGroups();
        auto people = root->CreateNames();
        auto types = root->CreateTypes();
        auto events = root->CreateEvents();
        auto sets = root->CreateClusters();

        const int32_t sales = groups->AddNew(QStringLiteral("Sales"), kUsers);
        const int32_t workshop = groups->AddNew(QStringLiteral("Workshop"), kUsers);
        key[QStringLiteral("Sales")] = sales;
        key[QStringLiteral("Workshop")] = workshop;

        // The login created this name already, so it is changed rather than added.
        const int32_t anna = key[QStringLiteral("Anna Berg")];
        root->LogVerify(0);
        groups->Enumerate();
        people->EnumerateAll();
        {
            QString name, account;
            int32_t color = 0, session = 0, owner = 0;
            // Query fills the locals; name and owner go back as they were read, and only the
            // colour is replaced.
            people->Query(anna, name, color, session, account, owner);
            people->Update(anna, name, 0xF0E0D0, owner);
        }
        // A colour of -1 means none, as for the room and the van.
        const std::pair<const char*, int32_t> newNames[] = {
            {"Bo Dahl", 0xD0F0E0},      {"Carl Eng", 0xE0E0FF}, {"Dina Falk", 0xD0F0F8}, {"Meeting room", -1},
            {"Erik Gran", 0xF8E8D8},    {"Frida Holm", 0xE8F8E0}, {"Gustav Ivers", 0xE0ECFF}, {"Van 2", -1}};
        for (const auto& [name, color] : newNames)
            key[QString::fromUtf8(name)] = people->AddNew(QString::fromUtf8(name), color, kUsers);
        for (const char* n : {"Anna Berg", "Bo Dahl", "Carl Eng", "Dina Falk", "Meeting room"})
            people->Map(key[QString::fromUtf8(n)], sales);
        // Carl Eng is in both lists, which makes him the one name shared by the two groups.
        for (const char* n : {"Carl Eng", "Erik Gran", "Frida Holm", "Gustav Ivers", "Van 2"})
            people->Map(key[QString::fromUtf8(n)], workshop);

        const std::pair<const char*, int32_t> newTypes[] = {{"Meeting", 0xFFC080},  {"Customer", 0x40C040},
                                                            {"Travel", 0x0080FF},   {"Training", 0xC080C0},
                                                            {"Holiday", 0x000080}, {"Private", 0xFFFFFF}};
        for (const auto& [name, color] : newTypes) {
            const int32_t t = types->AddNew(QString::fromUtf8(name), color, kUsers);
            key[QString::fromUtf8(name)] = t;
            types->Map(t, sales);
            // Sales gets all six types, Workshop five, so a test can tell the groups' type lists
            // apart.
            if (QString::fromUtf8(name) != QStringLiteral("Customer"))
                types->Map(t, workshop);
        }
        auto k = [&](const char* n) { return key[QString::fromUtf8(n)]; };
        // Labels share one map with groups, names and types, so a label must differ from all of
        // those or it replaces their number. A misspelt name or type is not reported by the
        // lookup: it yields 0.
        auto add = [&](const char* label, const char* name, const char* type, double t0, double t1, const char* text) {
            key[QString::fromUtf8(label)] = events->AddNew(k(name), k(type), t0, t1, QString::fromUtf8(text));
            return key[QString::fromUtf8(label)];
        };

        // The weekly staff meeting of the Sales names.
        const int32_t staff = add("staff", "Anna Berg", "Meeting", at(3, 30, 9), at(3, 30, 10), "Staff meeting");
        // The set starts from Anna's activity, and Append extends it to the other three names.
        const int32_t staffSet = com::CLng(sets->Create(staff));
        sets->Append(staffSet, names({k("Bo Dahl"), k("Carl Eng"), k("Dina Falk")}));
        // The pattern starts and stops at the times of the activity itself, on Monday 30 March;
        // the daily one below does likewise.
        auto weekly = root->CreateRecurring(2);
        weekly->setDtgStart(at(3, 30, 9));
        weekly->setDtgStop(at(3, 30, 10));
        weekly->setCount(12);
        weekly->setInterval(0);
        sets->setRecurring(staffSet, weekly);

        // The workshop's daily stand-up.
        const int32_t standup = add("standup", "Erik Gran", "Meeting", at(3, 30, 8, 30), at(3, 30, 8, 45), "Stand-up");
        const int32_t standupSet = com::CLng(sets->Create(standup));
        sets->Append(standupSet, names({k("Frida Holm"), k("Gustav Ivers")}));
        auto daily = root->CreateRecurring(1);
        daily->setDtgStart(at(3, 30, 8, 30));
        daily->setDtgStop(at(3, 30, 8, 45));
        daily->setCount(30);
        daily->setInterval(0);
        sets->setRecurring(standupSet, daily);

        // A customer visit of two people in the meeting room.
        const int32_t visit = add("visit", "Anna Berg", "Customer", at(4, 1, 10), at(4, 1, 11, 30), "Nordlys A/S");
        const int32_t visitSet = com::CLng(sets->Create(visit));
        sets->Append(visitSet, names({k("Dina Falk"), k("Meeting room")}));

        // Crosses midnight and is still running at the pinned time.
        add("fair", "Bo Dahl", "Travel", at(3, 31, 7), at(4, 1, 18), "Trade fair Hamburg");
        add("course", "Carl Eng", "Training", at(3, 31, 13), at(3, 31, 16), "Safety course");
        // Both ends are midnights, so the last day covered is 6 April; Gustav's days off likewise
        // cover 30 and 31 March and end as the clock's day begins.
        add("dinaEaster", "Dina Falk", "Holiday", at(4, 2), at(4, 7), "Easter");
        add("gustavOff", "Gustav Ivers", "Holiday", at(3, 30), at(4, 1), "Days off");
        add("budget", "Anna Berg", "Meeting", at(4, 1, 11, 45), at(4, 1, 13, 30), "Budget review");
        // Lies wholly inside the budget review, 11:45 to 13:30, giving Anna two activities at
        // once.
        add("lunch", "Anna Berg", "Private", at(4, 1, 12), at(4, 1, 13), "Lunch");
        add("van", "Van 2", "Travel", at(3, 31, 8), at(3, 31, 15), "Delivery Odense");
        add("welding", "Frida Holm", "Training", at(4, 1, 9), at(4, 1, 15), "Welding");
        add("carlCustomer", "Carl Eng", "Meeting", at(4, 1, 14), at(4, 1, 15, 30), "Quote review");
    });

    // Bo works on another workstation.
    {
        // Covers the login name anna only within this block, while otherClient stays logged in
        // until TearDown.
        win32::ScopedLoginName bo(QStringLiteral("bo"));
        otherClient = PelmoraData::Root::create();
        otherClient->setDatabase(m_db->newDatabase());
        Velkor::TransactionPtr unit = otherClient->StartTransaction(true, QStringLiteral("test"));
        otherClient->Login(99, com::Variant(key[QStringLiteral("Bo Dahl")]));
        unit->Done(true, false);
    }
}

PelmoraShell::frmMain& MainWindowTest::loadWindow(bool Show)
{
    window = std::make_unique<PelmoraShell::frmMain>();
    // Set before Form_Load, so code that runs during loading finds the window in the state.
    PelmoraShell::State().MainWindow = window.get();
    window->resize(1600, 1000);
    if (Show)
        window->show();
    window->Form_Load();
    // Loading starts the clock; tests tick it themselves, so no second passes at random.
    EXPECT_TRUE(window->tim0->isActive());
    window->tim0->stop();
    return *window;
}

} // namespace mainwindowtest
