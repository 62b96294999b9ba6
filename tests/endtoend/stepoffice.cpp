/*
 * Brings the whole program up inside a test process and fills it with data the suites can check
 * against. The constructor redirects settings, login and error display before anything runs.
 * openOffice then calls prepareMachine, start and seedOffice in that order, as each builds on what
 * the one before left behind. State() carries the main window and Root between the steps, while
 * key and weekStart hand the seeded ids and the first day to the tests. Errors the program reports
 * collect in shown and its exit statuses in ended, where the assertions read them.
 */
#include "tests/endtoend/stepoffice.h"
#include "tests/endtoend/testmachine.h"

#include "data/Clusters.h"
#include "data/Events.h"
#include "data/Groups.h"
#include "data/Names.h"
#include "data/Properties.h"
#include "data/Root.h"
#include "data/Types.h"
#include "data/schema/schema.h"
#include "platform/ado/ado.h"
#include "platform/ado/tests/testserver.h"
#include "platform/registry/settingsstore.h"
#include "shell/commands/clsExecutionTrace.h"
#include "shell/startup/frmCreate.h"
#include "shell/mainwindow/frmMain.h"
#include "shell/mainwindow/timescales.h"
#include "timegrid/labellistctl.h"
#include "timegrid/varnettactl.h"
#include "timegrid/tests/captions.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>

#include <cmath>

#include <unistd.h>

using namespace PelmoraShell;

namespace endtoend {

namespace {

com::Variant keys(std::initializer_list<int32_t> ids)
{
    std::vector<com::Variant> v;
    for (int32_t id : ids)
        v.emplace_back(id);
    return com::Variant(com::SafeArray::of(std::move(v)));
}

// The standard group that ordinary users' names and types are owned by.
constexpr int32_t kUsers = 3;

} // namespace

QApplication& app()
{
    // QApplication keeps references to argc and argv for as long as it lives, so they are static.
    static int argc = 1;
    static char arg0[] = "endtoend_step";
    static char* argv[] = {arg0, nullptr};
    // Made on the first call and never deleted: Qt allows one application object per process, and
    // the tests in it share this one.
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

std::string engineName(const ::testing::TestParamInfo<Engine>& info)
{
    return info.param == Engine::Sqlite ? std::string("SQLCipher") : std::string("PostgreSQL");
}

// Members are built in the order the header declares them, so m_home exists before the paths made
// from it, and shown before the handler that appends to it.
StepOffice::StepOffice()
    : m_config("XDG_CONFIG_HOME", m_home.filePath("config")),
      m_data("XDG_DATA_HOME", m_home.filePath("data")),
      m_runtime("XDG_RUNTIME_DIR", m_home.filePath("run")),
      m_machine("PELMORA_MACHINE_SETTINGS", m_home.filePath("config/pelmora/machine.ini")),
      m_login(QStringLiteral("eve")),
      m_errors([this](const com::ComError& e) { shown << e; }),
      m_stopHandler(nullptr)
{
    app();
    QDir().mkpath(m_home.filePath("run"));
    // The XDG rules ask for a runtime folder that its owner alone can enter.
    QFile::setPermissions(m_home.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ResetProgramEnd();
}

// The window goes first, then objects waiting for deletion, the start-up steps and Root. The
// database is dropped last, because PostgreSQL refuses a plain drop while sessions are open on it.
StepOffice::~StepOffice()
{
    if (State().MainWindow)
        delete State().MainWindow.data();
    // deleteLater takes effect when its event is delivered, and no event loop is running here to
    // do that.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ResetProgramEnd();
    m_steps.reset();
    State().Root.reset();
    if (!serverDatabase.isEmpty())
        dropServerDatabase(serverDatabase);
}

QString StepOffice::bin() { return QStringLiteral(PELMORA_BINARY_DIR "/bin"); }

QString StepOffice::engineTag() { return GetParam() == Engine::Sqlite ? QStringLiteral("file") : QStringLiteral("server"); }

void StepOffice::picture(QWidget& w, const QString& name)
{
    const QDir dir(bin());
    ASSERT_TRUE(dir.mkpath(QStringLiteral("screens/journey")));
    const QString path = dir.filePath(QStringLiteral("screens/journey/%1-%2.png").arg(name, engineTag()));
    EXPECT_TRUE(w.grab().save(path)) << path.toStdString();
}

QString StepOffice::sharedFolder() const { return m_home.filePath("data/pelmora/shared"); }

QString StepOffice::home(const QString& relative) const { return m_home.filePath(relative); }

frmMain* StepOffice::mainWindow() const { return qobject_cast<frmMain*>(State().MainWindow.data()); }

// Empty when nothing was reported, so tests compare it with "" and a failure prints the error's
// text.
QString StepOffice::firstError() const { return shown.isEmpty() ? QString() : shown.front().description(); }

void StepOffice::prepareMachine()
{
    runFirstCommand(bin(), home("state"), sharedFolder());
    if (HasFatalFailure() || GetParam() != Engine::Postgres)
        return;
    static int counter = 0;
    // The process id separates test processes running side by side, and the counter separates
    // tests within one process: process 4711 makes pelmora_step_4711_0, then pelmora_step_4711_1.
    serverDatabase = QStringLiteral("pelmora_step_%1_%2").arg(getpid()).arg(counter++);
    // Dumps of the server database land in a folder of this machine.
    makeServerDatabase(serverDatabase, sharedFolder(), m_home.filePath("dumps"));
}

void StepOffice::start(bool firstUse)
{
    ResetProgramEnd();
    StartupSteps s = ProgramSteps();
    s.random = [] { return 0.5f; };
    s.endProgram = [this](int status) { ended << status; };
    // The old steps are undone before the new ones are installed. A plain assignment would build
    // the new object first and destroy the old one after it.
    m_steps.reset();
    m_steps = std::make_unique<ScopedStartupSteps>(std::move(s));
    // Queued before Main, because the first-use window opens and waits for its answer inside that
    // call.
    if (firstUse)
        modal.answer([](QDialog& d) { dynamic_cast<frmCreate&>(d).cmdOK->click(); });
    Main();
    ASSERT_EQ(firstError().toStdString(), "");
    ASSERT_TRUE(ended.isEmpty());
    ASSERT_TRUE(mainWindow());
    EXPECT_TRUE(mainWindow()->isVisible());
}

void StepOffice::stop()
{
    AppStopSequence(false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Exactly one end with status 0 is accepted. The list is then cleared, since start asserts
    // that it is empty.
    ASSERT_EQ(ended, QList<int>{0});
    ended.clear();
    State() = ShellState{};
}

void StepOffice::write(const std::function<void()>& fn)
{
    // A failed ASSERT inside fn leaves fn alone, so Done is still reached and callers must check
    // HasFatalFailure themselves.
    Velkor::TransactionPtr unit = State().Root->StartTransaction(true, QStringLiteral("office"));
    fn();
    unit->Done(true, false);
}

void StepOffice::showWeek()
{
    frmMain* w = mainWindow();
    ASSERT_TRUE(w);
    // The View menu's scales are filled when the menu pops.
    w->ViewPopup();
    ASSERT_GE(w->mnuScale0.size(), 3u);
    w->mnuScale0[2]->trigger();
}

void StepOffice::seedOffice()
{
    frmMain* w = mainWindow();
    ASSERT_TRUE(w);
    showWeek();
    // Times are days with a fraction, so the floor gives midnight of the first day shown: 45000.6
    // becomes 45000, and adding 9.0 / 24 gives nine o'clock.
    weekStart = std::floor(w->mViews->Start());
    write([&] {
        const PelmoraData::RootPtr& root = State().Root;
        auto groups = root->CreateGroups();
        auto names = root->CreateNames();
        auto types = root->CreateTypes();
        auto events = root->CreateEvents();
        auto sets = root->CreateClusters();
        // "Personale" is the group the first start made for the administrator.
        const com::Variant all = groups->EnumerateArray();
        ASSERT_TRUE(all.isArray());
        // Both bounds are inclusive and are read from the array, not assumed to start at 0.
        for (int32_t i = all.array().lbound(); i <= all.array().ubound(); ++i) {
            const int32_t id = com::CLng(all.array().at(i));
            QString name;
            int32_t owner = 0;
            if (groups->Query(id, name, owner) != 0)
                key[name] = id;
        }
        // Indexing the map inserts 0 for an unknown name, so a missing group shows up here as 0.
        ASSERT_NE(key[QStringLiteral("Personale")], 0);
        key[QStringLiteral("Salg")] = groups->AddNew(QStringLiteral("Salg"), kUsers);
        key[QStringLiteral("Værksted")] = groups->AddNew(QStringLiteral("Værksted"), kUsers);
        const std::pair<const char*, int32_t> people[] = {{"Anna Berg", 0xE0F0FF}, {"Bo Dahl", 0xFFE0E0},
                                                          {"Carl Eng", 0xE0FFE0}, {"Mødelokale", 0xFFFFFF},
                                                          {"Dina Falk", 0xF0E0FF}, {"Erik Gran", 0xE0FFFF}};
        for (const auto& [text, color] : people) {
            const QString n = QString::fromUtf8(text);
            key[n] = names->AddNew(n, color, kUsers);
            names->Map(key[n], key[QStringLiteral("Personale")]);
            // Dina Falk and Erik Gran go to Værksted and the other four to Salg, on top of
            // Personale, which takes all six.
            names->Map(key[n], key[n.startsWith(QStringLiteral("D")) || n.startsWith(QStringLiteral("E"))
                                       ? QStringLiteral("Værksted")
                                       : QStringLiteral("Salg")]);
        }
        const std::pair<const char*, int32_t> kinds[] = {
            {"Møde", 0xFFC080}, {"Kunde", 0x40C040}, {"Rejse", 0x0080FF}, {"Kursus", 0xC080C0}, {"Ferie", 0x000080}};
        for (const auto& [text, color] : kinds) {
            const QString t = QString::fromUtf8(text);
            key[t] = types->AddNew(t, color, kUsers);
            for (const char* g : {"Personale", "Salg", "Værksted"})
                types->Map(key[t], key[QString::fromUtf8(g)]);
        }
        root->Properties()->Add(QStringLiteral("RefreshTimeout"), QStringLiteral("1"));

        const int32_t meeting = events->AddNew(key[QStringLiteral("Anna Berg")], key[QStringLiteral("Møde")],
                                               weekStart + 9.0 / 24, weekStart + 10.0 / 24, QStringLiteral("Salgsmøde"));
        key[QStringLiteral("Salgsmøde")] = meeting;
        // The meeting begins as Anna Berg's alone; the three names appended to its set make the
        // four rows the search report test expects.
        const int32_t set = com::CLng(sets->Create(meeting));
        sets->Append(set, keys({key[QStringLiteral("Bo Dahl")], key[QStringLiteral("Carl Eng")],
                                key[QStringLiteral("Mødelokale")]}));
        // Whole days are added before the hour: 1 + 13.0 / 24 is 13:00 on the second day.
        key[QStringLiteral("Kundebesøg")] =
            events->AddNew(key[QStringLiteral("Dina Falk")], key[QStringLiteral("Kunde")], weekStart + 1 + 13.0 / 24,
                           weekStart + 1 + 15.0 / 24, QStringLiteral("Kundebesøg hos Nordlys"));
        key[QStringLiteral("Messe")] =
            events->AddNew(key[QStringLiteral("Anna Berg")], key[QStringLiteral("Rejse")], weekStart + 2 + 8.0 / 24,
                           weekStart + 2 + 16.0 / 24, QStringLiteral("Messe i Herning"));
        key[QStringLiteral("Svejsekursus")] =
            events->AddNew(key[QStringLiteral("Erik Gran")], key[QStringLiteral("Kursus")], weekStart + 3 + 9.0 / 24,
                           weekStart + 3 + 12.0 / 24, QStringLiteral("Kursus i svejsning"));
    });
}

void StepOffice::openOffice()
{
    prepareMachine();
    // ASSERT returns only from the function it stands in, so each step's failure is checked before
    // the next one runs.
    if (::testing::Test::HasFatalFailure())
        return;
    start(true);
    if (::testing::Test::HasFatalFailure())
        return;
    seedOffice();
    if (::testing::Test::HasFatalFailure())
        return;
    frmMain* w = mainWindow();
    // The window was opened before the data was written, so it has to be refreshed to show it.
    w->RefreshWindow(0, 0);
    ASSERT_EQ(firstError().toStdString(), "");
}

QStringList StepOffice::rowLabels() const
{
    return VarnettaLib::testing::captions(*mainWindow()->vnlMain);
}

QStringList StepOffice::weekTexts() const
{
    const QStringList rows = rowLabels();
    QStringList out;
    for (const VarnettaLib::BlockPtr& b : mainWindow()->vnwMain->NewEnum()) {
        const int32_t row = b->Row();
        // Rows count from 1 while the label list counts from 0. A row without a label is written
        // as its number, so it stays visible in a failed comparison.
        out << QStringLiteral("%1|%2|%3|%4")
                   .arg(row >= 1 && row <= rows.size() ? rows[row - 1] : QString::number(row), b->Caption())
                   .arg(b->Left(), 0, 'f', 4)
                   .arg(b->Width(), 0, 'f', 4);
    }
    // Sorted so that comparisons don't depend on the order in which the blocks are enumerated.
    out.sort();
    return out;
}

} // namespace endtoend
