// The activity command without its dialog, on both engines: name synchronisation as a table of
// stored and selected names, the three deletes, the start and stop order, the operation it does
// not serve, its operands, and the rule of an occurrence changed on its own.
#include "data/Events.h"
#include "dialogs/events/EditEvents.h"
#include "dialogs/operands.h"
#include "dialogs/tests/eventsworld.h"

#include <gtest/gtest.h>

namespace {

using namespace PelmoraDlg;
using namespace datatest;
using dlgtest::D;
using dlgtest::H;

// Holds one world and the one command under test. A test calls start first, since make takes the
// Root operand from the world that start has set up.
class EditEventsTest : public ::testing::Test {
protected:
    // GTEST_SKIP returns from this method only, not from the test that called it. That is why the
    // tests ask IsSkipped right after start and return by themselves.
    void start(Engine engine, const TestSession& session = managerSession())
    {
        const std::string skip = w.start(engine, session);
        if (!skip.empty())
            GTEST_SKIP() << skip;
    }
    void TearDown() override
    {
        // The command holds the world's root as an operand, so it is let go before the world
        // stops.
        cmd.reset();
        w.stop();
    }
    // Replaces the fixture's command with a fresh one, set up through operands by name as a caller
    // without a dialog would do it. Event 0 goes with an insert. Instance 0 addresses the activity
    // as a whole, while a higher number picks one occurrence of a series.
    std::shared_ptr<EditEvents> make(int32_t operation, int32_t event, int32_t instance = 0)
    {
        cmd = std::make_shared<EditEvents>();
        cmd->setOperation(operation);
        cmd->setOperand(QStringLiteral("Root"), RootVariant(w.fx.root));
        cmd->setOperand(QStringLiteral("EventID"), com::Variant(event));
        cmd->setOperand(QStringLiteral("Instance"), com::Variant(instance));
        cmd->setOperand(QStringLiteral("GroupID"), com::Variant(int32_t{kTeam}));
        return cmd;
    }

    dlgtest::EventsWorld w;
    std::shared_ptr<EditEvents> cmd;
};

// --- name synchronisation -----------------------------------------------------------------------

enum class Subject { New, Dentist, Weekly, WeeklyCilla };
// None expects 0 in the rows, Event expects the command's own EventID after the run, and Weekly
// expects the id of w.weekly, whichever row the command names by then.
enum class Key { None, Event, Weekly };

// One line of the table: where the edit starts, which names are switched on or off, and what must
// be stored afterwards. In rows, the numbers are start and stop in hours counted from D, and a
// star marks a row of a shared activity, so "Bror 80-81*" starts at D + 80 * H.
struct SyncCase {
    const char* name;
    Subject subject;
    std::vector<std::pair<int32_t, bool>> picks; // SelectName calls, in order
    const char* rows;                            // rows with the text "Edited", sorted, joined by ", "
    int32_t n0;
    bool shared;                                 // the command's ClusterID afterwards
    Key cluster;                                 // what the rows' EvtCluster holds
};

class SyncTable : public EditEventsTest, public ::testing::WithParamInterface<std::tuple<Engine, SyncCase>> {};

// Runs one edit from Prepare through SelectName to Execute, then compares the command's own state
// with the stored rows, because the two must agree on names, cluster and event id. The text
// "Edited" is what finds the activity's rows again, whatever ids they were given.
TEST_P(SyncTable, RowsClusterAndN0)
{
    start(std::get<0>(GetParam()));
    if (IsSkipped())
        return;
    const SyncCase& c = std::get<1>(GetParam());
    const QStringList before = w.all();
    int32_t event = 0;
    switch (c.subject) {
    case Subject::New:
        break;
    case Subject::Dentist:
        event = w.dentist;
        break;
    case Subject::Weekly:
        event = w.weekly;
        break;
    case Subject::WeeklyCilla:
        // Starts from another row than w.weekly, so the test can tell a cluster that keeps its
        // value from one that takes the id of the row being edited.
        event = w.weeklyRows[1];
        break;
    }
    make(c.subject == Subject::New ? TravinLib::ecoInsert : TravinLib::ecoUpdate, event);
    if (c.subject == Subject::New) {
        // An insert has no stored row to load from, so name, type and times are given before
        // Prepare. This N0 is also why Bror appears in the results of both inserts although their
        // picks never name him.
        cmd->N0 = kBror;
        cmd->TypeID = kMeeting;
        cmd->T0 = D + 80 * H;
        cmd->T1 = D + 81 * H;
    }
    ASSERT_TRUE(cmd->Prepare());
    if (c.subject == Subject::New) {
        // With no stored rule for Prepare to copy, the new activity is handed one here.
        auto rule = w.fx.root->CreateRecurring(PelmoraInterfaces::ermWeekly);
        rule->setCount(4);
        cmd->setRecurring(rule);
    }
    // The order matters, as a name switched on also becomes N0.
    for (auto [name, on] : c.picks)
        cmd->SelectName(name, on);
    cmd->Text = QStringLiteral("Edited");
    // False is the normal answer of a run that wrote its rows; a failing run raises an error
    // instead.
    EXPECT_FALSE(cmd->Execute());

    EXPECT_EQ(w.rows(QStringLiteral("Edited")).join(QStringLiteral(", ")), QString::fromUtf8(c.rows));
    EXPECT_EQ(cmd->N0, c.n0);
    EXPECT_EQ(!cmd->ClusterID().isEmpty(), c.shared);
    EXPECT_EQ(cmd->EventInstance, 0);
    // DISTINCT must leave exactly one value: rows of one activity that disagree on their cluster
    // would give two and stop the test here.
    const auto clusters = w.column(QStringLiteral(R"(SELECT DISTINCT "EvtCluster" FROM "T_Events" WHERE "EvtText" = 'Edited')"));
    ASSERT_EQ(clusters.size(), 1u);
    EXPECT_EQ(clusters[0], c.cluster == Key::Event ? cmd->EventID : c.cluster == Key::Weekly ? w.weekly : 0);
    // The command names a row of the activity, the one of N0 once it is single.
    EXPECT_EQ(w.scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "T_Events" WHERE "EvtID" = %1 AND "EvtText" = 'Edited')")
                           .arg(cmd->EventID)),
              1);
    if (!c.shared) {
        EXPECT_EQ(w.scalar(QStringLiteral(R"(SELECT "EvtName" FROM "T_Events" WHERE "EvtID" = %1)").arg(cmd->EventID)), c.n0);
    }
    // A new activity takes its rule, every row of a new shared one alike.
    if (c.subject == Subject::New) {
        for (int32_t id : w.column(QStringLiteral(R"(SELECT "EvtID" FROM "T_Events" WHERE "EvtText" = 'Edited')")))
            EXPECT_EQ(w.rules(id), 1) << id;
    }
    // The other activities stay as they were.
    for (const QString& line : before) {
        // Lines of the two activities that the cases edit are left out, as their rows may rightly
        // change; any other line must be found again word for word.
        if (!line.contains(QStringLiteral(":Weekly planning:")) && !line.contains(QStringLiteral(":Dentist:"))) {
            EXPECT_TRUE(w.all().contains(line)) << line.toStdString();
        }
    }
}

// In the first case N0 starts as Bror, and the picks move it to Cilla and then Dorte, which gives
// three starred rows and N0 Dorte. Clearing the last name is not taken as a wish for no names:
// both "NothingSelected" cases keep the stored ones. Cutting a shared activity to one name makes
// it single again, with no star and cluster 0.
const SyncCase kSyncCases[] = {
    {"InsertWithThreeNames", Subject::New, {{kCilla, true}, {kDorte, true}}, "Bror 80-81*, Cilla 80-81*, Dorte 80-81*",
     kDorte, true, Key::Event},
    {"InsertWithOneName", Subject::New, {}, "Bror 80-81", kBror, false, Key::None},
    {"SingleRenamed", Subject::Dentist, {{kCilla, true}, {kBror, false}}, "Cilla 38-39", kCilla, false, Key::None},
    {"SecondAddedThirdAddedThenCleared", Subject::Dentist, {{kCilla, true}, {kDorte, true}, {kDorte, false}},
     "Bror 38-39*, Cilla 38-39*", kBror, true, Key::Event},
    {"SingleNothingSelectedKeepsItsName", Subject::Dentist, {{kBror, false}}, "Bror 38-39", kBror, false, Key::None},
    {"ThreeCutToTheKeyRowsName", Subject::Weekly, {{kCilla, false}, {kDorte, false}}, "Bror 9-10", kBror, false, Key::None},
    {"ThreeCutToAnotherName", Subject::Weekly, {{kBror, false}, {kDorte, false}}, "Cilla 9-10", kCilla, false, Key::None},
    {"SharedNothingSelectedKeepsItsNames", Subject::Weekly, {{kBror, false}, {kCilla, false}, {kDorte, false}},
     "Bror 9-10*, Cilla 9-10*, Dorte 9-10*", kBror, true, Key::Event},
    {"SharedFourthNameAdded", Subject::WeeklyCilla, {{kAlma, true}},
     "Alma 9-10*, Bror 9-10*, Cilla 9-10*, Dorte 9-10*", kAlma, true, Key::Weekly},
};

// Combine runs the nine cases on each engine.
INSTANTIATE_TEST_SUITE_P(Sync, SyncTable, ::testing::Combine(allEngines(), ::testing::ValuesIn(kSyncCases)),
                         [](const auto& info) {
                             // Test names must be unique within the suite, so the engine's name
                             // goes in front of the case's.
                             return engineName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
                         });

class EditEventsEngines : public EditEventsTest, public ::testing::WithParamInterface<Engine> {};

// --- deletes ------------------------------------------------------------------------------------

TEST_P(EditEventsEngines, DeleteOfASingleActivity)
{
    start(GetParam());
    if (IsSkipped())
        return;
    make(TravinLib::ecoDelete, w.dentist);
    ASSERT_TRUE(cmd->Prepare());
    EXPECT_FALSE(cmd->Execute());
    EXPECT_TRUE(w.rows(QStringLiteral("Dentist")).isEmpty());
    EXPECT_EQ(w.rows(QStringLiteral("Weekly planning")).size(), 3);
}

TEST_P(EditEventsEngines, DeleteOfOneOccurrenceOfASharedSeriesHidesItForEveryName)
{
    start(GetParam());
    if (IsSkipped())
        return;
    // The delete is asked for through Dorte's row alone, with occurrence 2. The three rows must
    // stay, each with its rule and one new exception, since hiding it in one row only would leave
    // the names with different series.
    make(TravinLib::ecoDelete, w.weeklyRows[2], 2);
    ASSERT_TRUE(cmd->Prepare());
    EXPECT_FALSE(cmd->Execute());
    EXPECT_EQ(w.rows(QStringLiteral("Weekly planning")),
              (QStringList{QStringLiteral("Bror 9-10*"), QStringLiteral("Cilla 9-10*"), QStringLiteral("Dorte 9-10*")}));
    for (int32_t row : w.weeklyRows) {
        EXPECT_EQ(w.exceptions(row), 1) << row;
        EXPECT_EQ(w.rules(row), 1) << row;
    }
}

TEST_P(EditEventsEngines, DeleteOfASharedSeriesRemovesEveryRow)
{
    start(GetParam());
    if (IsSkipped())
        return;
    // Instance is left at 0 here, so the whole series goes, although the command names just one of
    // its rows.
    make(TravinLib::ecoDelete, w.weeklyRows[1]);
    ASSERT_TRUE(cmd->Prepare());
    EXPECT_FALSE(cmd->Execute());
    EXPECT_TRUE(w.rows(QStringLiteral("Weekly planning")).isEmpty());
    // The rules must go with their rows, or they would be left without an activity.
    for (int32_t row : w.weeklyRows)
        EXPECT_EQ(w.rules(row), 0);
    EXPECT_EQ(w.rows(QStringLiteral("Dentist")).size(), 1);
}

// --- start and stop, unserved operations --------------------------------------------------------

TEST_P(EditEventsEngines, StartAfterStopIsStoredSwapped)
{
    start(GetParam());
    if (IsSkipped())
        return;
    make(TravinLib::ecoInsert, 0);
    cmd->N0 = kCilla;
    cmd->TypeID = kMeeting;
    // Start 13 and stop 11 are stored as 11-13, and the command's own T0 and T1 are swapped as
    // well.
    cmd->T0 = D + 13 * H;
    cmd->T1 = D + 11 * H;
    cmd->Text = QStringLiteral("Lunch");
    ASSERT_TRUE(cmd->Prepare());
    cmd->Execute();
    EXPECT_EQ(w.rows(QStringLiteral("Lunch")), QStringList{QStringLiteral("Cilla 11-13")});
    EXPECT_LT(cmd->T0, cmd->T1);

    make(TravinLib::ecoUpdate, w.dentist);
    ASSERT_TRUE(cmd->Prepare());
    EXPECT_EQ(cmd->Text, QStringLiteral("Dentist"));
    // Prepare has loaded the stored row, which starts 38 hours after D. The update then gets 42
    // and 40, and must store 40-42.
    EXPECT_EQ(dlgtest::EventsWorld::hours(cmd->T0), 38);
    cmd->T0 = D + 42 * H;
    cmd->T1 = D + 40 * H;
    cmd->Execute();
    EXPECT_EQ(w.rows(QStringLiteral("Dentist")), QStringList{QStringLiteral("Bror 40-42")});
}

TEST_P(EditEventsEngines, AnOperationItDoesNotServeRaisesAndWritesNothing)
{
    start(GetParam());
    if (IsSkipped())
        return;
    const QStringList before = w.all();
    // Prepare accepts the number and only Execute refuses it. The text is changed in between so
    // that a write would show up in the comparison with the rows from before.
    make(7, w.dentist);
    ASSERT_TRUE(cmd->Prepare());
    cmd->Text = QStringLiteral("Changed");
    try {
        cmd->Execute();
        ADD_FAILURE() << "no error";
    } catch (const com::ComError& e) {
        EXPECT_EQ(e.number(), com::appErrorNumber(1));
        EXPECT_EQ(e.source(), QStringLiteral("EditEvents"));
        EXPECT_EQ(e.description(), QStringLiteral("Bad command number: 7"));
    }
    EXPECT_EQ(w.all(), before);
}

// --- rights -------------------------------------------------------------------------------------

TEST_P(EditEventsEngines, PreparingASharedActivityWithoutTheRightRaises4691)
{
    start(GetParam(), userSession());
    if (IsSkipped())
        return;
    make(TravinLib::ecoUpdate, w.weeklyRows[1]);
    // The refusal comes from Prepare already, before anything can be edited.
    EXPECT_EQ(CollectionFixture::errorOf([&] { cmd->Prepare(); }), com::appErrorNumber(4691));
    EXPECT_FALSE(cmd->MayCreateShared());
    // The user's own single activity prepares.
    make(TravinLib::ecoUpdate, w.workshop);
    EXPECT_TRUE(cmd->Prepare());
    EXPECT_TRUE(cmd->ClusterID().isEmpty());
}

TEST_P(EditEventsEngines, AFailedRunForgetsWhatItLearnt)
{
    start(GetParam(), userSession());
    if (IsSkipped())
        return;
    // Cilla may add for Dorte but may not make a shared activity: the row is added, then refused.
    make(TravinLib::ecoInsert, 0);
    cmd->N0 = kCilla;
    cmd->TypeID = kMeeting;
    cmd->T0 = D + 11 * H;
    cmd->T1 = D + 12 * H;
    cmd->Text = QStringLiteral("Lunch");
    ASSERT_TRUE(cmd->Prepare());
    cmd->SelectName(kDorte, true);
    w.commit();
    {
        // Done is not called on this transaction, so the row added before the refusal does not
        // outlive the block.
        auto xact = w.fx.root->StartTransaction(true, QStringLiteral("test"));
        EXPECT_EQ(CollectionFixture::errorOf([&] { cmd->Execute(); }), com::appErrorNumber(4690));
    }
    // An EventID or ClusterID kept from the failed run would name a row that no longer exists, and
    // the second run would start from it.
    EXPECT_EQ(cmd->EventID, 0);
    EXPECT_TRUE(cmd->ClusterID().isEmpty());
    EXPECT_TRUE(w.rows(QStringLiteral("Lunch")).isEmpty());
    // With the right, the same command runs as if the first run had never been.
    w.use(managerSession());
    {
        auto xact = w.fx.root->StartTransaction(true, QStringLiteral("test"));
        cmd->Execute();
        xact->Done(true, false);
    }
    EXPECT_EQ(w.rows(QStringLiteral("Lunch")), (QStringList{QStringLiteral("Cilla 11-12*"), QStringLiteral("Dorte 11-12*")}));
}

// --- the rule -----------------------------------------------------------------------------------

TEST_P(EditEventsEngines, PrepareCopiesTheStoredRule)
{
    start(GetParam());
    if (IsSkipped())
        return;
    make(TravinLib::ecoUpdate, w.weeklyRows[2]);
    ASSERT_TRUE(cmd->Prepare());
    auto stored = w.fx.root->CreateEvents()->Recurring(w.weeklyRows[2]);
    ASSERT_TRUE(stored && cmd->Recurring());
    // A different object with the same values: the command can change its rule without touching
    // the stored one.
    EXPECT_NE(stored.get(), cmd->Recurring().get());
    EXPECT_EQ(cmd->Recurring()->Mode(), PelmoraInterfaces::ermWeekly);
    EXPECT_EQ(cmd->Recurring()->Count(), 10);
    EXPECT_EQ(cmd->Recurring()->Interval(), 0);
    EXPECT_EQ(cmd->N0, kDorte);
    EXPECT_EQ(cmd->Origin(), 0);
    EXPECT_TRUE(cmd->IsSelected(kBror) && cmd->IsSelected(kCilla) && cmd->IsSelected(kDorte));
    EXPECT_FALSE(cmd->IsSelected(kAlma));
    // Three names are selected, but the one whose row was opened comes first and is also N0.
    EXPECT_EQ(cmd->Selected().First(), kDorte);
    EXPECT_TRUE(cmd->MayCreateShared());
}

TEST_P(EditEventsEngines, AnOccurrenceChangedOnItsOwnTakesNoRule)
{
    start(GetParam());
    if (IsSkipped())
        return;
    // The third week, as an edit of several blocks runs it: no dialog, straight to Execute.
    make(TravinLib::ecoUpdate, w.weekly, 3);
    ASSERT_TRUE(cmd->Prepare());
    // Occurrence 3 lies two weeks after the first: 14 * 24 + 9 = 345 hours from D. Moved by two
    // hours it becomes 347-348, which the rows below must show for the three names.
    EXPECT_EQ(dlgtest::EventsWorld::hours(cmd->T0), 14 * 24 + 9);
    cmd->T0 += 2 * H;
    cmd->T1 += 2 * H;
    cmd->Text = QStringLiteral("Planning moved");
    cmd->Execute();
    EXPECT_EQ(w.rows(QStringLiteral("Planning moved")),
              (QStringList{QStringLiteral("Bror 347-348*"), QStringLiteral("Cilla 347-348*"), QStringLiteral("Dorte 347-348*")}));
    for (int32_t id : w.column(QStringLiteral(R"(SELECT "EvtID" FROM "T_Events" WHERE "EvtText" = 'Planning moved')")))
        EXPECT_EQ(w.rules(id), 0) << id;
    // The series itself keeps its rule in each of its rows; only the replacement goes without.
    for (int32_t row : w.weeklyRows)
        EXPECT_EQ(w.rules(row), 1);
    // The command now names the replacement, which tells where it came from.
    EXPECT_EQ(w.fx.root->CreateClusters()->Origin(com::CLng(cmd->ClusterID())), w.weekly);
}

TEST_P(EditEventsEngines, ASingleSeriesLosesItsRuleWhenTheRuleIsTakenAway)
{
    start(GetParam());
    if (IsSkipped())
        return;
    make(TravinLib::ecoUpdate, w.standup);
    ASSERT_TRUE(cmd->Prepare());
    ASSERT_TRUE(cmd->Recurring());
    EXPECT_EQ(cmd->Recurring()->Mode(), PelmoraInterfaces::ermDaily);
    // A null rule means that the activity no longer repeats, so Execute must remove the stored
    // rule as well.
    cmd->setRecurring(nullptr);
    cmd->Execute();
    EXPECT_EQ(w.rules(w.standup), 0);
}

INSTANTIATE_TEST_SUITE_P(Commands, EditEventsEngines, allEngines(), engineParamName);

// --- operands -----------------------------------------------------------------------------------

TEST(EditEventsOperands, NamesAndConversions)
{
    // No engine or root is needed here, as operands are converted and kept by the command itself.
    // The text "3" and the double 12.0 must both end up as whole numbers.
    auto c = std::make_shared<EditEvents>();
    c->setOperand(QStringLiteral("Instance"), com::Variant(QStringLiteral("3")));
    c->setOperand(QStringLiteral("EventID"), com::Variant(12.0));
    c->setOperand(QStringLiteral("N0"), com::Variant(int32_t{4}));
    c->setOperand(QStringLiteral("T0"), com::Variant(com::OleDate{D + 0.5}));
    c->setOperand(QStringLiteral("Text"), com::Variant(QStringLiteral("Visit")));
    // Operand names are matched by case, and the field's own name EventInstance is not one of
    // them. Both writes are ignored without an error, so the value stays 3 instead of 99 or 98,
    // and reading these names gives Empty.
    c->setOperand(QStringLiteral("instance"), com::Variant(int32_t{99}));
    c->setOperand(QStringLiteral("EventInstance"), com::Variant(int32_t{98}));
    EXPECT_EQ(c->EventInstance, 3);
    EXPECT_EQ(com::CLng(c->Operand(QStringLiteral("Instance"))), 3);
    EXPECT_EQ(com::CLng(c->Operand(QStringLiteral("EventID"))), 12);
    EXPECT_EQ(com::CLng(c->Operand(QStringLiteral("N0"))), 4);
    EXPECT_TRUE(c->Operand(QStringLiteral("T0")).isDate());
    EXPECT_DOUBLE_EQ(com::CDate(c->Operand(QStringLiteral("T0"))), D + 0.5);
    EXPECT_EQ(com::CStr(c->Operand(QStringLiteral("Text"))), QStringLiteral("Visit"));
    EXPECT_TRUE(c->Operand(QStringLiteral("instance")).isEmpty());
    EXPECT_TRUE(c->Operand(QStringLiteral("EventInstance")).isEmpty());
    // The usual Visual Basic numbers: 13 is a type mismatch, for text that is no number, and 6 is
    // an overflow, as 1e12 is beyond the 32-bit limit of 2147483647.
    EXPECT_EQ(CollectionFixture::errorOf([&] { c->setOperand(QStringLiteral("TypeID"), com::Variant(QStringLiteral("x"))); }), 13);
    EXPECT_EQ(CollectionFixture::errorOf([&] { c->setOperand(QStringLiteral("GroupID"), com::Variant(1e12)); }), 6);
    EXPECT_EQ(c->DialogClass(), QStringLiteral("PelmoraDlg.ctlEditEvents"));
    EXPECT_TRUE(c->Granted());
    EXPECT_FALSE(c->Undo());
    EXPECT_FALSE(c->Redo());
    EXPECT_EQ(c->Command().get(), c.get());
    // Selecting twice, or taking out a name not selected, is no error.
    c->SelectName(3, true);
    c->SelectName(3, true);
    c->SelectName(5, false);
    EXPECT_EQ(c->Selected().Count(), 1);
    // N0 was set to 4 as an operand above; selecting 3 has replaced it, and taking out 5 has not
    // changed it.
    EXPECT_EQ(c->N0, 3);
}

} // namespace
