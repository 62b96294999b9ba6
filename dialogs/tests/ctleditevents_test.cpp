// The activity editor driven through its controls, on both engines: the occurrence question, the
// type list, the check marks of the names tree, the repetition part, OK, Delete and Cancel, a
// refused Delete followed by OK, the tree of a user who may not share, the undo check and the
// picture.
#include "data/Clusters.h"
#include "dialogs/events/EditEvents.h"
#include "dialogs/events/ctlEditEvents.h"
#include "dialogs/operands.h"
#include "dialogs/tests/dlgtesthost.h"
#include "dialogs/tests/eventsworld.h"
#include "common/olecolor.h"
#include "common/oledatetime.h"
#include "forms/dateformats.h"
#include "forms/tests/formstesting.h"
#include "forms/tests/msgboxscript.h"
#include "forms/widgetobject.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

using namespace PelmoraDlg;
using namespace datatest;
using dlgtest::D;
using dlgtest::H;

// Fixture that loads ctlEditEvents into a test host, works it through its child widgets and then
// compares the widgets, the EditEvents command shared with the dialog, and the database rows. A
// test calls start() first, then command() and load(), or loadNew() for both, and afterwards
// presses a button and reads host->done, host->errors or w. A test that needs a second dialog
// replaces host and keeps the same world.
class EditorDialog : public ::testing::TestWithParam<Engine> {
protected:
    // Seeds, lets Cilla and Alma stand in Board too (Cilla under two groups), and commits.
    void start(const TestSession& session = managerSession(), const std::function<void()>& more = {})
    {
        // A non-empty text is the reason why this engine can't run here. GTEST_SKIP returns from
        // start() only, so the test body would go on with host still null; that is why the tests
        // ask IsSkipped() right after the call.
        const std::string skip = w.start(GetParam(), session);
        if (!skip.empty())
            GTEST_SKIP() << skip;
        // These two rows give the tree its "Cilla Alma" line under Board. With Cilla under both
        // Team and Board, the check mark test can watch one name change in two places.
        w.fx.exec(QStringLiteral(R"(INSERT INTO "T_MapNames" ("NameID", "GroupID", "Pos") VALUES (4, 5, 1))"));
        w.fx.exec(QStringLiteral(R"(INSERT INTO "T_MapNames" ("NameID", "GroupID", "Pos") VALUES (2, 5, 2))"));
        // Extra seeding runs before the commit and before the host exists, so the dialog meets it
        // as data already there.
        if (more)
            more();
        w.commit();
        host = std::make_unique<dlgtest::TestHost>(w.fx.root);
    }
    // gtest runs this for skipped tests too, so host and cmd may be null and w.stop() may meet a
    // world that was never started. The dialog goes before the command it was loaded with, and
    // both go before the world whose root they were given.
    void TearDown() override
    {
        host.reset();
        cmd.reset();
        w.stop();
    }
    // Builds the command from named operands and keeps it in cmd, so that the test can read what
    // the dialog writes there. Event 0 goes with an insert. Instance 0 names no single occurrence:
    // the tests that open a series with it script no answer.
    std::shared_ptr<EditEvents> command(int32_t operation, int32_t event, int32_t instance = 0)
    {
        cmd = std::make_shared<EditEvents>();
        cmd->setOperation(operation);
        cmd->setOperand(QStringLiteral("Root"), RootVariant(w.fx.root));
        cmd->setOperand(QStringLiteral("EventID"), com::Variant(event));
        cmd->setOperand(QStringLiteral("Instance"), com::Variant(instance));
        cmd->setOperand(QStringLiteral("GroupID"), com::Variant(int32_t{kTeam}));
        return cmd;
    }
    // Puts a new control into the host with the current cmd, so command() must have run before.
    // The occurrence question comes up during this call, and the result is false for an operation
    // the dialog doesn't serve, such as ecoCopy.
    bool load() { return host->Load(forms::MakeWidgetObject<ctlEditEvents>(), cmd); }
    // A new activity for a name, as the drag state makes it.
    bool loadNew(int32_t name, int32_t type, int from, int to)
    {
        // Hours count from D: 12 and 13 give D + 12 * H to D + 13 * H, which w.rows() prints as
        // "12-13". Values of 24 and more fall on later days, so 32 is 8 o'clock on the next day.
        command(TravinLib::ecoInsert, 0);
        cmd->setOperand(QStringLiteral("N0"), com::Variant(name));
        cmd->setOperand(QStringLiteral("TypeID"), com::Variant(type));
        cmd->setOperand(QStringLiteral("T0"), com::Variant(com::OleDate{D + from * H}));
        cmd->setOperand(QStringLiteral("T1"), com::Variant(com::OleDate{D + to * H}));
        return load();
    }

    // Looks a control up by its object name and puts that name into the failure message. EXPECT_NE
    // doesn't stop the test, so a null still goes back to the caller. The local w hides the
    // fixture's world in here.
    template <class T>
    T* find(const char* name) const
    {
        T* w = host->find<T>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QTreeWidget* tree() const { return find<QTreeWidget>("tvwNames"); }
    // Compares the whole text of the top-level items and gives null when none matches; node()
    // passes such a null on, and check() turns it into a failure.
    QTreeWidgetItem* group(const QString& text) const
    {
        for (int i = 0; i < tree()->topLevelItemCount(); ++i)
            if (tree()->topLevelItem(i)->text(0) == text)
                return tree()->topLevelItem(i);
        return nullptr;
    }
    // Searches one group only, because a name that stands in several groups has an item of its own
    // in each of them.
    QTreeWidgetItem* node(const QString& groupText, const QString& name) const
    {
        QTreeWidgetItem* g = group(groupText);
        for (int i = 0; g && i < g->childCount(); ++i)
            if (g->child(i)->text(0) == name)
                return g->child(i);
        return nullptr;
    }
    // "Team[x]: Bror[x] Cilla[ ] ..." for every group.
    QStringList marks() const
    {
        QStringList out;
        for (int i = 0; i < tree()->topLevelItemCount(); ++i) {
            QTreeWidgetItem* g = tree()->topLevelItem(i);
            // Only a full check prints as [x]; a partly checked box would print as [ ], just like
            // a clear one.
            auto mark = [](QTreeWidgetItem* n) {
                return n->text(0) + (n->checkState(0) == Qt::Checked ? QStringLiteral("[x]") : QStringLiteral("[ ]"));
            };
            QString line = mark(g) + QLatin1Char(':');
            for (int j = 0; j < g->childCount(); ++j)
                line += QLatin1Char(' ') + mark(g->child(j));
            out << line;
        }
        return out;
    }
    // The user sets or clears a check box of the tree.
    void check(QTreeWidgetItem* n, bool on)
    {
        // ASSERT_NE returns from this helper only, so the test goes on after the failure.
        // setCheckState emits the tree's itemChanged signal as a click does, but it also works on
        // a disabled tree, so locking has to be tested with isEnabled().
        ASSERT_NE(n, nullptr);
        n->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
    }
    // click() does nothing on a disabled button, so pressing one leaves host->done as it was.
    void press(const char* button) { find<QPushButton>(button)->click(); }
    // Call it after a write. The executor offers an undo, yet Undo() and Redo() both return false
    // and the rows stay exactly as they were written.
    void undoCheck()
    {
        const QStringList now = w.all();
        EXPECT_TRUE(host->executor().CanUndo());
        EXPECT_FALSE(host->Undo());
        EXPECT_FALSE(host->Redo());
        EXPECT_EQ(w.all(), now);
    }

    // Holds the database, the session and the ids of the seeded activities. It has to outlive host
    // and cmd, which were given its root.
    dlgtest::EventsWorld w;
    // Collects what the dialog reports: done, errors and refreshes. Building a new host is how a
    // test starts a second dialog with these empty.
    std::unique_ptr<dlgtest::TestHost> host;
    // Shared with the dialog, so an edit in a control can be seen here before OK is pressed.
    std::shared_ptr<EditEvents> cmd;
};

// --- the occurrence question --------------------------------------------------------------------

TEST_P(EditorDialog, OccurrenceAnsweredYesShowsTheSeries)
{
    start();
    if (IsSkipped())
        return;
    // The question is asked inside load(), so the answer has to be scripted before it.
    forms::ScriptedMessageBoxes boxes;
    boxes.answer(forms::vbYes);
    command(TravinLib::ecoUpdate, w.weekly, 3);
    ASSERT_TRUE(load());
    ASSERT_EQ(boxes.requests().size(), 1u);
    const forms::MsgBoxRequest& q = boxes.requests()[0];
    EXPECT_EQ(q.buttons, forms::vbYesNo | forms::vbQuestion);
    EXPECT_EQ(q.title, QStringLiteral("Activity"));
    EXPECT_EQ(q.prompt, QStringLiteral("Do you want to edit all occurrences of this activity ?\n\nClick 'Yes' to edit all "
                                       "occurrences.\nClick 'No' to edit this occurrence only."));
    // Instance 3 was passed in. Yes sets it back to 0, and the start picker shows the series' own
    // start, D + 9 * H, not that of occurrence 3.
    EXPECT_EQ(cmd->EventInstance, 0);
    EXPECT_EQ(find<QDateTimeEdit>("dtpStart")->dateTime(), common::toDateTime(D + 9 * H));
    // The pickers show the locale's dates, as the main window does.
    EXPECT_EQ(find<QDateTimeEdit>("dtpStart")->displayFormat(), forms::ShortDateTimeFormat());
    auto* repeat = find<QCheckBox>("chkRecurrences");
    EXPECT_TRUE(repeat->isEnabled());
    EXPECT_TRUE(repeat->isChecked());
    EXPECT_TRUE(find<QWidget>("fraRecur")->isVisibleTo(host.get()));
    EXPECT_TRUE(find<QRadioButton>("optRecur(1)")->isChecked());
    EXPECT_EQ(find<QSpinBox>("txtRecurCnt")->value(), 10);
    // The rule's interval shows as its number, as the count does.
    EXPECT_EQ(find<QSpinBox>("txtRecurIval")->text().trimmed(), QStringLiteral("1"));
    EXPECT_TRUE(tree()->isEnabled());
    EXPECT_EQ(find<QLabel>("lblPrompt")->text(), QStringLiteral("Activity"));
    EXPECT_TRUE(find<QPushButton>("cmdRemove")->isEnabled());
    EXPECT_EQ(host->dialog()->Name(), QStringLiteral("Activity"));
    // Changed() is already true after loading, with no edit made, so it doesn't tell whether the
    // user touched anything.
    EXPECT_TRUE(host->dialog()->Changed());
}

TEST_P(EditorDialog, OccurrenceAnsweredNoChangesThatOccurrenceOnly)
{
    start();
    if (IsSkipped())
        return;
    forms::ScriptedMessageBoxes boxes;
    boxes.answer(forms::vbNo);
    command(TravinLib::ecoUpdate, w.standup, 2);
    ASSERT_TRUE(load());
    EXPECT_EQ(cmd->EventInstance, 2);
    // The rule and the names belong to the whole series, so with a single occurrence open the
    // repeat box and the tree are locked and the rule's frame is hidden.
    auto* repeat = find<QCheckBox>("chkRecurrences");
    EXPECT_FALSE(repeat->isEnabled());
    EXPECT_FALSE(repeat->isChecked());
    EXPECT_FALSE(find<QWidget>("fraRecur")->isVisibleTo(host.get()));
    EXPECT_FALSE(tree()->isEnabled());
    // The series starts at hour 8, and its second occurrence is a day later: 24 + 8 = 32.
    EXPECT_EQ(find<QDateTimeEdit>("dtpStart")->dateTime(), common::toDateTime(D + 32 * H));
    find<QPlainTextEdit>("txtText")->setPlainText(QStringLiteral("Standup late"));
    // The stop moves first: 32-33 becomes 32-35 and then 34-35. The other way round the start
    // would stand at 34 with the stop still at 33.
    find<QDateTimeEdit>("dtpStop")->setDateTime(common::toDateTime(D + 35 * H));
    find<QDateTimeEdit>("dtpStart")->setDateTime(common::toDateTime(D + 34 * H));
    press("cmdOK");
    EXPECT_TRUE(host->errors.empty()) << host->errors.front().description.toStdString();
    EXPECT_EQ(host->done, QStringList{QStringLiteral("OK")});
    // The changed occurrence becomes an activity of its own at 34-35. The series keeps its row at
    // 8-9 and its one rule, and holds one exception for the occurrence taken out.
    EXPECT_EQ(w.rows(QStringLiteral("Standup late")), QStringList{QStringLiteral("Cilla 34-35")});
    EXPECT_EQ(w.rows(QStringLiteral("Standup")), QStringList{QStringLiteral("Cilla 8-9")});
    EXPECT_EQ(w.rules(w.standup), 1);
    EXPECT_EQ(w.exceptions(w.standup), 1);
    undoCheck();
}

// --- type list ----------------------------------------------------------------------------------

TEST_P(EditorDialog, ATypeNotOfferedInTheGroupSelectsTheFirst)
{
    start();
    if (IsSkipped())
        return;
    // The command asks for kSpare, which Team doesn't offer. The fallback to index 0 must reach
    // cmd->TypeID as well, or OK would write a type other than the one shown.
    ASSERT_TRUE(loadNew(kBror, kSpare, 12, 13));
    auto* types = find<QComboBox>("cboTypes");
    ASSERT_GT(types->count(), 0);
    EXPECT_EQ(types->currentIndex(), 0);
    EXPECT_EQ(types->currentText(), QStringLiteral("Meeting"));
    EXPECT_EQ(cmd->TypeID, kMeeting);
    auto* swatch = find<QFrame>("shpTypes");
    EXPECT_EQ(swatch->palette().color(QPalette::Window), common::toQColor(16711680));
    // The swatch frames the list evenly: it begins 3 pixels above, and the 6 extra pixels of
    // height leave 3 below.
    EXPECT_EQ(swatch->y(), types->y() - 3);
    EXPECT_EQ(swatch->height(), types->height() + 6);
    // Choosing another type colours the swatch and sets the command's type.
    types->setCurrentIndex(types->findText(QStringLiteral("Holiday")));
    EXPECT_EQ(cmd->TypeID, kHoliday);
    EXPECT_EQ(swatch->palette().color(QPalette::Window), common::toQColor(65280));
    // An insert has its own prompt, and Delete is off because there is no stored activity yet.
    EXPECT_EQ(find<QLabel>("lblPrompt")->text(), QStringLiteral("New activity:"));
    EXPECT_FALSE(find<QPushButton>("cmdRemove")->isEnabled());
}

// --- typing and the layout ---------------------------------------------------------------------

// A day typed into a picker after a click replaces the day digit by digit, also where the first
// digit alone makes a stop before the start: the dialog checks no field itself.
TEST_P(EditorDialog, ADayTypedAfterAClickIsTakenDigitByDigit)
{
    start();
    if (IsSkipped())
        return;
    ASSERT_TRUE(loadNew(kBror, kMeeting, 12, 13));
    host->show();
    QApplication::processEvents();
    auto* stop = find<QDateTimeEdit>("dtpStop");
    const QDate startDay = find<QDateTimeEdit>("dtpStart")->date();
    // The start has to lie after the 1st and before the 19th for this test to mean anything.
    // Typing 1 puts the stop on the 1st, before the start on the 14th; only the 9 makes it the
    // 19th. A dialog that corrected the stop after the first digit would spoil the second.
    ASSERT_EQ(startDay.day(), 14);
    auto* line = stop->findChild<QLineEdit*>();
    ASSERT_NE(line, nullptr);
    stop->setFocus();
    // One digit's width plus 2 pixels lands just behind the first digit, so the click picks the
    // day section and the keys go there.
    QTest::mouseClick(line, Qt::LeftButton, Qt::NoModifier, QPoint(line->fontMetrics().horizontalAdvance(QLatin1Char('1')) + 2, line->height() / 2));
    QApplication::processEvents();
    QTest::keyClicks(line, QStringLiteral("19"));
    QApplication::processEvents();
    EXPECT_EQ(stop->date(), QDate(startDay.year(), startDay.month(), 19)) << stop->text().toStdString();
    // The typed day must arrive in the command too, not only in the picker.
    EXPECT_EQ(common::toDateTime(cmd->T1).date().day(), 19);
}

// The names list shows whole rows, none cut at its bottom edge.
TEST_P(EditorDialog, TheNamesListShowsWholeRows)
{
    start();
    if (IsSkipped())
        return;
    ASSERT_TRUE(loadNew(kBror, kMeeting, 12, 13));
    host->show();
    QApplication::processEvents();
    QTreeWidget* names = tree();
    // The viewport's height must be a multiple of one row's. With rows of 17 pixels a height of
    // 170 leaves 0, while 175 leaves 5 and shows a slice of an eleventh row.
    const int row = names->sizeHintForRow(0);
    ASSERT_GT(row, 0);
    EXPECT_EQ(names->viewport()->height() % row, 0) << names->viewport()->height() << " / " << row;
    EXPECT_LT(names->geometry().bottom(), find<QWidget>("fraRecur")->y());
    // The list is joined into one string so that a failure prints which controls are cut.
    EXPECT_EQ(forms::testing::CutControls(*host).join(QStringLiteral("; ")).toStdString(), "");
}

// --- check marks --------------------------------------------------------------------------------

TEST_P(EditorDialog, CheckMarksFollowTheSelectionUnderEveryGroup)
{
    start();
    if (IsSkipped())
        return;
    ASSERT_TRUE(loadNew(kBror, kMeeting, 12, 13));
    EXPECT_TRUE(tree()->isEnabled());
    // A group's box is set only when all its names are, so Bror alone leaves Team clear.
    EXPECT_EQ(marks(), (QStringList{QStringLiteral("Team[ ]: Bror[x] Cilla[ ] Dorte[ ]"),
                                    QStringLiteral("Board[ ]: Cilla[ ] Alma[ ]"), QStringLiteral("Project[ ]:")}));
    EXPECT_EQ(tree()->currentItem(), node(QStringLiteral("Team"), QStringLiteral("Bror")));
    EXPECT_TRUE(group(QStringLiteral("Team"))->isExpanded());
    EXPECT_FALSE(group(QStringLiteral("Board"))->isExpanded());

    // Marking a group selects each name in it. Cilla's second item under Board follows, but Board
    // stays clear because Alma is missing. N0 ends on Dorte, the last name of the group.
    check(group(QStringLiteral("Team")), true);
    EXPECT_EQ(marks(), (QStringList{QStringLiteral("Team[x]: Bror[x] Cilla[x] Dorte[x]"),
                                    QStringLiteral("Board[ ]: Cilla[x] Alma[ ]"), QStringLiteral("Project[ ]:")}));
    EXPECT_EQ(cmd->N0, kDorte);
    EXPECT_TRUE(cmd->IsSelected(kBror) && cmd->IsSelected(kCilla) && cmd->IsSelected(kDorte));

    // Clearing Cilla under Board clears her under Team as well, and Team loses its own mark
    // because it is no longer complete.
    check(node(QStringLiteral("Board"), QStringLiteral("Cilla")), false);
    EXPECT_EQ(marks(), (QStringList{QStringLiteral("Team[ ]: Bror[x] Cilla[ ] Dorte[x]"),
                                    QStringLiteral("Board[ ]: Cilla[ ] Alma[ ]"), QStringLiteral("Project[ ]:")}));
    EXPECT_FALSE(cmd->IsSelected(kCilla));

    // Alma is marked under Board and Cilla under Team, and together they complete both groups,
    // though neither group's box was touched. N0 moves to Cilla, the name marked last.
    check(node(QStringLiteral("Board"), QStringLiteral("Alma")), true);
    check(node(QStringLiteral("Team"), QStringLiteral("Cilla")), true);
    EXPECT_EQ(marks(), (QStringList{QStringLiteral("Team[x]: Bror[x] Cilla[x] Dorte[x]"),
                                    QStringLiteral("Board[x]: Cilla[x] Alma[x]"), QStringLiteral("Project[ ]:")}));
    EXPECT_EQ(cmd->N0, kCilla);

    // An empty group's mark stays clear.
    check(group(QStringLiteral("Project")), true);
    // "All names are marked" would hold for a group with no names, so the empty group needs a case
    // of its own.
    EXPECT_EQ(group(QStringLiteral("Project"))->checkState(0), Qt::Unchecked);

    find<QPlainTextEdit>("txtText")->setPlainText(QStringLiteral("All hands"));
    press("cmdOK");
    EXPECT_EQ(host->done, QStringList{QStringLiteral("OK")});
    // One row is written for each selected name. The star appears with these four sharers and is
    // absent where a test saves a single name.
    EXPECT_EQ(w.rows(QStringLiteral("All hands")),
              (QStringList{QStringLiteral("Alma 12-13*"), QStringLiteral("Bror 12-13*"), QStringLiteral("Cilla 12-13*"),
                           QStringLiteral("Dorte 12-13*")}));
    undoCheck();
}

TEST_P(EditorDialog, AUserWhoMayNotShareSeesTheTreeDisabled)
{
    start(userSession());
    if (IsSkipped())
        return;
    ASSERT_TRUE(loadNew(kCilla, kMeeting, 12, 13));
    // Only the sharing part is locked for this session; repetition stays open, and OK still writes
    // the one row for Cilla.
    EXPECT_FALSE(tree()->isEnabled());
    EXPECT_TRUE(find<QCheckBox>("chkRecurrences")->isEnabled());
    find<QPlainTextEdit>("txtText")->setPlainText(QStringLiteral("Own"));
    press("cmdOK");
    EXPECT_EQ(w.rows(QStringLiteral("Own")), QStringList{QStringLiteral("Cilla 12-13")});
}

// --- repetition ---------------------------------------------------------------------------------

TEST_P(EditorDialog, TheRepeatBoxAndTheRule)
{
    start();
    if (IsSkipped())
        return;
    command(TravinLib::ecoUpdate, w.dentist);
    ASSERT_TRUE(load());
    auto* repeat = find<QCheckBox>("chkRecurrences");
    auto* interval = find<QSpinBox>("txtRecurIval");
    auto* count = find<QSpinBox>("txtRecurCnt");
    EXPECT_FALSE(repeat->isChecked());
    EXPECT_FALSE(cmd->Recurring());
    // The height and the refresh count before the frame opens are the baseline for the checks
    // below.
    const int shortHeight = host->control()->height();
    const int refreshes = host->refreshes;

    // Ticking the box creates a rule at once, weekly by default, and the frame's controls are
    // filled from it.
    repeat->click();
    ASSERT_TRUE(cmd->Recurring());
    EXPECT_EQ(cmd->Recurring()->Mode(), PelmoraInterfaces::ermWeekly);
    EXPECT_TRUE(find<QRadioButton>("optRecur(1)")->isChecked());
    EXPECT_TRUE(find<QWidget>("fraRecur")->isVisibleTo(host.get()));
    EXPECT_EQ(count->value(), cmd->Recurring()->Count());
    EXPECT_EQ(interval->value(), 1);
    // A new series shows its rule's interval, not an empty box.
    EXPECT_EQ(interval->text().trimmed(), QStringLiteral("1"));
    EXPECT_EQ(find<QLabel>("lblRecurIval1")->text(), QStringLiteral("Repeat every "));
    EXPECT_EQ(find<QLabel>("lblRecurIval2")->text(), QStringLiteral(" . week  "));
    EXPECT_EQ(find<QLabel>("lblRecurCnt1")->text(), QStringLiteral("Repeat "));
    EXPECT_EQ(find<QLabel>("lblRecurCnt2")->text(), QStringLiteral(" times"));
    EXPECT_GT(host->control()->height(), shortHeight);
    EXPECT_GT(host->refreshes, refreshes);
    auto* commands = find<QWidget>("fraCommands");
    // QRect::bottom() is the last row inside the rectangle, so + 1 puts the buttons directly under
    // the frame with no gap.
    EXPECT_EQ(commands->y(), find<QWidget>("fraRecur")->geometry().bottom() + 1);

    // The boxes write into the rule; changed to 1, an interval of 0, the box shows every period
    // as an empty box.
    interval->setValue(3);
    // The box counts from 1 and the rule from 0: 3 in the box is Interval() 2, and 1 is Interval()
    // 0.
    EXPECT_EQ(cmd->Recurring()->Interval(), 2);
    interval->setValue(1);
    EXPECT_EQ(cmd->Recurring()->Interval(), 0);
    EXPECT_EQ(interval->text().trimmed(), QString());
    count->setValue(6);
    EXPECT_EQ(cmd->Recurring()->Count(), 6);
    // Letters change nothing; a box emptied takes its value back.
    count->setFocus();
    // With everything selected, an accepted key would replace the 6. Letters are refused, so the
    // selection and the value survive.
    count->selectAll();
    QTest::keyClicks(count, QStringLiteral("ab"));
    EXPECT_EQ(count->value(), 6);
    count->clear();
    count->clearFocus();
    QTest::keyClick(count, Qt::Key_Enter);
    EXPECT_EQ(count->value(), 6);
    EXPECT_EQ(cmd->Recurring()->Count(), 6);

    // The same mode keeps the rule; another starts a new one.
    const auto weekly = cmd->Recurring();
    // The pointer is compared, not the fields, because a new rule with equal values would still
    // have lost what the user set, here the count of 6.
    find<QRadioButton>("optRecur(1)")->click();
    EXPECT_EQ(cmd->Recurring(), weekly);
    EXPECT_EQ(count->value(), 6);
    find<QRadioButton>("optRecur(2)")->click();
    ASSERT_TRUE(cmd->Recurring());
    EXPECT_NE(cmd->Recurring(), weekly);
    EXPECT_EQ(cmd->Recurring()->Mode(), PelmoraInterfaces::ermMonthly);
    // After a change of mode the box has to show the new rule's count, not the one left from the
    // old rule.
    EXPECT_EQ(count->value(), cmd->Recurring()->Count());
    EXPECT_EQ(find<QLabel>("lblRecurIval2")->text(), QStringLiteral(" . month  "));

    // Hiding drops the rule and the height.
    repeat->click();
    EXPECT_FALSE(cmd->Recurring());
    EXPECT_EQ(host->control()->height(), shortHeight);

    repeat->click();
    count->setValue(4);
    press("cmdOK");
    EXPECT_EQ(host->done, QStringList{QStringLiteral("OK")});
    // Rules were created, replaced and dropped while the dialog was open, yet only the one in
    // place at OK is stored, with the 4 from the count box.
    EXPECT_EQ(w.rules(w.dentist), 1);
    EXPECT_EQ(w.scalar(QStringLiteral(R"(SELECT "RecurInst" FROM "T_Recurring" WHERE "RecurEvent" = %1 AND "RecurType" = 2)")
                           .arg(w.dentist)),
              4);
}

// --- OK, Delete, Cancel -------------------------------------------------------------------------

TEST_P(EditorDialog, DeleteOfASeriesAndOfOneOccurrence)
{
    start();
    if (IsSkipped())
        return;
    {
        // The script lives in its own block, so its answer is gone before the second half sets
        // another.
        forms::ScriptedMessageBoxes boxes;
        boxes.answer(forms::vbNo);
        command(TravinLib::ecoUpdate, w.weeklyRows[1], 2);
        ASSERT_TRUE(load());
        press("cmdRemove");
        EXPECT_EQ(host->done, QStringList{QStringLiteral("OK")});
        // Deleting one occurrence removes no row. All three names keep theirs, and each row gets
        // one exception, although the dialog was opened from the second row only.
        EXPECT_EQ(w.rows(QStringLiteral("Weekly planning")).size(), 3);
        for (int32_t row : w.weeklyRows)
            EXPECT_EQ(w.exceptions(row), 1);
        undoCheck();
    }
    // The old host is destroyed before the new one is built; the assignment alone would build the
    // new one first and have both alive for a moment.
    host.reset();
    host = std::make_unique<dlgtest::TestHost>(w.fx.root);
    {
        forms::ScriptedMessageBoxes boxes;
        boxes.answer(forms::vbYes);
        // Occurrence 4 of the same row is opened, but Yes widens the delete to the series, so the
        // rows of all three names go.
        command(TravinLib::ecoUpdate, w.weeklyRows[1], 4);
        ASSERT_TRUE(load());
        press("cmdRemove");
        EXPECT_EQ(host->done, QStringList{QStringLiteral("OK")});
        EXPECT_TRUE(w.rows(QStringLiteral("Weekly planning")).isEmpty());
        undoCheck();
    }
}

TEST_P(EditorDialog, ARefusedDeleteKeepsTheUpdateForTheNextOK)
{
    start(userSession());
    if (IsSkipped())
        return;
    // Cilla opens Bror's holiday, which she may not delete.
    command(TravinLib::ecoUpdate, w.dentist);
    ASSERT_TRUE(load());
    find<QPlainTextEdit>("txtText")->setPlainText(QStringLiteral("Dentist, late"));
    press("cmdRemove");
    // A refused delete reports one error and leaves done empty, so the dialog stays open with the
    // user's text and the row is untouched.
    ASSERT_EQ(host->errors.size(), 1u);
    EXPECT_EQ(host->errors[0].number, com::appErrorNumber(4592));
    EXPECT_TRUE(host->done.isEmpty());
    // The command must be back on update here. If it stayed on delete, the OK below would remove
    // the activity instead of saving the text.
    EXPECT_EQ(cmd->Operation(), TravinLib::ecoUpdate);
    EXPECT_EQ(find<QPlainTextEdit>("txtText")->toPlainText(), QStringLiteral("Dentist, late"));
    EXPECT_EQ(w.rows(QStringLiteral("Dentist")), QStringList{QStringLiteral("Bror 38-39")});
    // The right is granted meanwhile: OK updates, it does not delete.
    w.use(managerSession());
    press("cmdOK");
    // The count is still 1, the error from the refused delete, so OK added none.
    EXPECT_EQ(host->errors.size(), 1u);
    EXPECT_EQ(host->done, QStringList{QStringLiteral("OK")});
    EXPECT_EQ(w.rows(QStringLiteral("Dentist, late")), QStringList{QStringLiteral("Bror 38-39")});
}

TEST_P(EditorDialog, CancelWritesNothing)
{
    start();
    if (IsSkipped())
        return;
    // The snapshot is taken after seeding, so it can be compared with the rows after Cancel.
    const QStringList before = w.all();
    command(TravinLib::ecoUpdate, w.weekly);
    ASSERT_TRUE(load());
    find<QPlainTextEdit>("txtText")->setPlainText(QStringLiteral("Changed"));
    // Text, names and rule are all changed, so that each part of the command differs from the
    // database when Cancel is pressed.
    check(node(QStringLiteral("Team"), QStringLiteral("Dorte")), false);
    find<QCheckBox>("chkRecurrences")->click();
    press("cmdCancel");
    EXPECT_EQ(host->done, QStringList{QStringLiteral("Cancel")});
    EXPECT_EQ(w.all(), before);
    // Cancel leaves nothing on the executor, so the user gets no undo for an edit that never
    // happened.
    EXPECT_FALSE(host->executor().CanUndo());
}

TEST_P(EditorDialog, TheTextHoldsTheColumnsSizeAndAnUnservedOperationIsNotReady)
{
    start();
    if (IsSkipped())
        return;
    ASSERT_TRUE(loadNew(kBror, kMeeting, 12, 13));
    auto* text = find<QPlainTextEdit>("txtText");
    // 300 characters are more than the limit, so the box cuts them to kMaxText, and the command
    // has to hold the same cut text.
    text->setPlainText(QString(300, QLatin1Char('x')));
    EXPECT_EQ(text->toPlainText().size(), ctlEditEvents::kMaxText);
    EXPECT_EQ(cmd->Text.size(), ctlEditEvents::kMaxText);

    host.reset();
    host = std::make_unique<dlgtest::TestHost>(w.fx.root);
    // A valid activity is given, so it is the copy operation that makes load() return false.
    command(TravinLib::ecoCopy, w.dentist);
    EXPECT_FALSE(load());
}

TEST_P(EditorDialog, ScreenOfASharedWeeklyActivity)
{
    // Skipped in the test body itself, this returns from the test at once and start() never runs.
    if (GetParam() != Engine::Sqlite)
        GTEST_SKIP() << "one picture";
    // "Weekly planning" of Bror and Cilla: Dorte leaves it.
    start(managerSession(), [&] {
        // An array with one element, at index 1, holding the name to remove. The lambda runs
        // inside start(), when w.fx.root and w.weekly are already set.
        com::SafeArray dorte = com::SafeArray::vector(1, 1);
        dorte.at(1) = com::Variant(int32_t{kDorte});
        w.fx.root->CreateClusters()->RemoveNames(w.weekly, com::Variant(std::move(dorte)));
    });
    if (IsSkipped())
        return;
    command(TravinLib::ecoUpdate, w.weekly);
    ASSERT_TRUE(load());
    // Dorte was removed before the commit, so she is clear and Team with her, while Cilla shows as
    // marked in both of her groups.
    EXPECT_EQ(marks(), (QStringList{QStringLiteral("Team[ ]: Bror[x] Cilla[x] Dorte[ ]"),
                                    QStringLiteral("Board[ ]: Cilla[x] Alma[ ]"), QStringLiteral("Project[ ]:")}));
    EXPECT_TRUE(find<QWidget>("fraRecur")->isVisibleTo(host.get()));
    EXPECT_EQ(find<QPlainTextEdit>("txtText")->toPlainText(), QStringLiteral("Weekly planning"));
    EXPECT_EQ(find<QComboBox>("cboTypes")->currentText(), QStringLiteral("Meeting"));
    host->show();
    QTest::qWait(50); // the tree lays out its rows and scroll bar
    dlgtest::SaveScreen(host.get(), QStringLiteral("ctlEditEvents"));
}

// Runs each test above once for every engine that allEngines() gives, with engineParamName
// supplying the suffix of the test's name.
INSTANTIATE_TEST_SUITE_P(Editor, EditorDialog, allEngines(), engineParamName);

} // namespace
