// The name editor on both engines: validation, the OK loop with its successor, refusals, the
// question before unsaved edits are dropped, the mailbox, the default colour, refreshes on the
// executor's events, the lists each session sees, and the undo check.
#include "common/olecolor.h"
#include "connection/database.h"
#include "data/Groups.h"
#include "data/clsPermissions.h"
#include "data/tests/suite.h"
#include "dialogs/names/EditNames.h"
#include "dialogs/names/ctlEditNames.h"
#include "dialogs/operands.h"
#include "dialogs/tests/dlgtesthost.h"
#include "forms/tests/colordialogscript.h"
#include "forms/tests/msgboxscript.h"
#include "forms/widgetobject.h"
#include "platform/ado/tests/testserver.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace PelmoraDlg;
using datatest::Engine;
using datatest::Sess;
using datatest::err;
using PelmoraData::esrAdmin;
using PelmoraData::esrManager;
using PelmoraData::esrNone;
using PelmoraData::esrUser;

// Tests expect this colour in two places: on a new entry, and on a stored name whose colour is
// below 1, such as Ella's -1 or Finn's 0.
constexpr common::OleColor kGrey = common::RGB(238, 238, 238);

// Kept apart from any gtest base class so that the two parameterised fixtures and the plain one
// can each mix it in. A test calls start(), then load(), and only then uses the accessors below,
// which reach into the loaded editor.
class NamesDialogParts {
protected:
    // Starts the database and the host; false when it could not be started.
    bool start(Engine engine, Sess session = Sess::Admin)
    {
        // The fixture answers with a text, and an empty one means it started. Any other text makes
        // start() return false, which the callers assert on.
        if (!fx.start(engine).empty())
            return false;
        // The editor opens its own units of work, as in the program.
        fx.unit->Done(false, true);
        fx.unit.reset();
        fx.useSession(datatest::sessionOf(session));
        // The main window has listed the groups, as at every start.
        auto xact = fx.root->StartTransaction(false, QStringLiteral("test.Groups"));
        fx.root->CreateGroups()->Enumerate();
        xact->Done(false, false);
        host = std::make_unique<dlgtest::TestHost>(fx.root);
        return true;
    }
    // The host was built on fx.root, so it goes first. The check on fx.root matters because gtest
    // runs TearDown even when SetUp has skipped or failed. Tests also call stop() themselves and
    // then start() again to change the session or get a database without the rows they added.
    void stop()
    {
        host.reset();
        if (fx.root)
            fx.stop();
    }
    void sql(const QString& text) { fx.sdb->exec(text); }
    // Ella and Finn join the team (owned by it), Ella with the login eve.
    void addTeam()
    {
        // The names come before the memberships and the account that refer to them by key. The
        // stored colours differ on purpose: Ella has -1 and Finn 0, and the colour test relies on
        // both.
        sql(QStringLiteral(R"(INSERT INTO "T_Names" ("NameID", "NameText", "NameOwner", "NameColor") VALUES (6, 'Ella', 4, -1))"));
        sql(QStringLiteral(R"(INSERT INTO "T_Names" ("NameID", "NameText", "NameOwner", "NameColor") VALUES (7, 'Finn', 4, 0))"));
        sql(QStringLiteral(R"(INSERT INTO "T_MapNames" ("NameID", "GroupID", "Pos") VALUES (6, 4, 4))"));
        sql(QStringLiteral(R"(INSERT INTO "T_MapNames" ("NameID", "GroupID", "Pos") VALUES (7, 4, 5))"));
        sql(QStringLiteral(R"(INSERT INTO "T_Users" ("UserID", "UserName", "UserSession", "NameID") VALUES (12, 'eve', 0, 6))"));
        // New rows go after the ones given their keys here.
        if (fx.postgres()) {
            // Inserting explicit keys does not advance a PostgreSQL sequence. Set to 20, it hands
            // out 21 next, which stays clear of 6 and 7 here and of the 8 and 9 that single tests
            // add.
            sql(QStringLiteral(R"(SELECT setval(pg_get_serial_sequence('"T_Names"', 'NameID'), 20))"));
            sql(QStringLiteral(R"(SELECT setval(pg_get_serial_sequence('"T_Users"', 'UserID'), 20))"));
        }
    }

    // Builds a new command and a new editor on each call, so a test may load again over an earlier
    // editor. A nameId of 0 means that no name is chosen yet. The result is the host's answer,
    // false when the editor refuses the operation.
    bool load(int32_t operation, int32_t group, int32_t nameId = 0)
    {
        cmd = std::make_shared<EditNames>();
        cmd->setOperation(operation);
        cmd->setOperand(QStringLiteral("Root"), RootVariant(fx.root));
        cmd->GroupID = group;
        cmd->NameID = nameId;
        object = forms::MakeWidgetObject<ctlEditNames>();
        return host->Load(object, cmd);
    }
    // The cast gives null when the host holds no name editor, so current() may be called only
    // after a successful load. What current() returns stops being cmd once an OK has succeeded,
    // because the editor then moves on to a successor.
    ctlEditNames* editor() { return dynamic_cast<ctlEditNames*>(host->control()); }
    std::shared_ptr<EditNames> current() { return editor()->Cmnd(); }

    QListWidget* list() { return host->find<QListWidget>(QStringLiteral("lstNames")); }
    QLineEdit* text() { return host->find<QLineEdit>(QStringLiteral("txtName")); }
    QCheckBox* sync() { return host->find<QCheckBox>(QStringLiteral("chkSync")); }
    QComboBox* login() { return host->find<QComboBox>(QStringLiteral("cboLoginNames")); }
    QComboBox* role() { return host->find<QComboBox>(QStringLiteral("cboNameRoles")); }
    QFrame* band() { return host->find<QFrame>(QStringLiteral("shpNames")); }
    common::OleColor bandColor() { return common::fromQColor(band()->palette().color(QPalette::Window)); }
    // Returns the keys in the order shown, read from the user data of each row, so that comparing
    // two results checks order as well as content.
    std::vector<int32_t> keys()
    {
        std::vector<int32_t> out;
        for (int i = 0; i < list()->count(); ++i)
            out.push_back(list()->item(i)->data(Qt::UserRole).toInt());
        return out;
    }
    // Null means the list does not show the name, and several tests assert just that. The item
    // belongs to the list widget, so look it up again after a refresh instead of keeping the
    // pointer.
    QListWidgetItem* row(int32_t key)
    {
        for (int i = 0; i < list()->count(); ++i)
            if (list()->item(i)->data(Qt::UserRole).toInt() == key)
                return list()->item(i);
        return nullptr;
    }
    // A user's click on the row of the key.
    void click(int32_t key)
    {
        QListWidgetItem* item = row(key);
        // A failed ASSERT leaves only this helper, not the test that called it; the key is printed
        // to show which row was missing.
        ASSERT_NE(item, nullptr) << key;
        // The window has to be shown first so that the list is laid out and the row has a real
        // rectangle. That rectangle is in viewport coordinates, which is why the click goes to the
        // viewport and not to the list itself.
        host->show();
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, list()->visualItemRect(item).center());
    }
    // Qt sends activated only when a user picks an entry, so setting the index in code is not
    // enough and the signal is emitted by hand. The value is looked up in the entries' data, not
    // in their text.
    void chooseRole(int32_t value)
    {
        const int i = role()->findData(value);
        role()->setCurrentIndex(i);
        emit role()->activated(i);
    }
    // Uses click() and not setChecked() so that the clicked signal is sent too. A click toggles
    // the box, so it is made only when the state differs from the wanted one.
    void setSync(bool on)
    {
        if (sync()->isChecked() != on)
            sync()->click();
    }
    // QPushButton::click() sends the signal without moving the keyboard focus. A test that depends
    // on the focus has to use a real mouse click instead.
    void press(const char* button) { host->find<QPushButton>(QString::fromLatin1(button))->click(); }
    // Returns the first column of the first row. No row and a NULL both give 0, so a key read this
    // way must be checked to be above 0 before it is used in another query.
    int32_t scalar(const QString& text)
    {
        const auto rows = fx.sdb->select(text);
        return rows.empty() || rows[0][0].isNull() ? 0 : com::CLng(rows[0][0]);
    }
    // Reads the oldest error, and errors gather in the host. A test that goes on after an expected
    // error has to clear them first.
    int32_t firstError() { return host->errors.empty() ? 0 : host->errors.front().number; }
    // Every name, membership and account, for the undo check.
    QStringList snapshot()
    {
        QStringList out;
        // The fixed ORDER BY makes two snapshots comparable as plain lists, whatever order the
        // engine would return the rows in.
        for (const char* q : {R"(SELECT "NameID", "NameText", "NameColor" FROM "T_Names" ORDER BY "NameID")",
                              R"(SELECT "NameID", "GroupID", "Pos" FROM "T_MapNames" ORDER BY "NameID", "GroupID")",
                              R"(SELECT "UserID", "UserName", "NameID" FROM "T_Users" ORDER BY "UserID")"})
            for (const auto& r : fx.sdb->select(QString::fromLatin1(q))) {
                // A row becomes one text with a dash for NULL; the account from addTeam gives
                // "12:eve:6".
                QStringList cells;
                for (const auto& v : r)
                    cells << (v.isNull() ? QStringLiteral("-") : com::CStr(v));
                out << cells.join(u':');
            }
        return out;
    }
    // Undo and redo answer False and change nothing.
    void undoCheck()
    {
        // Call this right after a command that succeeded. The executor must offer an undo, yet
        // carrying it out is refused, and the tables must read the same before and after both
        // attempts.
        ASSERT_TRUE(host->executor().CanUndo());
        const QStringList before = snapshot();
        EXPECT_FALSE(host->Undo());
        EXPECT_FALSE(host->Redo());
        EXPECT_EQ(snapshot(), before);
    }

    // Members are destroyed in reverse order, so the host goes before the database fixture even if
    // stop() was not called.
    datatest::CollectionFixture fx;
    std::unique_ptr<dlgtest::TestHost> host;
    std::shared_ptr<EditNames> cmd;
    com::ObjectPtr object;
};

// Runs each test once per engine with an administrator's session. A test that needs a manager
// stops the fixture and starts it again with that session.
class NamesDialog : public ::testing::TestWithParam<Engine>, protected NamesDialogParts {
protected:
    void SetUp() override
    {
        // The condition is true for PostgreSQL alone, so the SQLite runs need no server.
        PELMORA_SKIP_WITHOUT_SERVER(GetParam() == Engine::Postgres);
        ASSERT_TRUE(start(GetParam()));
    }
    void TearDown() override { stop(); }
};

// --- validation ----------------------------------------------------------------------------------

struct ValidateCase {
    // Becomes part of the gtest name, so it has to be unique and made of letters, digits and
    // underscores.
    const char* name;
    // The table writes plain numbers: 1 in the insert rows, 2 in the delete rows and 3 in the
    // update rows. The test compares them with the TravinLib constants to pick the group and the
    // fields to fill.
    int32_t operation;
    int32_t chosen; // 0: no row
    const char* typed; // nullptr: as loaded
    bool sync;
    const char* login;
    int32_t role;
    // Holds the bare number; the test passes it through err() before comparing it with what the
    // host recorded.
    int32_t error; // 0: passes and executes
};

// A fixture of its own because its parameter is a pair of engine and case, while NamesDialog takes
// the engine alone.
class NamesValidation : public ::testing::TestWithParam<std::tuple<Engine, ValidateCase>>, protected NamesDialogParts {
protected:
    void SetUp() override
    {
        PELMORA_SKIP_WITHOUT_SERVER(std::get<0>(GetParam()) == Engine::Postgres);
        ASSERT_TRUE(start(std::get<0>(GetParam())));
    }
    void TearDown() override { stop(); }
};

TEST_P(NamesValidation, FirstFailingCheck)
{
    const ValidateCase& c = std::get<1>(GetParam());
    addTeam();
    // Insert into Board, whose candidates are the names alma sees; edit and delete in the team.
    const int32_t group = c.operation == TravinLib::ecoInsert ? datatest::kBoard : datatest::kTeam;
    ASSERT_TRUE(load(c.operation, group));
    if (c.chosen)
        click(c.chosen);
    if (c.typed)
        text()->setText(QString::fromLatin1(c.typed));
    // A delete takes its name from the list only, so sync, login and role in its table rows are
    // not used.
    if (c.operation != TravinLib::ecoDelete) {
        setSync(c.sync);
        login()->setEditText(QString::fromLatin1(c.login));
        chooseRole(c.role);
    }
    press("cmdOK");
    EXPECT_EQ(firstError(), c.error ? err(c.error) : 0)
        << (host->errors.empty() ? std::string() : host->errors.front().description.toStdString());
    // A refused command must leave nothing to undo, while one that passed must be on the undo
    // list.
    EXPECT_EQ(host->executor().CanUndo(), c.error == 0);
    if (c.error) {
        EXPECT_EQ(editor()->Cmnd(), cmd) << "the command stays";
        if (c.typed) {
            EXPECT_EQ(text()->text(), QString::fromLatin1(c.typed));
        }
    } else {
        undoCheck();
    }
}

// A failing row breaks a single rule, so its number shows which check fired. Empty text gives
// 22092, sync without a login 22090, a role without a login 22091, and a login with neither role
// nor sync 22095. Choosing an existing name for insert checks the text alone: the row for alma has
// sync and a role but no login, and still passes.
const ValidateCase kValidateCases[] = {
    {"DeleteWithoutName", 2, 0, nullptr, false, "", 0, 22096},
    {"DeleteChosen", 2, 6, nullptr, false, "", 0, 0},
    {"InsertEmptyText", 1, 0, "", false, "", esrNone, 22092},
    {"InsertSyncWithoutLogin", 1, 0, "Gerd", true, "", esrNone, 22090},
    {"InsertRoleWithoutLogin", 1, 0, "Gerd", false, "", esrUser, 22091},
    {"InsertLoginWithoutRoleOrSync", 1, 0, "Gerd", false, "gerd", esrNone, 22095},
    {"InsertLoginWithSyncNoRole", 1, 0, "Gerd", true, "gerd", esrNone, 0},
    {"InsertLoginAndRole", 1, 0, "Gerd", false, "gerd", esrUser, 0},
    {"InsertNoLoginNoRole", 1, 0, "Gerd", false, "", esrNone, 0},
    {"InsertExistingChecksTheTextOnly", 1, datatest::kAlma, nullptr, true, "", esrUser, 0},
    {"InsertExistingWithoutText", 1, datatest::kAlma, "", false, "", esrNone, 22092},
    {"UpdateEmptyText", 3, 6, "", false, "eve", esrUser, 22092},
    {"UpdateSyncWithoutLogin", 3, 6, "Ella", true, "", esrNone, 22090},
    {"UpdateRoleWithoutLogin", 3, 6, "Ella", false, "", esrUser, 22091},
    {"UpdateLoginWithoutRole", 3, 6, "Ella", false, "eve", esrNone, 22095},
    {"UpdatePasses", 3, 6, "Ella B", true, "eve", esrNone, 0},
};

INSTANTIATE_TEST_SUITE_P(Names, NamesValidation,
                         ::testing::Combine(datatest::allEngines(), ::testing::ValuesIn(kValidateCases)),
                         [](const auto& info) {
                             // Joins the engine and the case, so a failure reads as the engine's
                             // name followed by, for example, "_DeleteChosen".
                             return datatest::engineName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
                         });

// --- OK and its successor ----------------------------------------------------------------------

TEST_P(NamesDialog, InsertOKStartsTheNextEntryWithColourAndRole)
{
    ASSERT_TRUE(load(TravinLib::ecoInsert, datatest::kBoard));
    EXPECT_EQ(host->dialog()->Name(), QStringLiteral("Resource"));
    EXPECT_EQ(host->find<QLabel>(QStringLiteral("lblNamesName"))->text(), QStringLiteral("&New name:"));
    EXPECT_EQ(role()->currentText(), QStringLiteral("No User"));
    EXPECT_EQ(current()->NameColor(), kGrey) << "a new entry starts with palette colour 0";
    text()->setText(QStringLiteral("Gerd"));
    // The square's signal is emitted directly. Square 5 has the colour RGB(238, 221, 238), which
    // the checks below expect in the table, the next command and the band.
    host->find<PaletteSquare>(QStringLiteral("lblColor(5)"))->clicked();
    chooseRole(esrUser);
    login()->setEditText(QStringLiteral("gerd"));
    setSync(true);
    // Taken before OK to compare with the list afterwards. Gerd is new and becomes a member at
    // once, so the list of names on offer must not change at all.
    const std::vector<int32_t> offered = keys();
    press("cmdOK");
    ASSERT_TRUE(host->errors.empty()) << host->errors.front().description.toStdString();
    const int32_t gerd = scalar(QStringLiteral(R"(SELECT "NameID" FROM "T_Names" WHERE "NameText" = 'Gerd')"));
    // A missing row would read as 0 and spoil the queries that follow. A generated key must also
    // lie above 5, the key of Dorte, who is there from the start.
    ASSERT_GT(gerd, 5);
    EXPECT_EQ(scalar(QStringLiteral(R"(SELECT "NameColor" FROM "T_Names" WHERE "NameID" = %1)").arg(gerd)),
              common::RGB(238, 221, 238));
    EXPECT_EQ(scalar(QStringLiteral(R"(SELECT "NameID" FROM "T_Users" WHERE "UserName" = 'gerd')")), gerd);
    EXPECT_EQ(scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "T_MapNames" WHERE "NameID" = %1 AND "GroupID" = 5)").arg(gerd)), 1);
    EXPECT_EQ(fx.root->CreateNames()->Mailbox(gerd), QStringLiteral("gerd"));
    // The next entry: empty text, the same colour and role, a fresh command of the same kind.
    EXPECT_TRUE(text()->text().isEmpty());
    EXPECT_FALSE(editor()->changedFlag());
    auto next = current();
    EXPECT_NE(next, cmd);
    EXPECT_EQ(next->Operation(), TravinLib::ecoInsert);
    EXPECT_EQ(next->GroupID, datatest::kBoard);
    EXPECT_EQ(next->NameID, 0);
    EXPECT_EQ(next->NameColor(), common::RGB(238, 221, 238));
    EXPECT_EQ(next->NameRole(), esrUser);
    EXPECT_EQ(role()->currentText(), QStringLiteral("User"));
    EXPECT_EQ(bandColor(), common::RGB(238, 221, 238));
    EXPECT_EQ(list()->currentRow(), -1);
    // The name just added is a member now, so the insert list does not offer it.
    EXPECT_EQ(row(gerd), nullptr);
    EXPECT_EQ(keys(), offered);
    undoCheck();
    // An existing name chosen from the list is mapped; the list drops it.
    ASSERT_FALSE(offered.empty());
    click(offered.front());
    EXPECT_EQ(current()->NameID, offered.front());
    EXPECT_FALSE(host->find<QFrame>(QStringLiteral("fraEdit"))->isEnabled());
    EXPECT_EQ(host->find<QLabel>(QStringLiteral("lblNamesName"))->text(), QStringLiteral("&Edit name:"));
    // A double click on a row does the work of OK, so no button is pressed here.
    emit list()->itemDoubleClicked(list()->currentItem());
    ASSERT_TRUE(host->errors.empty()) << host->errors.front().description.toStdString();
    EXPECT_EQ(row(offered.front()), nullptr);
    // The two members are Gerd and the name just chosen, which also shows that neither OK mapped a
    // name twice.
    EXPECT_EQ(scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "T_MapNames" WHERE "GroupID" = 5)")), 2);
    undoCheck();
}

TEST_P(NamesDialog, AfterAClickOnOKTheNextNameIsTypedIntoTheNameBox)
{
    ASSERT_TRUE(load(TravinLib::ecoInsert, datatest::kBoard));
    host->show();
    host->activateWindow();
    // Qt gives a widget the keyboard focus only in an active window; without this wait,
    // focusWidget() could be null below.
    ASSERT_TRUE(QTest::qWaitForWindowActive(host->window()));
    text()->setFocus();
    QTest::keyClicks(text(), QStringLiteral("Gerd"));
    // A click gives the button the focus, as the mouse does on the desktop.
    QPushButton* ok = host->find<QPushButton>(QStringLiteral("cmdOK"));
    QTest::mouseClick(ok, Qt::LeftButton);
    ASSERT_TRUE(host->errors.empty()) << host->errors.front().description.toStdString();
    // A blank typed while a button has the focus presses it. OK therefore has to hand the focus
    // back to the name box, or the next name would trigger the button halfway through.
    ASSERT_EQ(QApplication::focusWidget(), text());
    // The blank in the next name goes into the box; it presses nothing.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Carl Eng"));
    EXPECT_TRUE(host->errors.empty()) << (host->errors.empty() ? "" : host->errors.front().description.toStdString());
    EXPECT_EQ(text()->text(), QStringLiteral("Carl Eng"));
    EXPECT_EQ(scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "T_Names" WHERE "NameText" = 'Gerd')")), 1);
    // Looks for the part before the blank as well as the whole name, since a press in the middle
    // of typing could have saved either.
    EXPECT_EQ(scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "T_Names" WHERE "NameText" IN ('Carl', 'Carl Eng'))")), 0);
    // The next click takes the typed name, and the box has the focus again.
    QTest::mouseClick(ok, Qt::LeftButton);
    ASSERT_TRUE(host->errors.empty()) << host->errors.front().description.toStdString();
    EXPECT_EQ(scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "T_Names" WHERE "NameText" = 'Carl Eng')")), 1);
    EXPECT_EQ(QApplication::focusWidget(), text());
}

TEST_P(NamesDialog, RefusedOKKeepsCommandAndInput)
{
    // SetUp has already started an administrator's session, so it is ended before the manager's
    // begins.
    stop();
    ASSERT_TRUE(start(GetParam(), Sess::Manager));
    ASSERT_TRUE(load(TravinLib::ecoInsert, datatest::kTeam));
    EXPECT_TRUE(keys().empty()) << "adding names is for administrators";
    text()->setText(QStringLiteral("Gerd"));
    press("cmdOK");
    EXPECT_EQ(firstError(), err(4290));
    EXPECT_EQ(current(), cmd);
    EXPECT_EQ(text()->text(), QStringLiteral("Gerd"));
    EXPECT_TRUE(editor()->changedFlag());
    EXPECT_EQ(scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "T_Names" WHERE "NameText" = 'Gerd')")), 0);
    EXPECT_FALSE(host->executor().CanUndo());
}

TEST_P(NamesDialog, AFailureAfterTheNewNameLeavesNoKeySoTheNextOKAddsIt)
{
    // The project group is not alma's to change: the name is added, then mapping fails.
    ASSERT_TRUE(load(TravinLib::ecoInsert, datatest::kProject));
    text()->setText(QStringLiteral("Gerd"));
    press("cmdOK");
    EXPECT_EQ(firstError(), err(4191));
    EXPECT_EQ(current(), cmd);
    // The key was given out in a unit that was then undone. If the command kept it, the next OK
    // would take Gerd for an existing name and try to map a row that is not there.
    EXPECT_EQ(cmd->NameID, 0);
    EXPECT_EQ(scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "T_Names" WHERE "NameText" = 'Gerd')")), 0);
    host->errors.clear();
    // The editor still holds this same command, so changing its group here changes what the next
    // OK does.
    cmd->GroupID = datatest::kBoard;
    press("cmdOK");
    EXPECT_TRUE(host->errors.empty()) << host->errors.front().description.toStdString();
    const int32_t gerd = scalar(QStringLiteral(R"(SELECT "NameID" FROM "T_Names" WHERE "NameText" = 'Gerd')"));
    EXPECT_GT(gerd, 5);
    EXPECT_EQ(scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "T_MapNames" WHERE "NameID" = %1 AND "GroupID" = 5)").arg(gerd)), 1);
}

// --- list clicks -------------------------------------------------------------------------------------

TEST_P(NamesDialog, UnsavedEditsAskBeforeAnotherRowLoads)
{
    addTeam();
    // Answers the editor's questions while it is in scope. The answer has to be set before the
    // click, because the question is asked and answered inside that click.
    forms::ScriptedMessageBoxes boxes;
    ASSERT_TRUE(load(TravinLib::ecoUpdate, datatest::kTeam));
    EXPECT_EQ(list()->currentRow(), -1);
    EXPECT_FALSE(host->find<QFrame>(QStringLiteral("fraEdit"))->isEnabled()) << "no name chosen yet";
    click(datatest::kDorte);
    EXPECT_EQ(text()->text(), QStringLiteral("Dorte"));
    EXPECT_TRUE(host->find<QFrame>(QStringLiteral("fraEdit"))->isEnabled());
    text()->setText(QStringLiteral("Dorte X"));
    EXPECT_TRUE(editor()->changedFlag());
    // No: the previous row comes back and nothing is loaded.
    boxes.answer(forms::vbNo);
    click(6);
    ASSERT_EQ(boxes.requests().size(), 1u);
    EXPECT_EQ(boxes.requests()[0].title, QStringLiteral("Edit "));
    EXPECT_EQ(boxes.requests()[0].prompt,
              QStringLiteral("If you continue, all edits for this resource will be lost.\nPress 'Yes' to continue."));
    EXPECT_EQ(boxes.requests()[0].buttons, forms::vbYesNo | forms::vbQuestion);
    EXPECT_EQ(list()->currentItem(), row(datatest::kDorte));
    EXPECT_EQ(text()->text(), QStringLiteral("Dorte X"));
    EXPECT_EQ(current()->NameID, datatest::kDorte);
    EXPECT_EQ(current()->NameText(), QStringLiteral("Dorte X"));
    // A click on the row already chosen neither asks nor loads.
    click(datatest::kDorte);
    EXPECT_EQ(boxes.requests().size(), 1u);
    EXPECT_EQ(text()->text(), QStringLiteral("Dorte X"));
    // Yes: the other row loads and the edits are gone.
    boxes.answer(forms::vbYes);
    click(6);
    EXPECT_EQ(boxes.requests().size(), 2u);
    EXPECT_EQ(text()->text(), QStringLiteral("Ella"));
    EXPECT_EQ(current()->NameID, 6);
    EXPECT_EQ(login()->currentText(), QStringLiteral("eve"));
    // This is the UserID that addTeam gave the account eve, so the login was found through Ella's
    // NameID.
    EXPECT_EQ(current()->LoginID, 12);
    EXPECT_FALSE(editor()->changedFlag());
    EXPECT_TRUE(host->errors.empty());
}

TEST_P(NamesDialog, MailboxShowsSyncAndColourBelowOneShowsGrey)
{
    addTeam();
    // Ella now has both the account eve and a mailbox. The login box must show the mailbox, not
    // eve, and the sync box must be ticked. The row has to exist before the editor loads.
    sql(QStringLiteral(R"(INSERT INTO "T_SyncNames" ("SyncName", "SyncState", "SyncForeign") VALUES (6, 3, 'ella@example.org'))"));
    ASSERT_TRUE(load(TravinLib::ecoUpdate, datatest::kTeam, 6));
    EXPECT_EQ(list()->currentItem(), row(6));
    EXPECT_TRUE(sync()->isChecked());
    EXPECT_EQ(login()->currentText(), QStringLiteral("ella@example.org"));
    EXPECT_TRUE(current()->NameSync());
    EXPECT_EQ(current()->NameMailbox(), QStringLiteral("ella@example.org"));
    // Ella has no colour: the band and the command take palette colour 0.
    EXPECT_EQ(bandColor(), kGrey);
    EXPECT_EQ(current()->NameColor(), kGrey);
    // Finn's colour is black: below 1 as well at a fill.
    stop();
    ASSERT_TRUE(start(GetParam()));
    addTeam();
    ASSERT_TRUE(load(TravinLib::ecoUpdate, datatest::kTeam, 7));
    EXPECT_EQ(current()->NameColor(), kGrey);
    EXPECT_EQ(bandColor(), kGrey);
    EXPECT_FALSE(sync()->isChecked());
}

TEST_P(NamesDialog, CustomColourAndItsCancel)
{
    forms::ScriptedColorDialog colours;
    ASSERT_TRUE(load(TravinLib::ecoInsert, datatest::kBoard));
    colours.cancel();
    press("cmdCustomColor");
    EXPECT_EQ(current()->NameColor(), kGrey);
    EXPECT_FALSE(editor()->changedFlag());
    colours.choose(QColor(10, 20, 30));
    press("cmdCustomColor");
    EXPECT_EQ(current()->NameColor(), common::RGB(10, 20, 30));
    EXPECT_EQ(bandColor(), common::RGB(10, 20, 30));
    EXPECT_TRUE(editor()->changedFlag());
    // A flat square marks the current palette colour. The chosen colour is not in the palette, so
    // no square may stay marked.
    for (int i = 0; i < 16; ++i)
        EXPECT_FALSE(host->find<PaletteSquare>(QStringLiteral("lblColor(%1)").arg(i))->isFlat());
    // The cancelled dialog counts too. Each entry is the colour the dialog was opened with, so the
    // first is the grey of a new entry.
    ASSERT_EQ(colours.asked().size(), 2u);
    EXPECT_EQ(colours.asked()[0], QColor(238, 238, 238));
}

// --- refreshes on the executor's events ----------------------------------------------------------------

TEST_P(NamesDialog, ExecutorEventsKeepUnsavedInputAndReadAfterTheConnectionClosed)
{
    addTeam();
    ASSERT_TRUE(load(TravinLib::ecoUpdate, datatest::kTeam));
    click(6);
    text()->setText(QStringLiteral("Ella Berg"));
    chooseRole(esrManager);
    login()->setEditText(QStringLiteral("ellab"));
    host->find<PaletteSquare>(QStringLiteral("lblColor(2)"))->clicked();
    // The main window publishes operands after every mouse release: inside the executor's unit.
    host->executor().Operands(cmd);
    EXPECT_TRUE(host->errors.empty()) << host->errors.front().description.toStdString();
    EXPECT_EQ(text()->text(), QStringLiteral("Ella Berg"));
    EXPECT_EQ(login()->currentText(), QStringLiteral("ellab"));
    EXPECT_EQ(role()->currentData().toInt(), esrManager);
    EXPECT_TRUE(editor()->changedFlag());
    EXPECT_EQ(current()->NameText(), QStringLiteral("Ella Berg"));
    EXPECT_EQ(current()->NameLogin(), QStringLiteral("ellab"));
    EXPECT_EQ(current()->NameColor(), common::RGB(204, 204, 204));
    EXPECT_EQ(list()->currentItem(), row(6));
    // A name added elsewhere shows after the next event, which reads in a unit of its own once
    // the connection has closed.
    sql(QStringLiteral(R"(INSERT INTO "T_Names" ("NameID", "NameText", "NameOwner", "NameColor") VALUES (8, 'Gustav', 4, -1))"));
    sql(QStringLiteral(R"(INSERT INTO "T_MapNames" ("NameID", "GroupID", "Pos") VALUES (8, 4, 6))"));
    fx.root->Database()->Tick();
    fx.root->Database()->Tick();
    // Makes sure the two ticks really closed the connection; otherwise the refresh below would not
    // show that it can open a unit by itself.
    ASSERT_EQ(fx.root->Database()->State(), Velkor::cnsClosed);
    host->OnUndone(cmd);
    EXPECT_TRUE(host->errors.empty()) << host->errors.front().description.toStdString();
    EXPECT_NE(row(8), nullptr);
    EXPECT_EQ(text()->text(), QStringLiteral("Ella Berg"));
    // Without edits an event reloads the chosen name.
    forms::ScriptedMessageBoxes boxes;
    // Ella's edits are still unsaved, so moving to Dorte asks first and needs a Yes.
    boxes.answer(forms::vbYes);
    click(datatest::kDorte);
    EXPECT_EQ(text()->text(), QStringLiteral("Dorte"));
    EXPECT_FALSE(editor()->changedFlag());
    // Changes Dorte's colour behind the editor's back. With no edits pending, the event must bring
    // in the new colour and mark square 3.
    sql(QStringLiteral(R"(UPDATE "T_Names" SET "NameColor" = %1 WHERE "NameID" = 5)").arg(common::RGB(187, 187, 187)));
    host->OnExecuted(cmd);
    EXPECT_TRUE(host->errors.empty()) << host->errors.front().description.toStdString();
    EXPECT_EQ(text()->text(), QStringLiteral("Dorte"));
    EXPECT_EQ(current()->NameColor(), common::RGB(187, 187, 187));
    EXPECT_TRUE(host->find<PaletteSquare>(QStringLiteral("lblColor(3)"))->isFlat());
}

// --- what each session sees -------------------------------------------------------------------------

TEST_P(NamesDialog, InsertListShowsNonMembersToAdministratorsOnly)
{
    addTeam();
    // Name 1 joins Board, not the team. Membership alone would therefore put it among the names
    // offered for the team, and the check below shows that it is left out even so.
    sql(QStringLiteral(R"(INSERT INTO "T_MapNames" ("NameID", "GroupID", "Pos") VALUES (1, 5, 1))"));
    ASSERT_TRUE(load(TravinLib::ecoInsert, datatest::kTeam));
    const std::vector<int32_t> admin = keys();
    EXPECT_FALSE(admin.empty());
    for (int32_t k : admin) {
        EXPECT_NE(k, 1);
        EXPECT_EQ(scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "T_MapNames" WHERE "NameID" = %1 AND "GroupID" = 4)").arg(k)), 0) << k;
    }
    ASSERT_TRUE(load(TravinLib::ecoUpdate, datatest::kBoard));
    EXPECT_TRUE(keys().empty()) << "the super user in Board is never listed";
    stop();
    ASSERT_TRUE(start(GetParam(), Sess::Manager));
    ASSERT_TRUE(load(TravinLib::ecoInsert, datatest::kTeam));
    EXPECT_TRUE(keys().empty());
    // The manager does see the team's members when editing, so the empty insert list comes from
    // the operation and not from a session that sees nothing.
    ASSERT_TRUE(load(TravinLib::ecoUpdate, datatest::kTeam));
    EXPECT_NE(row(datatest::kDorte), nullptr);
}

TEST_P(NamesDialog, DeleteLayoutAndClose)
{
    ASSERT_TRUE(load(TravinLib::ecoDelete, datatest::kTeam, datatest::kDorte));
    // The host has not been shown, so isVisible() would be false for every widget. isHidden() is
    // true only for one that was hidden explicitly.
    EXPECT_TRUE(host->find<QFrame>(QStringLiteral("fraEdit"))->isHidden());
    EXPECT_EQ(host->find<QFrame>(QStringLiteral("fraMain"))->y(), 0);
    EXPECT_EQ(editor()->keptSize().height(), host->find<QFrame>(QStringLiteral("fraMain"))->height());
    EXPECT_EQ(list()->currentItem(), row(datatest::kDorte));
    // The cast to the interface matters: with several base classes its address can differ from
    // that of the editor, and the dialog hands out the interface pointer.
    EXPECT_EQ(host->dialog()->Notifier(), static_cast<PelmoraInterfaces::IXtExecuteEvents*>(editor()));
    press("cmdOK");
    ASSERT_TRUE(host->errors.empty()) << host->errors.front().description.toStdString();
    EXPECT_EQ(row(datatest::kDorte), nullptr);
    EXPECT_EQ(current()->Operation(), TravinLib::ecoDelete);
    undoCheck();
    press("cmdCancel");
    // A single entry also shows that the earlier OK left the dialog open.
    EXPECT_EQ(host->done, QStringList{QStringLiteral("Cancel")});
    EXPECT_EQ(host->dialog()->Command(), nullptr);
    host->OnTick(); // after Close, events change nothing
    EXPECT_FALSE(load(TravinLib::ecoCopy, datatest::kTeam));
}

INSTANTIATE_TEST_SUITE_P(Names, NamesDialog, datatest::allEngines(), datatest::engineParamName);

// Has no SetUp because it runs on one engine only; the test starts the database itself.
class NamesScreen : public ::testing::Test, protected NamesDialogParts {
protected:
    void TearDown() override { stop(); }
};

TEST_F(NamesScreen, EditModeWithLoginRoleAndPaletteColour)
{
    ASSERT_TRUE(start(Engine::Sqlite));
    addTeam();
    sql(QStringLiteral(R"(INSERT INTO "T_Names" ("NameID", "NameText", "NameOwner", "NameColor") VALUES (8, 'Gustav Lund', 4, -1))"));
    sql(QStringLiteral(R"(INSERT INTO "T_Names" ("NameID", "NameText", "NameOwner", "NameColor") VALUES (9, 'Meeting room 2', 4, -1))"));
    sql(QStringLiteral(R"(INSERT INTO "T_MapNames" ("NameID", "GroupID", "Pos") VALUES (8, 4, 6))"));
    sql(QStringLiteral(R"(INSERT INTO "T_MapNames" ("NameID", "GroupID", "Pos") VALUES (9, 4, 7))"));
    // Ella: a manager with her login and a colour of the palette.
    sql(QStringLiteral(R"(UPDATE "T_Names" SET "NameText" = 'Ella Berg', "NameColor" = %1 WHERE "NameID" = 6)")
            .arg(common::RGB(238, 204, 238)));
    // The role is read from memberships: with groups 2 and 3 added to the team, Ella shows as
    // Manager.
    sql(QStringLiteral(R"(INSERT INTO "T_MapNames" ("NameID", "GroupID", "Pos") VALUES (6, 2, 9))"));
    sql(QStringLiteral(R"(INSERT INTO "T_MapNames" ("NameID", "GroupID", "Pos") VALUES (6, 3, 9))"));
    ASSERT_TRUE(load(TravinLib::ecoUpdate, datatest::kTeam, 6));
    EXPECT_EQ(text()->text(), QStringLiteral("Ella Berg"));
    EXPECT_EQ(login()->currentText(), QStringLiteral("eve"));
    EXPECT_EQ(role()->currentText(), QStringLiteral("Manager"));
    EXPECT_TRUE(host->find<PaletteSquare>(QStringLiteral("lblColor(6)"))->isFlat());
    EXPECT_EQ(text()->maxLength(), 255);
    EXPECT_EQ(login()->lineEdit()->maxLength(), 255);
    // Dorte and the four names added above, keys 6 to 9, make at least five rows.
    EXPECT_GE(list()->count(), 5);
    dlgtest::SaveScreen(host.get(), QStringLiteral("ctlEditNames"));
}

} // namespace
