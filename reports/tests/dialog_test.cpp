// The search dialog on the main program's seeded Easter week: its lists, the search, picking a
// row with Enter and by double click, Clear, the column widths kept per user, errors through the
// host, the layout's minimum and the Print button without a printer.
#include "common/oledatetime.h"
#include "dialogs/tests/dlgtesthost.h"
#include "forms/tests/formstesting.h"
#include "forms/widgetobject.h"
#include "printer/printer.h"
#include "platform/registry/usersettings.h"
#include "reports/RepDefault.h"
#include "reports/ctlRepDefault.h"
#include "reports/tests/reporttesting.h"
#include "forms/tests/modalscript.h"
#include "shell/commands/frmDialogs.h"
#include "shell/tests/mainwindow/mainwindowfixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using PelmoraRpt::RepDefault;
using mainwindowtest::at;

// Fixture that puts the search dialog in a test host on top of the main window's seeded data. A
// test calls load() first, since the helpers look up their controls through the host it makes, and
// then drives the dialog through its widgets and reads the outcome from cmd and from the host's
// done and errors.
class SearchDialogTest : public mainwindowtest::MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        backend = std::make_unique<printer::TestPrinterBackend>(std::vector<printer::DeviceInfo>{rpttest::A4Portrait600()});
        // The scope refers to the backend, so the backend has to exist first and outlive it.
        scope = std::make_unique<printer::ScopedPrinterBackend>(*backend);
    }
    void TearDown() override
    {
        // The dialog goes first, while its printers and the base fixture's database root are still
        // there.
        host.reset();
        scope.reset();
        MainWindowTest::TearDown();
    }

    // Makes a fresh command and host and returns what the host's Load answered. The command gets
    // its root and group before loading, because the dialog fills its lists and chooses the group
    // from them. Group 0 stands for all groups.
    bool load(int32_t groupId = 0, bool withPrinter = true)
    {
        cmd = std::make_shared<RepDefault>();
        cmd->setOperand(QStringLiteral("Root"), com::Variant(com::ObjectPtr(root)));
        cmd->setOperand(QStringLiteral("GroupID"), com::Variant(groupId));
        if (withPrinter)
            cmd->Operand(QStringLiteral("Printer"));
        host = std::make_unique<dlgtest::TestHost>(root);
        host->resize(760, 420);
        const bool ready = host->Load(forms::MakeWidgetObject<PelmoraRpt::ctlRepDefault>(), cmd);
        host->show();
        // Enter and Esc are the window's keys: the window is the active one, as in use.
        QApplication::setActiveWindow(host.get());
        QApplication::processEvents();
        return ready;
    }
    template <class T>
    T* find(const char* name) { return host->find<T>(QString::fromLatin1(name)); }
    QTableView* grid() { return find<QTableView>("grdReport"); }
    QStringList items(const char* combo)
    {
        QStringList out;
        for (int i = 0; i < find<QComboBox>(combo)->count(); ++i)
            out << find<QComboBox>(combo)->itemText(i);
        return out;
    }
    // The focus is moved and its events are handled before the key is sent, because the dialog
    // treats Enter differently in the grid and elsewhere. The second round of events lets the
    // search or the pick finish before the test looks.
    void pressEnterIn(QWidget* w)
    {
        w->setFocus();
        QApplication::processEvents();
        QTest::keyClick(w, Qt::Key_Return);
        QApplication::processEvents();
    }
    // Searches from 1 March to 30 April by way of the pickers and checks that the command follows
    // them at once. The group and the search text chosen earlier still narrow the result.
    void findAll()
    {
        // A period around the seeded week, chosen in the pickers.
        find<QDateTimeEdit>("dtpFrom")->setDateTime(common::toDateTime(at(3, 1)));
        find<QDateTimeEdit>("dtpTo")->setDateTime(common::toDateTime(at(4, 30)));
        EXPECT_EQ(cmd->IvalT0, at(3, 1));
        EXPECT_EQ(cmd->IvalT1, at(4, 30));
        QTest::mouseClick(find<QPushButton>("cmdFind"), Qt::LeftButton);
        QApplication::processEvents();
    }

    // The search of findAll in a dialog the program's host shows.
    void findAllIn(QWidget& window)
    {
        // Here the controls are looked up in the given window, since there is no test host to ask.
        window.findChild<QDateTimeEdit*>(QStringLiteral("dtpFrom"))->setDateTime(common::toDateTime(at(3, 1)));
        window.findChild<QDateTimeEdit*>(QStringLiteral("dtpTo"))->setDateTime(common::toDateTime(at(4, 30)));
        QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("cmdFind")), Qt::LeftButton);
        QApplication::processEvents();
    }

    // Declared before the scope that refers to it, so that it is also destroyed after it.
    std::unique_ptr<printer::TestPrinterBackend> backend;
    std::unique_ptr<printer::ScopedPrinterBackend> scope;
    std::shared_ptr<RepDefault> cmd;
    std::unique_ptr<dlgtest::TestHost> host;
};

TEST_F(SearchDialogTest, ListsLeaveOutTheStandardGroupsAndTheSuperUser)
{
    ASSERT_TRUE(load(key[QStringLiteral("Sales")]));
    EXPECT_EQ(host->dialog()->Name(), QStringLiteral("Search"));
    // Filling the lists and selecting the group while loading must not count as a change by the
    // user.
    EXPECT_FALSE(host->dialog()->Changed());
    EXPECT_EQ(items("cboGroups"), (QStringList{QStringLiteral("(All groups)"), QStringLiteral("Sales"), QStringLiteral("Workshop")}));
    EXPECT_EQ(find<QComboBox>("cboGroups")->currentText(), QStringLiteral("Sales"));
    const QStringList names = items("cboNames");
    EXPECT_EQ(names.first(), QStringLiteral("(All resources)"));
    EXPECT_TRUE(names.contains(QStringLiteral("Anna Berg")));
    EXPECT_TRUE(names.contains(QStringLiteral("Meeting room")));
    EXPECT_FALSE(names.contains(QStringLiteral("Erik Gran")));
    EXPECT_EQ(cmd->GroupText, QStringLiteral("Sales"));
    // The default period: a year back from the pinned clock.
    EXPECT_EQ(cmd->IvalT1, mainwindowtest::clockAt());
    EXPECT_TRUE(find<QPushButton>("cmdPrint")->isEnabled());
}

TEST_F(SearchDialogTest, AStandardGroupLeavesAllGroupsSelected)
{
    // Group 3 is a standard group and so has no entry in the list. The selection stays on the
    // first entry and the command's group becomes 0, so the list and the search agree.
    ASSERT_TRUE(load(3));
    EXPECT_EQ(find<QComboBox>("cboGroups")->currentIndex(), 0);
    EXPECT_EQ(cmd->GroupID, 0);
}

TEST_F(SearchDialogTest, EnterOnAFoundRowPicksItAndEnterElsewhereSearches)
{
    ASSERT_TRUE(load(key[QStringLiteral("Sales")]));
    find<QLineEdit>("txtSelect")->setText(QStringLiteral("Nordlys"));
    EXPECT_EQ(cmd->MatchText, QStringLiteral("Nordlys"));
    // The period is set on the command itself here, past the pickers, and the search started by
    // Enter uses it.
    cmd->IvalT0 = at(3, 1);
    cmd->IvalT1 = at(4, 30);
    pressEnterIn(find<QLineEdit>("txtSelect"));
    // Enter in the text box has searched and not picked: the host has not been told to close.
    EXPECT_TRUE(host->done.isEmpty());
    ASSERT_EQ(grid()->model()->rowCount(), 3); // the visit of Anna, Dina and the meeting room
    EXPECT_EQ(grid()->model()->index(0, 4).data().toString(), QStringLiteral("Nordlys A/S"));
    grid()->setCurrentIndex(grid()->model()->index(1, 0));
    pressEnterIn(grid());
    ASSERT_EQ(host->done, QStringList{QStringLiteral("OK")});
    EXPECT_EQ(cmd->GroupID, key[QStringLiteral("Sales")]);
    EXPECT_EQ(cmd->DtgStart, at(4, 1, 10));
    // The three rows share one start time, so the test does not rely on their order and accepts
    // whichever of them the second row holds.
    EXPECT_TRUE(cmd->NameID == key[QStringLiteral("Anna Berg")] || cmd->NameID == key[QStringLiteral("Dina Falk")] ||
                cmd->NameID == key[QStringLiteral("Meeting room")]);
    EXPECT_TRUE(host->errors.empty());
}

// A repeating activity gives one row for each occurrence and person, not one for the series. The
// count is a lower bound, and the first row is the earliest occurrence.
TEST_F(SearchDialogTest, RepeatingActivitiesAreFoundOccurrenceByOccurrence)
{
    ASSERT_TRUE(load(key[QStringLiteral("Workshop")]));
    find<QLineEdit>("txtSelect")->setText(QStringLiteral("Stand-up"));
    findAll();
    // Thirty days of stand-ups for three people, within the period.
    EXPECT_GE(grid()->model()->rowCount(), 30);
    EXPECT_EQ(grid()->model()->index(0, 3).data().toString(), QStringLiteral("Meeting"));
    EXPECT_EQ(grid()->model()->index(0, 0).data().toString(), QStringLiteral("30-03-26 08:30"));
}

TEST_F(SearchDialogTest, ARemovedActivityIsAFailedPickThatChangesNothing)
{
    ASSERT_TRUE(load(key[QStringLiteral("Sales")]));
    find<QLineEdit>("txtSelect")->setText(QStringLiteral("Lunch"));
    findAll();
    ASSERT_EQ(grid()->model()->rowCount(), 1);
    // Removed after the search, so the grid still shows a row whose activity is gone from the
    // database.
    write([&] { root->CreateEvents()->Remove(key[QStringLiteral("lunch")], 0); });
    // Values that the pick would not produce, so that a field overwritten before the failure is
    // noticed shows up.
    cmd->EventID = 77;
    cmd->DtgStart = at(1, 1);
    const int32_t group = cmd->GroupID, name = cmd->NameID;
    // Row 0 of the result holds the headings, so its row 1 is the grid's row 0, the same one that
    // Enter is tried on below.
    EXPECT_FALSE(cmd->SelectData(1));
    EXPECT_EQ(cmd->EventID, 77);
    EXPECT_EQ(cmd->GroupID, group);
    EXPECT_EQ(cmd->NameID, name);
    EXPECT_EQ(cmd->DtgStart, at(1, 1));
    // Enter on that row leaves the dialog open.
    grid()->setCurrentIndex(grid()->model()->index(0, 0));
    pressEnterIn(grid());
    EXPECT_TRUE(host->done.isEmpty());
}

TEST_F(SearchDialogTest, DoubleClickOnTheHeaderDoesNothingAndClearLeavesNothingToPick)
{
    ASSERT_TRUE(load());
    findAll();
    ASSERT_GT(grid()->model()->rowCount(), 10);
    auto* ctl = dynamic_cast<PelmoraRpt::ctlRepDefault*>(host->control());
    ASSERT_NE(ctl, nullptr);
    // The handler counts rows as the result does, so 0 is the heading row and must not be picked
    // even though the grid has rows.
    ctl->grdReport_DblClick(0);
    EXPECT_TRUE(host->done.isEmpty());
    // This is 1 March from findAll, which differs from the default start that Clear brings back.
    const double t0 = cmd->IvalT0;
    QTest::mouseClick(find<QPushButton>("cmdClear"), Qt::LeftButton);
    EXPECT_EQ(grid()->model()->rowCount(), 0);
    // Clearing keeps the heading row: the result still has one row while the grid's model, which
    // leaves the headings out, has none.
    EXPECT_EQ(cmd->Result().RowCount(), 1);
    EXPECT_EQ(grid()->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Start"));
    EXPECT_NE(cmd->IvalT0, t0); // the default period again
    EXPECT_EQ(find<QComboBox>("cboGroups")->currentIndex(), 0);
    EXPECT_TRUE(find<QLineEdit>("txtSelect")->text().isEmpty());
    // With no row to pick, Enter in the grid must neither close the dialog nor raise an error.
    pressEnterIn(grid());
    EXPECT_TRUE(host->done.isEmpty());
    EXPECT_TRUE(host->errors.empty());
}

TEST_F(SearchDialogTest, ColumnWidthsAreKeptPerUser)
{
    ASSERT_TRUE(load());
    // Column 5 takes no width, so its content does not show to the user.
    EXPECT_EQ(grid()->columnWidth(5), 0);
    grid()->setColumnWidth(2, 150);
    // Hiding the dialog is what stores the widths. They are kept in twips at 15 to the pixel, so
    // 150 pixels become 2250.
    host->hide();
    EXPECT_EQ(registry::GetSetting(QStringLiteral("PelmoraReport"), QStringLiteral("RepDefault"), QStringLiteral("ColWidth.2")),
              QStringLiteral("2250"));
    host.reset();
    // Written once the first dialog is gone, so that its own saving cannot replace the bad value
    // before the next load reads it.
    registry::SaveSetting(QStringLiteral("PelmoraReport"), QStringLiteral("RepDefault"), QStringLiteral("ColWidth.3"),
                          QStringLiteral("wide"));
    ASSERT_TRUE(load());
    EXPECT_EQ(grid()->columnWidth(2), 150);
    EXPECT_GT(grid()->columnWidth(3), 0); // the bad width is ignored
}

TEST_F(SearchDialogTest, AFailingSearchReachesTheHostOnceAndTheDialogStays)
{
    ASSERT_TRUE(load());
    // The root is taken away after loading, so the dialog opens normally and the search is the
    // step that fails.
    cmd->setRoot(nullptr);
    QTest::mouseClick(find<QPushButton>("cmdFind"), Qt::LeftButton);
    // One entry means the error was passed on once and not repeated on its way up. The check also
    // guards the index below.
    ASSERT_EQ(host->errors.size(), 1u);
    EXPECT_EQ(host->errors[0].number, com::vbeObjectNotSet);
    EXPECT_TRUE(host->done.isEmpty());
    EXPECT_TRUE(host->control()->isVisible());
}

TEST_F(SearchDialogTest, ResizingBelowTheMinimumGrowsBack)
{
    ASSERT_TRUE(load());
    QWidget* ctl = host->control();
    const int minW = find<QWidget>("fraCommands")->width();
    // The least height leaves room for the command frame and for twice the height of the selection
    // frame.
    const int minH = 2 * find<QWidget>("fraSelect")->height() + find<QWidget>("fraCommands")->height();
    ctl->resize(40, 40);
    EXPECT_GE(ctl->width(), minW);
    EXPECT_GE(ctl->height(), minH);
    // With room to spare, the command frame keeps to the bottom edge and the list takes the full
    // width.
    ctl->resize(minW + 200, minH + 300);
    EXPECT_EQ(find<QWidget>("fraCommands")->y(), ctl->height() - find<QWidget>("fraCommands")->height());
    EXPECT_EQ(grid()->width(), ctl->width());
    // The period and the search text end as far from the right edge as the labels start.
    const int margin = find<QWidget>("lblSelect")->x();
    EXPECT_EQ(find<QWidget>("fraPeriod")->x() + find<QWidget>("fraPeriod")->width(), find<QWidget>("fraSelect")->width() - margin);
    // QRect::right() is the last pixel inside the box, so one is added to get its edge: a box at
    // 10 that is 100 wide has right() 109 and ends at 110.
    EXPECT_EQ(find<QWidget>("txtSelect")->geometry().right() + 1, find<QWidget>("fraSelect")->width() - margin);
}

// In the program's own dialog host, as Tools > Search opens it: every control whole inside the
// window, the columns inside the list, the printer frame as wide as the window.
TEST_F(SearchDialogTest, TheProgramsHostShowsEveryControlWhole)
{
    cmd = std::make_shared<RepDefault>();
    cmd->setOperand(QStringLiteral("Root"), com::Variant(com::ObjectPtr(root)));
    cmd->setOperand(QStringLiteral("GroupID"), com::Variant(key[QStringLiteral("Sales")]));
    forms::ScriptedModal modal;
    bool shown = false;
    // This runs while Execute is showing the window. A failed ASSERT in here leaves just the
    // lambda, and the shown flag proves that the window was reached at all.
    modal.answer([&](QDialog& window) {
        shown = true;
        findAllIn(window);
        auto* control = dynamic_cast<PelmoraRpt::ctlRepDefault*>(window.findChild<QWidget*>(QStringLiteral("ctlEditor")));
        ASSERT_NE(control, nullptr);
        // The names of cut controls are joined into one text, so that a failure tells which they
        // are.
        EXPECT_EQ(forms::testing::CutControls(window).join(QStringLiteral("; ")).toStdString(), "");
        auto* frame = window.findChild<QWidget*>(QStringLiteral("fraPrint"));
        ASSERT_NE(frame, nullptr);
        EXPECT_TRUE(frame->isVisible());
        EXPECT_EQ(frame->width(), window.width());
        EXPECT_LE(control->ColumnsWidth(), control->findChild<QTableView*>(QStringLiteral("grdReport"))->viewport()->width())
            << window.width() << " of a screen " << window.screen()->availableGeometry().width();
        forms::testing::SavePicture(&window, QStringLiteral("frmDialogs-ctlRepDefault"));
        // Closing ends the modal window without a pick, which is why Execute returns false.
        window.findChild<QPushButton*>(QStringLiteral("cmdClose"))->click();
    });
    auto dialogs = std::make_unique<PelmoraShell::frmDialogs>();
    EXPECT_FALSE(dialogs->Execute(cmd, nullptr));
    EXPECT_TRUE(shown);
}

TEST_F(SearchDialogTest, PrintIsDisabledWithoutAPrinter)
{
    printer::TestPrinterBackend none;
    none.NoDevice = true;
    // This takes over from the fixture's printer for the length of the test. Unlike the chart
    // report's dialog, this one still loads without a printer and just disables its Print button.
    printer::ScopedPrinterBackend noPrinters(none);
    ASSERT_TRUE(load(0, true));
    EXPECT_FALSE(find<QPushButton>("cmdPrint")->isEnabled());
}

TEST_F(SearchDialogTest, ScreenAfterASearch)
{
    ASSERT_TRUE(load(key[QStringLiteral("Sales")]));
    findAll();
    ASSERT_GT(grid()->model()->rowCount(), 5);
    // A selected row, so that the picture shows the highlight too. The row count checked above
    // makes sure that it exists.
    grid()->setCurrentIndex(grid()->model()->index(2, 0));
    // A size a user would give it.
    host->control()->resize(900, 420);
    QApplication::processEvents();
    forms::testing::SavePicture(host->control(), QStringLiteral("ctlRepDefault"));
}

} // namespace
