/*
 * Sends made-up mouse and drag events straight to the main window's grid and collects the commands
 * that come of them. The class factories and both dialogs write into one shared set of records,
 * which SetUp and TearDown empty. A test calls openAt before drag, because openAt creates the
 * driver that drag puts its script into. The drag then runs from a press and a short move through
 * the grid into ScriptedDrag::Exec, where the script sends enter, move and drop events back to the
 * same grid.
 */
#include "shell/tests/mainwindow/mousetest.h"

#include "interfaces/IAppDialog.h"
#include "interfaces/IXtExecute.h"
#include "platform/com/classregistry.h"
#include "forms/widgetobject.h"
#include "shell/mainwindow/frmMain.h"
#include "timegrid/labellistctl.h"
#include "timegrid/screenmetrics.h"
#include "timegrid/varnettactl.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMouseEvent>
#include <cmath>

namespace mousetest {

using PelmoraShell::frmMain;

// One instance for the whole process, built on first use. The factories and dialogs have no
// pointer to the fixture, so this is how a test reaches what they saw.
Records& records()
{
    static Records r;
    return r;
}

com::Variant MouseCommand::value(const QString& name) const
{
    // Searched from the back, so the latest of several values for one name wins: an operand set to
    // 1 and then to 2 answers 2.
    for (auto it = operands.rbegin(); it != operands.rend(); ++it)
        if (it->first == name)
            return it->second;
    return {};
}

double dateOf(const com::Variant& v)
{
    // A wrong type is reported without stopping, since the function must still return a value.
    // Empty then answers 0.0 and anything else goes on to CDate.
    EXPECT_TRUE(v.isDate()) << "not a date";
    return v.isEmpty() ? 0.0 : com::CDate(v);
}

namespace {

// Records the command it is opened with and asks not to be shown.
class RecorderDialog : public QWidget, public TravinLib::IAppDialog {
public:
    QString Name() override { return QStringLiteral("Recorder"); }
    bool Ready() override
    {
        records().opened.push_back(m_command);
        return false;
    }
    bool Changed() override { return false; }
    void setCommand(TravinLib::IAppCommandPtr c) override { m_command = std::move(c); }
    TravinLib::IAppCommandPtr Command() override { return m_command; }
    com::Object* Notifier() override { return nullptr; }
    void setResources(TravinLib::IResourcesPtr r) override { m_resources = std::move(r); }
    TravinLib::IResourcesPtr Resources() override { return m_resources; }

private:
    TravinLib::IAppCommandPtr m_command;
    TravinLib::IResourcesPtr m_resources;
};

// Stays open without a modal loop and hears what the executor publishes.
class ListenerDialog : public QWidget, public TravinLib::IAppDialog, public PelmoraInterfaces::IXtExecuteEvents {
public:
    ListenerDialog() { resize(200, 80); }
    QString Name() override { return QStringLiteral("Listener"); }
    bool Ready() override
    {
        records().opened.push_back(m_command);
        return true;
    }
    bool Changed() override { return false; }
    void setCommand(TravinLib::IAppCommandPtr c) override { m_command = std::move(c); }
    TravinLib::IAppCommandPtr Command() override { return m_command; }
    // The cast picks the route to com::Object that goes through the events interface. The recorder
    // answers null here instead.
    com::Object* Notifier() override { return static_cast<PelmoraInterfaces::IXtExecuteEvents*>(this); }
    void setResources(TravinLib::IResourcesPtr r) override { m_resources = std::move(r); }
    TravinLib::IResourcesPtr Resources() override { return m_resources; }

    void OnOperands(TravinLib::IAppCommandPtr Cmd) override { records().heard.push_back(std::move(Cmd)); }
    void OnExecuted(TravinLib::IAppCommandPtr) override {}
    void OnUndone(TravinLib::IAppCommandPtr) override {}
    void OnRedone(TravinLib::IAppCommandPtr) override {}
    void OnTick() override {}
    void Request(com::ObjectPtr) override {}

private:
    TravinLib::IAppCommandPtr m_command;
    TravinLib::IResourcesPtr m_resources;
};

// The registry knows each command with its prefix, such as PelmoraDlg.EditEvents, while the
// command itself carries the bare name EditEvents as its ClassName.
void registerClasses()
{
    com::ClassRegistry& reg = com::ClassRegistry::instance();
    for (const char* cls : {"EditEvents", "MoveEvents", "InfoMessage", "EditNames", "EditTypes"}) {
        const QString name = QString::fromLatin1(cls);
        // The name is captured by value because the factory is called long after this loop has
        // ended.
        reg.registerClass(QStringLiteral("PelmoraDlg.") + name, QString(), [name] {
            auto c = std::make_shared<MouseCommand>(name, kRecorder);
            // The record and the caller share one object, so operands set after creation can be
            // read from the record too.
            records().made.push_back(c);
            return c;
        });
    }
    reg.registerClass(kRecorder, QString(), [] { return forms::MakeWidgetObject<RecorderDialog>(); });
    reg.registerClass(kListener, QString(), [] { return forms::MakeWidgetObject<ListenerDialog>(); });
}

} // namespace

int32_t ScriptedDrag::Exec(QWidget&, std::unique_ptr<QMimeData> data, int32_t allowedEffects,
                           const std::function<void(int32_t)>& feedback)
{
    ++runs;
    allowed = allowedEffects;
    // The driver takes over the data and keeps it after the drag, so a test can still inspect it;
    // the next run replaces it. The script gets a reference to this same object.
    mime = std::move(data);
    return during ? during(*mime, feedback) : VarnettaLib::host::deNone;
}

void MouseTest::SetUp()
{
    MainWindowTest::SetUp();
    registerClasses();
    // Emptied last, so that nothing recorded during the set-up itself reaches the test.
    records() = Records{};
}

void MouseTest::TearDown()
{
    records() = Records{};
    MainWindowTest::TearDown();
}

frmMain& MouseTest::openAt(int32_t View, double Start)
{
    frmMain& w = loadWindow();
    w.activateWindow();
    w.mViews->View(View);
    w.mViews->Start(Start);
    w.RefreshWindow(0, 0);
    auto d = std::make_unique<ScriptedDrag>();
    // Taken before the grid becomes the owner. The pointer is good only while the grid keeps this
    // driver.
    driver = d.get();
    w.vnwMain->SetDragDriver(std::move(d));
    // Lets waiting events run first, because at() computes pixels from the grid's current size.
    QCoreApplication::processEvents();
    return w;
}

// Scales the distance from the window's start by the grid's width: a quarter of the interval on a
// grid 960 pixels wide gives x = 240. RowY counts from 0 but TopRow from 1, hence the minus one.
// With TopRow 3, ten rows in view and a height of 200, RowY 2.5 (the middle of row 3) gives y =
// 10.
QPoint MouseTest::at(double Dtg, double RowY) const
{
    const VarnettaLib::VarnettaCtl& g = *window->vnwMain;
    const double x = (Dtg - window->mViews->Start()) / window->mViews->Interval() * g.width();
    const double visible = static_cast<double>(g.Height()) / g.RowHeight();
    const double y = (RowY - (const_cast<VarnettaLib::VarnettaCtl&>(g).TopRow() - 1)) / visible * g.height();
    return {static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y))};
}

// Index counts from 1. Style 3 fills rows from left to right: 200 pixels at 15 twips are 3000
// twips, so a ColWidth of 900 gives 3 columns, and label 5 lies in column 1 of row 1, counted from
// 0, with x = 1.5 * 900 / 15 = 90. The list must be at least one column wide, as the column count
// is a divisor.
QPoint MouseTest::labelAt(const VarnettaLib::LabelListCtl& List, int32_t Index)
{
    const VarnettaLib::ScreenMetrics& m = VarnettaLib::ScreenMetrics::current();
    const float rh = List.RowHeight();
    if (List.Style() == 3) {
        const auto columns = static_cast<int32_t>(std::floor(static_cast<float>(List.width()) * m.TwipsPerPixelX /
                                                             List.ColWidth()));
        const int32_t col = (Index - 1) % columns, row = (Index - 1) / columns;
        return {static_cast<int>((col + 0.5f) * List.ColWidth() / m.TwipsPerPixelX),
                static_cast<int>((row + 0.5f) * rh / m.TwipsPerPixelY)};
    }
    // The other styles are taken as one column, scrolled so that TopLabel is the first row. The
    // label must not lie above TopLabel, or y turns negative.
    return {static_cast<int>(List.ColWidth() / 2 / m.TwipsPerPixelX),
            static_cast<int>((static_cast<float>(Index - List.TopLabel()) + 0.5f) * rh / m.TwipsPerPixelY)};
}

void MouseTest::mouse(QWidget* To, QEvent::Type Type, QPoint P, Qt::MouseButton Button, Qt::MouseButtons Buttons,
                      Qt::KeyboardModifiers Modifiers)
{
    QMouseEvent e(Type, QPointF(P), To->mapToGlobal(QPointF(P)), Button, Buttons, Modifiers);
    // sendEvent returns only after the control has handled the event, so the event can live on the
    // stack and the effects can be checked at once.
    QCoreApplication::sendEvent(To, &e);
}

void MouseTest::hover(QPoint P, Qt::KeyboardModifiers Modifiers)
{
    mouse(window->vnwMain, QEvent::MouseMove, P, Qt::NoButton, Qt::NoButton, Modifiers);
}

void MouseTest::press(QPoint P, Qt::KeyboardModifiers Modifiers)
{
    hover(P, Modifiers);
    mouse(window->vnwMain, QEvent::MouseButtonPress, P, Qt::LeftButton, Qt::LeftButton, Modifiers);
}

void MouseTest::release(QPoint P, Qt::KeyboardModifiers Modifiers)
{
    // Qt's button state is the one after the event, so a release names the left button but reports
    // none held.
    mouse(window->vnwMain, QEvent::MouseButtonRelease, P, Qt::LeftButton, Qt::NoButton, Modifiers);
}

void MouseTest::click(QPoint P, Qt::KeyboardModifiers Modifiers)
{
    press(P, Modifiers);
    release(P, Modifiers);
}

void MouseTest::drag(QPoint From, ScriptedDrag::Script Script, Qt::KeyboardModifiers Modifiers)
{
    press(From, Modifiers);
    // The script must be in place before the move, because the move is handled synchronously and
    // the drag runs inside it. No release follows.
    driver->during = std::move(Script);
    mouse(window->vnwMain, QEvent::MouseMove, From + QPoint(6, 0), Qt::NoButton, Qt::LeftButton, Modifiers);
}

namespace {

// The grid's own drags offer both actions: a toolkit that lets Ctrl ask for a copy.
constexpr Qt::DropActions kActions = Qt::CopyAction | Qt::MoveAction;

} // namespace

bool MouseTest::dragEnter(QMimeData& Mime, QPoint P, Qt::KeyboardModifiers Modifiers)
{
    QDragEnterEvent e(P, kActions, &Mime, Qt::LeftButton, Modifiers);
    QCoreApplication::sendEvent(window->vnwMain, &e);
    return e.isAccepted();
}

bool MouseTest::dragOver(QMimeData& Mime, QPoint P, Qt::KeyboardModifiers Modifiers)
{
    QDragMoveEvent e(P, kActions, &Mime, Qt::LeftButton, Modifiers);
    QCoreApplication::sendEvent(window->vnwMain, &e);
    // A refused move resets the effect to deNone, so the answer of an earlier move can't be
    // mistaken for this one.
    lastEffect = e.isAccepted() ? VarnettaLib::host::effectOf(e.dropAction()) : VarnettaLib::host::deNone;
    return e.isAccepted();
}

bool MouseTest::dropAt(QMimeData& Mime, QPoint P, Qt::KeyboardModifiers Modifiers)
{
    QDropEvent e(QPointF(P), kActions, &Mime, Qt::LeftButton, Modifiers);
    QCoreApplication::sendEvent(window->vnwMain, &e);
    return e.isAccepted();
}

// The script captures the fixture, so it may only run while the test is alive. Its answer is the
// effect of the move, given only if the drop is accepted as well; otherwise it is deNone.
ScriptedDrag::Script MouseTest::dropScript(QPoint To, Qt::KeyboardModifiers Modifiers)
{
    return [this, To, Modifiers](QMimeData& mime, const std::function<void(int32_t)>& feedback) {
        dragEnter(mime, To, Modifiers);
        dragOver(mime, To, Modifiers);
        feedback(lastEffect);
        return dropAt(mime, To, Modifiers) ? lastEffect : VarnettaLib::host::deNone;
    };
}

VarnettaLib::BlockPtr MouseTest::blockOf(const QString& Activity, int32_t Instance) const
{
    return window->vnwMain->FindItem(PelmoraShell::EventKey(key.at(Activity), Instance));
}

} // namespace mousetest
