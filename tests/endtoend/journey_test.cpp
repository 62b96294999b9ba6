// An office's first days with Pelmora, as one journey on each engine: a fresh machine prepared by
// the program that scripts/start runs first (PelmoraConfig --apply), the first start's first-use
// window, the administrator setting up groups through the editor loaded from the plug-in folder, names,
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
#include "data/Messages.h"
#include "data/Names.h"
#include "data/Properties.h"
#include "data/Root.h"
#include "data/Types.h"
#include "data/clsPermissions.h"
#include "data/schema/schema.h"
#include "data/tests/sessiontest.h"
#include "platform/ado/ado.h"
#include "platform/ado/tests/testserver.h"
#include "forms/formlist.h"
#include "forms/tests/modalscript.h"
#include "platform/registry/settingsstore.h"
#include "platform/win32/names.h"
#include "shell/commands/clsCommands.h"
#include "shell/commands/clsExecutionTrace.h"
#include "shell/startup/frmCreate.h"
#include "shell/mainwindow/frmMain.h"
#include "shell/modPelmoraShell.h"
#include "shell/startup/startup.h"
#include "tests/endtoend/testmachine.h"
#include "timegrid/labellistctl.h"
#include "timegrid/varnettactl.h"
#include "timegrid/host/dataobject.h"
#include "timegrid/host/dragdriver.h"
#include "common/oledatetime.h"
#include "common/itemkeys.h"
#include "forms/tests/msgboxscript.h"
#include "timegrid/tests/captions.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QComboBox>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QRadioButton>
#include <QDialog>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTreeWidget>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QThread>
#include <gtest/gtest.h>

#include <iostream>

#include <unistd.h>

using namespace PelmoraShell;
using datatest::Engine;
using endtoend::dropServerDatabase;
using endtoend::makeServerDatabase;
using endtoend::runFirstCommand;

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

using VarnettaLib::testing::captions;

// The standard group that ordinary users' names are owned by.
constexpr int32_t kUsers = 3;
// The ten-hour scale.
constexpr int32_t kPartDay = 1;

// The toolkit's drag, played by the test: the script sends the drag events to the drop target.
struct ScriptedDrag : VarnettaLib::host::DragDriver {
    std::function<int32_t(QMimeData&, const std::function<void(int32_t)>&)> script;
    int runs = 0;
    int32_t Exec(QWidget&, std::unique_ptr<QMimeData> data, int32_t, const std::function<void(int32_t)>& feedback) override
    {
        ++runs;
        return script(*data, feedback);
    }
};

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
        if (!serverDatabase.isEmpty())
            dropServerDatabase(serverDatabase);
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
    void prepareMachine() { runFirstCommand(bin(), home.filePath("state"), sharedFolder()); }

    // Points the shared folder's data link at a new, empty database of the test cluster; dumps of
    // the server database land in a folder of the shared folder's machine.
    void moveToServer()
    {
        static int counter = 0;
        serverDatabase = QStringLiteral("pelmora_journey_%1_%2").arg(getpid()).arg(counter++);
        makeServerDatabase(serverDatabase, sharedFolder(), home.filePath("dumps"));
    }

    void write(const std::function<void()>& fn)
    {
        Velkor::TransactionPtr unit = State().Root->StartTransaction(true, QStringLiteral("journey"));
        fn();
        unit->Done(true, false);
    }

    // The administrator's group editor from the Groups menu: the command factory makes the
    // command and the executor's host loads the control from the plug-in folder.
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
        choose("mnuGroupsInsert");
        EXPECT_EQ(firstError().toStdString(), "");
    }

    // The group the main window shows, chosen from its group menu.
    void showGroup(const QString& text)
    {
        frmMain* w = mainWindow();
        QAction* found = nullptr;
        // The Groups menu lists the groups anew each time it opens; entries read "&N. name".
        for (QAction* entry : w->GroupsPopup()->actions())
            if (entry->isVisible() && entry->text().section(QStringLiteral(". "), 1) == text)
                found = entry;
        ASSERT_NE(found, nullptr) << "no group menu entry " << text.toStdString();
        found->trigger();
        ASSERT_EQ(w->CurrentGroupID, groupKey(text)) << text.toStdString();
    }

    // A menu entry of the main window, chosen.
    void choose(const char* entry)
    {
        auto* a = mainWindow()->findChild<QAction*>(QString::fromLatin1(entry));
        ASSERT_NE(a, nullptr) << entry;
        ASSERT_TRUE(a->isEnabled()) << entry;
        a->trigger();
    }

    static void clickOn(QWidget* w)
    {
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(w->isEnabled()) << w->objectName().toStdString();
        ASSERT_TRUE(w->isVisible()) << w->objectName().toStdString();
        // Check boxes and option buttons take the click on their mark and text, at their left.
        const bool marked = qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w);
        QTest::mouseClick(w, Qt::LeftButton, {}, marked ? QPoint(8, w->height() / 2) : w->rect().center());
    }
    // What the window shows once its deferred refresh after a command has run.
    static void settled(const std::function<bool()>& shows, const std::function<QString()>& what)
    {
        EXPECT_TRUE(QTest::qWaitFor(shows, 5000)) << what().toStdString();
    }
    template <class T = QWidget> static T* child(QWidget& in, const QString& name)
    {
        T* c = in.findChild<T*>(name);
        EXPECT_NE(c, nullptr) << name.toStdString();
        return c;
    }
    // A click on the row of a list that shows text.
    static void clickRow(QListWidget* list, const QString& text)
    {
        ASSERT_NE(list, nullptr);
        const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << text.toStdString();
        list->scrollToItem(found.front());
        const QPoint at = list->visualItemRect(found.front()).center();
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
        ASSERT_EQ(list->currentItem(), found.front()) << text.toStdString();
    }
    // Text typed into a box that had the focus, after selecting what it held.
    static void type(QWidget* box, const QString& text)
    {
        ASSERT_NE(box, nullptr);
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_Delete);
        QTest::keyClicks(box, text);
    }

    struct Person {
        QString name, login;
        int square; // palette square of the colour, -1 for none
        int32_t role = PelmoraData::esrUser; // with a login
    };

    // The name editor of the group shown, from the Names menu: modeless, it stays open across
    // OK. New names are typed (a login given is typed in the login box with the user role);
    // names made in another group are chosen from the editor's list. Closed at the end.
    void enterNames(const std::vector<Person>& people, const QStringList& existing)
    {
        choose("mnuNamesInsert");
        QPointer<QWidget> window = forms::FindByTag(QStringLiteral("PelmoraDlg.ctlEditNames"));
        ASSERT_FALSE(window.isNull());
        auto* text = child<QLineEdit>(*window, QStringLiteral("txtName"));
        auto* login = child<QComboBox>(*window, QStringLiteral("cboLoginNames"));
        auto* role = child<QComboBox>(*window, QStringLiteral("cboNameRoles"));
        ASSERT_TRUE(text && login && role);
        for (const Person& p : people) {
            type(text, p.name);
            if (p.square >= 0)
                clickOn(child(*window, QStringLiteral("lblColor(%1)").arg(p.square)));
            type(login->lineEdit(), p.login);
            const int i = role->findData(p.login.isEmpty() ? PelmoraData::esrNone : p.role);
            ASSERT_GE(i, 0);
            role->setCurrentIndex(i);
            emit role->activated(i);
            if (!p.login.isEmpty())
                picture(*window, QStringLiteral("02-name-editor"));
            clickOn(child(*window, QStringLiteral("cmdOK")));
            ASSERT_EQ(firstError().toStdString(), "") << p.name.toStdString();
        }
        for (const QString& name : existing) {
            clickRow(child<QListWidget>(*window, QStringLiteral("lstNames")), name);
            EXPECT_EQ(text->text(), name);
            clickOn(child(*window, QStringLiteral("cmdOK")));
            ASSERT_EQ(firstError().toStdString(), "") << name.toStdString();
        }
        clickOn(child(*window, QStringLiteral("cmdCancel")));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(window.isNull()) << "the name editor closed";
    }

    // The activity-type editor of the group shown, from the Types menu, as enterNames.
    void enterTypes(const std::vector<std::pair<QString, int>>& kinds, const QStringList& existing)
    {
        choose("mnuTypesInsert");
        QPointer<QWidget> window = forms::FindByTag(QStringLiteral("PelmoraDlg.ctlEditTypes"));
        ASSERT_FALSE(window.isNull());
        auto* text = child<QLineEdit>(*window, QStringLiteral("txtType"));
        ASSERT_NE(text, nullptr);
        for (const auto& [kind, square] : kinds) {
            type(text, kind);
            clickOn(child(*window, QStringLiteral("lblColor(%1)").arg(square)));
            if (kind == kinds.back().first)
                picture(*window, QStringLiteral("02-type-editor"));
            clickOn(child(*window, QStringLiteral("cmdOk")));
            ASSERT_EQ(firstError().toStdString(), "") << kind.toStdString();
        }
        for (const QString& kind : existing) {
            clickRow(child<QListWidget>(*window, QStringLiteral("lstTypes")), kind);
            EXPECT_EQ(text->text(), kind);
            if (kind == existing.front())
                picture(*window, QStringLiteral("02-type-editor-existing"));
            clickOn(child(*window, QStringLiteral("cmdOk")));
            ASSERT_EQ(firstError().toStdString(), "") << kind.toStdString();
        }
        clickOn(child(*window, QStringLiteral("cmdCancel")));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(window.isNull()) << "the type editor closed";
    }

    // An arrange dialog from a menu entry: the entry shown as text is selected and moved by
    // the button given, then OK.
    void arrange(const char* entry, const QString& text, const char* button, const QString& pictureName)
    {
        modal.answer([=](QDialog& host) {
            auto* list = child<QListWidget>(host, QStringLiteral("lstArrange"));
            clickRow(list, text);
            clickOn(child(host, QString::fromLatin1(button)));
            if (!pictureName.isEmpty())
                picture(host, pictureName);
            clickOn(child(host, QStringLiteral("cmdOk")));
        });
        choose(entry);
        EXPECT_EQ(modal.unanswered(), 0u);
        EXPECT_EQ(firstError().toStdString(), "");
    }

    // ---- the main window's grid under the mouse ----

    // The ten-hour scale from Start, as the scale menu and the date picker leave it.
    void openScale(double start)
    {
        frmMain* w = mainWindow();
        w->mViews->View(kPartDay);
        w->mViews->Start(start);
        w->RefreshWindow(0, 0);
        QCoreApplication::processEvents();
    }
    // The row position of a name (from 0 at the top of the first row), -1 when not shown.
    double rowOf(const QString& name) const { return captions(*mainWindow()->vnlMain).indexOf(name); }
    // The grid's pixel of a date and a row position.
    QPoint at(double dtg, double rowY) const
    {
        frmMain* w = mainWindow();
        VarnettaLib::VarnettaCtl& g = *w->vnwMain;
        const double x = (dtg - w->mViews->Start()) / w->mViews->Interval() * g.width();
        const double visible = static_cast<double>(g.Height()) / g.RowHeight();
        const double y = (rowY - (g.TopRow() - 1)) / visible * g.height();
        return {static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y))};
    }
    void mouse(QEvent::Type kind, QPoint p, Qt::MouseButton button, Qt::MouseButtons held,
               Qt::KeyboardModifiers modifiers = {})
    {
        QWidget* grid = mainWindow()->vnwMain;
        QMouseEvent e(kind, QPointF(p), grid->mapToGlobal(QPointF(p)), button, held, modifiers);
        QCoreApplication::sendEvent(grid, &e);
    }
    // A press at From, a move with the button held, and the toolkit's drag to To, dropped there;
    // with Ctrl held at the drop the drag copies.
    void dragInGrid(QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = {})
    {
        QWidget* grid = mainWindow()->vnwMain;
        auto drag = std::make_unique<ScriptedDrag>();
        drag->script = [grid, to, modifiers](QMimeData& mime, const std::function<void(int32_t)>& feedback) {
            constexpr Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
            QDragEnterEvent enter(to, actions, &mime, Qt::LeftButton, modifiers);
            QCoreApplication::sendEvent(grid, &enter);
            QDragMoveEvent over(to, actions, &mime, Qt::LeftButton, modifiers);
            QCoreApplication::sendEvent(grid, &over);
            const int32_t effect = over.isAccepted() ? VarnettaLib::host::effectOf(over.dropAction()) : 0;
            feedback(effect);
            QDropEvent drop(QPointF(to), actions, &mime, Qt::LeftButton, modifiers);
            QCoreApplication::sendEvent(grid, &drop);
            return drop.isAccepted() ? effect : 0;
        };
        ScriptedDrag* played = drag.get();
        mainWindow()->vnwMain->SetDragDriver(std::move(drag));
        mouse(QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton);
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        mouse(QEvent::MouseMove, from + QPoint(6, 0), Qt::NoButton, Qt::LeftButton);
        EXPECT_EQ(played->runs, 1) << "the grid started no drag";
        QCoreApplication::processEvents();
    }
    void doubleClickInGrid(QPoint p)
    {
        mouse(QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton);
        mouse(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
        mouse(QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
        QCoreApplication::processEvents();
    }
    // The block of an activity text in the window shown, in a row position or any row.
    VarnettaLib::BlockPtr blockOf(const QString& text, double rowY = -1) const
    {
        for (const VarnettaLib::BlockPtr& b : mainWindow()->vnwMain->NewEnum())
            if (b->Caption().contains(text) && (rowY < 0 || b->Row() == static_cast<int32_t>(rowY) + 1))
                return b;
        return nullptr;
    }
    QString shownBlocks() const
    {
        QStringList out;
        for (const VarnettaLib::BlockPtr& b : mainWindow()->vnwMain->NewEnum())
            out << QStringLiteral("%1@%2+%3").arg(b->Caption()).arg(b->Row()).arg(b->Left());
        return QStringLiteral(" shown: ") + out.join(u';');
    }
    int32_t recurringMode(const QString& text)
    {
        const VarnettaLib::BlockPtr b = blockOf(text);
        if (!b)
            return -1;
        int32_t mode = 0;
        write([&] {
            const auto rule = State().Root->CreateEvents()->Recurring(common::KeyID(b->Key()));
            mode = rule ? rule->Mode() : 0;
        });
        return mode;
    }

    // ---- the activity editor ----
    void pickType(QDialog& host, const QString& text)
    {
        auto* types = child<QComboBox>(host, QStringLiteral("cboTypes"));
        ASSERT_NE(types, nullptr);
        const int i = types->findText(text);
        ASSERT_GE(i, 0) << text.toStdString();
        types->setCurrentIndex(i);
    }
    static void setTime(QDateTimeEdit* box, double dtg)
    {
        ASSERT_NE(box, nullptr);
        box->setDateTime(common::toDateTime(dtg));
    }
    // Ticks the name under the group the window shows.
    void checkName(QDialog& host, const QString& name)
    {
        auto* tree = child<QTreeWidget>(host, QStringLiteral("tvwNames"));
        ASSERT_NE(tree, nullptr);
        for (QTreeWidgetItem* node : tree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive))
            if (node->parent() && node->parent()->text(0) == QStringLiteral("Personale")) {
                node->setCheckState(0, Qt::Checked);
                return;
            }
        FAIL() << "no node " << name.toStdString();
    }
    // A dialog that does its work itself once shown (moving and copying activities).
    static void finishes(QDialog& host) { (void)QTest::qWaitFor([&] { return !host.isVisible(); }, 5000); }

    // The login's messages not yet read.
    int32_t unreadMessages()
    {
        int32_t count = -1;
        write([&] { count = State().Root->CreateMessages()->Enumerate(State().Root->UserName(), false); });
        return count;
    }

    // A name's key and colour by its text (0 and 0 when there is none).
    std::pair<int32_t, int32_t> nameRow(const QString& text)
    {
        std::pair<int32_t, int32_t> found{0, 0};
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
                    found = {id, color};
            }
        });
        return found;
    }
    int32_t nameKey(const QString& text) { return nameRow(text).first; }
    int32_t nameColor(const QString& text) { return nameRow(text).second; }

    std::pair<int32_t, int32_t> typeRow(const QString& text)
    {
        std::pair<int32_t, int32_t> found{0, 0};
        write([&] {
            auto types = State().Root->CreateTypes();
            const com::Variant all = types->EnumerateAllArray();
            if (!all.isArray())
                return;
            const com::SafeArray& a = all.array();
            for (int32_t i = a.lbound(); i <= a.ubound(); ++i) {
                const int32_t id = com::CLng(a.at(i));
                QString name;
                int32_t color = 0, owner = 0;
                if (types->Query(id, name, color, owner) != 0 && name == text)
                    found = {id, color};
            }
        });
        return found;
    }
    int32_t typeKey(const QString& text) { return typeRow(text).first; }
    int32_t typeColor(const QString& text) { return typeRow(text).second; }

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
    forms::ScriptedMessageBoxes boxes;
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
    EXPECT_EQ(captions(*w->vnlMain), QStringList{QStringLiteral("eve")});
    picture(*w, QStringLiteral("01-first-start"));

    // 2. The office, set up from the main window's menus as the administrator would: two groups
    // through the group editor, names typed into the name editor of each group and the ones
    // already made chosen from its list for the others, five activity types with their colours
    // in the type editor, and the display order arranged.
    insertGroup(QStringLiteral("Salg"), true);
    insertGroup(QStringLiteral("Værksted"), false);
    EXPECT_EQ(modal.unanswered(), 0u);
    const int32_t personale = groupKey(QStringLiteral("Personale"));
    const int32_t salg = groupKey(QStringLiteral("Salg"));
    const int32_t vaerksted = groupKey(QStringLiteral("Værksted"));
    ASSERT_NE(salg, 0);
    ASSERT_NE(vaerksted, 0);

    // Names of Salg: Bo gets his login and the user role typed in the same editor, Anna hers
    // with the manager role; the meeting room keeps no colour.
    showGroup(QStringLiteral("Salg"));
    enterNames({{QStringLiteral("Mødelokale"), QString(), -1}, {QStringLiteral("Anna Berg"), QStringLiteral("anna"), 4, PelmoraData::esrManager},
                {QStringLiteral("Bo Dahl"), QStringLiteral("bo"), 7}, {QStringLiteral("Carl Eng"), QString(), 14}},
               {});
    showGroup(QStringLiteral("Værksted"));
    enterNames({{QStringLiteral("Dina Falk"), QString(), 5}, {QStringLiteral("Erik Gran"), QString(), 15}},
               {QStringLiteral("Carl Eng")});
    showGroup(QStringLiteral("Personale"));
    enterNames({}, {QStringLiteral("Anna Berg"), QStringLiteral("Bo Dahl"), QStringLiteral("Carl Eng"),
                    QStringLiteral("Mødelokale")});
    ASSERT_EQ(firstError().toStdString(), "");
    std::map<QString, int32_t> key;
    for (const char* n : {"Anna Berg", "Bo Dahl", "Carl Eng", "Mødelokale", "Dina Falk", "Erik Gran"}) {
        key[QString::fromUtf8(n)] = nameKey(QString::fromUtf8(n));
        ASSERT_NE(key[QString::fromUtf8(n)], 0) << n;
    }
    settled([&] {
        return captions(*w->vnlMain) == QStringList{QStringLiteral("eve"), QStringLiteral("Anna Berg"),
                                                     QStringLiteral("Bo Dahl"), QStringLiteral("Carl Eng"),
                                                     QStringLiteral("Mødelokale")};
    }, [&] { return captions(*w->vnlMain).join(u','); });
    // The two logins typed in the editor: accounts attached to their names, in their roles' groups.
    for (const auto& [login, name, roleGroup] : {std::tuple{"anna", "Anna Berg", PelmoraData::esrManager},
                                                 std::tuple{"bo", "Bo Dahl", PelmoraData::esrUser}}) {
        write([&] {
            const PelmoraData::RootPtr& root = State().Root;
            int32_t user = 0, session = 0;
            com::Variant attached;
            EXPECT_NE(root->CreateAccounts()->Query(QString::fromLatin1(login), user, session, attached), 0) << login;
            EXPECT_EQ(attached, com::Variant(key[QString::fromUtf8(name)])) << login;
            const com::Variant members = root->CreateNames()->EnumerateArray(roleGroup);
            bool member = false;
            if (members.isArray())
                for (int32_t i = members.array().lbound(); i <= members.array().ubound(); ++i)
                    member = member || com::CLng(members.array().at(i)) == key[QString::fromUtf8(name)];
            EXPECT_TRUE(member) << name << " in the role's group " << roleGroup;
        });
    }
    EXPECT_EQ(nameColor(QStringLiteral("Mødelokale")), 0xEEEEEE) << "no colour chosen: the plain first square";
    EXPECT_EQ(nameColor(QStringLiteral("Anna Berg")), 0xEEEEFF) << "RGB(255, 238, 238), red in the low byte";
    EXPECT_EQ(nameColor(QStringLiteral("Bo Dahl")), 0xFFEEEE);

    // The five types with their colours in the group shown, then offered in the two others by
    // choosing the existing ones from the editor's list.
    const std::vector<std::pair<QString, int>> kinds = {
        {QStringLiteral("Møde"), 1}, {QStringLiteral("Kunde"), 5}, {QStringLiteral("Rejse"), 11},
        {QStringLiteral("Kursus"), 14}, {QStringLiteral("Ferie"), 12}};
    enterTypes(kinds, {});
    QStringList kindNames;
    for (const auto& k : kinds)
        kindNames << k.first;
    for (const QString& g : {QStringLiteral("Salg"), QStringLiteral("Værksted")}) {
        showGroup(g);
        enterTypes({}, kindNames);
    }
    showGroup(QStringLiteral("Personale"));
    ASSERT_EQ(firstError().toStdString(), "");
    for (const auto& [text, square] : kinds) {
        key[text] = typeKey(text);
        ASSERT_NE(key[text], 0) << text.toStdString();
    }
    EXPECT_EQ(typeColor(QStringLiteral("Kunde")), 0x00FF00);
    EXPECT_EQ(typeColor(QStringLiteral("Møde")), 0xFF0000) << "palette blue, stored as BGR";
    // The legend: the type every new database has, then the five.
    settled([&] { return captions(*w->llbTypes).mid(1) == kindNames; },
            [&] { return captions(*w->llbTypes).join(u','); });

    // The display order: the meeting room first among the names, holidays first among the types.
    arrange("mnuNamesArrange", QStringLiteral("Mødelokale"), "cmdUpUp", QStringLiteral("02-arrange-names"));
    arrange("mnuTypesArrange", QStringLiteral("Ferie"), "cmdUpUp", QString());
    // The workshop's group before the sales group in the Groups menu.
    arrange("mnuGroupsArrange", QStringLiteral("Værksted"), "cmdUp", QStringLiteral("02-arrange-groups"));
    QStringList groupMenu;
    for (QAction* entry : w->GroupsPopup()->actions())
        if (entry->isVisible() && !entry->data().toString().isEmpty())
            groupMenu << entry->text().section(QStringLiteral(". "), 1);
    EXPECT_EQ(groupMenu, (QStringList{QStringLiteral("Personale"), QStringLiteral("Værksted"), QStringLiteral("Salg")}));
    settled([&] {
        return captions(*w->vnlMain).mid(0, 2) == QStringList{QStringLiteral("Mødelokale"), QStringLiteral("eve")} &&
               captions(*w->llbTypes).value(0) == QStringLiteral("Ferie");
    }, [&] { return captions(*w->vnlMain).join(u',') + QStringLiteral(" / ") + captions(*w->llbTypes).join(u','); });
    ASSERT_EQ(firstError().toStdString(), "");
    write([&] { State().Root->Properties()->Add(QStringLiteral("RefreshTimeout"), QStringLiteral("1")); });
    picture(*w, QStringLiteral("02-office"));

    // 3. Activities, made and changed with the mouse in the grid and the activity editor, on the
    // ten-hour scale from 7:00 of the first day shown.
    const double weekStart = std::floor(w->mViews->Start());
    openScale(weekStart + 7.0 / 24);
    const auto hour = [&](int dayOfWeek, double h) { return weekStart + dayOfWeek + h / 24; };
    const double annaRow = rowOf(QStringLiteral("Anna Berg"));
    ASSERT_GE(annaRow, 0);

    // Drawn in Anna's row from 9:00 to 11:00; the editor opens on the new activity: its text and type.
    modal.answer([&](QDialog& host) {
        type(child<QPlainTextEdit>(host, QStringLiteral("txtText")), QStringLiteral("Salgsmøde"));
        pickType(host, QStringLiteral("Møde"));
        picture(host, QStringLiteral("03-activity-editor-new"));
        clickOn(child(host, QStringLiteral("cmdOK")));
    });
    dragInGrid(at(hour(0, 9), annaRow + 0.5), at(hour(0, 11), annaRow + 0.5));
    ASSERT_EQ(firstError().toStdString(), "");
    EXPECT_EQ(modal.unanswered(), 0u);
    VarnettaLib::BlockPtr meeting = blockOf(QStringLiteral("Salgsmøde"));
    ASSERT_TRUE(meeting) << shownBlocks().toStdString();
    EXPECT_NEAR(meeting->Left(), hour(0, 9) - w->mViews->Start(), 1e-6);

    // A double click edits it: 9:30 to 10:30, shared with Bo, Carl and the meeting room, weekly
    // for eight weeks.
    modal.answer([&](QDialog& host) {
        setTime(child<QDateTimeEdit>(host, QStringLiteral("dtpStart")), hour(0, 9.5));
        setTime(child<QDateTimeEdit>(host, QStringLiteral("dtpStop")), hour(0, 10.5));
        for (const char* n : {"Bo Dahl", "Carl Eng", "Mødelokale"})
            checkName(host, QString::fromUtf8(n));
        clickOn(child(host, QStringLiteral("chkRecurrences")));
        EXPECT_TRUE(child<QCheckBox>(host, QStringLiteral("chkRecurrences"))->isChecked());
        clickOn(child(host, QStringLiteral("optRecur(1)")));
        auto* count = child<QSpinBox>(host, QStringLiteral("txtRecurCnt"));
        type(count, QStringLiteral("8"));
        QTest::keyClick(count, Qt::Key_Tab);
        picture(host, QStringLiteral("03-activity-editor-weekly"));
        clickOn(child(host, QStringLiteral("cmdOK")));
    });
    doubleClickInGrid(at(hour(0, 10), annaRow + 0.5));
    ASSERT_EQ(firstError().toStdString(), "");
    EXPECT_EQ(modal.unanswered(), 0u);
    for (const char* n : {"Anna Berg", "Bo Dahl", "Carl Eng", "Mødelokale"})
        EXPECT_TRUE(blockOf(QStringLiteral("Salgsmøde"), rowOf(QString::fromUtf8(n)))) << n << shownBlocks().toStdString();

    // The next week: that occurrence moved to 13:00 for everybody; the week after: removed.
    openScale(weekStart + 7 + 7.0 / 24);
    ASSERT_TRUE(blockOf(QStringLiteral("Salgsmøde"))) << shownBlocks().toStdString();
    boxes.answer(forms::vbYes); // for all the names sharing it
    modal.answer(finishes);
    dragInGrid(at(hour(7, 10), annaRow + 0.5), at(hour(7, 13.5), annaRow + 0.5));
    ASSERT_EQ(firstError().toStdString(), "");
    meeting = blockOf(QStringLiteral("Salgsmøde"));
    ASSERT_TRUE(meeting) << shownBlocks().toStdString();
    EXPECT_NEAR(meeting->Left(), hour(7, 13) - w->mViews->Start(), 1e-6);
    EXPECT_TRUE(blockOf(QStringLiteral("Salgsmøde"), rowOf(QStringLiteral("Carl Eng")))) << shownBlocks().toStdString();
    picture(*w, QStringLiteral("03-occurrence-moved"));

    openScale(weekStart + 14 + 7.0 / 24);
    ASSERT_TRUE(blockOf(QStringLiteral("Salgsmøde"))) << shownBlocks().toStdString();
    boxes.answer(forms::vbNo); // this occurrence only
    modal.answer([&](QDialog& host) { clickOn(child(host, QStringLiteral("cmdRemove"))); });
    doubleClickInGrid(at(hour(14, 10), annaRow + 0.5));
    ASSERT_EQ(firstError().toStdString(), "");
    EXPECT_FALSE(blockOf(QStringLiteral("Salgsmøde"))) << shownBlocks().toStdString();
    openScale(weekStart + 21 + 7.0 / 24);
    EXPECT_TRUE(blockOf(QStringLiteral("Salgsmøde"))) << "the series goes on " << shownBlocks().toStdString();
    EXPECT_EQ(boxes.unanswered(), 0u);

    // Two days on: Carl's Easter lunch, repeated relative to Easter, and a customer
    // visit copied with Ctrl+drag from Carl to the meeting room.
    openScale(hour(2, 7));
    const double carlRow = rowOf(QStringLiteral("Carl Eng"));
    const double roomRow = rowOf(QStringLiteral("Mødelokale"));
    modal.answer([&](QDialog& host) {
        type(child<QPlainTextEdit>(host, QStringLiteral("txtText")), QStringLiteral("Påskefrokost"));
        pickType(host, QStringLiteral("Ferie"));
        clickOn(child(host, QStringLiteral("chkRecurrences")));
        clickOn(child(host, QStringLiteral("optRecur(4)")));
        picture(host, QStringLiteral("03-activity-editor-easter"));
        clickOn(child(host, QStringLiteral("cmdOK")));
    });
    dragInGrid(at(hour(2, 12), carlRow + 0.5), at(hour(2, 14), carlRow + 0.5));
    ASSERT_EQ(firstError().toStdString(), "");
    EXPECT_TRUE(blockOf(QStringLiteral("Påskefrokost"), carlRow)) << shownBlocks().toStdString();
    EXPECT_EQ(recurringMode(QStringLiteral("Påskefrokost")), PelmoraInterfaces::ermEaster);

    modal.answer([&](QDialog& host) {
        type(child<QPlainTextEdit>(host, QStringLiteral("txtText")), QStringLiteral("Kundebesøg"));
        pickType(host, QStringLiteral("Kunde"));
        clickOn(child(host, QStringLiteral("cmdOK")));
    });
    openScale(hour(3, 7));
    dragInGrid(at(hour(3, 13), carlRow + 0.5), at(hour(3, 15), carlRow + 0.5));
    ASSERT_TRUE(blockOf(QStringLiteral("Kundebesøg"), carlRow)) << shownBlocks().toStdString();
    modal.answer(finishes);
    dragInGrid(at(hour(3, 14), carlRow + 0.5), at(hour(3, 14), roomRow + 0.5), Qt::ControlModifier);
    ASSERT_EQ(firstError().toStdString(), "");
    EXPECT_TRUE(blockOf(QStringLiteral("Kundebesøg"), carlRow)) << "the original stays " << shownBlocks().toStdString();
    EXPECT_TRUE(blockOf(QStringLiteral("Kundebesøg"), roomRow)) << shownBlocks().toStdString();
    EXPECT_EQ(modal.unanswered(), 0u);
    EXPECT_EQ(boxes.unanswered(), 0u);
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
              QStringLiteral("--delete-group"), QString::number(salg), QStringLiteral("--message-to"), QStringLiteral("eve"),
              QStringLiteral("--about"), QStringLiteral("Ring til Hansen om tilbuddet"), QStringLiteral("--timeout"),
              QStringLiteral("60")});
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

    // 5. Bo took a phone message for eve at his desk; eve's window shows it waiting at its next
    // refresh, the viewer shows it, and reading it marks it read.
    EXPECT_TRUE(said.contains(QStringLiteral("SENT eve"))) << said.toStdString();
    forms::ScopedActiveForm active(w);
    settled([&] { return w->MessageState == 2 && !w->cmdMessages->isHidden(); },
            [&] { return QStringLiteral("message state %1").arg(w->MessageState); });
    picture(*w, QStringLiteral("05-message-waiting"));
    EXPECT_EQ(unreadMessages(), 1);
    modal.answer([&](QDialog& host) {
        EXPECT_EQ(child<QPlainTextEdit>(host, QStringLiteral("txtAbout"))->toPlainText(),
                  QStringLiteral("Ring til Hansen om tilbuddet"));
        EXPECT_EQ(child<QLineEdit>(host, QStringLiteral("txtContact"))->text(), QStringLiteral("Bo Dahl"));
        EXPECT_EQ(child<QLabel>(host, QStringLiteral("lblAll"))->text(), QStringLiteral("1"));
        EXPECT_EQ(child<QLabel>(host, QStringLiteral("lblUnread"))->text(), QStringLiteral("0"));
        EXPECT_EQ(child<QLabel>(host, QStringLiteral("lblRead"))->text(), QStringLiteral("1"));
        picture(host, QStringLiteral("05-message-viewer"));
        clickOn(child(host, QStringLiteral("cmdClose")));
    });
    clickOn(w->cmdMessages);
    EXPECT_EQ(modal.unanswered(), 0u);
    EXPECT_EQ(firstError().toStdString(), "");
    EXPECT_EQ(unreadMessages(), 0) << "read";
    settled([&] { return w->MessageState == 1; }, [&] { return QStringLiteral("message state %1").arg(w->MessageState); });
    picture(*w, QStringLiteral("05-message-read"));
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, Journey, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         [](const ::testing::TestParamInfo<Engine>& info) {
                             return info.param == Engine::Sqlite ? std::string("SQLCipher") : std::string("PostgreSQL");
                         });

} // namespace
