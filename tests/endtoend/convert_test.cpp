// The converter fills the new installation's database: from a release 3.09 file, from a release
// 4.00 file (both written here by the test's own Jet writer), and with the demonstration data.
// The program then starts on it and its main window shows what was carried over.
#include "connection/database.h"
#include "convert/Converter.h"
#include "convert/tests/oldrelease.h"
#include "data/Root.h"
#include "platform/registry/settingsstore.h"
#include "shell/mainwindow/frmMain.h"
#include "tests/endtoend/stepoffice.h"

#include <QDate>
#include <QDir>
#include <QFile>

namespace endtoend {
namespace {

using com::Variant;
using converttest::OldDatabase;

// Each test hands convertAndStart() a source, which is converted into the prepared database before
// the main window opens on it; the test then compares row labels and week texts with the rows it
// wrote. The two release builders make equivalent small offices in different table layouts, so
// their keys must stay consistent within each builder.
class Conversion : public StepOffice {
protected:
    // A day from today at an hour, so the carried activities fall in the week shown.
    static Variant today(int dayOffset, int hour)
    {
        // addDays() carries over month and year ends: offset 1 on 31 December gives 1 January of
        // the next year.
        const QDate d = QDate::currentDate().addDays(dayOffset);
        return converttest::date(d.year(), d.month(), d.day(), hour);
    }

    static OldDatabase release309()
    {
        // The qualifier is needed: a plain release309() here would name this fixture's own
        // function and call itself without end.
        OldDatabase o = OldDatabase::release309();
        o.row("Properties", {"RefreshTimeout", "30"});
        o.row("Groups", {10, "Kontor", 1}).row("Groups", {20, "Værksted", 2});
        o.row("EventTypes", {1, "Møde", 10, 1, 1}).row("EventTypes", {2, "Kursus", 20, 17, 2});
        // Logins (group 0) first, then the names: NameID, Name, GroupID, LogonNumber, BackColor,
        // Permissions, Pos. The running user "eve" is an administrator of the old calendar.
        o.row("Names_", {100, "eve", 0, 0, 0, 3, 1})
            .row("Names_", {1, "Eva Holm", 10, 100, 0xFFE0E0, 0, 10})
            .row("Names_", {2, "Bjarne Berg", 10, 0, 0xE0FFE0, 0, 11})
            .row("Names_", {3, "Grete Dam", 20, 0, 0xE0E0FF, 0, 12});
        // Takes o by reference, so each call appends to the database that is returned. The name
        // and type arguments are keys of the Names_ and EventTypes rows above and must exist
        // there.
        auto event = [&](int id, int name, int type, Variant start, Variant stop, const char* text) {
            o.row("Events", {id, name, type, start, stop, text, 0, Variant::null(), 0, Variant::null()});
        };
        // Name 1 and type 1 make this a "Møde" of Eva Holm, tomorrow from 9 to 11; the 3.09 test
        // looks for exactly this pair.
        event(1, 1, 1, today(1, 9), today(1, 11), "Budgetmøde 309");
        event(2, 2, 1, today(2, 13), today(2, 14), "Kundemøde 309");
        event(3, 3, 2, today(2, 8), today(2, 16), "Svejsekursus 309");
        return o;
    }

    static OldDatabase release400()
    {
        OldDatabase o = OldDatabase::release400();
        o.row("T_Properties", {"RefreshTimeout", "30"});
        o.row("T_Groups", {1, "Administratorer", 1, 0})
            .row("T_Groups", {2, "Brugere", 2, 0})
            .row("T_Groups", {3, "Alle", 3, 0})
            .row("T_Groups", {7, "Lager", 3, 1});
        o.row("T_Types", {9, "Møde", 0x0000FF, 3}).row("T_Types", {13, "Vareindlevering", 0x00FFFF, 3});
        // Membership lives in tables of its own here, unlike the GroupID column of 3.09, so one
        // name can be in several groups: Eva Lund (2) is in both group 1 and group 7, while Finn
        // Vang (3) and Truck 1 (6) are in group 7 alone.
        o.row("T_MapTypes", {9, 7, 1}).row("T_MapTypes", {13, 7, 2});
        o.row("T_Names", {2, "Eva Lund", 0xFF, 0}).row("T_Names", {3, "Finn Vang", 0xFF00, 3}).row("T_Names", {6, "Truck 1", 0xC0C0C0, 3});
        o.row("T_MapNames", {2, 1, 1})
            .row("T_MapNames", {2, 7, 1})
            .row("T_MapNames", {3, 7, 2})
            .row("T_MapNames", {6, 7, 3});
        // No cluster (Null): activities of their own.
        o.row("T_Events", {1, "Lageroptælling 400", 13, 3, today(1, 8), today(1, 12), Variant::null()})
            .row("T_Events", {2, "Truck til service 400", 9, 6, today(2, 10), today(2, 11), Variant::null()});
        o.row("T_Users", {1, "eve", 0, 2});
        return o;
    }

    // The shared folder's database, opened as the program opens it.
    Velkor::DatabasePtr destination() const
    {
        // Must run after prepareMachine(), as convertAndStart() does, because it reads the shared
        // folder's link file and the machine's settings.
        auto db = std::make_shared<Velkor::Database>();
        QString link = QDir(sharedFolder()).filePath(QStringLiteral("Pelmora.udl"));
        db->ReadStorage(link);
        const QString password =
            registry::SettingsStore::machine().text(datatest::kMachineKey, PelmoraData::kSettingDatabasePassword);
        // With no stored password, the database keeps whatever ReadStorage() set.
        if (!password.isEmpty())
            db->setPassword(password);
        return db;
    }

    // Converts the source into the prepared database, starts the program and selects the group.
    void convertAndStart(const Velkor::DatabasePtr& source)
    {
        prepareMachine();
        // A fatal assertion leaves only the function it is in, so each step that can fail is
        // followed by this check; otherwise the conversion would run on a machine that was not
        // prepared.
        if (HasFatalFailure())
            return;
        auto converter = std::make_shared<PelmoraConvert::Converter>();
        converter->setSource(source);
        converter->setDestination(destination());
        converter->setLogFile(home(QStringLiteral("convert-items.log")));
        try {
            converter->Convert();
        } catch (const com::ComError& e) {
            // FAIL() returns from this function, which is why it must return void. The program is
            // then not started, and the calling test sees the failure through HasFatalFailure().
            FAIL() << e.description().toStdString();
        }
        // Gives up this function's hold on the converter before the program starts on the same
        // database.
        converter.reset();
        start(false);
        if (HasFatalFailure())
            return;
        showWeek();
    }

    static Velkor::DatabasePtr oldFile(const OldDatabase& o, const QString& path)
    {
        // The file is written first; the returned source only carries its path, and nothing is
        // opened here.
        o.write(path);
        auto source = std::make_shared<Velkor::Database>();
        source->setName(path);
        return source;
    }
};

TEST_P(Conversion, Release309ShowsInTheMainWindow)
{
    PELMORA_SKIP_WITHOUT_SERVER(GetParam() == Engine::Postgres);
    convertAndStart(oldFile(release309(), home(QStringLiteral("Pelmora309.mdb"))));
    // Stops the test before mainWindow() is dereferenced after a failed preparation, conversion or
    // start.
    if (HasFatalFailure())
        return;
    mainWindow()->RefreshWindow(0, 0);
    const QStringList rows = rowLabels();
    EXPECT_TRUE(rows.contains(QStringLiteral("Eva Holm"))) << rows.join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(rows.contains(QStringLiteral("Bjarne Berg"))) << rows.join(QStringLiteral(", ")).toStdString();
    const QString week = weekTexts().join(QLatin1Char('\n'));
    // The bar joins a name and an activity text, so this checks that the activity arrived under
    // the right person and not merely that its text was carried over.
    EXPECT_TRUE(week.contains(QStringLiteral("Eva Holm|Budgetmøde 309"))) << week.toStdString();
    picture(*mainWindow(), QStringLiteral("10-release-309"));
}

TEST_P(Conversion, Release400ShowsInTheMainWindow)
{
    PELMORA_SKIP_WITHOUT_SERVER(GetParam() == Engine::Postgres);
    convertAndStart(oldFile(release400(), home(QStringLiteral("Pelmora400.mdb"))));
    if (HasFatalFailure())
        return;
    mainWindow()->RefreshWindow(0, 0);
    const QStringList rows = rowLabels();
    EXPECT_TRUE(rows.contains(QStringLiteral("Eva Lund"))) << rows.join(QStringLiteral(", ")).toStdString();
    const QString week = weekTexts().join(QLatin1Char('\n'));
    // T_Events puts the type before the name, the reverse of the 3.09 Events table: 13, 3 is type
    // "Vareindlevering" for Finn Vang. Swapping the two would break this match.
    EXPECT_TRUE(week.contains(QStringLiteral("Finn Vang|Lageroptælling 400"))) << week.toStdString();
    // Name key 6 is Truck 1, so a resource that is not a person has to keep its activity too.
    EXPECT_TRUE(week.contains(QStringLiteral("Truck 1|Truck til service 400"))) << week.toStdString();
    picture(*mainWindow(), QStringLiteral("10-release-400"));
}

TEST_P(Conversion, DemonstrationDataShowsInTheMainWindow)
{
    PELMORA_SKIP_WITHOUT_SERVER(GetParam() == Engine::Postgres);
    // A source that names no database.
    convertAndStart(std::make_shared<Velkor::Database>());
    if (HasFatalFailure())
        return;
    mainWindow()->RefreshWindow(0, 0);
    const QStringList rows = rowLabels();
    // This test writes no rows of its own, so the name is expected from the demonstration data.
    EXPECT_TRUE(rows.contains(QStringLiteral("User 1"))) << rows.join(QStringLiteral(", ")).toStdString();
    picture(*mainWindow(), QStringLiteral("10-demonstration"));
}

// Runs the three tests once on each engine, six runs in all; GetParam() tells them which one they
// are on.
INSTANTIATE_TEST_SUITE_P(EndToEnd, Conversion, ::testing::Values(Engine::Sqlite, Engine::Postgres), engineName);

} // namespace
} // namespace endtoend
