// Moving and copying a dragged activity through its waiting dialog, on both engines: a table of
// drags (single, shared answered Yes, No or Cancel, shared dropped on another name, one occurrence,
// copies, reversed times, names left at 0), the run once after the first show, a refusal, the
// undo check and the picture.
#include "data/Events.h"
#include "dialogs/events/MoveEvents.h"
#include "dialogs/events/ctlMoveEvents.h"
#include "dialogs/operands.h"
#include "dialogs/tests/dlgtesthost.h"
#include "dialogs/tests/eventsworld.h"
#include "forms/tests/msgboxscript.h"
#include "forms/widgetobject.h"

#include <QApplication>
#include <QLabel>
#include <gtest/gtest.h>

namespace {

using namespace PelmoraDlg;
using namespace datatest;
using dlgtest::D;
using dlgtest::H;

// Stands for a stored row in the case table. The table is a constant, while the keys are known
// only once the world has started, so idOf turns this into a key at run time.
enum class Row { Dentist, WeeklyBror, WeeklyCilla, Standup };

struct MoveCase {
    const char* name;
    // The command number as setOperation takes it. 2 is ecoDelete, which this command refuses.
    int32_t operation;
    Row row;
    // 0 drags the stored row itself. A higher number drags one occurrence: the weekly row's
    // instance 2 is the one a week after the first.
    int32_t instance;
    // The name the drag began on and the name it was dropped on. Both 0 means the drag stayed
    // within its row, and the stored name is used.
    int32_t n0, n1;
    int from, to;   // new start and stop, hours after D
    int32_t answer; // 0: no question expected
    // What Load must return. False ends the case before the dialog is shown.
    bool ready;
    const char* text; // the rows of this text afterwards, sorted, joined by ", "
    // Written as "name start-stop" in hours after D, with a star on rows that are still shared.
    // Sorting is by text, so "Cilla 179-180" comes before "Cilla 9-10*".
    const char* rows;
    int32_t rulesOfNew; // rule rows of the row the command names afterwards (-1: not checked)
};

class MoveDialog : public ::testing::Test {
protected:
    // GTEST_SKIP leaves this helper but not the test that called it, and host is then still null.
    // Callers therefore have to check IsSkipped() before they go on.
    void start(Engine engine, const TestSession& session = managerSession())
    {
        const std::string skip = w.start(engine, session);
        if (!skip.empty())
            GTEST_SKIP() << skip;
        w.commit();
        host = std::make_unique<dlgtest::TestHost>(w.fx.root);
    }
    // Host and command were both given the world's root, so they are dropped before the world
    // stops. After a skipped start both are null and the resets do nothing.
    void TearDown() override
    {
        host.reset();
        cmd.reset();
        w.stop();
    }
    int32_t idOf(Row r) const
    {
        switch (r) {
        case Row::Dentist:
            return w.dentist;
        case Row::WeeklyBror:
            return w.weeklyRows[0];
        case Row::WeeklyCilla:
            return w.weeklyRows[1];
        case Row::Standup:
            return w.standup;
        }
        return 0;
    }
    // Builds a new command and a new control, fills the operands by name as a drag would, and
    // hands both to the host. The result is returned unchecked because some cases expect False. An
    // hour of 40 becomes D + 40 * H.
    bool load(int32_t operation, int32_t event, int32_t instance, int32_t n0, int32_t n1, int from, int to)
    {
        cmd = std::make_shared<MoveEvents>();
        cmd->setOperation(operation);
        cmd->setOperand(QStringLiteral("Root"), RootVariant(w.fx.root));
        cmd->setOperand(QStringLiteral("EventID"), com::Variant(event));
        cmd->setOperand(QStringLiteral("Instance"), com::Variant(instance));
        cmd->setOperand(QStringLiteral("GroupID"), com::Variant(int32_t{kTeam}));
        // What the drag state knows is only block and times: type and text come from the database.
        cmd->setOperand(QStringLiteral("TypeID"), com::Variant(int32_t{kSpare}));
        cmd->setOperand(QStringLiteral("Text"), com::Variant(QStringLiteral("dragged")));
        cmd->setOperand(QStringLiteral("N0"), com::Variant(n0));
        cmd->setOperand(QStringLiteral("N1"), com::Variant(n1));
        cmd->setOperand(QStringLiteral("T0"), com::Variant(com::OleDate{D + from * H}));
        cmd->setOperand(QStringLiteral("T1"), com::Variant(com::OleDate{D + to * H}));
        return host->Load(forms::MakeWidgetObject<ctlMoveEvents>(), cmd);
    }
    // The host shows the dialog; the queued run follows.
    void show()
    {
        // The second round of event processing delivers what was posted during the first, so the
        // run has finished when the checks begin.
        host->show();
        QApplication::processEvents();
        QApplication::processEvents();
    }

    dlgtest::EventsWorld w;
    std::unique_ptr<dlgtest::TestHost> host;
    // Shared with the host and kept here so that tests can read what loading and running left in
    // it, such as UpdateAll, N0 and EventID.
    std::shared_ptr<MoveEvents> cmd;
};

class MoveTable : public MoveDialog, public ::testing::WithParamInterface<std::tuple<Engine, MoveCase>> {};

TEST_P(MoveTable, RowsAfterTheDrop)
{
    start(std::get<0>(GetParam()));
    if (IsSkipped())
        return;
    const MoveCase& c = std::get<1>(GetParam());
    // Taken before loading, so that a case which stops there can prove that loading wrote nothing.
    const QStringList before = w.all();
    // Has to be in place before load: the question is asked while the dialog loads, not when it is
    // shown.
    forms::ScriptedMessageBoxes boxes;
    if (c.answer)
        boxes.answer(c.answer);
    EXPECT_EQ(load(c.operation, idOf(c.row), c.instance, c.n0, c.n1, c.from, c.to), c.ready);
    // An assertion rather than an expectation, because the request is indexed just below.
    ASSERT_EQ(boxes.requests().size(), c.answer ? 1u : 0u);
    if (c.answer) {
        const forms::MsgBoxRequest& q = boxes.requests()[0];
        EXPECT_EQ(q.buttonSet(), forms::vbYesNoCancel);
        EXPECT_EQ(q.icon(), forms::vbQuestion);
        EXPECT_EQ(q.title, QStringLiteral("Move activity"));
        EXPECT_TRUE(q.prompt.startsWith(QStringLiteral("Do you want to edit the activity for all ressources")));
        // No and Cancel both leave UpdateAll False; what tells them apart is the result of Load.
        EXPECT_EQ(cmd->UpdateAll, c.answer == forms::vbYes);
    }
    // Any operation other than an update gets the copy title, including the delete that is then
    // refused.
    EXPECT_EQ(host->dialog()->Name(), c.operation != TravinLib::ecoUpdate ? QStringLiteral("Copy activity")
                                                                        : QStringLiteral("Move activity"));
    EXPECT_FALSE(host->dialog()->Changed());
    if (!c.ready) {
        EXPECT_EQ(w.all(), before);
        return;
    }
    show();
    // The streamed text is evaluated only when the expectation fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(host->errors.empty()) << host->errors.front().description.toStdString();
    EXPECT_EQ(host->done, QStringList{QStringLiteral("OK")});
    EXPECT_EQ(w.rows(QString::fromUtf8(c.text)).join(QStringLiteral(", ")), QString::fromUtf8(c.rows));
    // Type and text stay those stored.
    EXPECT_EQ(w.scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "T_Events" WHERE "EvtText" = 'dragged' OR "EvtType" = 5)")), 0);
    if (c.rulesOfNew >= 0) {
        EXPECT_EQ(w.rules(cmd->EventID), c.rulesOfNew);
    }

    // The undo check: undo and redo answer False and change nothing.
    const QStringList after = w.all();
    // CanUndo answers True after the run even though Undo and Redo answer False, so the proof that
    // nothing moved is the comparison of the rows.
    EXPECT_TRUE(host->executor().CanUndo());
    EXPECT_FALSE(host->Undo());
    EXPECT_FALSE(host->Redo());
    EXPECT_EQ(w.all(), after);
}

// Dropping a shared row on another name asks nothing: Cilla's 9-10* becomes Alma 9-10 without the
// star, and the other two stay shared. A stop before the start is swapped, so 42 and 40 give
// 40-42. For the second week, 24 * 7 + 11 gives hour 179, and the first Cilla row stays where it
// was.
const MoveCase kMoveCases[] = {
    {"SingleWithinItsRow", 3, Row::Dentist, 0, 0, 0, 40, 41, 0, true, "Dentist", "Bror 40-41", -1},
    {"SingleOntoAnotherName", 3, Row::Dentist, 0, kBror, kAlma, 38, 39, 0, true, "Dentist", "Alma 38-39", -1},
    {"StopBeforeStart", 3, Row::Dentist, 0, kBror, kBror, 42, 40, 0, true, "Dentist", "Bror 40-42", -1},
    {"SharedAnsweredYes", 3, Row::WeeklyBror, 0, 0, 0, 11, 12, forms::vbYes, true, "Weekly planning",
     "Bror 11-12*, Cilla 11-12*, Dorte 11-12*", 1},
    {"SharedAnsweredNo", 3, Row::WeeklyCilla, 0, kCilla, kCilla, 11, 12, forms::vbNo, true, "Weekly planning",
     "Bror 9-10*, Cilla 11-12, Dorte 9-10*", -1},
    {"SharedAnsweredCancel", 3, Row::WeeklyCilla, 0, kCilla, kCilla, 11, 12, forms::vbCancel, false, "", "", -1},
    {"SharedOntoAnotherName", 3, Row::WeeklyCilla, 0, kCilla, kAlma, 9, 10, 0, true, "Weekly planning",
     "Alma 9-10, Bror 9-10*, Dorte 9-10*", -1},
    {"SharedOccurrenceAnsweredNo", 3, Row::WeeklyCilla, 2, kCilla, kCilla, 24 * 7 + 11, 24 * 7 + 12, forms::vbNo, true,
     "Weekly planning", "Bror 9-10*, Cilla 179-180, Cilla 9-10*, Dorte 9-10*", 1},
    {"CopyOfAShared", 4, Row::WeeklyCilla, 0, kCilla, kAlma, 81, 82, 0, true, "Weekly planning",
     "Alma 81-82, Bror 9-10*, Cilla 9-10*, Dorte 9-10*", 0},
    {"CopyOfAnOccurrence", 4, Row::Standup, 3, 0, 0, 58, 59, 0, true, "Standup", "Cilla 58-59, Cilla 8-9", 0},
    {"DeleteIsNotServed", 2, Row::Dentist, 0, 0, 0, 40, 41, 0, false, "", "", -1},
};

INSTANTIATE_TEST_SUITE_P(Moves, MoveTable, ::testing::Combine(allEngines(), ::testing::ValuesIn(kMoveCases)),
                         [](const auto& info) {
                             // Google Test accepts only letters, digits and underscores here and
                             // needs unique names, so a new case needs a name of that kind.
                             return engineName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
                         });

class MoveEngines : public MoveDialog, public ::testing::WithParamInterface<Engine> {};

// Uses a copy on purpose. A repeated move to the same hours would leave the same rows and go
// unnoticed, while a repeated copy would add a second Cilla 40-41.
TEST_P(MoveEngines, ASecondShowDoesNotMoveAgain)
{
    start(GetParam());
    if (IsSkipped())
        return;
    ASSERT_TRUE(load(TravinLib::ecoCopy, w.dentist, 0, kBror, kCilla, 40, 41));
    show();
    EXPECT_EQ(host->done, QStringList{QStringLiteral("OK")});
    host->hide();
    show();
    EXPECT_EQ(host->done, QStringList{QStringLiteral("OK")});
    EXPECT_EQ(w.rows(QStringLiteral("Dentist")), (QStringList{QStringLiteral("Bror 38-39"), QStringLiteral("Cilla 40-41")}));
}

// Loading succeeds for this session; the refusal comes from the run after the show. The error
// reaches the host, the dialog reports Cancel once, and the rows stay as they were.
TEST_P(MoveEngines, ARefusalClosesTheDialogAsCancelled)
{
    start(GetParam(), userSession());
    if (IsSkipped())
        return;
    const QStringList before = w.all();
    // Cilla may not change Bror's holiday (a type her groups do not own).
    ASSERT_TRUE(load(TravinLib::ecoUpdate, w.dentist, 0, 0, 0, 40, 41));
    show();
    ASSERT_EQ(host->errors.size(), 1u);
    EXPECT_EQ(host->errors[0].number, com::appErrorNumber(4591));
    EXPECT_EQ(host->done, QStringList{QStringLiteral("Cancel")});
    EXPECT_EQ(w.all(), before);
}

// Checks the command after loading alone, without a show. The row is Dorte's part of an activity
// shared by three, so the question is asked and needs a scripted answer.
TEST_P(MoveEngines, NamesLeftAtZeroTakeTheStoredName)
{
    start(GetParam());
    if (IsSkipped())
        return;
    forms::ScriptedMessageBoxes boxes;
    boxes.answer(forms::vbNo);
    ASSERT_TRUE(load(TravinLib::ecoUpdate, w.weeklyRows[2], 0, 0, 0, 9, 11));
    EXPECT_EQ(cmd->N0, kDorte);
    EXPECT_EQ(cmd->N1, kDorte);
    EXPECT_EQ(cmd->NameCount(), 3);
    EXPECT_EQ(cmd->TypeID, kMeeting);
    EXPECT_EQ(cmd->Text, QStringLiteral("Weekly planning"));
    EXPECT_EQ(dlgtest::EventsWorld::hours(cmd->T1), 11);
}

// The engine is checked before start, so the other engine is not started for nothing. The label is
// read without calling show(), hence before the queued run.
TEST_P(MoveEngines, ScreenWhileTheDatabaseIsUpdated)
{
    if (GetParam() != Engine::Sqlite)
        GTEST_SKIP() << "one picture";
    start(GetParam());
    if (IsSkipped())
        return;
    ASSERT_TRUE(load(TravinLib::ecoUpdate, w.dentist, 0, 0, 0, 40, 41));
    auto* label = host->find<QLabel>(QStringLiteral("lblPromptWait"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("Updating database. Please wait..."));
    dlgtest::SaveScreen(host.get(), QStringLiteral("ctlMoveEvents"));
}

INSTANTIATE_TEST_SUITE_P(Moves, MoveEngines, allEngines(), engineParamName);

// Operand names match by exact case: "n1" is ignored and N1 keeps the 4 converted from text.
// UpdateAll is no operand at all, so setting it by name has no effect. Execute must reject the
// operation without a Root having been set.
TEST(MoveEventsCommand, OperandsAndAnOperationItDoesNotServe)
{
    auto c = std::make_shared<MoveEvents>();
    c->setOperand(QStringLiteral("N1"), com::Variant(QStringLiteral("4")));
    c->setOperand(QStringLiteral("n1"), com::Variant(int32_t{9}));
    c->setOperand(QStringLiteral("UpdateAll"), com::Variant(true));
    EXPECT_EQ(c->N1, 4);
    EXPECT_EQ(com::CLng(c->Operand(QStringLiteral("N1"))), 4);
    EXPECT_TRUE(c->Operand(QStringLiteral("n1")).isEmpty());
    EXPECT_TRUE(c->Operand(QStringLiteral("UpdateAll")).isEmpty());
    EXPECT_FALSE(c->UpdateAll);
    EXPECT_EQ(c->DialogClass(), QStringLiteral("PelmoraDlg.ctlMoveEvents"));
    EXPECT_FALSE(c->Undo());
    c->setOperation(TravinLib::ecoDelete);
    // Without ADD_FAILURE, an Execute that throws nothing would skip the catch block and let the
    // test pass.
    try {
        c->Execute();
        ADD_FAILURE() << "no error";
    } catch (const com::ComError& e) {
        EXPECT_EQ(e.number(), com::appErrorNumber(1));
        EXPECT_EQ(e.source(), QStringLiteral("MoveEvents"));
        EXPECT_EQ(e.description(), QStringLiteral("Bad command number: 2"));
    }
}

} // namespace
