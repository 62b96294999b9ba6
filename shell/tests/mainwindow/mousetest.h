#pragma once
// The main window under the mouse: the seeded window of the main-window fixture, the dialog
// library's commands replaced by recording ones whose dialog records the command without showing
// anything (the executor's Dialog then answers True), a listening dialog that stays open and
// hears the executor, a scripted drag driver on vnwMain that plays the toolkit's drag events,
// and helpers that turn times and rows into the grid's pixels.
#include "shell/tests/commands/commandstest.h"
#include "shell/tests/mainwindow/mainwindowfixture.h"
#include "shell/tests/shelltest.h"

#include "timegrid/host/dataobject.h"
#include "timegrid/host/dragdriver.h"

#include <QMimeData>
#include <QPoint>
#include <functional>
#include <memory>
#include <vector>

namespace mousetest {

// The identifiers of the two test dialogs.
inline const QString kRecorder = QStringLiteral("MouseTest.Recorder");
inline const QString kListener = QStringLiteral("MouseTest.Listener");

// A command of the dialog library as the factories make it; its dialog is the recorder.
class MouseCommand : public shelltest::RecordingCommand {
public:
    MouseCommand(QString cls, QString dialogClass)
        : shelltest::RecordingCommand(cls, std::make_shared<QStringList>()), ClassName(std::move(cls)),
          m_dialogClass(std::move(dialogClass))
    {
    }
    QString DialogClass() override { return m_dialogClass; }
    // The last value set for an operand, Empty when never set.
    com::Variant value(const QString& name) const;
    const QString ClassName;

private:
    QString m_dialogClass;
};
using MouseCommandPtr = std::shared_ptr<MouseCommand>;

// Every command the factories made and every command a test dialog was opened with, in order;
// the operands the listening dialog heard.
struct Records {
    std::vector<MouseCommandPtr> made;
    std::vector<TravinLib::IAppCommandPtr> opened;
    std::vector<TravinLib::IAppCommandPtr> heard;
};
Records& records();

// Plays one drag: the test's script sends the toolkit's drag events and answers the effect.
class ScriptedDrag : public VarnettaLib::host::DragDriver {
public:
    using Script = std::function<int32_t(QMimeData& mime, const std::function<void(int32_t)>& feedback)>;
    int32_t Exec(QWidget&, std::unique_ptr<QMimeData> data, int32_t allowed,
                 const std::function<void(int32_t)>& feedback) override;
    Script during;
    int runs = 0;
    int32_t allowed = -1;
    std::unique_ptr<QMimeData> mime;
};

class MouseTest : public mainwindowtest::MainWindowTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Loads the window, selects the scale View and moves it to Start; the drag driver is the
    // scripted one.
    PelmoraShell::frmMain& openAt(int32_t View, double Start);

    // The grid's pixel of a date and a row position (rows from 0 at the top of row 1).
    QPoint at(double Dtg, double RowY) const;
    // The pixel in the middle of a label of a label list.
    static QPoint labelAt(const VarnettaLib::LabelListCtl& List, int32_t Index);

    // Mouse events on a control, as the toolkit delivers them to it.
    static void mouse(QWidget* To, QEvent::Type Type, QPoint P, Qt::MouseButton Button, Qt::MouseButtons Buttons,
                      Qt::KeyboardModifiers Modifiers = {});
    void hover(QPoint P, Qt::KeyboardModifiers Modifiers = {});
    // The pointer comes to P and the left button goes down there.
    void press(QPoint P, Qt::KeyboardModifiers Modifiers = {});
    void release(QPoint P, Qt::KeyboardModifiers Modifiers = {});
    void click(QPoint P, Qt::KeyboardModifiers Modifiers = {});
    // A press at From and a move with the button held beyond the threshold: the drag runs Script.
    void drag(QPoint From, ScriptedDrag::Script Script, Qt::KeyboardModifiers Modifiers = {});

    // The toolkit's drag events on the grid; each answers whether the grid took it, and the
    // move keeps the effect the grid answered in lastEffect.
    bool dragEnter(QMimeData& Mime, QPoint P, Qt::KeyboardModifiers Modifiers = {});
    bool dragOver(QMimeData& Mime, QPoint P, Qt::KeyboardModifiers Modifiers = {});
    bool dropAt(QMimeData& Mime, QPoint P, Qt::KeyboardModifiers Modifiers = {});
    // Enter and move at To, the effect to the feedback, then the drop there.
    ScriptedDrag::Script dropScript(QPoint To, Qt::KeyboardModifiers Modifiers = {});

    // The activity block of a seed activity (instance 0) in the grid.
    VarnettaLib::BlockPtr blockOf(const QString& Activity, int32_t Instance = 0) const;

    ScriptedDrag* driver = nullptr;
    int32_t lastEffect = 0;
};

// T0 and similar operands as dates; fails the test when the operand is not a date.
double dateOf(const com::Variant& v);

} // namespace mousetest
