// The main window's pointer outside the drags: what hovering over the block view shows, the
// pointers and outline fill during drags, the row labels and the legend, the date scale's zoom
// and tip, the focus of the view controls, the pointer threshold and the duration text.
#include "shell/tests/localepin.h"
#include "shell/tests/mainwindow/mousetest.h"
#include "shell/tests/screenshot.h"

#include "data/Events.h"
#include "data/resources/resources.h"
#include "shell/mainwindow/clsDragState.h"
#include "shell/mainwindow/timescales.h"
#include "timegrid/datetimeviewctl.h"
#include "timegrid/labellistctl.h"
#include "timegrid/selection.h"
#include "timegrid/varnettactl.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

using namespace mousetest;
using PelmoraShell::frmMain;
using VarnettaLib::BlockPtr;

namespace {

// Index of the 10-hour scale among the window's views, the scale most of these tests open on.
constexpr int32_t kPartDay = 1;

// Gives an OLE date: the whole day number plus the minutes of the day over 1440. For 13:30 that is
// 810 / 1440, so 0.5625 is added to the day. The window's own dates can then be compared with it
// directly.
double day(int year, int month, int d, int hour = 0, int minute = 0)
{
    return static_cast<double>(com::oleDayNumber(year, month, d)) + (hour * 60 + minute) / 1440.0;
}

// Takes fractional hours, so 9.5 is 9:30 and 9 + 1.0 / 60 is one minute past nine.
double monday(double hours)
{
    return day(2026, 3, 30) + hours / 24;
}

} // namespace

// ---- hovering over the block view -------------------------------------------------------------

struct HoverCase {
    const char* name;
    // Fractional hours, added to midnight as hour / 24. The edge cases need it, as 12 + 2.0 / 60
    // is 12:02.
    double hour;  // on Thursday 2 April
    bool ctrl;
    int16_t pointer;
    // The mode that hovering alone leaves in the drag state, before a button goes down.
    int32_t mode;
    const char* tip;
};

class Hovering : public MouseTest, public ::testing::WithParamInterface<HoverCase> {};

// Hovers over one point of Carl's row and reads back three results of the same move: the pointer,
// the drag mode and the tip. They must agree, since the pointer and the tip announce what the mode
// would do on a press.
TEST_P(Hovering, ThePointerAndTheTipTellWhatAPressWouldDo)
{
    const HoverCase& c = GetParam();
    // Carl's meeting on the way, an hour and a half.
    write([&] {
        // Written before the window opens, so the first read of the rows already includes it. From
        // 12:00 to 13:30 it gives the "1t 30m" in the expected tips.
        root->CreateEvents()->AddNew(key.at(QStringLiteral("Carl Eng")), key.at(QStringLiteral("Travel")),
                                     day(2026, 4, 2, 12), day(2026, 4, 2, 13, 30), QStringLiteral("Meeting"));
    });
    frmMain& w = openAt(kPartDay, day(2026, 4, 2, 10));
    // Row positions count from 0 at the top of row 1, so 2.5 is the middle of row 3, Carl's row.
    const QPoint p = at(day(2026, 4, 2) + c.hour / 24, 2.5);
    const Qt::KeyboardModifiers mods = c.ctrl ? Qt::ControlModifier : Qt::NoModifier;
    // The first move only makes the block view the control the threshold watches.
    hover(p - QPoint(20, 0), mods);
    // This second move is the one that is answered. It is measured against the older reference
    // point, which the first move left in place.
    hover(p, mods);
    EXPECT_TRUE(shown.empty()) << (shown.empty() ? "" : shown.front().description().toStdString());
    EXPECT_EQ(w.vnwMain->MousePointer(), c.pointer);
    EXPECT_EQ(w.DragState->Mode(), c.mode);
    EXPECT_EQ(w.vnwMain->ToolTipText(), QString::fromUtf8(c.tip));
}

// The edge cases lie two minutes inside the block, at 12:02 and 13:28, and get an edge mode
// instead of a move. Ctrl turns the move into a copy, yet the pointer stays the same, so the mode
// is what tells the two apart.
INSTANTIATE_TEST_SUITE_P(
    OverTheRows, Hovering,
    ::testing::Values(HoverCase{"EmptySpace", 15, false, 1, PelmoraShell::edmNone, "Pelmora 4"},
                      HoverCase{"InsideABlock", 12.75, false, 15, PelmoraShell::edmMove, "Meeting(Travel) - 1t 30m"},
                      HoverCase{"CtrlInsideABlock", 12.75, true, 15, PelmoraShell::edmCopy,
                                "Meeting(Travel) - 1t 30m"},
                      HoverCase{"AtItsStart", 12 + 2.0 / 60, false, 9, PelmoraShell::edmStartEdge,
                                "Meeting(Travel) - 1t 30m"},
                      HoverCase{"AtItsEnd", 13.5 - 2.0 / 60, false, 9, PelmoraShell::edmEndEdge,
                                "Meeting(Travel) - 1t 30m"}),
    [](const auto& i) { return std::string(i.param.name); });

// Two moves that must be ignored, for different reasons: one is too short, the other ends where
// there is no row.
TEST_F(MouseTest, HoveringBelowTheRowsOrWithinTheThresholdChangesNothing)
{
    frmMain& w = openAt(kPartDay, monday(7));
    const QPoint p = at(monday(12), 2.5);
    hover(p - QPoint(20, 0));
    hover(p);
    // A starting condition: noon is empty space in Carl's row, and the earlier hover has already
    // been answered there.
    ASSERT_EQ(w.vnwMain->MousePointer(), 1);
    // Emptying the tip makes a later answer visible. Without this, a handler that wrote the same
    // text again would go unnoticed.
    w.vnwMain->ToolTipText(QString());
    // Two pixels on: not beyond the threshold.
    hover(p + QPoint(2, 0));
    EXPECT_EQ(w.vnwMain->ToolTipText(), QString());
    // Below the last row.
    hover(at(monday(9.5), 6.5));
    // The move from 2.5 to 6.5 is four rows, far beyond the threshold of a tenth of a row. The tip
    // therefore stays empty because of the position, not because the move was too short.
    EXPECT_EQ(w.vnwMain->ToolTipText(), QString());
    EXPECT_EQ(w.vnwMain->MousePointer(), 1);
}

// ---- pointers and outlines during drags -------------------------------------------------------

struct FeedbackCase {
    const char* name;
    double pressHour; // Carl's staff meeting is 9:00 to 10:00 on Monday
    // Drop effect handed to the feedback: 0 for none, 1 for copy, 2 for move, and 3 for both bits
    // together.
    int32_t effect;
    int16_t pointer;
    int32_t fill;     // 0: not looked at
};

class Feedback : public MouseTest, public ::testing::WithParamInterface<FeedbackCase> {};

// Starts a drag and reports an effect straight to the feedback callback, with no drag-over before
// it. What is tested is thus the window's choice of pointer and fill for a given effect, not how
// the effect came about.
TEST_P(Feedback, TheWindowChoosesThePointerAndTheOutlineFill)
{
    const FeedbackCase& c = GetParam();
    frmMain& w = openAt(kPartDay, monday(7));
    // Both values start at -1, which no case expects for the pointer, so a drag script that never
    // ran fails the comparison below.
    int16_t pointer = -1;
    int32_t fill = -1;
    drag(at(monday(c.pressHour), 2.5), [&](QMimeData&, const std::function<void(int32_t)>& feedback) {
        feedback(c.effect);
        // Read inside the script, because the pointer is back at 0 once the drag has ended.
        pointer = w.vnwMain->MousePointer();
        fill = w.vnwMain->SelectedItems()->FillStyle();
        // No drop takes place: the drag ends here with no effect.
        return 0;
    });
    EXPECT_TRUE(shown.empty()) << (shown.empty() ? "" : shown.front().description().toStdString());
    EXPECT_EQ(pointer, c.pointer);
    if (c.fill != 0) {
        EXPECT_EQ(fill, c.fill);
    }
    // The drag over, the control's own pointer again.
    EXPECT_EQ(w.vnwMain->MousePointer(), 0);
}

// One minute inside the meeting, 9:01 or 9:59, still grabs an edge. Effect 3 must look exactly
// like a plain copy, so the copy bit wins over the move bit. With nothing accepted the pointer
// changes, while the fill stays that of a move.
INSTANTIATE_TEST_SUITE_P(WhileDragging, Feedback,
                         ::testing::Values(FeedbackCase{"NewActivity", 12, 2, 9, 0},
                                           FeedbackCase{"StartEdge", 9 + 1.0 / 60, 2, 9, 0},
                                           FeedbackCase{"EndEdge", 10 - 1.0 / 60, 2, 9, 0},
                                           FeedbackCase{"Move", 9.5, 2, 5, 1},
                                           FeedbackCase{"Copy", 9.5, 1, 5, 7},
                                           FeedbackCase{"CopyOrMove", 9.5, 3, 5, 7},
                                           FeedbackCase{"NothingAccepted", 9.5, 0, 12, 1}),
                         [](const auto& i) { return std::string(i.param.name); });

// ---- row labels and legend --------------------------------------------------------------------

TEST_F(MouseTest, ARightClickOnARowLabelOpensTheNamesInformationMessage)
{
    frmMain& w = openAt(kPartDay, monday(7));
    const QPoint p = labelAt(*w.vnlMain, 3);
    mouse(w.vnlMain, QEvent::MouseButtonPress, p, Qt::RightButton, Qt::RightButton);
    // The last argument lists the buttons still held, hence none on the release.
    mouse(w.vnlMain, QEvent::MouseButtonRelease, p, Qt::RightButton, Qt::NoButton);
    EXPECT_TRUE(shown.empty()) << (shown.empty() ? "" : shown.front().description().toStdString());
    // The label handler records which button was used: 2 for the right one here, 1 for the left
    // one in the next test.
    EXPECT_EQ(w.LabelButton, 2);
    EXPECT_EQ(w.SelectedNameID, key.at(QStringLiteral("Carl Eng")));
    ASSERT_EQ(records().made.size(), 1u);
    ASSERT_EQ(records().opened.size(), 1u);
    const MouseCommand& cmd = *records().made.front();
    EXPECT_EQ(cmd.ClassName, QStringLiteral("InfoMessage"));
    // The message command carries both the key and the text of the name, so both operands are
    // checked.
    EXPECT_EQ(cmd.value("NameID"), com::Variant(key.at(QStringLiteral("Carl Eng"))));
    EXPECT_EQ(cmd.value("Name"), com::Variant(QStringLiteral("Carl Eng")));
}

// The first click selects row 4 and remembers its name. The Ctrl click on the same label takes the
// selection away again, and the remembered name has to go with it.
TEST_F(MouseTest, ALeftClickOnARowLabelOnlySelectsAndACtrlClickThatDeselectsForgetsTheName)
{
    frmMain& w = openAt(kPartDay, monday(7));
    const QPoint p = labelAt(*w.vnlMain, 4);
    mouse(w.vnlMain, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
    mouse(w.vnlMain, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(w.LabelButton, 1);
    EXPECT_EQ(w.SelectedNameID, key.at(QStringLiteral("Dina Falk")));
    EXPECT_TRUE(records().made.empty());
    mouse(w.vnlMain, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
    mouse(w.vnlMain, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton, Qt::ControlModifier);
    EXPECT_FALSE(w.vnlMain->Selected(com::Variant(int32_t(4))));
    // Zero stands for no name. Had the old key stayed, the window would still point at a name that
    // is no longer selected.
    EXPECT_EQ(w.SelectedNameID, 0);
    EXPECT_TRUE(records().made.empty());
    EXPECT_TRUE(shown.empty());
}

// Sends the sequence Qt uses for a double click: press, release, double click in place of the
// second press, release.
TEST_F(MouseTest, ADoubleClickOnARowLabelEditsTheNameInTheGroupShown)
{
    frmMain& w = openAt(kPartDay, monday(7));
    const QPoint p = labelAt(*w.vnlMain, 2);
    mouse(w.vnlMain, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
    mouse(w.vnlMain, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
    mouse(w.vnlMain, QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton);
    mouse(w.vnlMain, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(shown.empty()) << (shown.empty() ? "" : shown.front().description().toStdString());
    // Exactly one command: the single click that comes first must not make one of its own.
    ASSERT_EQ(records().made.size(), 1u);
    const MouseCommand& cmd = *records().made.front();
    EXPECT_EQ(cmd.ClassName, QStringLiteral("EditNames"));
    EXPECT_EQ(cmd.op, 3);
    EXPECT_EQ(cmd.value("NameID"), com::Variant(key.at(QStringLiteral("Bo Dahl"))));
    // The group comes from the window, not from the label, which stands only for the name.
    EXPECT_EQ(cmd.value("GroupID"), com::Variant(key.at(QStringLiteral("Sales"))));
    EXPECT_EQ(w.SelectedNameID, key.at(QStringLiteral("Bo Dahl")));
}

TEST_F(MouseTest, ALegendClickChoosesTheTypeOfTheNextNewActivity)
{
    frmMain& w = openAt(kPartDay, monday(7));
    const int32_t travel = key.at(QStringLiteral("Travel"));
    const int32_t index = w.llbTypes->RowIndex(PelmoraShell::ItemKey(travel));
    // Labels count from 1. Stopping here keeps a missing type from turning into a click at a
    // meaningless place.
    ASSERT_GE(index, 1);
    const QPoint p = labelAt(*w.llbTypes, index);
    mouse(w.llbTypes, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
    mouse(w.llbTypes, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(w.SelectedTypeID, travel);
    // The choice is held twice, in the window and in the drag state, and both must change
    // together.
    EXPECT_EQ(w.DragState->TypeID, travel);
    // Clicked again with Ctrl, the label is deselected and the type stays.
    mouse(w.llbTypes, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
    mouse(w.llbTypes, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton, Qt::ControlModifier);
    EXPECT_FALSE(w.llbTypes->Selected(com::Variant(index)));
    // Unlike a row label, whose deselection resets the name to 0, the legend keeps the last type,
    // so a new activity still has one.
    EXPECT_EQ(w.SelectedTypeID, travel);
    EXPECT_EQ(w.DragState->TypeID, travel);
    // The next new activity carries it.
    drag(at(monday(12), 2.5), dropScript(at(monday(13), 2.5)));
    // Noon to 13:00 is free in Carl's row, so this drag draws a new activity instead of moving
    // one.
    ASSERT_EQ(records().made.size(), 1u);
    EXPECT_EQ(records().made.front()->value("TypeID"), com::Variant(travel));
    EXPECT_TRUE(shown.empty()) << (shown.empty() ? "" : shown.front().description().toStdString());
}

TEST_F(MouseTest, ALegendDoubleClickEditsTheType)
{
    frmMain& w = openAt(kPartDay, monday(7));
    const int32_t training = key.at(QStringLiteral("Training"));
    const QPoint p = labelAt(*w.llbTypes, w.llbTypes->RowIndex(PelmoraShell::ItemKey(training)));
    mouse(w.llbTypes, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
    mouse(w.llbTypes, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
    mouse(w.llbTypes, QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(shown.empty()) << (shown.empty() ? "" : shown.front().description().toStdString());
    // The double click event itself makes the command; no release follows it here.
    ASSERT_EQ(records().made.size(), 1u);
    const MouseCommand& cmd = *records().made.front();
    EXPECT_EQ(cmd.ClassName, QStringLiteral("EditTypes"));
    EXPECT_EQ(cmd.op, 3);
    EXPECT_EQ(cmd.value("TypeID"), com::Variant(training));
    EXPECT_EQ(cmd.value("GroupID"), com::Variant(key.at(QStringLiteral("Sales"))));
}

// ---- the date scale -------------------------------------------------------------------------

struct ZoomCase {
    const char* name;
    int32_t view;
    double y;         // 0 to 2, the upper band above 1
    int32_t expected; // the scale after the double click
};

class Zoom : public MouseTest, public ::testing::WithParamInterface<ZoomCase> {};

// Double clicks two fifths along the date scale and checks three stages: the band and date
// recorded for the click, the scale chosen from the band, and the start the new scale takes from
// the date.
TEST_P(Zoom, ADoubleClickOnTheDateScaleZoomsToTheClickedDate)
{
    const ZoomCase& c = GetParam();
    frmMain& w = openAt(c.view, day(2026, 3, 30, 10));
    // Read back from the view rather than taken from the date asked for, because a scale may
    // normalise its start. It must also be saved before the zoom changes it.
    const double start = w.mViews->Start();
    // Two fifths into the span shown.
    const QPoint p(static_cast<int>(w.dtvMain->width() * 0.4), static_cast<int>(w.dtvMain->height() * c.y / 2));
    mouse(w.dtvMain, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
    mouse(w.dtvMain, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
    mouse(w.dtvMain, QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(shown.empty()) << (shown.empty() ? "" : shown.front().description().toStdString());
    // A y of 0.5 is a quarter of the way down and falls in zone 1; 1.5 is three quarters down and
    // falls in zone 2.
    EXPECT_EQ(w.ScaleClickZone, c.y < 1 ? 1 : 2);
    // Asks the clicked scale for its interval by index, since the current view may already be
    // another one. On the 10-hour scale the clicked date is four hours after the start.
    const double clicked = start + 0.4 * w.mViews->Item(c.view)->Interval();
    // The tolerance is the time covered by one and a half pixels, as the click position was cut
    // down to a whole pixel.
    EXPECT_NEAR(w.ScaleClickDate, clicked, w.mViews->Item(c.view)->Interval() / w.dtvMain->width() * 1.5);
    EXPECT_EQ(w.mViews->View(), c.expected);
    // Where there is no further scale to go to, the click must leave the start untouched as well.
    if (c.expected == c.view) {
        EXPECT_DOUBLE_EQ(w.mViews->Start(), start);
    } else {
        // The new scale starts at the clicked date as it normalises it.
        const VarnettaLib::IViewPortPtr fresh = c.expected == 4 ? VarnettaLib::IViewPortPtr(std::make_shared<PelmoraShell::clsViewMonth>())
                                                                : VarnettaLib::IViewPortPtr(std::make_shared<PelmoraShell::clsViewDay>());
        // A fresh view given the same date works out the expected start, so the test does not
        // repeat the rule. It is a month view for scale 4 and a day view otherwise; a case that
        // zooms to another scale needs its own view here.
        fresh->Start(w.ScaleClickDate);
        EXPECT_DOUBLE_EQ(w.mViews->Start(), fresh->Start());
        // The block view must have taken over the new span too, or its blocks would be drawn to
        // the old scale.
        EXPECT_EQ(w.vnwMain->ScaleWidth(), static_cast<float>(w.mViews->Interval()));
        shelltest::SaveScreen(w, QStringLiteral("frmMain-zoom-") + QString::fromLatin1(c.name));
    }
}

// From the week, the upper band leads out to scale 4 and the lower band in to scale 2. The other
// two cases click outwards on scale 6 and inwards on scale 1, and stay there.
INSTANTIATE_TEST_SUITE_P(UpperOutLowerIn, Zoom,
                         ::testing::Values(ZoomCase{"HalfYearUpperBand", 6, 0.5, 6},
                                           ZoomCase{"TenHoursLowerBand", 1, 1.5, 1},
                                           ZoomCase{"WeekUpperBand", 3, 0.5, 4},
                                           ZoomCase{"WeekLowerBand", 3, 1.5, 2}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(MouseTest, TheDateScaleTipNamesTheHolidayWithTheTimeElseTheDate)
{
    // The expected texts depend on day-month order and a 24-hour clock, so the locale is pinned
    // until the test ends.
    PelmoraShell::testing::ScopedLocale british(QLocale(QLocale::English, QLocale::UnitedKingdom));
    // Resources whose calendar has New Year.
    auto res = std::make_shared<PelmoraData::Resources>(
        QString::fromLatin1(PelmoraData::kBuiltInResourceRoot), [](PelmoraData::Resources& r) {
            PelmoraData::HolidayTable t;
            t.Add(QStringLiteral("New Year"), r.HolidayByDate(1, 1));
            return t;
        });
    // The root and the shell's state each hold the resources. Both are replaced before the window
    // opens, so that it sees one calendar throughout.
    root->setResources(res);
    PelmoraShell::State().Resources = res;
    frmMain& w = openAt(kPartDay, day(2027, 1, 1, 10));
    ASSERT_DOUBLE_EQ(w.mViews->Start(), day(2027, 1, 1, 10));
    // Calls the handler directly with an offset in days from the start, which avoids pixel
    // rounding: 10:00 plus 4.5 hours is exactly 14:30.
    w.dtvMain_MouseMove(static_cast<float>(4.5 / 24), 1.5f);
    EXPECT_EQ(w.dtvMain->ToolTipText(), QStringLiteral("New Year 14:30"));
    // Through the control: the holiday's name at the time under the pointer.
    mouse(w.dtvMain, QEvent::MouseMove, QPoint(w.dtvMain->width() / 2, w.dtvMain->height() * 3 / 4), Qt::NoButton,
          Qt::NoButton);
    // Half the width is about 15:00, but the exact minute depends on the pixel width. Only the
    // name and the first digit of the hour are compared.
    EXPECT_TRUE(w.dtvMain->ToolTipText().startsWith(QStringLiteral("New Year 1"))) << w.dtvMain->ToolTipText().toStdString();
    // A day without a holiday: the general date.
    w.mViews->Start(day(2027, 1, 4, 10));
    w.RefreshWindow(0, 0);
    w.dtvMain_MouseMove(static_cast<float>(4.5 / 24), 1.5f);
    EXPECT_EQ(w.dtvMain->ToolTipText(), QStringLiteral("04/01/2027 14:30:00"));
    EXPECT_TRUE(shown.empty()) << (shown.empty() ? "" : shown.front().description().toStdString());
}

// ---- focus ------------------------------------------------------------------------------------

class ViewFocus : public MouseTest, public ::testing::WithParamInterface<const char*> {};

// The view controls must not keep the focus, whether it comes from a click or from the keyboard;
// it passes on to the key sink.
TEST_P(ViewFocus, AClickOnAViewControlLeavesTheFocusOnTheKeySink)
{
    frmMain& w = openAt(kPartDay, monday(7));
    // Qt reports a focus widget only while one of the application's windows is active, so the test
    // has to wait for that.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    // Looks the control up by object name, so the parameters below must match those names exactly.
    QWidget* control = w.findChild<QWidget*>(QString::fromLatin1(GetParam()));
    ASSERT_TRUE(control);
    w.setFocus();
    QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(control->width() / 3, control->height() / 3));
    EXPECT_EQ(QApplication::focusWidget(), w.txtKeySink);
    // Also when the focus comes by other ways.
    control->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(QApplication::focusWidget(), w.txtKeySink);
    EXPECT_TRUE(shown.empty()) << (shown.empty() ? "" : shown.front().description().toStdString());
}

INSTANTIATE_TEST_SUITE_P(Controls, ViewFocus, ::testing::Values("vnwMain", "vnlMain", "llbTypes", "dtvMain"),
                         [](const auto& i) { return std::string(i.param); });

// ---- the pointer threshold ------------------------------------------------------------------

TEST(PointerThresholds, ThreePixelsInTheControlsUnits)
{
    const frmMain::PointerThreshold grid = frmMain::PointerThresholds(true, 7, 7000, 15, 15);
    // Three pixels of 15 units are 45 units; on a view 7000 wide that shows 7 days this is 7 * 45
    // / 7000 = 0.045 days. Vertically the threshold is a fixed tenth of a row.
    EXPECT_FLOAT_EQ(grid.dX, 0.045f);
    EXPECT_FLOAT_EQ(grid.dY, 0.1f);
    const frmMain::PointerThreshold other = frmMain::PointerThresholds(false, 7, 7000, 15, 12);
    // Other controls stay in their own units, three pixels each way: 3 * 15 = 45 across and 3 * 12
    // = 36 down.
    EXPECT_FLOAT_EQ(other.dX, 45);
    EXPECT_FLOAT_EQ(other.dY, 36);
}

// Walks one reference point through several controls. It moves only when a call answers true, so
// small steps add up until they pass the threshold, and a change of control answers false once.
TEST_F(MouseTest, PointerMovedAnswersOnlyBeyondTheThresholdOfTheControlAskedAbout)
{
    frmMain& w = openAt(kPartDay, monday(7));
    // The first call for a control remembers it and keeps the old reference point.
    EXPECT_FALSE(w.PointerMoved(w.vnlMain, 500, 500));
    EXPECT_EQ(w.Pointer.Ctl, w.vnlMain);
    EXPECT_EQ(w.Pointer.X0, 0);
    EXPECT_FLOAT_EQ(w.Pointer.Threshold.dX, 45);
    // The same position now answers true, because it is measured against the reference still at 0.
    EXPECT_TRUE(w.PointerMoved(w.vnlMain, 500, 500));
    EXPECT_EQ(w.Pointer.X0, 500);
    // Neither distance is enough: 40 across is below 45, and 45 down equals the threshold without
    // exceeding it.
    EXPECT_FALSE(w.PointerMoved(w.vnlMain, 540, 455));
    EXPECT_EQ(w.Pointer.X0, 500);
    // One unit further makes 46 down, and a single axis beyond its threshold is sufficient.
    EXPECT_TRUE(w.PointerMoved(w.vnlMain, 500, 454));
    EXPECT_EQ(w.Pointer.Y0, 454);
    // The block view measures in days and rows.
    EXPECT_FALSE(w.PointerMoved(w.vnwMain, 0.2f, 1.5f));
    // The reference still holds the label list's 500 although the units are now days and rows,
    // which is why the next call answers true.
    EXPECT_EQ(w.Pointer.X0, 500);
    EXPECT_FLOAT_EQ(w.Pointer.Threshold.dX, w.vnwMain->ScaleWidth() * 45 / w.vnwMain->Width());
    EXPECT_FLOAT_EQ(w.Pointer.Threshold.dY, 0.1f);
    EXPECT_TRUE(w.PointerMoved(w.vnwMain, 0.2f, 1.5f));
    // From 1.5 to 1.59 is 0.09 of a row, under the limit of 0.1; the next call, at 1.61, is 0.11
    // away and passes.
    EXPECT_FALSE(w.PointerMoved(w.vnwMain, 0.2f, 1.59f));
    EXPECT_TRUE(w.PointerMoved(w.vnwMain, 0.2f, 1.61f));
    // The group label's moves count too.
    EXPECT_FALSE(w.PointerMoved(w.lblGroup, 10, 10));
    EXPECT_EQ(w.Pointer.Ctl, w.lblGroup);
}

// ---- the duration text ------------------------------------------------------------------------

struct DurationCase {
    // Length in days, so an hour is 1.0 / 24.
    double span;
    const char* text;
};

class Durations : public ::testing::TestWithParam<DurationCase> {};

TEST_P(Durations, DaysHoursAndMinutes)
{
    EXPECT_EQ(frmMain::DurationText(GetParam().span), QString::fromLatin1(GetParam().text));
}

// Hours without minutes keep a trailing space, and minutes alone still get "0t" in front. A span
// of 0.997 days, about 23.9 hours, reads "24t " and is not carried over into a day, while zero
// reads "0d".
INSTANTIATE_TEST_SUITE_P(Spans, Durations,
                         ::testing::Values(DurationCase{1 + 2.5 / 24, "1d 2t 30m"}, DurationCase{3.0 / 24, "3t "},
                                           DurationCase{2, "2d"}, DurationCase{0.5, "12t "},
                                           DurationCase{0.997, "24t "}, DurationCase{1.5 / 24, "1t 30m"},
                                           DurationCase{0.25 / 24, "0t 15m"}, DurationCase{0, "0d"}));
