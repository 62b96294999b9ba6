// The label list as a drag source and as a drop target, with a drag driver that plays the
// toolkit's drag: enter, move and drop on a second label list.
#include "timegrid/labellistctl.h"

#include "timegrid/screenmetrics.h"
#include "timegrid/tests/controltesting.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <gtest/gtest.h>

using namespace VarnettaLib;
using namespace VarnettaLib::testing;
using com::Variant;

namespace {

// The source offers this format without data, so its content can only come from the OLESetData
// handler.
const QString kLabelFormat = QStringLiteral("application/x-pelmora-label");

// Plays one drag onto a widget: enter and move at a point, then the drop when the target took it.
class PlayedDrag : public host::DragDriver {
public:
    // Not owned, and it has to be set before Exec runs, since every event is sent to it.
    QWidget* target = nullptr;
    // With rows 10 units high, one unit per pixel and label 1 on top, y = 25 falls in the third
    // row, so the drop lands on label 3.
    QPoint at{20, 25};
    int calls = 0;
    // Owns the data until it returns, so the raw pointer handed to the three events stays valid
    // throughout. The result is the effect of an accepted drop, or deNone as soon as the target
    // refuses a step.
    int32_t Exec(QWidget&, std::unique_ptr<QMimeData> data, int32_t allowed,
                 const std::function<void(int32_t)>& feedback) override
    {
        ++calls;
        const Qt::DropActions actions = host::dropActionsOf(allowed);
        QDragEnterEvent enter(at, actions, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        if (!enter.isAccepted())
            return host::deNone;
        QDragMoveEvent move(at, actions, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &move);
        if (!move.isAccepted())
            return host::deNone;
        // The source hears of the effect the target chose in the move, and only between an
        // accepted move and the drop. A refused drag therefore gives no feedback.
        feedback(host::effectOf(move.dropAction()));
        QDropEvent drop(QPointF(at), actions, data.get(), Qt::LeftButton, Qt::NoModifier);
        // Carries the target's choice from the move over to the drop, so that both events speak of
        // the same action.
        drop.setDropAction(move.dropAction());
        QCoreApplication::sendEvent(target, &drop);
        return drop.isAccepted() ? host::effectOf(drop.dropAction()) : host::deNone;
    }
};

// Connects two lists of the same layout so that the events of both sides go into one log, which
// lets a test check their order across source and target.
class LabelListDrag : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureApplication(); }
    void SetUp() override
    {
        for (LabelListCtl* c : {&source, &target}) {
            c->resize(100, 100);
            // One unit per pixel. The scale comes before ColWidth because that setter lowers its
            // value to the width of the surface.
            c->Surface().Scale(0, 0, 100, 100);
            c->Style(2);
            c->ColWidth(100);
            c->RowHeight(10);
            c->TopLabel(1);
            for (int i = 1; i <= 5; ++i)
                c->AddItem(QStringLiteral("Name %1").arg(i));
        }
        auto driver = std::make_unique<PlayedDrag>();
        driver->target = &target;
        // The source takes over the driver in the next line, so this plain pointer is kept to read
        // the call count afterwards.
        played = driver.get();
        source.SetDragDriver(std::move(driver));

        QObject::connect(&source, &LabelListCtl::OLEStartDrag, [this](host::DataObjectPtr& data, int32_t& allowed) {
            log << "OLEStartDrag";
            data->SetData(Variant("Name 3"), QStringLiteral("text/plain"));
            data->SetData(Variant::missing(), kLabelFormat); // given when a target reads it
            allowed = allowedEffects;
        });
        // Supplies the format that was offered without data. The expected log shows it is asked
        // for once, before the first OLEDragOver, and not again at the drop.
        QObject::connect(&source, &LabelListCtl::OLESetData, [this](host::DataObjectPtr& data, QString& format) {
            log << "OLESetData " + format;
            data->SetData(Variant("~17"), format);
        });
        QObject::connect(&source, &LabelListCtl::OLEGiveFeedback, [this](int32_t& effect, bool&) {
            log << QStringLiteral("OLEGiveFeedback %1").arg(effect);
        });
        QObject::connect(&source, &LabelListCtl::OLECompleteDrag, [this](int32_t& effect) {
            log << QStringLiteral("OLECompleteDrag %1").arg(effect);
        });
        // State 0 is the enter and 2 a move within the list. The effect written back here decides
        // whether the drag goes on.
        QObject::connect(&target, &LabelListCtl::OLEDragOver,
                         [this](host::DataObjectPtr&, int32_t& effect, int16_t&, int16_t&, float&, float&, int16_t& state) {
                             log << QStringLiteral("OLEDragOver %1").arg(state);
                             effect = acceptEffect;
                         });
        // The point arrives in the target's own scale, so it can go straight to ItemAt.
        QObject::connect(&target, &LabelListCtl::OLEDragDrop,
                         [this](host::DataObjectPtr& data, int32_t& effect, int16_t&, int16_t&, float& x, float& y) {
                             log << QStringLiteral("OLEDragDrop at %1").arg(target.ItemAt(x, y));
                             dropped << data->GetData(QStringLiteral("text/plain")).stringValue()
                                     << data->GetData(kLabelFormat).stringValue();
                             effect = acceptEffect;
                         });
    }

    ScopedScreenMetrics metrics{ScreenMetrics{15, 15}};
    LabelListCtl source, target;
    PlayedDrag* played = nullptr;
    // The handlers read these two effects when the events arrive, so a test may change them up to
    // the call of OLEDrag.
    int32_t allowedEffects = host::deCopy;
    int32_t acceptEffect = host::deCopy;
    QStringList log;
    QStringList dropped;
};

} // namespace

TEST_F(LabelListDrag, ALabelIsDraggedOntoAnotherList)
{
    target.OLEDropMode(1);
    source.OLEDrag();
    EXPECT_EQ(log, (QStringList{"OLEStartDrag", "OLESetData " + kLabelFormat, "OLEDragOver 0", "OLEDragOver 2",
                                "OLEGiveFeedback 1", "OLEDragDrop at 3", "OLECompleteDrag 1"}));
    EXPECT_EQ(dropped, (QStringList{"Name 3", "~17"}));
}

TEST_F(LabelListDrag, AListThatTakesNoDropsLeavesTheDragWithoutEffect)
{
    // The drop mode is still 0, so the enter event is refused. The offered format is never asked
    // for, and the source still learns that the drag ended, with effect 0.
    source.OLEDrag();
    EXPECT_EQ(log, (QStringList{"OLEStartDrag", "OLECompleteDrag 0"}));
    EXPECT_TRUE(dropped.isEmpty());
}

TEST_F(LabelListDrag, ATargetThatRefusesTheEffectGetsNoDrop)
{
    target.OLEDropMode(1);
    // The target takes drops but answers every OLEDragOver with no effect, so the played drag ends
    // before the drop event is made.
    acceptEffect = host::deNone;
    source.OLEDrag();
    EXPECT_EQ(log.last(), QStringLiteral("OLECompleteDrag 0"));
    EXPECT_FALSE(log.join(' ').contains("OLEDragDrop"));
}

TEST_F(LabelListDrag, NoAllowedEffectMeansNoDrag)
{
    target.OLEDropMode(1);
    allowedEffects = host::deNone;
    source.OLEDrag();
    // With nothing allowed, the driver is not called at all, and OLECompleteDrag stays out too,
    // because no drag took place.
    EXPECT_EQ(played->calls, 0);
    EXPECT_EQ(log, (QStringList{"OLEStartDrag"}));
}

TEST_F(LabelListDrag, DropModeTakesOnlyNoneOrManual)
{
    EXPECT_EQ(errorOf([&] { target.OLEDropMode(2); }), 380);
    // The rejected 2 leaves the mode as it was.
    EXPECT_EQ(target.OLEDropMode(), 0);
    target.OLEDropMode(1);
    EXPECT_TRUE(target.acceptDrops());
}
