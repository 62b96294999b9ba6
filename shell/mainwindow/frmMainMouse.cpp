// frmMain's mouse: editing activities on the block view by press, drag and double click through
// the drag state; the row labels, the legend and the date scale; the pointer threshold and the
// duration text of the tool tips; and the focus hand-over of the view controls to the key sink.
#include "shell/mainwindow/frmMain.h"

#include "shell/commands/clsCommands.h"
#include "shell/mainwindow/clsDragState.h"
#include "shell/commands/clsExecutionTrace.h"
#include "shell/mainwindow/clsHollydays.h"
#include "shell/mainwindow/mainwindowsettings.h"
#include "shell/modPelmoraShell.h"
#include "shell/mainwindow/timescales.h"
#include "timegrid/datetimeviewctl.h"
#include "timegrid/host/dataobject.h"
#include "timegrid/labellistctl.h"
#include "timegrid/screenmetrics.h"
#include "timegrid/selection.h"
#include "timegrid/varnettactl.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <cmath>

namespace PelmoraShell {

using VarnettaLib::BlockPtr;

namespace {

// Pointer shapes of the block view, by the platform's numbers.
constexpr int16_t kPointerDefault = 0;
constexpr int16_t kPointerArrow = 1;
constexpr int16_t kPointerSizeAll = 5;
constexpr int16_t kPointerSizeWE = 9;
constexpr int16_t kPointerNoDrop = 12;
constexpr int16_t kPointerMove = 15;

// Outline fill styles while dragging.
constexpr int32_t kFillTransparent = 1;
constexpr int32_t kFillCross = 7;

// A bit in the Shift argument, tested with & so that other modifier keys held at the same time do
// not matter.
constexpr int16_t kCtrl = 2;
constexpr int16_t kStateOver = 2;

// Turns a zero-based vertical position into a one-based row: Y 0.0 to 0.99 gives 1, and 2.4 gives
// 3. The floor matters above the first row, where -0.3 gives 0, while a plain cast would give 1.
int32_t rowOf(float Y)
{
    return static_cast<int32_t>(std::floor(Y)) + 1;
}

// Turns a null executor into a raised object-not-set error, so callers can use the result without
// testing it.
clsExecutionTrace& executor(const std::shared_ptr<clsExecutionTrace>& e)
{
    if (!e)
        com::raiseVb(com::vbeObjectNotSet, kAppTitle);
    return *e;
}

} // namespace

// Watches the view controls for the focus and the group label for the pointer.
class MouseWatch final : public QObject {
public:
    // The form is also the QObject parent, so it owns the filter and the reference f stays valid
    // for as long as the filter lives.
    explicit MouseWatch(frmMain& w) : QObject(&w), f(w) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // The label is left out here because it is watched for pointer moves only; focus arriving
        // at one of the other watched controls is passed on to the key sink.
        if (e->type() == QEvent::FocusIn && watched != f.lblGroup) {
            f.ViewControl_GotFocus();
        } else if (e->type() == QEvent::MouseMove && watched == f.lblGroup) {
            const QPointF p = static_cast<QMouseEvent*>(e)->position();
            const VarnettaLib::ScreenMetrics& m = VarnettaLib::ScreenMetrics::current();
            // Qt reports pixels, while the pointer threshold for controls other than the block
            // view is in twips, so the position is converted first.
            const auto x = static_cast<float>(p.x()) * m.TwipsPerPixelX;
            const auto y = static_cast<float>(p.y()) * m.TwipsPerPixelY;
            Guarded([&] { f.lblGroup_MouseMove(x, y); });
        }
        // The event is observed and not consumed, so the watched control still handles it itself.
        return QObject::eventFilter(watched, e);
    }

private:
    frmMain& f;
};

void frmMain::connectMouseHandlers()
{
    using VarnettaLib::DateTimeViewCtl;
    using VarnettaLib::LabelListCtl;
    using VarnettaLib::VarnettaCtl;
    using VarnettaLib::host::DataObjectPtr;

    auto* watch = new MouseWatch(*this);
    for (QWidget* w : {static_cast<QWidget*>(vnwMain), static_cast<QWidget*>(vnlMain),
                       static_cast<QWidget*>(llbTypes), static_cast<QWidget*>(dtvMain), static_cast<QWidget*>(lblGroup)})
        w->installEventFilter(watch);
    // Without tracking, a QLabel gets move events only while a button is held, and hovering would
    // go unnoticed.
    lblGroup->setMouseTracking(true);

    connect(vnlMain, &LabelListCtl::MouseDown, this,
            [this](int16_t& Button, int16_t&, float&, float&) { Guarded([&] { vnlMain_MouseDown(Button); }); });
    connect(vnlMain, &LabelListCtl::ItemClick, this,
            [this](int32_t Item) { Guarded([&] { vnlMain_ItemClick(Item); }); });
    connect(vnlMain, &LabelListCtl::ItemDblClick, this,
            [this](int32_t Item) { Guarded([&] { vnlMain_ItemDblClick(Item); }); });
    connect(vnlMain, &LabelListCtl::MouseMove, this,
            [this](int16_t&, int16_t&, float& X, float& Y) { Guarded([&] { vnlMain_MouseMove(X, Y); }); });

    connect(llbTypes, &LabelListCtl::ItemClick, this,
            [this](int32_t Item) { Guarded([&] { llbTypes_ItemClick(Item); }); });
    connect(llbTypes, &LabelListCtl::ItemDblClick, this,
            [this](int32_t Item) { Guarded([&] { llbTypes_ItemDblClick(Item); }); });
    connect(llbTypes, &LabelListCtl::MouseMove, this,
            [this](int16_t&, int16_t&, float& X, float& Y) { Guarded([&] { llbTypes_MouseMove(X, Y); }); });

    connect(vnwMain, &VarnettaCtl::MouseDown, this,
            [this](int16_t&, int16_t&, float& X, float& Y) { Guarded([&] { vnwMain_MouseDown(X, Y); }); });
    connect(vnwMain, &VarnettaCtl::MouseMove, this, [this](int16_t& Button, int16_t& Shift, float& X, float& Y) {
        Guarded([&] { vnwMain_MouseMove(Button, Shift, X, Y); });
    });
    connect(vnwMain, &VarnettaCtl::MouseUp, this,
            [this](int16_t&, int16_t&, float&, float&) { Guarded([&] { vnwMain_MouseUp(); }); });
    connect(vnwMain, &VarnettaCtl::OLEStartDrag, this, [this](DataObjectPtr& Data, int32_t& AllowedEffects) {
        Guarded([&] { vnwMain_OLEStartDrag(Data, AllowedEffects); });
    });
    connect(vnwMain, &VarnettaCtl::OLEDragOver, this,
            [this](DataObjectPtr& Data, int32_t& Effect, int16_t&, int16_t& Shift, float& X, float& Y,
                   int16_t& State) { Guarded([&] { vnwMain_OLEDragOver(Data, Effect, Shift, X, Y, State); }); });
    connect(vnwMain, &VarnettaCtl::OLEGiveFeedback, this, [this](int32_t& Effect, bool& DefaultCursors) {
        Guarded([&] { vnwMain_OLEGiveFeedback(Effect, DefaultCursors); });
    });
    connect(vnwMain, &VarnettaCtl::OLEDragDrop, this,
            [this](DataObjectPtr& Data, int32_t& Effect, int16_t&, int16_t& Shift, float& X, float& Y) {
                Guarded([&] { vnwMain_OLEDragDrop(Data, Effect, Shift, X, Y); });
            });
    connect(vnwMain, &VarnettaCtl::OLECompleteDrag, this, [this](int32_t&) {
        // Whatever the handler meets, the drag is over.
        m_ownDrag = false;
        Guarded([&] { vnwMain_OLECompleteDrag(); });
    });
    connect(vnwMain, &VarnettaCtl::DblClick, this, [this] { Guarded([&] { vnwMain_DblClick(); }); });

    connect(dtvMain, &DateTimeViewCtl::MouseDown, this,
            [this](int16_t&, int16_t&, float X, float& Y) { Guarded([&] { dtvMain_MouseDown(X, Y); }); });
    connect(dtvMain, &DateTimeViewCtl::DblClick, this, [this] { Guarded([&] { dtvMain_DblClick(); }); });
    connect(dtvMain, &DateTimeViewCtl::MouseMove, this,
            [this](int16_t&, int16_t&, float X, float& Y) { Guarded([&] { dtvMain_MouseMove(X, Y); }); });
}

// ---- focus ------------------------------------------------------------------------------------

void frmMain::ViewControl_GotFocus()
{
    // The key sink may be hidden or disabled: then the focus stays where it went.
    if (txtKeySink && txtKeySink->isEnabled() && txtKeySink->isVisible())
        txtKeySink->setFocus(Qt::OtherFocusReason);
}

// ---- row labels and legend ------------------------------------------------------------------

void frmMain::vnlMain_MouseDown(int16_t Button)
{
    // Kept for vnlMain_ItemClick, whose signal carries the item but not the button.
    LabelButton = Button;
}

void frmMain::vnlMain_ItemClick(int32_t Item)
{
    const int32_t name = KeyID(vnlMain->ItemKey(Item));
    // A click can also deselect the row, and then the selected name becomes 0. The local name
    // keeps the clicked row's key, so the message below works in both cases.
    SelectedNameID = vnlMain->Selected(com::Variant(Item)) ? name : 0;
    if (LabelButton == 2) {
        const TravinLib::IAppCommandPtr cmd = mCommands->InfoMessage(name, vnlMain->Caption(com::Variant(Item)));
        if (executor(mAppCmds).Dialog(cmd, false))
            RefreshWindow(0, 0);
    }
}

void frmMain::vnlMain_ItemDblClick(int32_t Item)
{
    const int32_t name = KeyID(vnlMain->ItemKey(Item));
    SelectedNameID = vnlMain->Selected(com::Variant(Item)) ? name : 0;
    // Passes SelectedNameID and not the row's key, so a double click that leaves the row
    // unselected opens the dialog with 0.
    if (executor(mAppCmds).Dialog(mCommands->EditName(SelectedNameID, CurrentGroupID), false))
        RefreshWindow(0, 0);
}

void frmMain::vnlMain_MouseMove(float X, float Y)
{
    PointerMoved(vnlMain, X, Y);
}

// Deselecting a type changes nothing: both SelectedTypeID and the drag state keep the type last
// selected.
void frmMain::llbTypes_ItemClick(int32_t Item)
{
    if (!llbTypes->Selected(com::Variant(Item)))
        return;
    SelectedTypeID = KeyID(llbTypes->ItemKey(Item));
    DragState->TypeID = SelectedTypeID;
}

void frmMain::llbTypes_ItemDblClick(int32_t Item)
{
    // Unlike the double click on a row label, this edits the clicked type whether or not it is
    // selected, and leaves SelectedTypeID alone.
    const int32_t type = KeyID(llbTypes->ItemKey(Item));
    if (executor(mAppCmds).Dialog(mCommands->EditType(type, CurrentGroupID), false))
        RefreshWindow(0, 0);
}

void frmMain::llbTypes_MouseMove(float X, float Y)
{
    PointerMoved(llbTypes, X, Y);
}

void frmMain::lblGroup_MouseMove(float X, float Y)
{
    PointerMoved(lblGroup, X, Y);
}

// ---- block view ---------------------------------------------------------------------------------

void frmMain::vnwMain_MouseDown(float X, float Y)
{
    clsDragState& drag = *DragState;
    // Stored before the range check on purpose: the drag start and the double click compare R0
    // with the row count to recognise a press below the rows.
    drag.R0 = rowOf(Y);
    if (drag.R0 > vnwMain->Rows())
        return;
    drag.NameID = KeyID(vnlMain->ItemKey(drag.R0));
    // The press snaps to the scale shown, not to the one the last hover saw (or none before it).
    drag.Resolution = mViews->Resolution();
    // Must follow the assignment of Resolution, because the start is snapped to that step.
    drag.X0(X);
    HitTest(X, Y);
}

void frmMain::vnwMain_MouseMove(int16_t Button, int16_t Shift, float X, float Y)
{
    // The row test comes first, so a move below the rows does not touch the stored pointer
    // position. Moves within the threshold end here too, which spares the hit test and the tool
    // tip.
    if (Y > static_cast<float>(vnwMain->Rows()) || !PointerMoved(vnwMain, X, Y))
        return;
    clsDragState& drag = *DragState;
    if (Button & 1) {
        // A drag needs a press that landed on an existing row; R0 comes from the press, not from
        // the present position.
        if (1 <= drag.R0 && drag.R0 <= vnwMain->Rows()) {
            // Clears the own-drag mark when OLEDrag is left, by return or by exception, so that a
            // later drag from elsewhere is not taken for the grid's own.
            struct Ended {
                bool& own;
                ~Ended() { own = false; }
            } ended{m_ownDrag};
            vnwMain->OLEDrag();
        }
        // Leaves even when no drag was started, so that the hover code below does not run a new
        // hit test while the left button is down.
        return;
    }
    // Must run before the switch, which reads the mode for the place now under the pointer.
    const BlockPtr block = HitTest(X, Y);
    switch (drag.Mode()) {
    case edmNone:
        vnwMain->MousePointer(kPointerArrow);
        break;
    case edmMove:
        drag.Duplicate((Shift & kCtrl) != 0);
        vnwMain->MousePointer(kPointerMove);
        break;
    case edmStartEdge:
    case edmEndEdge:
        vnwMain->MousePointer(kPointerSizeWE);
        break;
    default:
        break;
    }
    if (!block)
        vnwMain->ToolTipText(AppText(300));
    else
        vnwMain->ToolTipText(block->Caption() + QStringLiteral(" - ") + DurationText(block->Width()));
}

void frmMain::vnwMain_MouseUp()
{
    RefreshWindow(4, 0);
    executor(mAppCmds).Operands(DragState->MakeOperands(vnwMain->SelectedItems()));
}

void frmMain::vnwMain_OLEStartDrag(const std::shared_ptr<VarnettaLib::host::DataObject>& Data,
                                   int32_t& AllowedEffects)
{
    // Prepares the drag within OLEDrag, before the first OLEDragOver. The early return leaves
    // m_ownDrag false, so ownDrag refuses whatever might follow.
    clsDragState& drag = *DragState;
    if (drag.R0 > vnwMain->Rows()) {
        // Nothing to drag below the rows: the grid calls the drag off.
        AllowedEffects = VarnettaLib::host::deNone;
        return;
    }
    if (drag.Mode() != edmNone) {
        drag.Drag(vnwMain->SelectedItems());
    } else {
        // With no block under the press, a zero-width block at the pressed row and snapped start
        // stands in for the new activity; vnwMain_OLECompleteDrag takes it out again.
        const BlockPtr placeholder = vnwMain->AddItem(QString(), drag.R0, static_cast<float>(drag.X0()), 0.0f);
        drag.DragNew(vnwMain->SelectedItems(), placeholder);
    }
    // Read after Drag or DragNew, since these set up the drag whose mode decides the effect.
    AllowedEffects = drag.Mode() == edmCopy ? VarnettaLib::host::deCopy : VarnettaLib::host::deMove;
    // No value is supplied, just the format: ownDrag asks whether the format is present, and the
    // activity itself stays in the drag state.
    Data->SetData(com::Variant::missing(), kClipboardFormat);
    m_ownDrag = true;
}

// Both tests are needed: the flag says that a drag from this grid is running, and the format says
// that this data object carries its mark.
bool frmMain::ownDrag(const std::shared_ptr<VarnettaLib::host::DataObject>& Data) const
{
    return m_ownDrag && Data && Data->GetFormat(kClipboardFormat);
}

void frmMain::vnwMain_OLEDragOver(const std::shared_ptr<VarnettaLib::host::DataObject>& Data, int32_t& Effect,
                                  int16_t Shift, float X, float Y, int16_t State)
{
    // Only the grid's own block drags: anything else finds no place to drop.
    if (!ownDrag(Data)) {
        Effect = VarnettaLib::host::deNone;
        return;
    }
    clsDragState& drag = *DragState;
    // Taken from the key on each call, so pressing or releasing Ctrl in mid-drag switches between
    // copying and moving.
    drag.Duplicate((Shift & kCtrl) != 0);
    Effect = drag.Duplicate() ? (VarnettaLib::host::deCopy | VarnettaLib::host::deMove) : VarnettaLib::host::deMove;
    // For other states the effect is all that is set; the drag position and the scrolling stay as
    // they are.
    if (State != kStateOver)
        return;
    const auto visibleRows =
        static_cast<int32_t>(com::roundHalfEven(static_cast<double>(vnwMain->Height() / vnwMain->RowHeight())));
    drag.Dragged(X, rowOf(Y));

    // The scroll zone at either side is half a step wide. With a resolution of 1 and an interval
    // of 28, time scrolls below X 0.5 and above 27.5.
    const double half = mViews->Resolution() / 2;
    auto scrollTime = [&](VarnettaLib::ETimeDelta step) {
        mViews->Move(step);
        // The drag measures its pointer against the start shown from now on.
        drag.Start = mViews->Start();
        Redraw(1, 2);
        RefreshWindow(0, 250);
        // Handles pending events, paints among them, so the scrolled view can show while the drag
        // is still going on.
        QCoreApplication::processEvents();
    };
    // Time scrolling goes before row scrolling: in a corner of the view only the dates move.
    if (X < half) {
        scrollTime(VarnettaLib::vpSBwd);
    } else if (X > mViews->Interval() - half) {
        scrollTime(VarnettaLib::vpSFwd);
    } else {
        // Position counted from the first visible row. With TopLabel 5, Y 4.1 gives 0.1 and
        // scrolls up; with 10 visible rows, Y 13.8 gives 9.8, which is above 9.75, and scrolls
        // down.
        const float p = Y - static_cast<float>(vnlMain->TopLabel()) + 1;
        const int step = scrMain->singleStep();
        if (p < 0.25f) {
            // A step that would pass the end is dropped, not shortened: at value 1 with step 3 and
            // minimum 0 the bar stays at 1.
            if (scrMain->value() - step >= scrMain->minimum())
                scrMain->setValue(scrMain->value() - step);
        } else if (p > static_cast<float>(visibleRows) - 0.25f) {
            if (scrMain->value() + step <= scrMain->maximum())
                scrMain->setValue(scrMain->value() + step);
        }
    }
}

void frmMain::vnwMain_OLEGiveFeedback(int32_t Effect, bool& DefaultCursors)
{
    // Turns the default drag cursors off, so that the pointer shapes chosen below are the ones
    // shown.
    DefaultCursors = false;
    switch (DragState->Mode()) {
    case edmNew:
    case edmStartEdge:
    case edmEndEdge:
        vnwMain->MousePointer(kPointerSizeWE);
        break;
    default:
        // An effect of 0 means no drop is possible here. The outline's fill then tells copying,
        // which has the copy bit set, from moving.
        vnwMain->MousePointer(Effect != 0 ? kPointerSizeAll : kPointerNoDrop);
        vnwMain->SelectedItems()->FillStyle((Effect & VarnettaLib::host::deCopy) ? kFillCross : kFillTransparent);
        break;
    }
}

void frmMain::vnwMain_OLEDragDrop(const std::shared_ptr<VarnettaLib::host::DataObject>& Data, int32_t& Effect,
                                  int16_t Shift, float X, float Y)
{
    if (!ownDrag(Data)) {
        Effect = VarnettaLib::host::deNone;
        return;
    }
    clsDragState& drag = *DragState;
    // Compares with the position last recorded while dragging, before the drop point is taken
    // over. At a resolution of 1 on the same row, a shift of 0.4 is dropped and one of 0.5 goes on
    // to the command.
    if (drag.R1() == drag.R0 && std::abs(drag.X1() - drag.X0()) < drag.Resolution / 2) {
        // Dropped where it was picked up.
        drag.Clear();
        return;
    }
    drag.Duplicate((Shift & kCtrl) != 0);
    // Pulls a drop below the labels up to the last row: with 8 rows, Y 8.3 would be row 9, so Y
    // becomes 7 and the row 8. ItemKey below needs a row that exists.
    if (rowOf(Y) > vnlMain->Rows())
        Y = static_cast<float>(vnlMain->Rows() - 1);
    drag.Dragged(X, rowOf(Y));
    drag.TargetNameID = KeyID(vnlMain->ItemKey(drag.R1()));
    if (executor(mAppCmds).Dialog(drag.MakeCommand(), false))
        RefreshWindow(0, 0);
}

void frmMain::vnwMain_OLECompleteDrag()
{
    vnwMain->MousePointer(kPointerDefault);
    const auto selection = vnwMain->SelectedItems();
    // For a new activity the first selected block is the placeholder from the drag start, which
    // must not stay in the view.
    if (DragState->Mode() == edmNew && selection->Count() >= 1)
        vnwMain->RemoveItem(com::Variant(selection->Item(com::Variant(int32_t(1)))->Key()));
    RefreshWindow(0, 0);
}

void frmMain::vnwMain_DblClick()
{
    State().LogTag = QStringLiteral("vnwMain.DblClick");
    clsDragState& drag = *DragState;
    const auto selection = vnwMain->SelectedItems();
    // Deselects from the end until the first block is left. Count is read afresh on each pass
    // because deselecting shrinks the selection.
    while (selection->Count() > 1)
        selection->Item(com::Variant(selection->Count()))->Selected(false);
    if (drag.R0 > vnwMain->Rows())
        return;
    if (selection->Count() >= 1) {
        drag.Edit(selection, selection->Item(com::Variant(int32_t(1))));
    } else {
        const BlockPtr placeholder = vnwMain->AddItem(QString(), drag.R0, static_cast<float>(drag.X0()), 0.0f);
        drag.DragNew(selection, placeholder);
        // Gives the placeholder a length of one resolution step of the current view, on the same
        // row, since a double click has no drag to set the end.
        drag.Dragged(static_cast<float>(drag.X0() + mViews->SelectedItem()->Resolution()), drag.R0);
        drag.NameID = KeyID(vnlMain->ItemKey(drag.R1()));
    }
    drag.GroupID = CurrentGroupID;
    Log(2, QStringLiteral("Event.Selected"));
    executor(mAppCmds).Dialog(drag.MakeCommand(), false);
    // Refreshes whatever the dialog returned, unlike the label handlers, because a placeholder may
    // have been added above.
    RefreshWindow(0, 0);
}

// ---- date scale -------------------------------------------------------------------------------

void frmMain::dtvMain_MouseDown(float X, float Y)
{
    // Remembered for the double click, whose signal has no position. Zone 1 is the part of the
    // scale above Y 1, zone 2 the rest; X is an offset in days from the start shown.
    ScaleClickZone = Y < 1 ? 1 : 2;
    ScaleClickDate = static_cast<double>(X) + mViews->Start();
}

void frmMain::dtvMain_DblClick()
{
    const int32_t v = mViews->View();
    const int32_t n = mViews->Count();
    // Zone 1 goes to the next higher view number and zone 2 to the next lower. At either end of
    // the range the handler returns and the start stays unchanged.
    if (ScaleClickZone == 1 && v < n)
        mViews->View(v + 1);
    else if (ScaleClickZone == 2 && v >= 2)
        mViews->View(v - 1);
    else
        return;
    // Set after the view has changed, so the clicked date becomes the start for the new view.
    mViews->Start(ScaleClickDate);
    RefreshWindow(0, 0);
}

void frmMain::dtvMain_MouseMove(float X, float Y)
{
    // The answer is not used: the call keeps the pointer tracking on this control, while the tool
    // tip follows each move.
    PointerMoved(dtvMain, X, Y);
    const QString name = HolidayPainter->Name(X, *mViews->SelectedItem());
    const double d = static_cast<double>(X) + mViews->Start();
    dtvMain->ToolTipText(name.isEmpty() ? GeneralDateText(d) : name + QLatin1Char(' ') + ShortTimeText(d));
}

// ---- pointer threshold and duration text ------------------------------------------------------

frmMain::PointerThreshold frmMain::PointerThresholds(bool BlockView, float ScaleWidth, float WidthTwips,
                                                     float TwipsX, float TwipsY)
{
    // The block view measures in its own scale, so three pixels are converted: a scale width of 28
    // over 8400 twips at 15 twips per pixel gives 28 * 45 / 8400 = 0.15. Vertically a tenth of a
    // row counts.
    if (BlockView)
        return {ScaleWidth * (3 * TwipsX) / WidthTwips, 0.1f};
    return {3 * TwipsX, 3 * TwipsY};
}

// Tells whether the pointer has left the threshold around the last accepted position. The first
// call for another control answers false and just stores that control and its threshold.
bool frmMain::PointerMoved(const QObject* Ctl, float X, float Y)
{
    bool moved = false;
    if (Ctl == Pointer.Ctl) {
        moved = std::abs(Pointer.X0 - X) > Pointer.Threshold.dX || std::abs(Pointer.Y0 - Y) > Pointer.Threshold.dY;
    } else {
        Pointer.Ctl = Ctl;
        const VarnettaLib::ScreenMetrics& m = VarnettaLib::ScreenMetrics::current();
        const bool grid = Ctl == vnwMain;
        Pointer.Threshold = PointerThresholds(grid, grid ? vnwMain->ScaleWidth() : 0.0f, grid ? vnwMain->Width() : 0.0f,
                                              m.TwipsPerPixelX, m.TwipsPerPixelY);
    }
    // The reference point moves only with an accepted move, so slow movement adds up: with a
    // threshold of 0.15, steps of 0.1 give false at 0.1 and true at 0.2.
    if (moved) {
        Pointer.X0 = X;
        Pointer.Y0 = Y;
    }
    return moved;
}

// Takes a span in days. For 2.3125, days are 2, hours are the floor of 0.3175 * 24 = 7, and the
// remaining 0.0208 of a day is 30 minutes: "2d 7t 30m".
QString frmMain::DurationText(double Span)
{
    const double days = std::floor(Span);
    // The added 0.005 of a day, about 7 minutes, keeps a whole hour that a double holds slightly
    // too small from being floored to the hour before.
    const double hours = std::floor((Span + 0.005 - days) * 24);
    const double minutes = com::roundHalfEven((Span - days - hours / 24) * 24 * 60);
    const auto number = [](double v) { return QString::number(static_cast<long long>(v)); };
    // Whole days get the short form, such as "3d"; a span of zero gives "0d".
    if (hours == 0 && minutes == 0)
        return number(days) + QLatin1Char('d');
    QString text;
    if (days > 0)
        text += number(days) + QStringLiteral("d ");
    // Hours are written even when zero, so 15 minutes reads "0t 15m". Without minutes the text
    // keeps its trailing space, as in "1d 12t " for 1.5.
    text += number(hours) + QStringLiteral("t ");
    if (minutes > 0)
        text += number(minutes) + QLatin1Char('m');
    return text;
}

} // namespace PelmoraShell
