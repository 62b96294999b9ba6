// Editing activities on the main window's block view with the mouse: drags that move, copy,
// resize and draw activities, drops that cancel, the window and the rows scrolling under a drag,
// drags from elsewhere, double clicks and the selection published after a release. The seed's
// Easter week on the 10-hour scale (a step of 15 minutes), a scripted drag on vnwMain.
#include "shell/tests/mainwindow/mousetest.h"
#include "shell/tests/localepin.h"
#include "shell/tests/screenshot.h"

#include "data/Events.h"
#include "data/Root.h"
#include "platform/com/classregistry.h"
#include "platform/win32/applog.h"
#include "shell/mainwindow/clsDragState.h"
#include "shell/commands/clsExecutionTrace.h"
#include "shell/commands/clsNullCommand.h"
#include "timegrid/labellistctl.h"
#include "timegrid/selection.h"
#include "timegrid/varnettactl.h"

#include <QScrollBar>
#include <QTest>
#include <QTimer>

using namespace mousetest;
double day(int month, int d, int hour = 0, int minute = 0)
{
    return mainwindowtest::at(month, d, hour, minute);
}
using PelmoraShell::frmMain;
using VarnettaLib::BlockPtr;

namespace {

constexpr int32_t kPartDay = 1;
constexpr int32_t kWeek = 3;
constexpr double kMinute = 1.0 / 1440;

// The block of a row that covers a time.
BlockPtr blockAt(const frmMain& w, int32_t row, double dtg)
{
    const double x = dtg - w.mViews->Start();
    for (const BlockPtr& b : w.vnwMain->NewEnum())
        if (b->Row() == row && b->Left() <= x && x <= b->Left() + b->Width())
            return b;
    return nullptr;
}

QString timeText(double dtg)
{
    const long minutes = std::lround((dtg - std::floor(dtg)) * 1440);
    return QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

int32_t selectedCount(const frmMain& w)
{
    return w.vnwMain->SelectedItems()->Count();
}

// Hours of Monday 30 March, the day the drags run on.
double monday(double hours)
{
    return day(3, 30) + hours / 24;
}

} // namespace

// ---- drags that become commands -------------------------------------------------------------

struct DragCase {
    const char* name;
    double pressHour;   // on Monday 30 March
    int32_t pressRow;
    double dropHour;
    double dropY;       // row position of the drop, from 0 at the top of row 1
    bool ctrl;
    const char* cls;
    int32_t operation;
    double t0, t1;      // hours
    const char* n0;     // name of "N0", "" when Empty
    const char* n1;
};

class Drags : public MouseTest, public ::testing::WithParamInterface<DragCase> {};

TEST_P(Drags, TheDropBecomesOneCommandOfTheDragStateMode)
{
    const DragCase& c = GetParam();
    frmMain& w = openAt(kPartDay, monday(7));
    ASSERT_DOUBLE_EQ(w.mViews->Start(), monday(7));
    ASSERT_DOUBLE_EQ(w.mViews->Resolution(), 15 * kMinute);
    // Carl's staff meeting, 9:00 to 10:00 in row 3, and the press row's name.
    const BlockPtr staff = blockAt(w, 3, monday(9.5));
    ASSERT_TRUE(staff);
    const bool onBlock = std::string(c.cls) == "MoveEvents";

    drag(at(monday(c.pressHour), c.pressRow - 0.5), dropScript(at(monday(c.dropHour), c.dropY),
                                                                c.ctrl ? Qt::ControlModifier : Qt::NoModifier));
    EXPECT_TRUE(shown.empty()) << (shown.empty() ? "" : shown.front().description().toStdString());
    EXPECT_EQ(driver->runs, 1);
    EXPECT_EQ(driver->allowed, VarnettaLib::host::deMove);
    ASSERT_EQ(records().made.size(), 1u);
    ASSERT_EQ(records().opened.size(), 1u);
    const MouseCommand& cmd = *records().made.front();
    EXPECT_EQ(records().opened.front().get(), &cmd);
    EXPECT_EQ(cmd.ClassName, QString::fromLatin1(c.cls));
    EXPECT_EQ(cmd.op, c.operation);
    EXPECT_EQ(timeText(dateOf(cmd.value("T0"))), timeText(monday(c.t0)));
    EXPECT_EQ(timeText(dateOf(cmd.value("T1"))), timeText(monday(c.t1)));
    EXPECT_NEAR(dateOf(cmd.value("T0")), monday(c.t0), 1e-5);
    EXPECT_NEAR(dateOf(cmd.value("T1")), monday(c.t1), 1e-5);
    auto nameOperand = [&](const char* n) {
        return *n ? com::Variant(key.at(QString::fromUtf8(n))) : com::Variant();
    };
    EXPECT_EQ(cmd.value("N0"), nameOperand(c.n0));
    if (onBlock) {
        EXPECT_EQ(cmd.value("N1"), nameOperand(c.n1));
        EXPECT_EQ(PelmoraShell::EventKey(com::CLng(cmd.value("EventID")), com::CLng(cmd.value("Instance"))),
                  staff->Key());
    }
    EXPECT_EQ(cmd.value("GroupID"), com::Variant(key.at(QStringLiteral("Sales"))));
    // The edit is over and the window was read again.
    EXPECT_EQ(w.DragState->Mode(), PelmoraShell::edmNone);
    EXPECT_FALSE(w.OwnDragRunning());
}

INSTANTIATE_TEST_SUITE_P(
    OnTheTenHourScale, Drags,
    ::testing::Values(
        DragCase{"MoveTwoRowsDownHalfAnHourLater", 9.5, 3, 10, 4.5, false, "MoveEvents", 3, 9.5, 10.5, "Carl Eng",
                 "Meeting room"},
        DragCase{"CopyWithCtrlAtTheDrop", 9.5, 3, 10, 4.5, true, "MoveEvents", 4, 9.5, 10.5, "Carl Eng",
                 "Meeting room"},
        DragCase{"BelowTheLastRowCountsOnTheLastRow", 9.5, 3, 10, 6.5, false, "MoveEvents", 3, 9.5, 10.5,
                 "Carl Eng", "Meeting room"},
        DragCase{"StartEdgeHalfAnHourEarlier", 9 + 1.0 / 60, 3, 8.5, 2.5, false, "MoveEvents", 3, 8.5, 10, "", ""},
        DragCase{"EndEdgeThreeQuartersLater", 10 - 1.0 / 60, 3, 10.75, 2.5, false, "MoveEvents", 3, 9, 10.75, "",
                 ""},
        DragCase{"NewActivityOnEmptySpace", 11, 3, 12.5, 2.5, false, "EditEvents", 1, 11, 12.5, "Carl Eng", ""}),
    [](const auto& i) { return std::string(i.param.name); });

// ---- drops that cancel ----------------------------------------------------------------------

struct CancelCase {
    const char* name;
    double dropHour;
};

class Cancels : public MouseTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(Cancels, ADropWhereThePressWasMakesNoCommandAndDeselects)
{
    frmMain& w = openAt(kPartDay, monday(7));
    drag(at(monday(9.5), 2.5), dropScript(at(monday(GetParam().dropHour), 2.5)));
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(records().made.empty());
    EXPECT_TRUE(records().opened.empty());
    EXPECT_EQ(selectedCount(w), 0);
    EXPECT_EQ(w.DragState->Mode(), PelmoraShell::edmNone);
}

INSTANTIATE_TEST_SUITE_P(InTheSameRow, Cancels,
                         ::testing::Values(CancelCase{"AtThePress", 9.5}, CancelCase{"SevenMinutesOn", 9.5 + 7.0 / 60},
                                           CancelCase{"SevenMinutesBack", 9.5 - 7.0 / 60}),
                         [](const auto& i) { return std::string(i.param.name); });

// ---- the window scrolls under a drag ------------------------------------------------------

class EdgeScroll : public MouseTest, public ::testing::WithParamInterface<bool> {};

TEST_P(EdgeScroll, EachDragOverAtTheRightEdgeMovesOneStepAndTheCommandKeepsTheTrueDistance)
{
    const bool refillBeforeTheDrop = GetParam();
    frmMain& w = openAt(kPartDay, monday(7));
    const double res = w.mViews->Resolution();
    std::vector<double> starts;
    double dropAt = 0;
    drag(at(monday(9.5), 2.5), [&](QMimeData& mime, const std::function<void(int32_t)>& feedback) {
        const QPoint edge = at(w.mViews->Start() + w.mViews->Interval() - res / 4, 2.5);
        dragEnter(mime, edge);
        for (int i = 0; i < 3; ++i) {
            dragOver(mime, edge);
            feedback(lastEffect);
            starts.push_back(w.mViews->Start());
            // The drag measures against the start shown.
            EXPECT_DOUBLE_EQ(w.DragState->Start, w.mViews->Start());
        }
        if (refillBeforeTheDrop)
            QTest::qWait(400); // the deferred requery runs inside the drag
        // Dropped two hours after the start now shown.
        dropAt = w.mViews->Start() + 2.0 / 24;
        const QPoint to = at(dropAt, 2.5);
        dragOver(mime, to);
        return this->dropAt(mime, to) ? lastEffect : 0;
    });
    EXPECT_TRUE(shown.empty()) << (shown.empty() ? "" : shown.front().description().toStdString());
    // One slow step per drag-over: each start follows the one before by the same step.
    ASSERT_EQ(starts.size(), 3u);
    EXPECT_GT(starts[0], monday(7));
    EXPECT_NEAR(starts[1] - starts[0], starts[0] - monday(7), 1e-9);
    EXPECT_NEAR(starts[2] - starts[1], starts[0] - monday(7), 1e-9);
    // The meeting lands at its start plus the pointer's true distance from the press.
    ASSERT_EQ(records().made.size(), 1u);
    const MouseCommand& cmd = *records().made.front();
    const double distance = dropAt - monday(9.5);
    EXPECT_EQ(timeText(dateOf(cmd.value("T0"))), timeText(monday(9) + distance));
    EXPECT_NEAR(dateOf(cmd.value("T0")), monday(9) + distance, 1e-5);
    EXPECT_NEAR(dateOf(cmd.value("T1")), monday(10) + distance, 1e-5);
}

INSTANTIATE_TEST_SUITE_P(WithTheRefill, EdgeScroll, ::testing::Values(false, true),
                         [](const auto& i) { return std::string(i.param ? "BeforeTheDrop" : "AfterTheDrop"); });

TEST_F(MouseTest, NearTheTopEachDragOverScrollsOneLineUpUntilTheMinimum)
{
    frmMain& w = openAt(kPartDay, monday(7));
    // A window that shows about two rows of the five.
    w.resize(1600, 130);
    QCoreApplication::processEvents();
    w.RefreshWindow(2, 0);
    ASSERT_GE(w.scrMain->maximum(), 3);
    w.scrMain->setValue(3);
    ASSERT_EQ(w.vnwMain->TopRow(), 3);
    std::vector<int> values;
    drag(at(monday(11), 2.5), [&](QMimeData& mime, const std::function<void(int32_t)>&) {
        dragEnter(mime, at(monday(11), 2.5));
        for (int i = 0; i < 3; ++i) {
            // A pointer within a quarter of a row of the top.
            dragOver(mime, at(monday(11), w.vnwMain->TopRow() - 1 + 0.1));
            values.push_back(w.scrMain->value());
            std::cerr << "DBG " << lastEffect << " R1 " << w.DragState->R1() << " TL " << w.vnlMain->TopLabel() << " y " << at(monday(11), w.vnwMain->TopRow() - 1 + 0.1).y() << " h " << w.vnwMain->height() << " mode " << w.DragState->Mode() << std::endl;
        }
        return 0;
    });
    EXPECT_TRUE(shown.empty()) << (shown.empty() ? "" : shown.front().description().toStdString());
    EXPECT_EQ(driver->runs, 1);
    EXPECT_EQ(values, (std::vector<int>{2, 1, 1}));
    EXPECT_EQ(w.vnwMain->TopRow(), 1);
}

// ---- a new activity that is not dropped ---------------------------------------------------

TEST_F(MouseTest, ANewActivityDragWithoutADropKeepsItsModeAndItsPlaceholderComesBack)
{
    frmMain& w = openAt(kPartDay, monday(7));
    QString drawn;
    drag(at(monday(11), 2.5), [&](QMimeData& mime, const std::function<void(int32_t)>& feedback) {
        dragEnter(mime, at(monday(12), 2.5));
        dragOver(mime, at(monday(12), 2.5));
        feedback(lastEffect);
        EXPECT_EQ(w.DragState->Mode(), PelmoraShell::edmNew);
        EXPECT_EQ(selectedCount(w), 1);
        drawn = w.vnwMain->SelectedItems()->Item(com::Variant(int32_t(1)))->Key();
        return 0; // let go outside the window
    });
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(records().made.empty());
    EXPECT_EQ(w.DragState->Mode(), PelmoraShell::edmNew);
    EXPECT_FALSE(w.vnwMain->FindItem(drawn));
    // The refresh that ends the drag drew the placeholder again at the press, empty.
    ASSERT_EQ(selectedCount(w), 1);
    const BlockPtr again = w.vnwMain->SelectedItems()->Item(com::Variant(int32_t(1)));
    EXPECT_EQ(again->Row(), 3);
    EXPECT_EQ(again->Width(), 0.0f);
    EXPECT_NEAR(again->Left() + w.mViews->Start(), monday(11), 1e-5);
    // A later requery draws it too.
    w.RefreshWindow(0, 0);
    EXPECT_EQ(selectedCount(w), 1);
    EXPECT_EQ(w.DragState->Mode(), PelmoraShell::edmNew);
}

// ---- drags from elsewhere -------------------------------------------------------------------

TEST_F(MouseTest, AForeignDragFindsNoPlaceAndMakesNothing)
{
    frmMain& w = openAt(kPartDay, monday(7));
    // A drag of the grid's own that ended without a drop leaves its mode and selection behind.
    drag(at(monday(9.5), 2.5), [&](QMimeData&, const std::function<void(int32_t)>&) { return 0; });
    ASSERT_EQ(w.DragState->Mode(), PelmoraShell::edmMove);

    // A file from the desktop, even one that claims the format, after that drag.
    for (const QString& format : {QStringLiteral("text/uri-list"), PelmoraShell::kClipboardFormat}) {
        QMimeData file;
        file.setData(format, QByteArray("file:///tmp/plan.txt"));
        dragEnter(file, at(monday(11), 4.5));
        EXPECT_FALSE(dragOver(file, at(monday(11), 4.5))) << format.toStdString();
        EXPECT_EQ(lastEffect, 0);
        EXPECT_FALSE(dropAt(file, at(monday(11), 4.5))) << format.toStdString();
    }
    // During the grid's own drag, a payload without the format.
    drag(at(monday(9.5), 2.5), [&](QMimeData&, const std::function<void(int32_t)>&) {
        QMimeData text;
        text.setText(QStringLiteral("Lunch"));
        EXPECT_FALSE(dragOver(text, at(monday(11), 4.5)));
        EXPECT_FALSE(dropAt(text, at(monday(11), 4.5)));
        return 0;
    });
    EXPECT_TRUE(shown.empty()) << (shown.empty() ? "" : shown.front().description().toStdString());
    EXPECT_TRUE(records().made.empty());
    EXPECT_TRUE(records().opened.empty());
}

// ---- double clicks ----------------------------------------------------------------------------

TEST_F(MouseTest, ADoubleClickOnEmptySpaceOpensANewActivityOfOneStepInTheRowsName)
{
    // Thursday 2 April from 10:00: Bo's row is free.
    frmMain& w = openAt(kPartDay, day(4, 2, 10));
    ASSERT_DOUBLE_EQ(w.mViews->Start(), day(4, 2, 10));
    auto log = std::make_shared<win32::MemoryLogSink>();
    win32::ScopedAppLogSink logScope(log);
    PelmoraShell::State().Logging = 2;
    const QPoint p = at(day(4, 2, 10, 7), 1.5);
    press(p);
    release(p);
    mouse(w.vnwMain, QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(shown.empty()) << (shown.empty() ? "" : shown.front().description().toStdString());
    ASSERT_EQ(records().made.size(), 1u);
    const MouseCommand& cmd = *records().made.front();
    EXPECT_EQ(cmd.ClassName, QStringLiteral("EditEvents"));
    EXPECT_EQ(cmd.op, 1);
    EXPECT_NEAR(dateOf(cmd.value("T0")), day(4, 2, 10), 1e-5);
    EXPECT_NEAR(dateOf(cmd.value("T1")), day(4, 2, 10, 15), 1e-5);
    EXPECT_EQ(cmd.value("N0"), com::Variant(key.at(QStringLiteral("Bo Dahl"))));
    EXPECT_EQ(records().opened.size(), 1u);
    bool logged = false;
    for (const auto& entry : log->entries())
        logged = logged || entry.text == QStringLiteral("vnwMain.DblClick--: Event.Selected(/)");
    EXPECT_TRUE(logged);
}

TEST_F(MouseTest, APressSnapsToTheScaleShownEvenRightAfterTheScaleChanged)
{
    // Hovering on the week scale (a step of six hours), then the 10-hour scale without a move.
    frmMain& w = openAt(kWeek, day(3, 30));
    hover(at(day(4, 2, 11), 1.5));
    hover(at(day(4, 2, 12), 1.5));
    ASSERT_DOUBLE_EQ(w.DragState->Resolution, 0.25);
    w.mViews->View(kPartDay);
    w.mViews->Start(day(4, 2, 10));
    w.RefreshWindow(0, 0);
    const QPoint p = at(day(4, 2, 11, 20), 1.5);
    mouse(w.vnwMain, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
    release(p);
    mouse(w.vnwMain, QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(shown.empty()) << (shown.empty() ? "" : shown.front().description().toStdString());
    ASSERT_EQ(records().made.size(), 1u);
    EXPECT_EQ(timeText(dateOf(records().made.front()->value("T0"))), QStringLiteral("11:15"));
    EXPECT_EQ(timeText(dateOf(records().made.front()->value("T1"))), QStringLiteral("11:30"));
}

TEST_F(MouseTest, ADoubleClickForANameTheUserMayNotAddForShowsTheRefusalOnce)
{
    frmMain& w = openAt(kPartDay, day(4, 2, 10));
    // The session no longer owns the group that owns Bo's name.
    root->Permissions().setOwned(3, 0);
    const QPoint p = at(day(4, 2, 10, 7), 1.5);
    press(p);
    release(p);
    mouse(w.vnwMain, QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.front().number(), static_cast<int32_t>(0x80040000u + 4590u));
    EXPECT_TRUE(records().opened.empty());
}

TEST_F(MouseTest, ADoubleClickOnSeveralSelectedBlocksEditsOnlyTheFirst)
{
    // Wednesday 1 April from 10:00: Anna's visit, budget review and lunch in row 1.
    frmMain& w = openAt(kPartDay, day(4, 1, 10));
    const BlockPtr visit = blockOf(QStringLiteral("visit"));
    const BlockPtr budget = blockOf(QStringLiteral("budget"));
    const BlockPtr lunch = blockOf(QStringLiteral("lunch"));
    ASSERT_TRUE(visit && budget && lunch);
    for (const BlockPtr& b : {visit, budget, lunch}) {
        const double middle = w.mViews->Start() + b->Left() + b->Width() / 2;
        click(at(middle, b->BoxTop() + 0.3), Qt::ControlModifier);
    }
    ASSERT_EQ(selectedCount(w), 3);
    const BlockPtr first = w.vnwMain->SelectedItems()->Item(com::Variant(int32_t(1)));
    mouse(w.vnwMain, QEvent::MouseButtonDblClick,
          at(w.mViews->Start() + lunch->Left() + lunch->Width() / 2, lunch->BoxTop() + 0.3), Qt::LeftButton,
          Qt::LeftButton, Qt::ControlModifier);
    EXPECT_TRUE(shown.empty()) << (shown.empty() ? "" : shown.front().description().toStdString());
    ASSERT_EQ(records().made.size(), 1u);
    const MouseCommand& cmd = *records().made.front();
    EXPECT_EQ(cmd.ClassName, QStringLiteral("EditEvents"));
    EXPECT_EQ(cmd.op, 3);
    EXPECT_EQ(PelmoraShell::EventKey(com::CLng(cmd.value("EventID")), com::CLng(cmd.value("Instance"))), first->Key());
}

// ---- the release publishes the selection --------------------------------------------------

TEST_F(MouseTest, TheReleasePublishesTheSelectionToOpenDialogsAndTheWindowStaysAsItIs)
{
    frmMain& w = openAt(kPartDay, day(4, 1, 10));
    // An open dialog that listens.
    auto listening = std::make_shared<MouseCommand>(QStringLiteral("Listening"), kListener);
    EXPECT_FALSE(w.mAppCmds->Dialog(listening, false));
    ASSERT_EQ(records().opened.size(), 1u);
    const double start = w.mViews->Start();
    const BlockPtr visit = blockOf(QStringLiteral("visit"));
    ASSERT_TRUE(visit);
    click(at(start + visit->Left() + visit->Width() / 2, visit->BoxTop() + 0.3));
    EXPECT_TRUE(shown.empty()) << (shown.empty() ? "" : shown.front().description().toStdString());
    ASSERT_EQ(records().heard.size(), 1u);
    const TravinLib::IAppCommandPtr heard = records().heard.front();
    EXPECT_TRUE(std::dynamic_pointer_cast<PelmoraShell::clsNullCommand>(heard));
    const std::vector<TravinLib::EventRef> events = TravinLib::EventsFromOperand(heard->Operand(QStringLiteral("Events")));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].EventID, key.at(QStringLiteral("visit")));
    EXPECT_EQ(events[0].Instance, 0);
    // Nothing moved, nothing waits to be read again.
    EXPECT_DOUBLE_EQ(w.mViews->Start(), start);
    EXPECT_FALSE(w.timRefresh->isActive());
    EXPECT_EQ(selectedCount(w), 1);
}

// ---- the picture of a copy under way --------------------------------------------------------

TEST_F(MouseTest, ACopyOfTwoBlocksShowsTheirCrossHatchedOutlines)
{
    frmMain& w = openAt(kWeek, day(3, 30));
    // Bo's trade fair and Dina's Easter holiday.
    const BlockPtr course = blockOf(QStringLiteral("fair"));
    const BlockPtr quote = blockOf(QStringLiteral("dinaEaster"));
    ASSERT_TRUE(course && quote);
    const double start = w.mViews->Start();
    auto middleOf = [&](const BlockPtr& b) { return at(start + b->Left() + b->Width() / 2, b->BoxTop() + 0.3); };
    click(middleOf(course));
    click(middleOf(quote), Qt::ControlModifier);
    ASSERT_EQ(selectedCount(w), 2);
    int32_t fillStyle = 0;
    int16_t pointer = -1;
    drag(middleOf(course), [&](QMimeData& mime, const std::function<void(int32_t)>& feedback) {
        // A day later, Ctrl held: a copy.
        const QPoint to = middleOf(course) + (at(start + 1, 0) - at(start, 0));
        dragEnter(mime, to, Qt::ControlModifier);
        dragOver(mime, to, Qt::ControlModifier);
        feedback(lastEffect);
        dragOver(mime, to, Qt::ControlModifier);
        fillStyle = w.vnwMain->SelectedItems()->FillStyle();
        pointer = w.vnwMain->MousePointer();
        EXPECT_TRUE(w.DragState->Duplicate());
        shelltest::SaveScreen(w, QStringLiteral("frmMain-drag"));
        return 0;
    });
    EXPECT_TRUE(shown.empty()) << (shown.empty() ? "" : shown.front().description().toStdString());
    EXPECT_EQ(fillStyle, 7);
    EXPECT_EQ(pointer, 5);
}
