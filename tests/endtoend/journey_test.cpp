// An office's first days with Pelmora, as one journey on each engine: a fresh machine prepared by
// the program that scripts/start runs first (PelmoraPrepare), the first start's first-use window,
// the administrator setting up groups through the editor loaded from the plug-in folder, names,
// types, an account for a colleague, shared and weekly activities, and a second workstation (a
// process of its own under the colleague's login) that sees the office's next change at its next
// refresh and is refused what its rights do not allow.
//
// On the server engine the shared folder's data link is pointed at a new database of the test
// cluster before the first start, so the same journey runs there.
#include "common/tests/scopedenv.h"
#include "data/Accounts.h"
#include "data/Clusters.h"
#include "data/Events.h"
#include "data/Groups.h"
#include "data/Names.h"
#include "data/Properties.h"
#include "data/Root.h"
#include "data/Types.h"
#include "data/clsPermissions.h"
#include "data/schema/schema.h"
#include "data/tests/sessiontest.h"
#include "platform/ado/ado.h"
#include "platform/ado/tests/testserver.h"
#include "platform/forms/formlist.h"
#include "platform/forms/tests/modalscript.h"
#include "platform/registry/settingsstore.h"
#include "platform/win32/names.h"
#include "shell/clsCommands.h"
#include "shell/clsExecutionTrace.h"
#include "shell/frmCreate.h"
#include "shell/frmMain.h"
#include "shell/modPelmoraShell.h"
#include "shell/startup.h"
#include "timegrid/labellistctl.h"
#include "timegrid/varnettactl.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <iostream>

#include <unistd.h>

using namespace PelmoraShell;
using datatest::Engine;

namespace {

QApplication& app()
{
    static int argc = 1;
    static char arg0[] = "endtoend_journey";
    static char* argv[] = {arg0, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

using testsupport::ScopedEnv;

QString connInfoValue(const QString& info, const QString& key)
{
    for (const QString& part : info.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        if (eq > 0 && part.left(eq) == key)
            return part.mid(eq + 1);
    }
    return QString();
}

ado::ConnectionPtr openServer(const QString& database)
{
    const QString info = pelmoratest::serverConnInfo();
    auto c = std::make_shared<ado::Connection>();
    c->setProvider(ado::kSqlProvider);
    c->setProperty(QStringLiteral("Data Source"), com::Variant(connInfoValue(info, QStringLiteral("host"))));
    c->setProperty(QStringLiteral("Initial Catalog"), com::Variant(database));
    c->setProperty(QStringLiteral("User Id"), com::Variant(connInfoValue(info, QStringLiteral("user"))));
    c->Open();
    return c;
}

// The published data-link format: UTF-16LE with its mark, the "[oledb]" line, the comment line,
// then the initialisation string.
bool writeDataLink(const QString& path, const QString& init)
{
    const QString text = QStringLiteral("[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n") + init +
                         QStringLiteral("\r\n");
    QByteArray bytes("\xFF\xFE", 2);
    for (const QChar c : text) {
        bytes.append(static_cast<char>(c.unicode() & 0xFF));
        bytes.append(static_cast<char>(c.unicode() >> 8));
    }
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

com::Variant keys(std::initializer_list<int32_t> ids)
{
    std::vector<com::Variant> v;
    for (int32_t id : ids)
        v.emplace_back(id);
    return com::Variant(com::SafeArray::of(std::move(v)));
}

QStringList rowLabels(const VarnettaLib::LabelListCtl& list)
{
    QStringList out;
    for (int32_t i = 1; i <= list.ItemCount(); ++i)
        out << list.Caption(com::Variant(i));
    return out;
}

// The standard group that ordinary users' names are owned by.
constexpr int32_t kUsers = 3;

class Journey : public ::testing::TestWithParam<Engine> {
protected:
    Journey()
        : config("XDG_CONFIG_HOME", home.filePath("config")),
          data("XDG_DATA_HOME", home.filePath("data")),
          runtime("XDG_RUNTIME_DIR", home.filePath("run")),
          machine("PELMORA_MACHINE_SETTINGS", home.filePath("config/pelmora/machine.ini")),
          login(QStringLiteral("eve")),
          errors([this](const com::ComError& e) { shown << e; }),
          stopHandler(nullptr)
    {
        app();
        QDir().mkpath(home.filePath("run"));
        QFile::setPermissions(home.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ResetProgramEnd();
    }
    ~Journey() override
    {
        if (State().MainWindow)
            delete State().MainWindow.data();
        ResetProgramEnd();
        if (!serverDatabase.isEmpty()) {
            try {
                auto admin = openServer(connInfoValue(pelmoratest::serverConnInfo(), QStringLiteral("dbname")));
                admin->Execute(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(serverDatabase));
                admin->Close();
            } catch (const com::ComError&) {
            }
        }
    }

    static QString bin() { return QStringLiteral(PELMORA_BINARY_DIR "/bin"); }
    QString sharedFolder() const { return home.filePath("data/pelmora/shared"); }
    frmMain* mainWindow() const { return qobject_cast<frmMain*>(State().MainWindow.data()); }
    QString firstError() const { return shown.isEmpty() ? QString() : shown.front().description(); }

    static void picture(QWidget& w, const QString& name)
    {
        const QDir dir(bin());
        ASSERT_TRUE(dir.mkpath(QStringLiteral("screens/journey")));
        const QString path = dir.filePath(QStringLiteral("screens/journey/%1-%2.png").arg(name, engineTag()));
        EXPECT_TRUE(w.grab().save(path)) << path.toStdString();
    }
    static QString engineTag() { return GetParam() == Engine::Sqlite ? QStringLiteral("file") : QStringLiteral("server"); }

    // The first command of a fresh machine prepares the private installation.
    void prepareMachine()
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(bin() + QStringLiteral("/PelmoraPrepare"), {});
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAll().toStdString();
        ASSERT_TRUE(QFile::exists(QDir(sharedFolder()).filePath(QStringLiteral("Pelmora.mdb"))));
    }

    // Points the shared folder's data link at a new, empty database of the test cluster.
    void moveToServer()
    {
        static int counter = 0;
        serverDatabase = QStringLiteral("pelmora_journey_%1_%2").arg(getpid()).arg(counter++);
        const QString info = pelmoratest::serverConnInfo();
        auto admin = openServer(connInfoValue(info, QStringLiteral("dbname")));
        admin->Execute(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(serverDatabase));
        admin->Execute(QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8'").arg(serverDatabase));
        admin->Close();
        auto conn = openServer(serverDatabase);
        PelmoraData::Schema::createPostgresSchema(*conn);
        conn->Close();
        // Dumps of the server database land in a folder of the shared folder's machine.
        const QString dumps = home.filePath("dumps");
        ASSERT_TRUE(QDir().mkpath(dumps));
        registry::SettingsStore::machine().setString(datatest::kMachineKey, QStringLiteral("BackupFolder"), dumps);
        ASSERT_TRUE(writeDataLink(QDir(sharedFolder()).filePath(QStringLiteral("Pelmora.udl")),
                                  QStringLiteral("Provider=SQLOLEDB.1;Data Source=%1;Initial Catalog=%2;User Id=%3")
                                      .arg(connInfoValue(info, QStringLiteral("host")), serverDatabase,
                                           connInfoValue(info, QStringLiteral("user")))));
    }

    void write(const std::function<void()>& fn)
    {
        Velkor::TransactionPtr unit = State().Root->StartTransaction(true, QStringLiteral("journey"));
        fn();
        unit->Done(true, false);
    }

    // The administrator's group editor, reached as the program reaches it: the command factory
    // makes the command and the executor's host loads the control from the plug-in folder.
    void insertGroup(const QString& text, bool takePicture)
    {
        modal.answer([text, takePicture](QDialog& host) {
            auto* name = host.findChild<QLineEdit*>(QStringLiteral("txtName"));
            ASSERT_NE(name, nullptr);
            name->setText(text);
            if (takePicture)
                picture(host, QStringLiteral("02-group-editor"));
            host.findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
        });
        clsCommands commands;
        EXPECT_TRUE(State().Executor->Dialog(commands.InsertGroup())) << firstError().toStdString();
    }

    // Types names into the name editor of the group, pressing OK after each; a login given is
    // typed in the login box with the user role. Closes the editor at the end.
    void enterNames(int32_t group, const std::vector<std::pair<QString, QString>>& people)
    {
        clsCommands commands;
        EXPECT_FALSE(State().Executor->Dialog(commands.InsertName(group))) << "the name editor is modeless";
        QPointer<QWidget> window = forms::FindByTag(QStringLiteral("PelmoraDlg.ctlEditNames"));
        ASSERT_FALSE(window.isNull());
        auto* text = window->findChild<QLineEdit*>(QStringLiteral("txtName"));
        auto* login = window->findChild<QComboBox*>(QStringLiteral("cboLoginNames"));
        auto* role = window->findChild<QComboBox*>(QStringLiteral("cboNameRoles"));
        ASSERT_NE(text, nullptr);
        ASSERT_NE(login, nullptr);
        ASSERT_NE(role, nullptr);
        for (const auto& [name, account] : people) {
            text->setText(name);
            login->setEditText(account);
            const int i = role->findData(account.isEmpty() ? PelmoraData::esrNone : PelmoraData::esrUser);
            ASSERT_GE(i, 0);
            role->setCurrentIndex(i);
            emit role->activated(i);
            if (!account.isEmpty())
                picture(*window, QStringLiteral("02-name-editor"));
            window->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
            ASSERT_EQ(firstError().toStdString(), "") << name.toStdString();
        }
        window->findChild<QPushButton*>(QStringLiteral("cmdCancel"))->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    int32_t nameKey(const QString& text)
    {
        int32_t found = 0;
        write([&] {
            auto names = State().Root->CreateNames();
            const com::Variant all = names->EnumerateAllArray();
            if (!all.isArray())
                return;
            const com::SafeArray& a = all.array();
            for (int32_t i = a.lbound(); i <= a.ubound(); ++i) {
                const int32_t id = com::CLng(a.at(i));
                QString name, account;
                int32_t color = 0, session = 0, owner = 0;
                if (names->Query(id, name, color, session, account, owner) != 0 && name == text)
                    found = id;
            }
        });
        return found;
    }

    int32_t groupKey(const QString& text)
    {
        int32_t found = 0;
        write([&] {
            auto groups = State().Root->CreateGroups();
            const com::Variant all = groups->EnumerateArray();
            if (!all.isArray())
                return;
            const com::SafeArray& a = all.array();
            for (int32_t i = a.lbound(); i <= a.ubound(); ++i) {
                const int32_t id = com::CLng(a.at(i));
                QString name;
                int32_t owner = 0;
                if (groups->Query(id, name, owner) != 0 && name == text)
                    found = id;
            }
        });
        return found;
    }

    QTemporaryDir home;
    ScopedEnv config, data, runtime, machine;
    win32::ScopedLoginName login;
    ScopedShellState state;
    QList<com::ComError> shown;
    ScopedErrorDisplay errors;
    ScopedAppStopHandler stopHandler;
    forms::ScriptedModal modal;
    QList<int> ended;
    QString serverDatabase;
};

TEST_P(Journey, AnOfficesFirstDays)
{
    PELMORA_SKIP_WITHOUT_SERVER(GetParam() == Engine::Postgres);

    // 1. A fresh machine: prepared, first start, the first user becomes administrator.
    prepareMachine();
    if (HasFatalFailure())
        return;
    if (GetParam() == Engine::Postgres) {
        moveToServer();
        if (HasFatalFailure())
            return;
    }
    StartupSteps s = ProgramSteps();
    s.random = [] { return 0.5f; };
    s.endProgram = [this](int status) { ended << status; };
    ScopedStartupSteps steps(std::move(s));
    modal.answer([](QDialog& d) {
        picture(d, QStringLiteral("01-first-use"));
        dynamic_cast<frmCreate&>(d).cmdOK->click();
    });
    Main();
    ASSERT_EQ(firstError().toStdString(), "");
    ASSERT_TRUE(ended.isEmpty());
    frmMain* w = mainWindow();
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    w->RefreshWindow(0, 0);
    EXPECT_EQ(rowLabels(*w->vnlMain), QStringList{QStringLiteral("eve")});
    picture(*w, QStringLiteral("01-first-start"));

    // 2. The office: two groups through the group editor, names, types and a colleague's login.
    insertGroup(QStringLiteral("Salg"), true);
    insertGroup(QStringLiteral("Værksted"), false);
    EXPECT_EQ(modal.unanswered(), 0u);
    const int32_t personale = groupKey(QStringLiteral("Personale"));
    const int32_t salg = groupKey(QStringLiteral("Salg"));
    const int32_t vaerksted = groupKey(QStringLiteral("Værksted"));
    ASSERT_NE(salg, 0);
    ASSERT_NE(vaerksted, 0);

    // Names through the name editor, as from the Resources menu: modeless, it stays open across
    // OK; Bo gets his login and the user role typed in the same editor.
    enterNames(salg, {{QStringLiteral("Anna Berg"), QString()}, {QStringLiteral("Bo Dahl"), QStringLiteral("bo")},
                      {QStringLiteral("Carl Eng"), QString()}, {QStringLiteral("Mødelokale"), QString()}});
    enterNames(vaerksted, {{QStringLiteral("Dina Falk"), QString()}, {QStringLiteral("Erik Gran"), QString()}});
    ASSERT_EQ(firstError().toStdString(), "");
    std::map<QString, int32_t> key;
    for (const char* n : {"Anna Berg", "Bo Dahl", "Carl Eng", "Mødelokale", "Dina Falk", "Erik Gran"}) {
        key[QString::fromUtf8(n)] = nameKey(QString::fromUtf8(n));
        ASSERT_NE(key[QString::fromUtf8(n)], 0) << n;
    }
    write([&] {
        const PelmoraData::RootPtr& root = State().Root;
        auto names = root->CreateNames();
        auto types = root->CreateTypes();
        for (const char* n : {"Anna Berg", "Bo Dahl", "Carl Eng", "Mødelokale"})
            names->Map(key[QString::fromUtf8(n)], personale);
        names->Map(key[QStringLiteral("Carl Eng")], vaerksted);
        const std::pair<QString, int32_t> kinds[] = {
            {QStringLiteral("Møde"), 0xFFC080},  {QStringLiteral("Kunde"), 0x40C040}, {QStringLiteral("Rejse"), 0x0080FF},
            {QStringLiteral("Kursus"), 0xC080C0}, {QStringLiteral("Ferie"), 0x000080}};
        for (const auto& [text, color] : kinds) {
            key[text] = types->AddNew(text, color, kUsers);
            for (int32_t g : {personale, salg, vaerksted})
                types->Map(key[text], g);
        }
        root->Properties()->Add(QStringLiteral("RefreshTimeout"), QStringLiteral("1"));
    });
    ASSERT_EQ(firstError().toStdString(), "");

    // 3. Activities in the week shown: a shared weekly meeting and a customer visit.
    const double weekStart = w->mViews->Start();
    write([&] {
        const PelmoraData::RootPtr& root = State().Root;
        auto events = root->CreateEvents();
        auto sets = root->CreateClusters();
        const int32_t meeting = events->AddNew(key[QStringLiteral("Anna Berg")], key[QStringLiteral("Møde")],
                                               weekStart + 9.0 / 24, weekStart + 10.0 / 24, QStringLiteral("Salgsmøde"));
        const int32_t set = com::CLng(sets->Create(meeting));
        sets->Append(set, keys({key[QStringLiteral("Bo Dahl")], key[QStringLiteral("Carl Eng")],
                                key[QStringLiteral("Mødelokale")]}));
        auto weekly = root->CreateRecurring(2);
        weekly->setDtgStart(weekStart + 9.0 / 24);
        weekly->setDtgStop(weekStart + 10.0 / 24);
        weekly->setCount(8);
        weekly->setInterval(0);
        sets->setRecurring(set, weekly);
        events->AddNew(key[QStringLiteral("Dina Falk")], key[QStringLiteral("Kunde")], weekStart + 1 + 13.0 / 24,
                       weekStart + 1 + 15.0 / 24, QStringLiteral("Kundebesøg"));
    });
    ASSERT_EQ(firstError().toStdString(), "");
    w->RefreshWindow(0, 0);
    const QStringList office = rowLabels(*w->vnlMain);
    for (const char* n : {"eve", "Anna Berg", "Bo Dahl", "Carl Eng", "Mødelokale"})
        EXPECT_TRUE(office.contains(QString::fromUtf8(n))) << n << " in " << office.join(", ").toStdString();
    picture(*w, QStringLiteral("03-office-week"));

    // 4. A second workstation: Bo's, with settings of its own naming the same shared folder and key.
    QTemporaryDir other;
    ASSERT_TRUE(QDir().mkpath(other.filePath("run")));
    QFile::setPermissions(other.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(QFile::copy(home.filePath("config/pelmora/machine.ini"), other.filePath("machine.ini")));
    QProcess ws;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), other.filePath("config"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), other.filePath("run"));
    env.insert(QStringLiteral("PELMORA_MACHINE_SETTINGS"), other.filePath("machine.ini"));
    ws.setProcessEnvironment(env);
    ws.start(bin() + QStringLiteral("/endtoend_workstation"),
             {QStringLiteral("--login"), QStringLiteral("bo"), QStringLiteral("--watch"), QStringLiteral("Frida Holm"),
              QStringLiteral("--delete-group"), QString::number(salg), QStringLiteral("--timeout"), QStringLiteral("60")});
    ASSERT_TRUE(ws.waitForStarted(10000));
    QString said;
    const QDeadlineTimer ready(60000);
    while (!said.contains(QStringLiteral("DELETE ")) && ws.state() == QProcess::Running && !ready.hasExpired()) {
        ws.waitForReadyRead(100);
        said += QString::fromUtf8(ws.readAllStandardOutput());
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(said.contains(QStringLiteral("READY "))) << said.toStdString() << ws.readAllStandardError().toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("Bo Dahl"))) << said.toStdString();
    // What an ordinary user may not do: the program's message, and the group stays.
    EXPECT_TRUE(said.contains(QStringLiteral("DELETE false"))) << said.toStdString();
    const qsizetype error = said.indexOf(QStringLiteral("ERROR "));
    ASSERT_GE(error, 0) << said.toStdString();
    const QString message = said.mid(error).section(QLatin1Char('\n'), 0, 0).section(QLatin1Char(' '), 2);
    EXPECT_FALSE(message.trimmed().isEmpty()) << said.toStdString();
    std::cout << "second workstation: " << said.toStdString() << std::endl;
    EXPECT_EQ(groupKey(QStringLiteral("Salg")), salg);

    // The administrator adds a name to the group Bo sees; Bo's next refresh shows it.
    write([&] {
        auto names = State().Root->CreateNames();
        key[QStringLiteral("Frida Holm")] = names->AddNew(QStringLiteral("Frida Holm"), 0xE8F8E0, kUsers);
        for (int32_t g : {personale, salg, vaerksted})
            names->Map(key[QStringLiteral("Frida Holm")], g);
    });
    const QDeadlineTimer seen(60000);
    while (ws.state() == QProcess::Running && !seen.hasExpired()) {
        ws.waitForFinished(100);
        QCoreApplication::processEvents();
    }
    said += QString::fromUtf8(ws.readAllStandardOutput());
    ASSERT_EQ(ws.state(), QProcess::NotRunning) << said.toStdString();
    EXPECT_EQ(ws.exitCode(), 0) << said.toStdString() << ws.readAllStandardError().toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("SEEN"))) << said.toStdString();

    w->RefreshWindow(0, 0);
    picture(*w, QStringLiteral("04-after-second-workstation"));
    EXPECT_EQ(firstError().toStdString(), "");
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, Journey, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         [](const ::testing::TestParamInfo<Engine>& info) {
                             return info.param == Engine::Sqlite ? std::string("SQLCipher") : std::string("PostgreSQL");
                         });

} // namespace
