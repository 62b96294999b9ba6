// The time-block grid's input: presses and releases with and without Ctrl, their selection and
// event order, x on the time axis, and OLE drags driven through a test drag driver: outlines
// shown and hidden, drop events with the time converted, delayed data and the effect.
#include "timegrid/tests/gridtesting.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDir>
#include <QDropEvent>
#include <QPaintEvent>
#include <QScreen>
#include <QMimeData>
#include <QMouseEvent>
#include <QTest>

using namespace VarnettaLib;
using namespace VarnettaLib::testing;
using com::Variant;

namespace {

// Three blocks in rows 1 to 3 and the points on them; "-" is empty space.
struct Spot {
    float x, y;
};
// Gives the middle of a block in grid units. Row r covers y from r - 1 to r, so "b", which runs
// from 104 to 106 in row 2, is hit at (105, 1.5). Any other name falls through to a point in row
// 10, right of all three blocks, so a misspelt key clicks empty space without failing.
Spot spotOf(const QString& k)
{
    if (k == "a")
        return {102, 0.5f};
    if (k == "b")
        return {105, 1.5f};
    if (k == "c")
        return {108, 2.5f};
    return {109.5f, 9.5f};
}

// Writes the control's signals into one list, so that a test can compare the order of different
// events. The slots run inside the emitting call, so the log is complete as soon as a click
// returns.
class GridInputTest : public GridTest {
protected:
    void SetUp() override
    {
        GridTest::SetUp();
        block("a", 1, 101);
        block("b", 2, 104);
        block("c", 3, 107);
        // Selected() is read while the signal is being raised, so the sign is the state the block
        // has by then: "ItemClick:b-" means b was deselected before its event.
        QObject::connect(&ctl, &VarnettaCtl::ItemClick, [this](const BlockPtr& b) {
            log << QStringLiteral("ItemClick:%1%2").arg(b->Key(), b->Selected() ? "+" : "-");
        });
        QObject::connect(&ctl, &VarnettaCtl::MouseDown, [this](int16_t& button, int16_t& shift, float& x, float& y) {
            log << QStringLiteral("MouseDown");
            downX = x;
            downY = y;
            downButton = button;
            downShift = shift;
        });
        QObject::connect(&ctl, &VarnettaCtl::MouseUp, [this](int16_t&, int16_t&, float& x, float&) {
            log << QStringLiteral("MouseUp");
            upX = x;
        });
        QObject::connect(&ctl, &VarnettaCtl::Click, [this] { log << QStringLiteral("Click"); });
        QObject::connect(&ctl, &VarnettaCtl::DblClick, [this] { log << QStringLiteral("DblClick"); });
        QObject::connect(&ctl, &VarnettaCtl::ItemDblClick,
                         [this](const BlockPtr& b) { log << QStringLiteral("ItemDblClick:%1").arg(b->Key()); });
    }
    // Adds the keys to the selection; blocks selected earlier stay selected. The log is emptied
    // last, so whatever the selecting itself raises does not count among the events of the test.
    void select(const QStringList& keys)
    {
        for (const QString& k : keys)
            ctl.Item(Variant(k))->Selected(true);
        log.clear();
    }
    void click(const QString& k, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        const Spot s = spotOf(k);
        QTest::mouseClick(&ctl, Qt::LeftButton, mods, at(s.x, s.y));
    }
    QString current() const { return ctl.CurrentItem() ? ctl.CurrentItem()->Key() : QStringLiteral("-"); }

    QStringList log;
    float downX = 0, downY = 0, upX = 0;
    int16_t downButton = 0, downShift = 0;
};

struct ClickCase {
    const char* name;
    QStringList selectedBefore;
    QString on;
    bool ctrl;
    QStringList selectedAfter;
    QString current;
    QStringList events;
};

class GridClickTest : public GridInputTest, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(GridClickTest, SelectionCurrentBlockAndEventOrder)
{
    const ClickCase& c = GetParam();
    select(c.selectedBefore);
    click(c.on, c.ctrl ? Qt::ControlModifier : Qt::NoModifier);
    EXPECT_EQ(selectedKeys(), c.selectedAfter);
    EXPECT_EQ(current(), c.current);
    EXPECT_EQ(log, c.events);
    // A press may put its selection change off until the release; after the whole click nothing
    // may be left waiting.
    EXPECT_FALSE(ctl.PendingReselect());
}

// A plain click on an unselected block or on empty space changes the selection before MouseDown is
// raised; a click on a selected block, or with Ctrl on a block, changes it after MouseDown.
// Deselection runs from the last block to the first: c-, b-, a-. The clicked block is among them
// and is selected again, hence b- and then b+. A block deselected with Ctrl still becomes the
// current one. On empty space Ctrl makes no difference.
INSTANTIATE_TEST_SUITE_P(
    Grid, GridClickTest,
    ::testing::Values(
        ClickCase{"PlainOnUnselected", {"b"}, "a", false, {"a"}, "a",
                  {"ItemClick:b-", "ItemClick:a+", "MouseDown", "MouseUp", "Click"}},
        // The press keeps all three (a drag would take them along); the release keeps one.
        ClickCase{"PlainOnOneOfThreeSelected", {"a", "b", "c"}, "b", false, {"b"}, "b",
                  {"MouseDown", "ItemClick:c-", "ItemClick:b-", "ItemClick:a-", "ItemClick:b+", "MouseUp", "Click"}},
        ClickCase{"CtrlOnSelected", {"a", "b"}, "b", true, {"a"}, "b",
                  {"MouseDown", "ItemClick:b-", "MouseUp", "Click"}},
        ClickCase{"CtrlOnUnselected", {"a"}, "c", true, {"a", "c"}, "c",
                  {"MouseDown", "ItemClick:c+", "MouseUp", "Click"}},
        ClickCase{"PlainOnEmptySpace", {"a", "b"}, "-", false, {}, "-",
                  {"ItemClick:b-", "ItemClick:a-", "MouseDown", "MouseUp", "Click"}},
        ClickCase{"CtrlOnEmptySpace", {"a", "b"}, "-", true, {}, "-",
                  {"ItemClick:b-", "ItemClick:a-", "MouseDown", "MouseUp", "Click"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GridInputTest, PressesOnStackedBlocksStepThroughThemLatestFirst)
{
    // Block a also covers 101 to 103 in row 1 and would join the pile.
    ctl.Clear();
    const float w = 2;
    ctl.AddItem("A", 1, 101, w);
    ctl.AddItem("B", 1, 101, w);
    ctl.AddItem("C", 1, 101, w);
    ctl.Refresh(); // the stagger of the pass decides the boxes
    // A point inside all three staggered boxes.
    float y = 0;
    // y grows downwards, so the greatest box top belongs to the lowest box; a point just under it
    // also lies below the tops of the other two.
    for (const auto& b : ctl.NewEnum())
        y = std::max(y, b->BoxTop());
    y += 0.05f;
    QStringList order;
    // Three clicks reach each block once; the fourth shows that the walk begins again with C.
    for (int i = 0; i < 4; ++i) {
        QTest::mouseClick(&ctl, Qt::LeftButton, Qt::NoModifier, at(102, y));
        order << current() + ":" + selectedKeys().join(",");
    }
    EXPECT_EQ(order, (QStringList{"C:C", "B:B", "A:A", "C:C"}));
}

TEST_F(GridInputTest, MouseEventsCarryTheTimeAxisAndVbCodes)
{
    // 40 pixels make one time unit and 20 pixels one row, so y 30 gives 1.5. Shift counts 1 and
    // Alt 4, which add up to 5; the right button is 2.
    QTest::mousePress(&ctl, Qt::RightButton, Qt::ShiftModifier | Qt::AltModifier, QPoint(200, 30));
    EXPECT_FLOAT_EQ(downX, 105.0f); // 200 px of 40 a unit, from 100
    EXPECT_FLOAT_EQ(downY, 1.5f);
    EXPECT_EQ(downButton, 2);
    EXPECT_EQ(downShift, 5);
    QTest::mouseRelease(&ctl, Qt::RightButton, Qt::ShiftModifier | Qt::AltModifier, QPoint(120, 30));
    EXPECT_FLOAT_EQ(upX, 103.0f);

    float moveX = 0;
    QObject::connect(&ctl, &VarnettaCtl::MouseMove, [&](int16_t&, int16_t&, float& x, float&) { moveX = x; });
    // Sent with no button held, since a plain hover must reach the host too. sendEvent returns
    // after the handlers have run, so moveX is set by then: 40 / 40 gives 101.
    QMouseEvent move(QEvent::MouseMove, QPointF(40, 10), ctl.mapToGlobal(QPointF(40, 10)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&ctl, &move);
    EXPECT_FLOAT_EQ(moveX, 101.0f);

    // After a host changes the window, x follows the next pass.
    ctl.ScaleLeft(200);
    ctl.Refresh();
    QTest::mousePress(&ctl, Qt::LeftButton, Qt::NoModifier, QPoint(200, 30));
    EXPECT_FLOAT_EQ(downX, 205.0f);
    QTest::mouseRelease(&ctl, Qt::LeftButton, Qt::NoModifier, QPoint(200, 30));
}

TEST_F(GridInputTest, DoubleClickRaisesDblClickThenItemDblClickAndNoSecondClick)
{
    click("a");
    log.clear();
    const Spot s = spotOf("a");
    QTest::mouseDClick(&ctl, Qt::LeftButton, Qt::NoModifier, at(s.x, s.y));
    QTest::mouseRelease(&ctl, Qt::LeftButton, Qt::NoModifier, at(s.x, s.y));
    EXPECT_TRUE(log.contains("DblClick"));
    // indexOf gives -1 for a missing entry, so if both are missing this compares -1 with 0 and
    // fails too.
    EXPECT_EQ(log.indexOf("ItemDblClick:a"), log.indexOf("DblClick") + 1);
    EXPECT_EQ(log.last(), "MouseUp");
    // contains compares whole entries, so neither "DblClick" nor "ItemDblClick:a" counts as
    // "Click".
    EXPECT_FALSE(log.contains("Click"));
}

TEST_F(GridInputTest, KeysArePassedOnByReference)
{
    QStringList keys;
    QObject::connect(&ctl, &VarnettaCtl::KeyDown,
                     [&](int16_t& code, int16_t& shift) { keys << QStringLiteral("down %1 %2").arg(code).arg(shift); });
    QObject::connect(&ctl, &VarnettaCtl::KeyPress, [&](int16_t& ascii) { keys << QStringLiteral("press %1").arg(ascii); });
    QObject::connect(&ctl, &VarnettaCtl::KeyUp,
                     [&](int16_t& code, int16_t& shift) { keys << QStringLiteral("up %1 %2").arg(code).arg(shift); });
    // KeyDown and KeyUp carry the code of the key, KeyPress the character: the A key is 65, and
    // the letter it types without Shift is 97.
    QTest::keyClick(&ctl, Qt::Key_A);
    // Delete types no character, so it gives no "press" entry. Shift going down already reports
    // shift 1, and going up it reports 0.
    QTest::keyClick(&ctl, Qt::Key_Delete, Qt::ShiftModifier);
    // The Shift key itself comes and goes too, as on any window.
    EXPECT_EQ(keys, (QStringList{"down 65 0", "press 97", "up 65 0", "down 16 1", "down 46 1", "up 46 1", "up 16 0"}));
}

// --- drag and drop -----------------------------------------------------------------------------

// Runs the drag as a test wants: the payload and the allowed effects are kept, then the test's
// own steps run (moving over a target, dropping) and give the effect.
class ScriptedDriver : public host::DragDriver {
public:
    // Stands for what happens between the start and the end of a drag. It gets the payload and the
    // feedback callback and returns the final effect; left empty, the drag ends with deNone.
    std::function<int32_t(QMimeData&, const std::function<void(int32_t)>&)> during;
    int32_t allowed = -1;
    int runs = 0;
    // Moves the payload into a member before the steps run, so it stays alive for them and after
    // the return. The steps run inside this call, as in a blocking drag loop, so a test can
    // capture its local variables by reference.
    int32_t Exec(QWidget&, std::unique_ptr<QMimeData> data, int32_t allowedEffects,
                 const std::function<void(int32_t)>& feedback) override
    {
        ++runs;
        allowed = allowedEffects;
        mime = std::move(data);
        return during ? during(*mime, feedback) : host::deNone;
    }
    std::unique_ptr<QMimeData> mime;
};

class GridDragTest : public GridInputTest {
protected:
    void SetUp() override
    {
        GridInputTest::SetUp();
        auto d = std::make_unique<ScriptedDriver>();
        // The control takes ownership on the next line; this plain pointer is kept to script the
        // driver and is valid only while the control holds it.
        driver = d.get();
        ctl.SetDragDriver(std::move(d));
    }
    // An outline without a block stays in the list, hidden and with an empty Tag, so OutlineCount
    // alone does not tell how many are shown.
    int visibleOutlines()
    {
        int n = 0;
        for (int32_t i = 0; i < ctl.OutlineCount(); ++i)
            n += ctl.OutlineAt(i).Visible ? 1 : 0;
        return n;
    }
    ScriptedDriver* driver = nullptr;
};

TEST_F(GridDragTest, OutlinesShowDuringTheDragAndHideAfterIt)
{
    select({"a", "b"});
    ctl.Item(Variant(QStringLiteral("b")))->Selected(false); // frees an outline
    // a is still selected, so three blocks need outlines: b takes the freed one and only c adds to
    // the list.
    select({"b", "c"});
    ASSERT_EQ(ctl.OutlineCount(), 3); // a, c and the freed one rebound to b... all bound now
    ctl.Item(Variant(QStringLiteral("c")))->Selected(false);
    EXPECT_EQ(visibleOutlines(), 0);

    QStringList events;
    // allowed comes in as 3, copy and move together, and Dragging is already true. The handler
    // narrows it to deMove, and the driver must get that value.
    QObject::connect(&ctl, &VarnettaCtl::OLEStartDrag, [&](host::DataObjectPtr& data, int32_t& allowed) {
        events << QStringLiteral("start %1 %2").arg(allowed).arg(ctl.Dragging());
        data->SetData(Variant(QStringLiteral("a;b")), QStringLiteral("text/plain"));
        allowed = host::deMove;
    });
    QObject::connect(&ctl, &VarnettaCtl::OLEGiveFeedback, [&](int32_t& effect, bool& defaultCursors) {
        events << QStringLiteral("feedback %1 %2").arg(effect).arg(defaultCursors);
    });
    // By the time of this event the drag is over: Dragging reads 0 and no outline is visible.
    QObject::connect(&ctl, &VarnettaCtl::OLECompleteDrag, [&](int32_t& effect) {
        events << QStringLiteral("complete %1 %2 %3").arg(effect).arg(ctl.Dragging()).arg(visibleOutlines());
    });
    driver->during = [&](QMimeData& mime, const std::function<void(int32_t)>& feedback) {
        EXPECT_TRUE(ctl.Dragging());
        EXPECT_EQ(mime.text(), "a;b");
        // The two selected blocks show their outlines; the free one stays hidden.
        EXPECT_EQ(visibleOutlines(), 2);
        for (int32_t i = 0; i < ctl.OutlineCount(); ++i)
            EXPECT_EQ(ctl.OutlineAt(i).Visible, !ctl.OutlineAt(i).Tag.isEmpty());
        // A block selected while dragging shows at once; the host moves them all.
        ctl.Item(Variant(QStringLiteral("c")))->Selected(true);
        EXPECT_EQ(visibleOutlines(), 3);
        // Move shifts by time and rows and gives the number of blocks moved: a goes from 101 in
        // row 1 to 102 in row 2.
        EXPECT_EQ(ctl.SelectedItems()->Move(1, 1, 0), 3);
        // A pass during the drag puts the outlines back on their blocks.
        ctl.Refresh();
        for (int32_t i = 0; i < ctl.OutlineCount(); ++i) {
            // Outlines are placed in units from the left end and the top of the window: block a,
            // now at 102 in row 2, needs Left 2 and Top 1.
            const Outline& o = ctl.OutlineAt(i);
            if (o.Tag.isEmpty())
                continue;
            const BlockPtr b = ctl.Item(Variant(o.Tag));
            EXPECT_FLOAT_EQ(o.Left, b->Left() - 100);
            EXPECT_FLOAT_EQ(o.Top, static_cast<float>(b->Row() - 1));
        }
        feedback(host::deMove);
        return host::deMove;
    };
    ctl.OLEDrag();
    EXPECT_EQ(driver->allowed, host::deMove);
    EXPECT_EQ(events, (QStringList{"start 3 1", "feedback 2 1", "complete 2 0 0"}));
    EXPECT_FALSE(ctl.Dragging());
    EXPECT_EQ(visibleOutlines(), 0);
}

// Notes the region of every paint the control receives.
class PaintRecorder : public QObject {
public:
    QRegion painted;
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) {
            painted += static_cast<QPaintEvent*>(e)->region();
            ++paints;
        }
        // False lets the event go on to the control; true would swallow it and nothing would be
        // painted.
        return false;
    }
};

TEST_F(GridDragTest, OutlinesMovedByTheHostDuringTheDragArePaintedWhereTheyWentWithoutARefresh)
{
    // A real drag loop delivers the drag events and nothing else: no refresh, no grab. What the
    // screen shows is what the control painted after the host moved the outlines.
    ctl.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ctl));
    select({"a"});
    QObject::connect(&ctl, &VarnettaCtl::OLEDragOver,
                     [&](host::DataObjectPtr&, int32_t& effect, int16_t&, int16_t&, float&, float&, int16_t& state) {
                         effect = host::deMove;
                         // State 2 is a move over the control and 0 the entry. Shifting the block
                         // on entry as well would take it past the place checked below.
                         if (state == 2)
                             ctl.SelectedItems()->Move(3, 2, 0); // block a: 101 in row 1 -> 104 in row 3
                     });
    ctl.OLEDropMode(1);
    PaintRecorder recorder;
    QImage screen;
    driver->during = [&](QMimeData& mime, const std::function<void(int32_t)>&) {
        const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
        QDragEnterEvent enter(at(102, 0.5), actions, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&ctl, &enter);
        // Lets the paints caused by the entry pass before the recorder is installed, so what it
        // notes comes from the move.
        QCoreApplication::processEvents();
        ctl.installEventFilter(&recorder);
        QDragMoveEvent move(at(105, 2.5), actions, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&ctl, &move);
        QCoreApplication::processEvents();
        ctl.removeEventFilter(&recorder);
        screen = ctl.screen()->grabWindow(ctl.winId()).toImage();
        return host::deNone;
    };
    ctl.OLEDrag();
    // The new box of the block, 104 to 106 in row 3, lies at 160 to 240 pixels across and 40 to 60
    // down.
    const QRect moved(at(104, 2), at(106, 3));
    EXPECT_GT(recorder.paints, 0) << "the moved outline was never painted";
    EXPECT_TRUE(recorder.painted.contains(moved)) << "painted only " << recorder.painted.boundingRect().x() << ","
                                                  << recorder.painted.boundingRect().y();
    // The screen shows the outline's left edge at its new place, on empty grid.
    ASSERT_FALSE(screen.isNull());
    // Half way down the edge the row lines are ten pixels away, so black at this point comes from
    // the outline.
    EXPECT_EQ(QColor(screen.pixel(moved.left(), moved.center().y())), QColor(Qt::black));
    const QDir bin(QCoreApplication::applicationDirPath());
    ASSERT_TRUE(bin.mkpath(QStringLiteral("screens")));
    screen.save(bin.filePath(QStringLiteral("screens/vnwMain-dragover.png")));
}

TEST_F(GridDragTest, ADropOnTheGridRaisesDragOverAndDropWithTheTime)
{
    ctl.OLEDropMode(1);
    ASSERT_TRUE(ctl.acceptDrops());
    QStringList events;
    QObject::connect(&ctl, &VarnettaCtl::OLEDragOver,
                     [&](host::DataObjectPtr& data, int32_t& effect, int16_t& button, int16_t& shift, float& x,
                         float& y, int16_t& state) {
                         // The entry is state, text, effect, button, shift, x, y. The text is read
                         // only if the format is there, since GetData raises an error for one that
                         // was never set.
                         events << QStringLiteral("over %1 %2 %3 %4 %5 %6 %7")
                                       .arg(state)
                                       .arg(data->GetFormat("text/plain") ? data->GetData("text/plain").stringValue()
                                                                          : QStringLiteral("?"))
                                       .arg(effect)
                                       .arg(button)
                                       .arg(shift)
                                       .arg(x)
                                       .arg(y);
                         // The choice goes back through the reference; the move event must then
                         // carry MoveAction although the source also allows copying.
                         effect = host::deMove; // the host takes moves only
                     });
    QObject::connect(&ctl, &VarnettaCtl::OLEDragDrop,
                     [&](host::DataObjectPtr& data, int32_t& effect, int16_t&, int16_t&, float& x, float& y) {
                         events << QStringLiteral("drop %1 %2 %3 %4")
                                       .arg(data->GetData("text/plain").stringValue())
                                       .arg(effect)
                                       .arg(x)
                                       .arg(y);
                         effect = host::deMove;
                     });

    driver->during = [&](QMimeData& mime, const std::function<void(int32_t)>&) {
        const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
        // Positions are in pixels: (40, 10) is 101 and 0.5, (200, 30) is 105 and 1.5, (280, 50) is
        // 107 and 2.5.
        QDragEnterEvent enter(QPoint(40, 10), actions, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&ctl, &enter);
        QDragMoveEvent move(QPoint(200, 30), actions, &mime, Qt::LeftButton, Qt::ControlModifier);
        QCoreApplication::sendEvent(&ctl, &move);
        EXPECT_TRUE(move.isAccepted());
        EXPECT_EQ(move.dropAction(), Qt::MoveAction);
        QDropEvent drop(QPointF(280, 50), actions, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&ctl, &drop);
        EXPECT_TRUE(drop.isAccepted());
        // A second pass over the grid that leaves without dropping.
        QDragEnterEvent again(QPoint(120, 70), actions, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&ctl, &again);
        // Qt's leave event has neither a position nor a payload, so the control has to remember
        // both from the entry at (120, 70), which is 103 and 3.5.
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(&ctl, &leave);
        return host::effectOf(drop.dropAction());
    };
    int32_t completed = -1;
    QObject::connect(&ctl, &VarnettaCtl::OLECompleteDrag, [&](int32_t& effect) { completed = effect; });
    QObject::connect(&ctl, &VarnettaCtl::OLEStartDrag, [&](host::DataObjectPtr& data, int32_t&) {
        data->SetData(Variant(QStringLiteral("b")), QStringLiteral("text/plain"));
    });
    ctl.OLEDrag();
    // Entry, move, drop, second entry and leave make five. Another count ends the test here,
    // because the lines below index into the list.
    ASSERT_EQ(events.size(), 5) << events.join(" | ").toStdString();
    // The incoming effect stands between the checked start and end and is left open. Ctrl shows as
    // shift 2 in the second entry.
    EXPECT_TRUE(events[0].startsWith("over 0 b ")) << events[0].toStdString();
    EXPECT_TRUE(events[0].endsWith(" 1 0 101 0.5")) << events[0].toStdString();
    EXPECT_TRUE(events[1].startsWith("over 2 b ")) << events[1].toStdString();
    EXPECT_TRUE(events[1].endsWith(" 1 2 105 1.5")) << events[1].toStdString();
    EXPECT_TRUE(events[2].startsWith("drop b ")) << events[2].toStdString();
    EXPECT_TRUE(events[2].endsWith(" 107 2.5")) << events[2].toStdString();
    // A leave carries the last data and place.
    EXPECT_EQ(events[4], "over 1 b 0 1 0 103 3.5");
    EXPECT_EQ(completed, host::deMove);
}

TEST_F(GridDragTest, AnAnnouncedFormatIsAskedForWhenATargetReadsIt)
{
    int asked = 0;
    QObject::connect(&ctl, &VarnettaCtl::OLEStartDrag, [&](host::DataObjectPtr& data, int32_t&) {
        data->SetData(Variant::missing(), QStringLiteral("application/x-pelmora-clsevent"));
    });
    // Raised for a format that was announced without data. The handler stores the value under the
    // same format, and the read then returns it.
    QObject::connect(&ctl, &VarnettaCtl::OLESetData, [&](host::DataObjectPtr& data, QString& format) {
        ++asked;
        data->SetData(Variant(QStringLiteral("~42")), format);
    });
    QByteArray read;
    driver->during = [&](QMimeData& mime, const std::function<void(int32_t)>&) {
        // Asking whether the format exists must not fetch the data; only reading it does.
        EXPECT_TRUE(mime.hasFormat("application/x-pelmora-clsevent"));
        EXPECT_EQ(asked, 0);
        read = mime.data("application/x-pelmora-clsevent");
        return host::deCopy;
    };
    ctl.OLEDrag();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(read, QByteArray("~42"));
}

TEST_F(GridDragTest, ADragOfSeveralBlocksLeavesNoPendingReselect)
{
    select({"a", "b", "c"});
    // A press on a selected block, then the host starts a drag; the drag takes the release.
    const Spot s = spotOf("b");
    QTest::mousePress(&ctl, Qt::LeftButton, Qt::NoModifier, at(s.x, s.y));
    EXPECT_TRUE(ctl.PendingReselect());
    // The script is empty, so the drag ends at once with deNone. OLEDrag must drop the pending
    // reselect, which would otherwise still be waiting to cut the selection down to b.
    ctl.OLEDrag();
    EXPECT_FALSE(ctl.PendingReselect());
    EXPECT_EQ(selectedKeys(), (QStringList{"a", "b", "c"}));
    // The next Ctrl+click acts on the clicked block only.
    click("c", Qt::ControlModifier);
    EXPECT_EQ(selectedKeys(), (QStringList{"a", "b"}));
}

TEST_F(GridDragTest, ADragThatAllowsNoEffectIsCalledOff)
{
    select({"a"});
    QObject::connect(&ctl, &VarnettaCtl::OLEStartDrag, [](host::DataObjectPtr&, int32_t& allowed) { allowed = 0; });
    int32_t completed = -1;
    QObject::connect(&ctl, &VarnettaCtl::OLECompleteDrag, [&](int32_t& effect) { completed = effect; });
    ctl.OLEDrag();
    EXPECT_EQ(driver->runs, 0);
    // The event is raised even for a drag that was called off; without it completed would still be
    // -1.
    EXPECT_EQ(completed, host::deNone);
    EXPECT_FALSE(ctl.Dragging());
    EXPECT_EQ(visibleOutlines(), 0);
}

TEST(DragData, FormatsValuesAndErrors)
{
    ensureApplication();
    host::DataObject d;
    // errorOf gives the number of the error raised. Three refusals are checked: an empty format
    // name, an object as the value, and a format that was never set.
    EXPECT_EQ(errorOf([&] { d.SetData(Variant(QStringLiteral("x")), QString()); }), com::vbeInvalidCall);
    EXPECT_EQ(errorOf([&] { d.SetData(Variant(com::ObjectPtr()), QStringLiteral("text/plain")); }),
              com::vbeTypeMismatch);
    EXPECT_EQ(errorOf([&] { d.GetData(QStringLiteral("text/plain")); }), com::vbeInvalidCall);
    d.SetData(Variant(int32_t(42)), QStringLiteral("text/plain"));
    // Each character stands for one byte here; written as UTF-8, 0xFF would become two bytes and
    // the comparisons below would fail.
    d.SetData(Variant(QString::fromLatin1("\x01\xFF")), QStringLiteral("application/x-bytes"));
    d.SetData(Variant::missing(), QStringLiteral("text/uri-list"));
    EXPECT_EQ(d.Formats(), (QStringList{"text/plain", "application/x-bytes", "text/uri-list"}));
    EXPECT_EQ(d.GetData(QStringLiteral("text/plain")).stringValue(), "42");
    EXPECT_TRUE(d.GetData(QStringLiteral("text/uri-list")).isEmpty()); // announced, no source to ask

    // Through the toolkit's payload and back: bytes of other formats stay as they were.
    auto shared = std::make_shared<host::DataObject>(d);
    // shared holds a copy of d, so clearing d further down does not touch it.
    const auto mime = host::DataObject::toMime(shared);
    EXPECT_EQ(mime->data(QStringLiteral("application/x-bytes")), QByteArray("\x01\xFF", 2));
    const auto back = host::DataObject::fromMime(*mime);
    EXPECT_EQ(back->GetData(QStringLiteral("text/plain")).stringValue(), "42");
    EXPECT_EQ(back->Bytes(QStringLiteral("application/x-bytes")), QByteArray("\x01\xFF", 2));
    d.Clear();
    EXPECT_FALSE(d.GetFormat(QStringLiteral("text/plain")));
}

} // namespace
