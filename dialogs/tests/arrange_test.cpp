// The arrange dialogs: moves by buttons and keys, the key modifier of each kind, the order OK
// writes on both engines, a refusal rolled back, the sizable layout, the commands' members and
// the registration, and the picture of the names' dialog.
#include "data/tests/fixture.h"
#include "dialogs/arrange/ArrangeCommand.h"
#include "dialogs/arrange/ctlArrange.h"
#include "dialogs/operands.h"
#include "dialogs/tests/dlgtesthost.h"
#include "platform/com/classregistry.h"
#include "forms/captions.h"
#include "forms/widgetobject.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

using namespace PelmoraDlg;
using datatest::Engine;

// The switch has no default, so a compiler that checks enum switches can point out a kind added
// later. Types leaves the switch and is built by the last return, which gives every path a value.
std::shared_ptr<ArrangeCommand> MakeCommand(ArrangeKind kind)
{
    switch (kind) {
    case ArrangeKind::Names:
        return std::make_shared<ArrangeNames>();
    case ArrangeKind::Groups:
        return std::make_shared<ArrangeGroups>();
    case ArrangeKind::Types:
        break;
    }
    return std::make_shared<ArrangeTypes>();
}

// Must follow MakeCommand kind for kind: a control refuses a command of another kind with a type
// mismatch, as CommandMembersAndOperands checks.
com::ObjectPtr MakeControl(ArrangeKind kind)
{
    switch (kind) {
    case ArrangeKind::Names:
        return forms::MakeWidgetObject<ctlArrangeNames>();
    case ArrangeKind::Groups:
        return forms::MakeWidgetObject<ctlArrangeGroups>();
    case ArrangeKind::Types:
        break;
    }
    return forms::MakeWidgetObject<ctlArrangeTypes>();
}

// Feeds the parameterised test names, where GoogleTest accepts only letters, digits and
// underscores.
const char* KindName(ArrangeKind kind)
{
    switch (kind) {
    case ArrangeKind::Names:
        return "Names";
    case ArrangeKind::Groups:
        return "Groups";
    case ArrangeKind::Types:
        break;
    }
    return "Types";
}

// Each test calls start, then load, and works on the widgets through the helpers. The stored order
// is read back by SQL through fx.sdb, so it is checked apart from the dialog's own code.
class ArrangeDialog : public ::testing::Test {
protected:
    // GTEST_SKIP returns from this method alone. Every caller therefore tests IsSkipped() next, or
    // it would go on with a host that was never made.
    void start(Engine engine, const datatest::TestSession& session = datatest::adminSession())
    {
        const std::string skip = fx.start(engine);
        if (!skip.empty())
            GTEST_SKIP() << skip;
        // The dialog opens its own units of work, as in the program.
        fx.unit->Done(false, true);
        fx.unit.reset();
        // The session is set before the groups are enumerated, so they are read under the user the
        // test runs as.
        fx.useSession(session);
        // What the main window has done before any dialog: the groups are known.
        auto xact = fx.root->StartTransaction(false, QStringLiteral("frmMain.Load"));
        fx.root->CreateGroups()->Enumerate();
        xact->Done(false, false);
        // Built last, when the root has its session and its groups.
        host = std::make_unique<dlgtest::TestHost>(fx.root);
    }
    // The host was built on the fixture's root, so it goes before the fixture stops. After a
    // skipped start it is null and the reset does nothing.
    void TearDown() override
    {
        host.reset();
        fx.stop();
    }

    // Operation and operands are set before the host loads the pair. Returns the host's answer,
    // which is false for an operation the dialog does not show.
    bool load(ArrangeKind kind, int32_t groupId, int32_t operation = TravinLib::ecoUpdate)
    {
        cmd = MakeCommand(kind);
        cmd->setOperation(operation);
        cmd->setOperand(QStringLiteral("Root"), RootVariant(fx.root));
        cmd->setOperand(QStringLiteral("GroupID"), com::Variant(groupId));
        auto object = MakeControl(kind);
        // A plain pointer that owns nothing. The local object ends with this method, so control
        // can be used only while something else, such as the host, holds the control.
        control = dynamic_cast<ctlArrange*>(object.get());
        const bool ready = host->Load(object, cmd);
        host->show();
        return ready;
    }

    // A group of the given names, in this order, owned by the users' group.
    int32_t groupOf(const QStringList& names)
    {
        fx.sdb->exec(QStringLiteral(
            R"(INSERT INTO "T_Groups" ("GroupID", "GroupText", "GroupOwner", "GroupPos") VALUES (8, 'Crew', 3, 5))"));
        // Name keys run from 20 and positions from 1: three names give 20:1, 21:2 and 22:3. An
        // empty list leaves a group without members, which the cases for an empty dialog use.
        for (int i = 0; i < names.size(); ++i) {
            fx.sdb->exec(QStringLiteral(R"(INSERT INTO "T_Names" ("NameID", "NameText", "NameOwner", "NameColor") VALUES (%1, '%2', 3, -1))")
                             .arg(20 + i)
                             .arg(names[i]));
            fx.sdb->exec(QStringLiteral(R"(INSERT INTO "T_MapNames" ("NameID", "GroupID", "Pos") VALUES (%1, 8, %2))")
                             .arg(20 + i)
                             .arg(i + 1));
        }
        return 8;
    }

    QListWidget* list() { return host->find<QListWidget>(QStringLiteral("lstArrange")); }
    QFrame* frame() { return host->find<QFrame>(QStringLiteral("fraCommands")); }
    void press(const char* button) { host->find<QPushButton>(QString::fromLatin1(button))->click(); }
    // Sends a key to the list; answers whether the list was left without it.
    bool key(int code, Qt::KeyboardModifiers modifiers)
    {
        QKeyEvent event(QEvent::KeyPress, code, modifiers);
        // A key event is created as accepted. Unless that is cleared, the answer would be true
        // even when nothing took the key.
        event.setAccepted(false);
        QApplication::sendEvent(list(), &event);
        return event.isAccepted();
    }
    // An empty list gives an empty string, which is what the empty cases expect.
    QString order()
    {
        QStringList out;
        for (int i = 0; i < list()->count(); ++i)
            out << list()->item(i)->text();
        return out.join(QLatin1Char(','));
    }
    // "key:pos" of a membership table's rows of a group, by position.
    QString positions(const char* table, const char* keyColumn, int32_t group)
    {
        QStringList out;
        for (const auto& r : fx.sdb->select(QStringLiteral(R"(SELECT "%1", "Pos" FROM "%2" WHERE "GroupID" = %3 ORDER BY "Pos", "%1")")
                                                .arg(QString::fromLatin1(keyColumn), QString::fromLatin1(table))
                                                .arg(group)))
            out << QStringLiteral("%1:%2").arg(com::CLng(r[0])).arg(com::CLng(r[1]));
        return out.join(QLatin1Char(' '));
    }
    // Lists every group by key rather than by position, so a change to a group that the dialog
    // does not show is noticed too. A position that is NULL appears as "-".
    QString groupPositions()
    {
        QStringList out;
        for (const auto& r : fx.sdb->select(QStringLiteral(R"(SELECT "GroupID", "GroupPos" FROM "T_Groups" ORDER BY "GroupID")")))
            out << QStringLiteral("%1:%2").arg(com::CLng(r[0])).arg(r[1].isNull() ? QStringLiteral("-") : com::CStr(r[1]));
        return out.join(QLatin1Char(' '));
    }
    // The group matters for names and types, whose positions belong to a membership; groups carry
    // their position in their own row and the argument is ignored.
    QString stored(ArrangeKind kind, int32_t group)
    {
        switch (kind) {
        case ArrangeKind::Names:
            return positions("T_MapNames", "NameID", group);
        case ArrangeKind::Groups:
            return groupPositions();
        case ArrangeKind::Types:
            break;
        }
        return positions("T_MapTypes", "TypeID", group);
    }

    // Declared first and so destroyed last, after the host and the command that use its root.
    datatest::CollectionFixture fx;
    std::unique_ptr<dlgtest::TestHost> host;
    std::shared_ptr<ArrangeCommand> cmd;
    ctlArrange* control = nullptr;
};

// --- moves ------------------------------------------------------------------------------------

enum class Move { UpUp, Up, Down, DownDown, KeyHome, KeyUp, KeyDown, KeyEnd };

struct MoveCase {
    const char* name;
    // The entries are named by letter from A, so size 3 gives A,B,C.
    int size;      // entries A, B, C, ...
    int start;     // selected entry, -1 for none
    Move action;
    const char* order;
    int selected;
    int error;     // 0, or the error the host hears
};

class ArrangeMoves : public ArrangeDialog, public ::testing::WithParamInterface<MoveCase> {};

// Builds a group of lettered names, puts the selection on the start row, makes one move and then
// checks order, current row and errors together.
TEST_P(ArrangeMoves, OrderAndSelection)
{
    start(Engine::Sqlite);
    if (IsSkipped())
        return;
    const MoveCase& c = GetParam();
    QStringList names;
    for (int i = 0; i < c.size; ++i)
        names << QString(QChar(u'A' + i));
    ASSERT_TRUE(load(ArrangeKind::Names, groupOf(names)));
    // Shown: the first entry is selected.
    EXPECT_EQ(list()->currentRow(), c.size > 0 ? 0 : -1);
    // The first entry is selected after loading, so having nothing selected must be brought about
    // on purpose.
    if (c.start < 0)
        list()->setCurrentItem(nullptr);
    else
        list()->setCurrentRow(c.start);
    switch (c.action) {
    case Move::UpUp:
        press("cmdUpUp");
        break;
    case Move::Up:
        press("cmdUp");
        break;
    case Move::Down:
        press("cmdDown");
        break;
    case Move::DownDown:
        press("cmdDownDown");
        break;
    // The key variants use Alt, the modifier that the names' dialog answers to.
    case Move::KeyHome:
        key(Qt::Key_Home, Qt::AltModifier);
        break;
    case Move::KeyUp:
        key(Qt::Key_Up, Qt::AltModifier);
        break;
    case Move::KeyDown:
        key(Qt::Key_Down, Qt::AltModifier);
        break;
    case Move::KeyEnd:
        key(Qt::Key_End, Qt::AltModifier);
        break;
    }
    EXPECT_EQ(order(), QString::fromLatin1(c.order));
    EXPECT_EQ(list()->currentRow(), c.selected);
    if (c.selected >= 0) {
        // A list widget tracks the current row and the selection separately, so both are checked.
        EXPECT_TRUE(list()->item(c.selected)->isSelected());
    }
    if (c.error) {
        ASSERT_EQ(host->errors.size(), 1u);
        EXPECT_EQ(host->errors[0].number, c.error);
    } else {
        // The streamed text is evaluated only when the expectation fails, so front() is not called
        // on an empty list of errors.
        EXPECT_TRUE(host->errors.empty()) << host->errors.front().description.toStdString();
    }
    // Neither a move nor an error ends the dialog.
    EXPECT_TRUE(host->done.isEmpty());
}

// In DownDownFromFirst, A goes from row 0 to the end, the others close up to B,C,D,E,A and the
// selection follows to row 4. A move past either end changes nothing and raises nothing, whereas a
// move with no entry selected is an error, whether the list is empty or not.
const MoveCase kMoveCases[] = {
    {"UpUpFromMiddle", 5, 2, Move::UpUp, "C,A,B,D,E", 0, 0},
    {"UpFromMiddle", 5, 2, Move::Up, "A,C,B,D,E", 1, 0},
    {"UpFromFirstStays", 5, 0, Move::Up, "A,B,C,D,E", 0, 0},
    {"DownFromMiddle", 5, 1, Move::Down, "A,C,B,D,E", 2, 0},
    {"DownFromLastStays", 5, 4, Move::Down, "A,B,C,D,E", 4, 0},
    {"DownDownFromFirst", 5, 0, Move::DownDown, "B,C,D,E,A", 4, 0},
    {"DownDownFromLastStays", 5, 4, Move::DownDown, "A,B,C,D,E", 4, 0},
    {"KeyHome", 5, 3, Move::KeyHome, "D,A,B,C,E", 0, 0},
    {"KeyUp", 5, 3, Move::KeyUp, "A,B,D,C,E", 2, 0},
    {"KeyUpFromFirstStays", 5, 0, Move::KeyUp, "A,B,C,D,E", 0, 0},
    {"KeyDown", 5, 3, Move::KeyDown, "A,B,C,E,D", 4, 0},
    {"KeyEnd", 5, 1, Move::KeyEnd, "A,C,D,E,B", 4, 0},
    {"SingleEntryToTheTop", 1, 0, Move::UpUp, "A", 0, 0},
    {"SingleEntryToTheBottom", 1, 0, Move::DownDown, "A", 0, 0},
    {"EmptyListUp", 0, -1, Move::Up, "", -1, com::vbeInvalidCall},
    {"EmptyListKeyEnd", 0, -1, Move::KeyEnd, "", -1, com::vbeInvalidCall},
    {"NothingSelectedDown", 3, -1, Move::Down, "A,B,C", -1, com::vbeInvalidCall},
};

// The case names become part of the test names and have to be unique.
INSTANTIATE_TEST_SUITE_P(Arrange, ArrangeMoves, ::testing::ValuesIn(kMoveCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- the key modifier of each kind --------------------------------------------------------------

struct ModifierCase {
    ArrangeKind kind;
    Qt::KeyboardModifiers modifiers;
    const char* before;
    const char* after; // after the modifier with Up on the second entry
};

class ArrangeModifier : public ArrangeDialog, public ::testing::WithParamInterface<ModifierCase> {};

// Selects the second entry and sends Up. With the right modifier the first two entries swap; with
// another the order stays, and no error may be raised either way.
TEST_P(ArrangeModifier, UpMovesOnlyWithTheKindsModifier)
{
    start(Engine::Sqlite);
    if (IsSkipped())
        return;
    const ModifierCase& c = GetParam();
    ASSERT_TRUE(load(c.kind, datatest::kTeam));
    EXPECT_EQ(order(), QString::fromLatin1(c.before));
    list()->setCurrentRow(1);
    key(Qt::Key_Up, c.modifiers);
    EXPECT_EQ(order(), QString::fromLatin1(c.after));
    EXPECT_TRUE(host->errors.empty());
}

// Alt with Shift still moves a name, so an extra modifier does not spoil the match. Groups answer
// to Ctrl and not to Alt, the reverse of names and types.
const ModifierCase kModifierCases[] = {
    {ArrangeKind::Names, Qt::AltModifier, "Bror,Cilla,Dorte", "Cilla,Bror,Dorte"},
    {ArrangeKind::Names, Qt::ControlModifier, "Bror,Cilla,Dorte", "Bror,Cilla,Dorte"},
    {ArrangeKind::Names, Qt::AltModifier | Qt::ShiftModifier, "Bror,Cilla,Dorte", "Cilla,Bror,Dorte"},
    {ArrangeKind::Groups, Qt::ControlModifier, "Team,Board", "Board,Team"},
    {ArrangeKind::Groups, Qt::AltModifier, "Team,Board", "Team,Board"},
    {ArrangeKind::Types, Qt::AltModifier, "Meeting,Holiday,Travel", "Holiday,Meeting,Travel"},
    {ArrangeKind::Types, Qt::ControlModifier, "Meeting,Holiday,Travel", "Meeting,Holiday,Travel"},
    {ArrangeKind::Types, Qt::NoModifier, "Meeting,Holiday,Travel", "Meeting,Holiday,Travel"},
};

INSTANTIATE_TEST_SUITE_P(Arrange, ArrangeModifier, ::testing::ValuesIn(kModifierCases), [](const auto& info) {
    // Kinds occur more than once, so the index keeps the names apart, for instance Names_0 and
    // Names_1.
    return std::string(KindName(info.param.kind)) + "_" + std::to_string(info.index);
});

// Checks that keys are swallowed while Alt is down, including ones that have no move of their own.
TEST_F(ArrangeDialog, WhileTheModifierIsHeldTheListSeesNoKey)
{
    start(Engine::Sqlite);
    if (IsSkipped())
        return;
    ASSERT_TRUE(load(ArrangeKind::Names, datatest::kTeam));
    ASSERT_EQ(list()->currentRow(), 0);
    // Keys the list would act on: with Alt held they do nothing, without it the list moves.
    for (int code : {Qt::Key_PageDown, Qt::Key_D, Qt::Key_Right, Qt::Key_Space}) {
        EXPECT_TRUE(key(code, Qt::AltModifier)) << code;
        EXPECT_EQ(list()->currentRow(), 0) << code;
    }
    // The same list does act on End without Alt: the selection goes to the last row and the order
    // is untouched.
    key(Qt::Key_End, Qt::NoModifier);
    EXPECT_EQ(list()->currentRow(), 2);
    EXPECT_EQ(order(), QStringLiteral("Bror,Cilla,Dorte"));
}

// --- OK writes the order ------------------------------------------------------------------------

struct WriteCase {
    const char* name;
    ArrangeKind kind;
    int32_t group;
    bool manager; // else the administrator
    const char* shown;
    const char* written; // after the last entry is moved to the top
};

class ArrangeWrites : public ArrangeDialog, public ::testing::WithParamInterface<std::tuple<Engine, WriteCase>> {};

// Runs each case on each engine: moves the last entry to the top, presses OK and compares the rows
// in the database, not the list on the screen.
TEST_P(ArrangeWrites, OkWritesTheOrderAndTheDialogEnds)
{
    const WriteCase& c = std::get<1>(GetParam());
    start(std::get<0>(GetParam()), c.manager ? datatest::managerSession() : datatest::adminSession());
    if (IsSkipped())
        return;
    ASSERT_TRUE(load(c.kind, c.group));
    EXPECT_EQ(order(), QString::fromLatin1(c.shown));
    // The empty group has no entry to select, and pressing the button there would raise an error,
    // so OK is pressed straight away.
    if (list()->count() > 0) {
        list()->setCurrentRow(list()->count() - 1);
        press("cmdUpUp");
    }
    press("cmdOk");
    EXPECT_TRUE(host->errors.empty()) << host->errors.front().description.toStdString();
    EXPECT_EQ(host->done, QStringList{QStringLiteral("OK")});
    const QString written = stored(c.kind, c.group);
    EXPECT_EQ(written, QString::fromLatin1(c.written));

    // The undo check: undo and redo answer False and change nothing.
    EXPECT_TRUE(host->executor().CanUndo());
    // CanUndo is true because the executor holds the command, yet the command itself answers False
    // both ways, so the stored order must stay as OK left it.
    EXPECT_FALSE(host->Undo());
    EXPECT_FALSE(host->Redo());
    EXPECT_EQ(stored(c.kind, c.group), written);
}

// In Names, Dorte (5) goes on top of Bror (3) and Cilla (4), giving 5:1 3:2 4:3. Groups start from
// 3 in these cases: for the administrator Board (5) gets 3 and Team (4) gets 4. For the manager
// Project (7) gets 3, Team 4 and Board 5. Group 6 reads 3 in both cases, as it is not among the
// groups shown.
const WriteCase kWriteCases[] = {
    // Team: Bror 3, Cilla 4, Dorte 5
    {"Names", ArrangeKind::Names, datatest::kTeam, false, "Bror,Cilla,Dorte", "5:1 3:2 4:3"},
    // Team: Meeting 1, Holiday 2, Travel 3
    {"Types", ArrangeKind::Types, datatest::kTeam, false, "Meeting,Holiday,Travel", "3:1 1:2 2:3"},
    // Groups owned by the administrators' group (1-3, Secret) are neither shown nor moved.
    {"GroupsAdmin", ArrangeKind::Groups, 0, false, "Team,Board", "1:- 2:- 3:- 4:4 5:3 6:3 7:4"},
    {"GroupsManager", ArrangeKind::Groups, 0, true, "Team,Board,Project", "1:- 2:- 3:- 4:4 5:5 6:3 7:3"},
    // Board offers one type and holds no names: nothing to move, nothing written.
    {"EmptyGroupWritesNothing", ArrangeKind::Names, datatest::kBoard, false, "", ""},
    {"SingleType", ArrangeKind::Types, datatest::kBoard, false, "Travel", "3:1"},
};

// The engine comes first in the name, so a failure shows at once which database it belongs to.
INSTANTIATE_TEST_SUITE_P(Arrange, ArrangeWrites, ::testing::Combine(datatest::allEngines(), ::testing::ValuesIn(kWriteCases)),
                         [](const auto& info) {
                             return datatest::engineName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
                         });

// --- a refusal while writing --------------------------------------------------------------------

struct RefusalCase {
    const char* name;
    ArrangeKind kind;
    const char* shown;
    int row; // moved to the top before OK
    int32_t refused;
};

class ArrangeRefusals : public ArrangeDialog, public ::testing::WithParamInterface<std::tuple<Engine, RefusalCase>> {};

// Checks that one refused entry undoes the whole write: the positions, the undo entry and the end
// of the dialog must all be absent.
TEST_P(ArrangeRefusals, EveryPositionAlreadyWrittenIsRolledBack)
{
    const RefusalCase& c = std::get<1>(GetParam());
    start(std::get<0>(GetParam()), datatest::managerSession());
    if (IsSkipped())
        return;
    // The manager may arrange Project and move Bror, Dorte, Meeting and Holiday, but neither
    // Ebba, a name of the administrators, nor Travel, a type of Board, which holds no name.
    for (const char* sql : {
             R"(INSERT INTO "T_Names" ("NameID", "NameText", "NameOwner", "NameColor") VALUES (9, 'Ebba', 1, -1))",
             R"(INSERT INTO "T_MapNames" ("NameID", "GroupID", "Pos") VALUES (3, 7, 1))",
             R"(INSERT INTO "T_MapNames" ("NameID", "GroupID", "Pos") VALUES (5, 7, 2))",
             R"(INSERT INTO "T_MapNames" ("NameID", "GroupID", "Pos") VALUES (9, 7, 3))",
             R"(INSERT INTO "T_MapTypes" ("TypeID", "GroupID", "Pos") VALUES (2, 7, 2))",
             R"(INSERT INTO "T_MapTypes" ("TypeID", "GroupID", "Pos") VALUES (3, 7, 3))"})
        fx.sdb->exec(QString::fromLatin1(sql));
    // Taken after the inserts, so the rows added above belong to the state that must come back.
    const QString before = stored(c.kind, datatest::kProject);
    ASSERT_TRUE(load(c.kind, datatest::kProject));
    EXPECT_EQ(order(), QString::fromLatin1(c.shown));
    // Entries the manager may move come first and are written before the refused one.
    list()->setCurrentRow(c.row);
    // Row 1 goes to the top, so the names are written as Dorte, Bror, Ebba. The first two
    // positions really change before Ebba is refused, and a missing rollback would show up in the
    // comparison.
    press("cmdUpUp");
    const QString moved = order();
    press("cmdOk");
    ASSERT_EQ(host->errors.size(), 1u);
    EXPECT_EQ(host->errors[0].number, com::appErrorNumber(c.refused));
    EXPECT_TRUE(host->done.isEmpty());
    EXPECT_EQ(stored(c.kind, datatest::kProject), before);
    // A command that failed must not be left for the user to undo.
    EXPECT_FALSE(host->executor().CanUndo());
    // The dialog stays open with the user's order.
    EXPECT_TRUE(control->isVisible());
    EXPECT_EQ(order(), moved);
}

// The refused number is turned into the application's error number by appErrorNumber before it is
// compared.
const RefusalCase kRefusalCases[] = {
    {"Names", ArrangeKind::Names, "Bror,Dorte,Ebba", 1, 4291},
    {"Types", ArrangeKind::Types, "Meeting,Holiday,Travel", 1, 4391},
};

INSTANTIATE_TEST_SUITE_P(Arrange, ArrangeRefusals, ::testing::Combine(datatest::allEngines(), ::testing::ValuesIn(kRefusalCases)),
                         [](const auto& info) {
                             return datatest::engineName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
                         });

// --- operations other than arrange --------------------------------------------------------------

class ArrangeEngines : public ArrangeDialog, public ::testing::WithParamInterface<Engine> {};

// Uses delete, which the arrange dialog does not show, and insert, for which the command loads no
// items.
TEST_P(ArrangeEngines, AnotherOperationShowsNothingAndWritesNothing)
{
    start(GetParam());
    if (IsSkipped())
        return;
    const QString before = stored(ArrangeKind::Names, datatest::kTeam);
    EXPECT_FALSE(load(ArrangeKind::Names, datatest::kTeam, TravinLib::ecoDelete));
    EXPECT_EQ(list()->count(), 0);
    // The command loaded its items all the same; executed, it writes nothing.
    ASSERT_EQ(cmd->ItemCount(), 3);
    // Gives each place the key from the opposite end: 0 gets the key of 2, 1 keeps its own, 2 gets
    // that of 0. This is a true reversal as long as a setter leaves the loaded keys alone, which
    // CommandMembersAndOperands checks for names. Without a changed order the unchanged table
    // would prove nothing.
    for (int32_t i = 0; i < 3; ++i)
        cmd->setItemKey(i, cmd->ItemKey(2 - i));
    EXPECT_FALSE(host->Execute(cmd));
    EXPECT_EQ(stored(ArrangeKind::Names, datatest::kTeam), before);

    // Insert loads nothing at all.
    auto fresh = MakeCommand(ArrangeKind::Types);
    fresh->setOperation(TravinLib::ecoInsert);
    fresh->setOperand(QStringLiteral("Root"), RootVariant(fx.root));
    fresh->setOperand(QStringLiteral("GroupID"), com::Variant(datatest::kTeam));
    // Prepare still answers True: having nothing to load is not a failure.
    EXPECT_TRUE(fresh->Prepare());
    EXPECT_EQ(fresh->ItemCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Arrange, ArrangeEngines, datatest::allEngines(), datatest::engineParamName);

// --- layout -------------------------------------------------------------------------------------

TEST_F(ArrangeDialog, LaysItselfOutOnEveryResizeAndKeepsItsMinimum)
{
    start(Engine::Sqlite);
    if (IsSkipped())
        return;
    ASSERT_TRUE(load(ArrangeKind::Names, datatest::kTeam));
    // Three rules of the layout: the button frame sits on the bottom edge, the list ends where the
    // frame begins, and the margins left and right of the list are equal.
    const auto laidOut = [&] {
        EXPECT_EQ(frame()->y() + frame()->height(), control->height());
        EXPECT_EQ(list()->y() + list()->height(), frame()->y());
        EXPECT_EQ(list()->x() * 2 + list()->width(), control->width());
    };
    laidOut();
    // The smallest size is the frame with its margin on both sides, and twice the frame's height.
    const QSize minimum(2 * frame()->x() + frame()->width(), 2 * frame()->height());

    control->resize(40, 30);
    EXPECT_EQ(control->size(), minimum);
    laidOut();
    // Width and height are limited separately: a width above the minimum is kept while the height
    // is raised.
    control->resize(minimum.width() + 10, 20);
    EXPECT_EQ(control->size(), QSize(minimum.width() + 10, minimum.height()));
    laidOut();

    // The columns follow the width: one more for every ten "gM" of list width.
    const int gM = QFontMetrics(control->font()).horizontalAdvance(QStringLiteral("gM"));
    int last = -1;
    for (int columns : {1, 2, 4}) {
        // Two margins plus the wanted columns plus one spare "gM". For two columns the list is
        // about 21 "gM" wide, clear of rounding at 20 and far from the 30 that would make three.
        control->resize(2 * list()->x() + columns * 10 * gM + gM, 300);
        laidOut();
        EXPECT_EQ(control->Columns(), columns);
        EXPECT_GT(control->Columns(), last);
        EXPECT_TRUE(list()->isWrapping());
        // The cells of all columns have to fit side by side, or the list would wrap earlier than
        // Columns() says.
        EXPECT_LE(list()->gridSize().width() * columns, list()->width());
        last = control->Columns();
    }
    // A list narrower than ten "gM" scrolls down one column.
    control->resize(minimum.width(), 300);
    // Whether the minimum width is this narrow depends on the font, so the check runs only when it
    // applies.
    if (list()->width() < 10 * gM) {
        EXPECT_EQ(control->Columns(), 0);
        EXPECT_FALSE(list()->isWrapping());
    }

    // The dialog host sees a sizable control: it takes a size 1.1 times its own.
    const QSize kept = control->size();
    control->resize(kept * 1.1);
    // The same product stands on both sides, so both are rounded alike.
    EXPECT_EQ(control->size(), kept * 1.1);
    EXPECT_TRUE(host->errors.empty());
}

// Loads the same dialog in two hosts that differ only in font size and compares them by the ratio
// that GMRatio gives for the two fonts.
TEST_F(ArrangeDialog, AHostFontTwiceAsWideScalesTheDesignAndTheLayoutFollows)
{
    start(Engine::Sqlite);
    if (IsSkipped())
        return;
    ASSERT_TRUE(load(ArrangeKind::Types, datatest::kTeam));
    const QSize plain = control->size();
    const int frameWidth = frame()->width();

    auto wide = std::make_unique<dlgtest::TestHost>(fx.root);
    QFont font = wide->font();
    font.setPointSizeF(font.pointSizeF() * 2);
    // Set before Load, so that the control meets the larger font when it is loaded.
    wide->setFont(font);
    auto object = MakeControl(ArrangeKind::Types);
    auto* big = dynamic_cast<ctlArrange*>(object.get());
    auto c = MakeCommand(ArrangeKind::Types);
    c->setOperation(TravinLib::ecoUpdate);
    c->setOperand(QStringLiteral("Root"), RootVariant(fx.root));
    c->setOperand(QStringLiteral("GroupID"), com::Variant(datatest::kTeam));
    ASSERT_TRUE(wide->Load(object, c));
    const forms::FontRatio r = forms::GMRatio(host->font(), font);
    // Sizes are whole pixels after scaling, hence the tolerance of 2. The anchoring below is
    // compared exactly, since the layout computes it from the scaled sizes.
    EXPECT_NEAR(big->width(), plain.width() * r.fx, 2);
    EXPECT_NEAR(big->height(), plain.height() * r.fy, 2);
    auto* bigFrame = big->findChild<QFrame*>(QStringLiteral("fraCommands"));
    auto* bigList = big->findChild<QListWidget*>(QStringLiteral("lstArrange"));
    EXPECT_NEAR(bigFrame->width(), frameWidth * r.fx, 2);
    EXPECT_EQ(bigFrame->y() + bigFrame->height(), big->height());
    EXPECT_EQ(bigList->x() * 2 + bigList->width(), big->width());
    EXPECT_EQ(bigList->count(), 3);
}

// --- members, registration, bitmaps -------------------------------------------------------------

TEST_F(ArrangeDialog, CommandMembersAndOperands)
{
    start(Engine::Sqlite);
    if (IsSkipped())
        return;
    auto names = std::make_shared<ArrangeNames>();
    names->setOperation(TravinLib::ecoUpdate);
    names->setOperand(QStringLiteral("Root"), RootVariant(fx.root));
    // Operands are converted: the text "4" is read back as the number 4, and 7.0 as 7.
    names->setOperand(QStringLiteral("GroupID"), com::Variant(QStringLiteral("4")));
    names->setOperand(QStringLiteral("Pos"), com::Variant(7.0));
    // Operand names are case-sensitive. Setting "pos" leaves Pos at 7, and reading "groupid" gives
    // an empty value.
    names->setOperand(QStringLiteral("pos"), com::Variant(99));
    EXPECT_EQ(com::CLng(names->Operand(QStringLiteral("GroupID"))), 4);
    EXPECT_EQ(com::CLng(names->Operand(QStringLiteral("Pos"))), 7);
    EXPECT_TRUE(names->Operand(QStringLiteral("groupid")).isEmpty());
    EXPECT_EQ(datatest::CollectionFixture::errorOf([&] { names->setOperand(QStringLiteral("GroupID"), com::Variant(QStringLiteral("x"))); }), 13);
    // 1e12 is a number but does not fit in 32 bits, so it raises overflow (6), where the text "x"
    // raises a type mismatch (13).
    EXPECT_EQ(datatest::CollectionFixture::errorOf([&] { names->setOperand(QStringLiteral("Pos"), com::Variant(1e12)); }), 6);

    auto xact = fx.root->StartTransaction(false, QStringLiteral("ArrangeTest"));
    EXPECT_TRUE(names->Prepare());
    xact->Done(false, false);
    ASSERT_EQ(names->NameCount(), 3);
    EXPECT_EQ(names->NameText(0), QStringLiteral("Bror"));
    EXPECT_EQ(names->NameKey(2), datatest::kDorte);
    // The key setter writes the new order, never the loaded table.
    names->setNameKey(0, datatest::kDorte);
    EXPECT_EQ(names->NameKey(0), datatest::kBror);
    // Three names are loaded, so 0 to 2 are valid. Index 3 is checked on the getter and -1 on the
    // setter.
    EXPECT_EQ(datatest::CollectionFixture::errorOf([&] { (void)names->NameText(3); }), com::vbeSubscript);
    EXPECT_EQ(datatest::CollectionFixture::errorOf([&] { names->setNameKey(-1, 1); }), com::vbeSubscript);
    EXPECT_FALSE(names->Undo());
    EXPECT_FALSE(names->Redo());
    EXPECT_TRUE(names->Granted());

    const std::tuple<ArrangeKind, const char*, const char*> kinds[] = {
        {ArrangeKind::Names, "PelmoraDlg.ctlArrangeNames", "Resource"},
        {ArrangeKind::Groups, "PelmoraDlg.ctlArrangeGroups", "Group"},
        {ArrangeKind::Types, "PelmoraDlg.ctlArrangeTypes", "Activity Types"},
    };
    for (const auto& [kind, dialogClass, title] : kinds) {
        auto c = MakeCommand(kind);
        EXPECT_EQ(c->DialogClass(), QString::fromLatin1(dialogClass));
        auto object = MakeControl(kind);
        auto* dialog = dynamic_cast<TravinLib::IAppDialog*>(object.get());
        EXPECT_EQ(dialog->Name(), QString::fromLatin1(title));
        EXPECT_TRUE(dialog->Changed());
        EXPECT_EQ(dialog->Notifier(), nullptr);
        // The matching command has to be accepted first; the refusal below then comes from the
        // kind and not from the control.
        dialog->setCommand(c);
        // A command of another kind is refused.
        const ArrangeKind other = kind == ArrangeKind::Groups ? ArrangeKind::Names : ArrangeKind::Groups;
        EXPECT_EQ(datatest::CollectionFixture::errorOf([&] { dialog->setCommand(MakeCommand(other)); }), com::vbeTypeMismatch);
    }
}

// Goes through the class registry by name, where the other tests build the objects directly, so a
// wrong or missing registration shows up here.
TEST(ArrangeRegistration, TheLibraryRegistersTheThreePairs)
{
    // Comes before the controls are created, as Qt needs a QApplication before any widget.
    dlgtest::ApplicationFirst app;
    for (const char* kind : {"Names", "Groups", "Types"}) {
        const QString name = QString::fromLatin1(kind);
        auto cmd = std::dynamic_pointer_cast<ArrangeCommand>(
            com::ClassRegistry::instance().create(QStringLiteral("PelmoraDlg.Arrange") + name));
        ASSERT_NE(cmd, nullptr) << kind;
        // Takes the class name from the command rather than from the loop, so the string a command
        // returns is proved to lead to a control that exists.
        auto control = com::ClassRegistry::instance().create(cmd->DialogClass());
        auto* arrange = dynamic_cast<ctlArrange*>(control.get());
        ASSERT_NE(arrange, nullptr) << kind;
        EXPECT_EQ(cmd->DialogClass(), QStringLiteral("PelmoraDlg.ctlArrange") + name);
        // The pair must fit together: a control of another kind would raise here and fail the
        // test.
        arrange->setCommand(cmd);
    }
}

TEST_F(ArrangeDialog, MoveButtonsShowTheLibrarysBitmaps)
{
    start(Engine::Sqlite);
    if (IsSkipped())
        return;
    ASSERT_TRUE(load(ArrangeKind::Names, datatest::kTeam));
    QList<QImage> pictures;
    for (const char* name : {"cmdDownDown", "cmdDown", "cmdUp", "cmdUpUp"}) {
        auto* button = host->find<QPushButton>(QString::fromLatin1(name));
        ASSERT_FALSE(button->icon().isNull()) << name;
        const QList<QSize> sizes = button->icon().availableSizes();
        // One size means that the icon holds a single bitmap, which is then compared at its own 20
        // by 20 without scaling.
        ASSERT_EQ(sizes.size(), 1) << name;
        EXPECT_EQ(sizes[0], QSize(20, 20)) << name;
        EXPECT_TRUE(button->text().isEmpty());
        pictures << button->icon().pixmap(20, 20).toImage();
    }
    // Compares each of the six pairs, so no two move buttons may share a picture.
    for (int i = 0; i < pictures.size(); ++i)
        for (int j = i + 1; j < pictures.size(); ++j)
            EXPECT_NE(pictures[i], pictures[j]) << i << " " << j;
    // The buttons must show the words themselves, not resource numbers.
    EXPECT_EQ(host->find<QPushButton>(QStringLiteral("cmdOk"))->text(), QStringLiteral("OK"));
    EXPECT_EQ(host->find<QPushButton>(QStringLiteral("cmdCancel"))->text(), QStringLiteral("Cancel"));
    press("cmdCancel");
    EXPECT_EQ(host->done, QStringList{QStringLiteral("Cancel")});
}

// Moves the fifth entry up one place before the picture is taken, so the screen shows a changed
// order with row 3 selected.
TEST_F(ArrangeDialog, ScreenOfEightNames)
{
    start(Engine::Sqlite);
    if (IsSkipped())
        return;
    const int32_t group = groupOf({QStringLiteral("Anna Berg"), QStringLiteral("Bo Lind"), QStringLiteral("Carl Ek"),
                                   QStringLiteral("Dina Holm"), QStringLiteral("Erik Sund"), QStringLiteral("Frida Nyman"),
                                   QStringLiteral("Gustav Ström"), QStringLiteral("Hanna Vik")});
    ASSERT_TRUE(load(ArrangeKind::Names, group));
    EXPECT_EQ(list()->count(), 8);
    list()->setCurrentRow(4);
    press("cmdUp");
    EXPECT_EQ(list()->currentRow(), 3);
    EXPECT_EQ(host->dialog()->Name(), QStringLiteral("Resource"));
    dlgtest::SaveScreen(host.get(), QStringLiteral("ctlArrangeNames"));
}

} // namespace
