// The office moves from its file database to the PostgreSQL server: the administrator closes
// Pelmora, opens the configuration window, checks the upgrade box, picks the test cluster from the
// server list and presses OK. The tool makes the server database from its scripts, converts the
// file database's data to it and points the shared folder's data link at it; Pelmora, started
// again on the same machine settings, shows the same week from the server.
#include "common/clock.h"
#include "common/oledatetime.h"
#include "config/clsConfig.h"
#include "config/frmConfig.h"
#include "config/modConfig.h"
#include "config/modWin32.h"
#include "data/Clusters.h"
#include "data/Events.h"
#include "connection/database.h"
#include "convert/Converter.h"
#include "data/Root.h"
#include "platform/ado/tests/testserver.h"
#include "forms/tests/msgboxscript.h"
#include "platform/registry/settingsstore.h"
#include "shell/mainwindow/frmMain.h"
#include "tests/endtoend/stepoffice.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTextEdit>

#include <cmath>

namespace endtoend {
namespace {

using PelmoraConfig::frmConfig;

QString clusterValue(const QString& keyword)
{
    for (const QString& part : pelmoratest::serverConnInfo().split(QLatin1Char(' '), Qt::SkipEmptyParts))
        if (part.startsWith(keyword + QLatin1Char('=')))
            return part.mid(keyword.size() + 1);
    return QString();
}

// Runs SQL as the cluster's administrator.
void admin(const QString& sql)
{
    auto c = std::make_shared<ado::Connection>();
    c->setProvider(ado::kSqlProvider);
    c->setProperty(QStringLiteral("Data Source"), com::Variant(clusterValue(QStringLiteral("host"))));
    c->setProperty(QStringLiteral("User Id"), com::Variant(clusterValue(QStringLiteral("user"))));
    c->setProperty(QStringLiteral("Initial Catalog"), com::Variant(clusterValue(QStringLiteral("dbname"))));
    c->Open();
    c->Execute(sql);
    c->Close();
}

// The connection the shared folder's data link holds.
ado::ConnectionPtr dataLink(const QString& folder)
{
    Velkor::Database db;
    QString link = QDir(folder).filePath(QStringLiteral("Pelmora.udl"));
    db.ReadStorage(link);
    return db.Connection();
}

QString property(const ado::ConnectionPtr& c, const char* name)
{
    try {
        return com::CStr(c->Property(QString::fromLatin1(name)));
    } catch (const com::ComError&) {
        return QString();
    }
}

// Listens to the converter beside the window: the items it carried over, and a picture of the
// window while it shows the name picked.
struct ConversionWatch : PelmoraConvert::ConvertEvents {
    QWidget* window = nullptr;
    QString pictureAt;
    QImage picture;
    QStringList items;
    void OnItem(const QString& ItemType, const QString& ItemName) override
    {
        items << ItemType + QLatin1Char('|') + ItemName;
        if (window && ItemName == pictureAt && picture.isNull())
            picture = window->grab().toImage();
    }
};

// How the administrator names the server in the configuration window.
enum class Choice { Listed, Typed };

class MoveToServer : public StepOffice {
protected:
    void TearDown() override
    {
        // The program lets go of the server database before it is dropped.
        if (PelmoraShell::State().MainWindow)
            delete PelmoraShell::State().MainWindow.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        PelmoraShell::State().Root.reset();
        if (!target.isEmpty()) {
            try {
                admin(QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(target));
            } catch (const com::ComError& e) {
                ADD_FAILURE() << e.description().toStdString();
            }
        }
        if (!role.isEmpty()) {
            try {
                admin(QStringLiteral("DROP ROLE IF EXISTS \"%1\"").arg(role));
            } catch (const com::ComError& e) {
                ADD_FAILURE() << e.description().toStdString();
            }
        }
    }

    // Saves build/bin/screens/journey/<name>.png.
    static void shot(QWidget& w, const QString& name)
    {
        const QDir dir(bin());
        ASSERT_TRUE(dir.mkpath(QStringLiteral("screens/journey")));
        const QString path = dir.filePath(QStringLiteral("screens/journey/%1.png").arg(name));
        EXPECT_TRUE(w.grab().save(path)) << path.toStdString();
    }

    // The tool as the system runs it, except that its end and the start of Pelmora it asks for
    // are recorded, so the test goes on in this process.
    PelmoraConfig::Services toolServices()
    {
        PelmoraConfig::Services s = PelmoraConfig::systemServices();
        s.exit = [this](int status) {
            toolExits.push_back(status);
            throw PelmoraConfig::ProgramEnded{status};
        };
        s.shellOpen = [this](const QString& file, const QString& folder) {
            started.emplace_back(file, folder);
            return 42;
        };
        s.toolPath = bin() + QStringLiteral("/PelmoraConfig");
        s.logFile = home(QStringLiteral("state/config.log"));
        return s;
    }

    // A weekly staff meeting shared by the sales people, and a weekly workshop round with its
    // second occurrence moved and its third removed.
    void seedSeries()
    {
        write([&] {
            const PelmoraData::RootPtr& root = PelmoraShell::State().Root;
            auto events = root->CreateEvents();
            auto sets = root->CreateClusters();
            auto weekly = root->CreateRecurring(PelmoraInterfaces::ermWeekly);
            weekly->setDtgStart(weekStart + 9.0 / 24);
            weekly->setDtgStop(weekStart + 10.0 / 24);
            weekly->setCount(6);
            weekly->setInterval(0);
            // The set is keyed by its first activity.
            sets->setRecurring(key[QStringLiteral("Salgsmøde")], weekly);

            const double round = weekStart + 1 + 7.0 / 24;
            const int32_t id = events->AddNew(key[QStringLiteral("Erik Gran")], key[QStringLiteral("Møde")], round,
                                              round + 1.0 / 24, QStringLiteral("Værkstedsrunde"));
            auto rule = root->CreateRecurring(PelmoraInterfaces::ermWeekly);
            rule->setDtgStart(round);
            rule->setDtgStop(round + 1.0 / 24);
            rule->setCount(5);
            rule->setInterval(0);
            events->setRecurring(id, rule);
            events->Update(id, 2, key[QStringLiteral("Erik Gran")], key[QStringLiteral("Møde")], round + 7 + 1 + 13.0 / 24,
                           round + 7 + 1 + 14.0 / 24, QStringLiteral("Værkstedsrunde (flyttet)"));
            events->Remove(id, 3);
        });
    }

    // The activities of the week shown and of the next three, through the main window's date box.
    QStringList fourWeeks()
    {
        PelmoraShell::frmMain& w = *mainWindow();
        w.RefreshWindow(0, 0);
        QStringList out = weekTexts();
        for (int week = 1; week <= 3; ++week) {
            w.dtpMove->setDateTime(common::toDateTime(weekStart + 7 * week));
            w.RefreshWindow(0, 0);
            for (const QString& t : weekTexts())
                out << QStringLiteral("%1|%2").arg(week).arg(t);
        }
        w.dtpMove->setDateTime(common::toDateTime(weekStart));
        w.RefreshWindow(0, 0);
        return out;
    }

    forms::ScriptedMessageBoxes boxes;
    std::vector<int> toolExits;
    std::vector<std::pair<QString, QString>> started;
    QString target;
    QString role;

    // The office on the file database, the move through the configuration window, Pelmora again.
    void move(Choice choice);
};

void MoveToServer::move(Choice choice)
{
    openOffice();
    if (HasFatalFailure())
        return;
    seedSeries();
    ASSERT_EQ(firstError().toStdString(), "");
    const QStringList rows = rowLabels();
    const QStringList weeks = fourWeeks();
    const QString all = weeks.join(QLatin1Char('\n'));
    for (const char* text : {"Salgsmøde", "Kundebesøg hos Nordlys", "Messe i Herning", "Kursus i svejsning",
                             "Værkstedsrunde", "1|Erik Gran|Værkstedsrunde (flyttet)", "3|Bo Dahl|Salgsmøde",
                             "3|Erik Gran|Værkstedsrunde"})
        ASSERT_TRUE(all.contains(QString::fromUtf8(text))) << text << "\n" << all.toStdString();
    ASSERT_FALSE(all.contains(QStringLiteral("2|Erik Gran|Værkstedsrunde"))) << all.toStdString();
    ASSERT_TRUE(rows.contains(QStringLiteral("Mødelokale"))) << rows.join(QLatin1Char(',')).toStdString();
    stop();
    if (HasFatalFailure())
        return;

    // The administrator's machine: one computer, so the folder is not shared; the server list
    // names the test cluster; the administrator's server login is the cluster's.
    const QString server = clusterValue(QStringLiteral("host"));
    registry::SettingsStore machine = registry::SettingsStore::machine();
    machine.setNumber(datatest::kMachineKey, QStringLiteral("Share"), 0);
    if (choice == Choice::Listed)
        machine.setString(datatest::kMachineKey, QStringLiteral("Servers"), server);
    testsupport::ScopedEnv login("PGUSER", clusterValue(QStringLiteral("user")));
    // The tool logs in as the account's own server role where the system has the group "users".
    ASSERT_FALSE(PelmoraConfig::clsConfig::BuiltinUsersName().isEmpty());

    {
        PelmoraConfig::ScopedServices services(toolServices());
        // The server database is named after the tool's clock: a time of this process's own.
        static int run = 0;
        auto clock = std::make_shared<common::TestClock>(common::fromDateTime(
            QDateTime(QDate::currentDate(), QTime(0, 0)).addSecs((QCoreApplication::applicationPid() * 8 + run++) % 86400)));
        common::ScopedClock clockScope(clock);
        const QString expectedTarget = PelmoraConfig::clsConfig::TimeStampedName(QStringLiteral("Pelmora"));
        admin(QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(expectedTarget));

        frmConfig window;
        window.Form_Load();
        ASSERT_TRUE(boxes.requests().empty()) << boxes.requests()[0].prompt.toStdString();
        ASSERT_TRUE(window.isVisible());
        ASSERT_TRUE(window.mConvert);
        // The shared page names this computer as the one holding the shared folder.
        EXPECT_EQ(window.lblSharedValue0->text(), PelmoraConfig::ComputerName());
        EXPECT_EQ(window.txtSharedValue[2]->toPlainText(), QDir::cleanPath(sharedFolder()));
        if (choice == Choice::Listed)
            shot(window, QStringLiteral("09-config-shared"));

        // The Database tab, the upgrade box, the cluster picked from the server list or typed.
        window.tabConfig->bar()->setCurrentIndex(1);
        ASSERT_TRUE(window.fraConfig[1]->isVisible());
        ASSERT_FALSE(window.cboServer->isEnabled());
        window.chkUpgrade->click();
        ASSERT_EQ(window.chkUpgrade->checkState(), Qt::Checked);
        ASSERT_TRUE(window.cboServer->isEnabled());
        const int listed = window.cboServer->findText(server);
        if (choice == Choice::Listed) {
            ASSERT_GE(listed, 0) << window.cboServer->currentText().toStdString();
            window.cboServer->setCurrentIndex(listed);
            EXPECT_GE(window.SelectedServer(), 0);
        } else {
            ASSERT_LT(listed, 0);
            window.cboServer->setEditText(server);
            EXPECT_EQ(window.SelectedServer(), -1);
        }
        QCoreApplication::processEvents();
        if (choice == Choice::Listed)
            shot(window, QStringLiteral("09-move-server"));

        // OK: the server database, the conversion, "the installation is complete", the end.
        ConversionWatch watch;
        watch.window = &window;
        watch.pictureAt = QStringLiteral("Mødelokale");
        window.mConvert->events().connect(&watch);
        boxes.answer(forms::vbOK);
        target = expectedTarget;
        EXPECT_THROW(window.cmdOK->click(), PelmoraConfig::ProgramEnded);
        // The conversion page named the office's groups, names, types and activities as they went.
        // An activity by its start date and its text.
        const QString meeting = QStringLiteral("Activity-bars|") +
                                com::CStr(com::Variant(com::OleDate{weekStart + 9.0 / 24})) + QStringLiteral(":Salgsmøde");
        for (const QString& item : {QStringLiteral("Resources|Mødelokale"), QStringLiteral("Activities|Kursus"), meeting})
            EXPECT_TRUE(watch.items.contains(item)) << item.toStdString() << " in\n"
                                                    << watch.items.join(QLatin1Char('\n')).toStdString();
        if (choice == Choice::Listed) {
            ASSERT_FALSE(watch.picture.isNull());
            EXPECT_TRUE(watch.picture.save(bin() + QStringLiteral("/screens/journey/09-converting-server.png")));
        }
        ASSERT_EQ(boxes.requests().size(), 1u) << boxes.requests().back().prompt.toStdString();
        EXPECT_EQ(boxes.requests()[0].icon(), forms::vbInformation) << boxes.requests()[0].prompt.toStdString();
        EXPECT_EQ(toolExits, std::vector<int>{0});
        // The tool starts Pelmora from its folder.
        ASSERT_EQ(started.size(), 1u);
        EXPECT_EQ(started[0].first, bin() + QStringLiteral("/Pelmora"));
    }

    // The converter's item log names every item it could not convert: none.
    QFile items(QDir(sharedFolder()).filePath(QStringLiteral("Pelmora.log")));
    if (items.open(QIODevice::ReadOnly)) {
        EXPECT_EQ(items.readAll().toStdString(), "");
    }
    // The data link names the server database; the file database was set aside.
    const ado::ConnectionPtr link = dataLink(sharedFolder());
    EXPECT_EQ(property(link, "Data Source"), server);
    EXPECT_EQ(property(link, "Initial Catalog"), target);
    EXPECT_FALSE(QFileInfo::exists(QDir(sharedFolder()).filePath(QStringLiteral("Pelmora.mdb"))));
    EXPECT_EQ(QDir(sharedFolder()).entryList({QStringLiteral("Old.Pelmora.*.mdb")}, QDir::Files).size(), 1);
    // Neither the link nor the tool's log holds the installation's database key.
    const QString databaseKey = machine.text(datatest::kMachineKey, QStringLiteral("DatabasePassword"));
    ASSERT_FALSE(databaseKey.isEmpty());
    QFile log(home(QStringLiteral("state/config.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString logged = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(logged.contains(QStringLiteral("Executed script dbCreate (db = %1)").arg(target))) << logged.toStdString();
    EXPECT_FALSE(logged.contains(databaseKey));
    EXPECT_FALSE(link->ConnectionString().contains(databaseKey));

    // The tool opened again finds the installation on the server, and Cancel ends it.
    {
        PelmoraConfig::ScopedServices services(toolServices());
        frmConfig window;
        window.Form_Load();
        EXPECT_TRUE(boxes.requests().size() == 1u) << boxes.requests().back().prompt.toStdString();
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(property(PelmoraConfig::Config()->Source(), "Initial Catalog"), target);
        window.tabConfig->bar()->setCurrentIndex(1);
        EXPECT_EQ(window.chkUpgrade->checkState(), Qt::Unchecked);
        EXPECT_THROW(window.cmdCancel->click(), PelmoraConfig::ProgramEnded);
        EXPECT_EQ(toolExits, (std::vector<int>{0, 0}));
        EXPECT_EQ(started.size(), 1u);
    }
    EXPECT_EQ(property(dataLink(sharedFolder()), "Initial Catalog"), target);

    // Pelmora again, as the tool started it, on the same machine settings, under the user's own
    // server login: a role in the group "users", no superuser.
    role = QStringLiteral("pelmora_eve_%1_%2").arg(QCoreApplication::applicationPid()).arg(choice == Choice::Listed ? 0 : 1);
    admin(QStringLiteral("DROP ROLE IF EXISTS \"%1\"").arg(role));
    admin(QStringLiteral("CREATE ROLE \"%1\" LOGIN IN ROLE users").arg(role));
    testsupport::ScopedEnv userLogin("PGUSER", role);
    start(false);
    if (HasFatalFailure())
        return;
    const ado::ConnectionPtr session = PelmoraShell::State().Root->Database()->Connection();
    EXPECT_EQ(property(session, "Initial Catalog"), target);
    write([&] {
        EXPECT_EQ(com::CStr((*session->Execute(QStringLiteral("SELECT current_user AS u")))(QStringLiteral("u"))), role);
    });
    showWeek();
    ASSERT_EQ(std::floor(mainWindow()->mViews->Start()), weekStart);
    EXPECT_EQ(fourWeeks(), weeks);
    ASSERT_EQ(firstError().toStdString(), "");
    EXPECT_EQ(rowLabels(), rows);
    QCoreApplication::processEvents();
    if (choice == Choice::Listed)
        shot(*mainWindow(), QStringLiteral("09-main-window-server"));

    // The user's login writes there too: a new activity shows at the next refresh.
    write([&] {
        PelmoraShell::State().Root->CreateEvents()->AddNew(key[QStringLiteral("Carl Eng")], key[QStringLiteral("Kunde")],
                                                           weekStart + 2 + 10.0 / 24, weekStart + 2 + 12.0 / 24,
                                                           QStringLiteral("Besøg hos Fjordkraft"));
    });
    ASSERT_EQ(firstError().toStdString(), "");
    mainWindow()->RefreshWindow(0, 0);
    EXPECT_TRUE(weekTexts().join(QLatin1Char('\n')).contains(QStringLiteral("Carl Eng|Besøg hos Fjordkraft")));
    stop();
}

TEST_P(MoveToServer, PickedFromTheServerList)
{
    PELMORA_SKIP_WITHOUT_SERVER(true);
    move(Choice::Listed);
}

TEST_P(MoveToServer, TypedIntoTheServerBox)
{
    PELMORA_SKIP_WITHOUT_SERVER(true);
    move(Choice::Typed);
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, MoveToServer, ::testing::Values(Engine::Sqlite),
                         [](const ::testing::TestParamInfo<Engine>&) { return std::string("FileToPostgreSQL"); });

} // namespace
} // namespace endtoend
