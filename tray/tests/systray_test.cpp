// The tray icon control against the fake notification area and the fake hotkeys: its states
// with the calls it makes and the changes it reports, the tip cut, the icon rules, the mouse
// table, the hotkey, the icon that waits for its area, the stored properties and the face.
#include "common/olecolor.h"
#include "platform/com/classregistry.h"
#include "platform/win32/applog.h"
#include "timegrid/host/controlsite.h"
#include "timegrid/screenmetrics.h"
#include "tray/hotkeys.h"
#include "tray/notifyarea.h"
#include "tray/systray.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPointer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace TravinTray;
using VarnettaLib::host::ControlSite;
using VarnettaLib::host::PropertyBag;

namespace {

// Widgets need a QApplication, and a process may have only one, so the first test creates it and
// later ones reuse it. argc and argv are static because Qt keeps referring to them, and the
// application is never deleted, so it lasts until the process ends.
void ensureApplication()
{
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "tray_systray_tests";
        static char* argv[] = {name, nullptr};
        static QApplication* app = new QApplication(argc, argv);
        (void)app;
    }
}

// Test pictures all carry the built-in icon's bytes and differ only in kind and id, so the id is
// what identifies a picture in the fake's log. Each call makes a new object, which never compares
// equal by pointer to the built-in icon.
TravinLib::PicturePtr picture(TravinLib::Picture::Kind kind, int32_t id)
{
    return std::make_shared<TravinLib::Picture>(kind, id, SysTray::BuiltinIcon()->data());
}
TravinLib::PicturePtr icon(int32_t id) { return picture(TravinLib::Picture::Kind::Icon, id); }

// One control with a site, the fake seams, a memory log and every event it raises as text.
class TrayTest : public ::testing::Test {
public:
    // The fakes and the log go in before the control is made, so nothing it does can reach the
    // real ones. Setting the tip and the icon out of the tray makes no area call but does report
    // changes to the site; the last line drops those reports so that a test sees only its own.
    void SetUp() override
    {
        ensureApplication();
        area = std::make_shared<FakeNotifyArea>();
        hotkeys = std::make_shared<FakeHotkeys>();
        scopedArea = std::make_unique<ScopedNotifyArea>(area);
        scopedHotkeys = std::make_unique<ScopedHotkeys>(hotkeys);
        scopedLog = std::make_unique<win32::ScopedAppLogSink>(log);
        tray = make(site);
        // The tip and the icon outlive controls; every test starts from its own.
        tray->TrayTip(QStringLiteral("Pelmora"));
        tray->TrayIcon(icon(7));
        site.changed.clear();
    }

    // The event handlers append to events, which is the last member and would be destroyed before
    // the controls. Dropping the controls here ends their connections while events and the seams
    // are still alive.
    void TearDown() override
    {
        tray.reset();
        second.reset();
    }

    // The site is passed by address and must outlive the control; both sites are declared above
    // the two control members for that reason.
    std::unique_ptr<SysTray> make(ControlSite& s)
    {
        auto t = std::make_unique<SysTray>();
        t->SetSite(&s);
        watch(*t);
        return t;
    }

    // Every event becomes one line of text: the name, then the button if there is one, then the
    // id, as in "MouseDown 1 0". Both controls write to the same list, so a line does not tell
    // which of them raised it.
    void watch(SysTray& t)
    {
        QObject::connect(&t, &SysTray::MouseMove, [this](int32_t& id) { events << QStringLiteral("MouseMove %1").arg(id); });
        QObject::connect(&t, &SysTray::MouseDown, [this](int16_t& b, int32_t& id) {
            events << QStringLiteral("MouseDown %1 %2").arg(b).arg(id);
        });
        QObject::connect(&t, &SysTray::MouseUp, [this](int16_t& b, int32_t& id) {
            events << QStringLiteral("MouseUp %1 %2").arg(b).arg(id);
        });
        QObject::connect(&t, &SysTray::MouseDblClick, [this](int16_t& b, int32_t& id) {
            events << QStringLiteral("MouseDblClick %1 %2").arg(b).arg(id);
        });
        QObject::connect(&t, &SysTray::HotkeyPressed, [this] { events << QStringLiteral("HotkeyPressed"); });
    }

    // What happened since the last call, cleared.
    QStringList takeArea()
    {
        QStringList l = area->Log();
        area->calls.clear();
        return l;
    }
    QStringList takeHotkeys()
    {
        QStringList l = hotkeys->calls;
        hotkeys->calls.clear();
        return l;
    }
    // Only the first control's site is read here. What the second control reports goes to
    // secondSite and never shows up in a step's reports.
    QStringList takeReports()
    {
        QStringList l = site.changed;
        site.changed.clear();
        return l;
    }
    QStringList takeEvents()
    {
        QStringList l = events;
        events.clear();
        return l;
    }

    // The test keeps its own handle on the same fakes that the scopes install, to drive them and
    // read their calls. The scopes are declared later and so are undone before these handles go.
    std::shared_ptr<FakeNotifyArea> area;
    std::shared_ptr<FakeHotkeys> hotkeys;
    // gtest builds a new fixture for each test, so every test starts with an empty log.
    std::shared_ptr<win32::MemoryLogSink> log = std::make_shared<win32::MemoryLogSink>();
    std::unique_ptr<ScopedNotifyArea> scopedArea;
    std::unique_ptr<ScopedHotkeys> scopedHotkeys;
    std::unique_ptr<win32::ScopedAppLogSink> scopedLog;
    ControlSite site;
    ControlSite secondSite;
    std::unique_ptr<SysTray> tray;
    std::unique_ptr<SysTray> second;
    QStringList events;
};

// ---- the states, as steps with the seam calls and reports each one makes ----

struct Step {
    const char* what;
    std::function<void(TrayTest&)> run;
    QStringList area;
    // A list left out is still compared: it states that the step makes no such call, report or
    // event.
    QStringList hotkeys = {};
    QStringList reports = {};
    QStringList events = {};
};

struct StateCase {
    const char* name;
    std::vector<Step> steps;
};

std::ostream& operator<<(std::ostream& os, const StateCase& c) { return os << c.name; }

class TrayStates : public TrayTest, public ::testing::WithParamInterface<StateCase> {};

// Each take function empties its list, so a step is compared only with what it caused itself. All
// steps run on one control and build on each other, so their order within a case matters.
TEST_P(TrayStates, StepByStep)
{
    for (const Step& step : GetParam().steps) {
        SCOPED_TRACE(step.what);
        step.run(*this);
        EXPECT_EQ(takeArea(), step.area);
        EXPECT_EQ(takeHotkeys(), step.hotkeys);
        EXPECT_EQ(takeReports(), step.reports);
        EXPECT_EQ(takeEvents(), step.events);
    }
}

// The expected values the rows share. kAdd holds the icon id and the tip that SetUp assigns, so a
// change there has to be made here too.
const QStringList kNone;
const QStringList kInTray{QStringLiteral("InTray")};
const QString kAdd = QStringLiteral("add icon=7 tip=Pelmora");

// The lists in a row follow the order of Step: area calls, hotkey calls, reports, events. An empty
// pair of braces fills a place so that a later list can be given.
INSTANTIATE_TEST_SUITE_P(
    Tray, TrayStates,
    ::testing::Values(
        StateCase{"EqualValueDoesNothing",
                  {{"False when out", [](TrayTest& t) { t.tray->InTray(false); }, kNone},
                   {"True", [](TrayTest& t) { t.tray->InTray(true); }, {kAdd}, {}, kInTray},
                   {"True again", [](TrayTest& t) { t.tray->InTray(true); }, kNone}}},
        StateCase{"RunTimeAddsOnceWithIconAndTip",
                  {{"True", [](TrayTest& t) { t.tray->InTray(true); }, {kAdd}, {}, kInTray},
                   {"a click reaches it",
                    [](TrayTest& t) { t.area->Click(WM_LBUTTONUP); },
                    kNone, {}, {}, {QStringLiteral("MouseUp 1 0")}}}},
        StateCase{"DesignerStoresTrueAndAddsNothing",
                  {{"designer", [](TrayTest& t) { t.site.SetUserMode(false); }, kNone},
                   {"True", [](TrayTest& t) { t.tray->InTray(true); }, kNone, {}, kInTray},
                   {"reads True", [](TrayTest& t) { EXPECT_TRUE(t.tray->InTray()); }, kNone},
                   {"False", [](TrayTest& t) { t.tray->InTray(false); }, kNone, {}, kInTray}}},
        StateCase{"LoadedInTrayAddsThenChangesIconThenTip",
                  {{"load",
                    [](TrayTest& t) {
                        // The bag is read with InTray first. The icon therefore enters the area
                        // with the old values, icon 7 and "Pelmora", and the loaded icon 9 and tip
                        // follow as two separate changes. Reading InTray last would give a single
                        // add and break this row.
                        PropertyBag bag;
                        bag.Put(QStringLiteral("InTray"), true);
                        bag.Put(QStringLiteral("TrayIcon"), com::Variant(icon(9)));
                        bag.Put(QStringLiteral("TrayTip"), QStringLiteral("Pelmora 4.1"));
                        t.tray->ReadProperties(bag);
                    },
                    {kAdd, QStringLiteral("icon 9"), QStringLiteral("tip Pelmora 4.1")},
                    {},
                    {QStringLiteral("InTray"), QStringLiteral("TrayIcon"), QStringLiteral("TrayTip")}}}},
        StateCase{"FalseRemovesHotkeyThenIcon",
                  {{"True", [](TrayTest& t) { t.tray->InTray(true); }, {kAdd}, {}, kInTray},
                   {"hotkey", [](TrayTest& t) { t.tray->Hotkey(2, 49); }, kNone, {QStringLiteral("register 2 49 -> 1")}},
                   {"False",
                    [](TrayTest& t) { t.tray->InTray(false); },
                    {QStringLiteral("remove")},
                    {QStringLiteral("unregister 1")},
                    kInTray},
                   {"no more events",
                    [](TrayTest& t) {
                        // The fakes still deliver a click and a press of id 1 after the control
                        // has left, and neither may raise an event.
                        t.area->Click(WM_LBUTTONDOWN);
                        t.hotkeys->Press(1);
                    },
                    kNone}}},
        StateCase{"DestroyedInTrayRemovesIconAndHotkey",
                  {{"True and hotkey",
                    [](TrayTest& t) {
                        t.tray->InTray(true);
                        t.tray->Hotkey(2, 49);
                    },
                    {kAdd},
                    {QStringLiteral("register 2 49 -> 1")},
                    kInTray},
                   {"destroyed", [](TrayTest& t) { t.tray.reset(); }, {QStringLiteral("remove")}, {QStringLiteral("unregister 1")}},
                   {"no events reach it",
                    [](TrayTest& t) {
                        // The control is gone, so the test drives the fakes directly. A callback
                        // still pointing at the destroyed control would be called here.
                        t.area->Click(WM_RBUTTONUP);
                        t.hotkeys->Press(1);
                    },
                    kNone}}},
        StateCase{"FirstDestroyedAfterASecondWasCreated",
                  {{"first in the tray",
                    [](TrayTest& t) {
                        t.tray->InTray(true);
                        t.tray->Hotkey(2, 49);
                    },
                    {kAdd},
                    {QStringLiteral("register 2 49 -> 1")},
                    kInTray},
                   {"second created: the shared state says out",
                    [](TrayTest& t) {
                        // Creating a control resets the thread's shared "in tray" flag, so the
                        // second one reads False while the first one's icon is still in the area.
                        // No area call is made: the reset changes the flag, not the icon.
                        t.second = t.make(t.secondSite);
                        EXPECT_FALSE(t.second->InTray());
                    },
                    kNone},
                   {"events still go to the first",
                    [](TrayTest& t) { t.area->Click(WM_LBUTTONDOWN); },
                    kNone, {}, {}, {QStringLiteral("MouseDown 1 0")}},
                   {"first destroyed", [](TrayTest& t) { t.tray.reset(); }, {QStringLiteral("remove")}, {QStringLiteral("unregister 1")}},
                   {"nothing reaches the dead control",
                    [](TrayTest& t) {
                        // The first control took its icon and hotkey away although the shared flag
                        // had read "out" since the second was created. Its clean-up therefore
                        // cannot depend on that flag alone.
                        t.area->Click(WM_LBUTTONDOWN);
                        t.hotkeys->Press(1);
                    },
                    kNone},
                   {"the second adds its own",
                    [](TrayTest& t) {
                        // The tip and the icon are shared and outlive the first control, so the
                        // second adds the same "icon=7 tip=Pelmora" without setting either. Its
                        // InTray report goes to secondSite, which is why this step expects none.
                        t.second->InTray(true);
                        t.area->Click(WM_RBUTTONDOWN);
                    },
                    {kAdd},
                    {},
                    {},
                    {QStringLiteral("MouseDown 2 0")}}}}),
    [](const ::testing::TestParamInfo<StateCase>& i) { return std::string(i.param.name); });

// With no site there is nobody to ask whether this is a designer, and the control then behaves as
// at run time. It sets neither icon nor tip before the add, yet kAdd matches because both were
// left by the fixture's control.
TEST_F(TrayTest, AControlWithoutASiteCountsAsRunning)
{
    tray.reset();
    SysTray bare;
    bare.InTray(true);
    EXPECT_EQ(takeArea(), QStringList{kAdd});
    bare.TrayTip(QStringLiteral("no site"));
    EXPECT_EQ(takeArea(), QStringList{QStringLiteral("tip no site")});
}

// ---- the tip ----

TEST_F(TrayTest, TipIsCutToSixtyThreeCharactersForTheAreaAndKeptWhole)
{
    // Seven characters more than the area gets: the add carries the first 63, while the property
    // still returns all 70.
    const QString seventy(70, QLatin1Char('t'));
    tray->TrayTip(seventy);
    tray->InTray(true);
    EXPECT_EQ(takeArea(), QStringList{QStringLiteral("add icon=7 tip=") + seventy.left(63)});
    EXPECT_EQ(tray->TrayTip(), seventy);

    const QString huge(10000, QLatin1Char('h'));
    // The same cut must apply when the tip changes while the icon is already shown, not only when
    // it is added.
    tray->TrayTip(huge);
    EXPECT_EQ(takeArea(), QStringList{QStringLiteral("tip ") + huge.left(63)});
    EXPECT_EQ(tray->TrayTip().size(), 10000);
}

// The emoji takes two UTF-16 units. After 62 letters it fills units 63 and 64, so a plain cut at
// 63 would keep half of it; the tip has to end at 62 instead.
TEST_F(TrayTest, TipCutNeverSplitsASurrogatePair)
{
    tray->InTray(true);
    // Drops the add, so that calls[0] below is the tip change.
    takeArea();
    const QString face = QString::fromUcs4(U"\U0001F600");
    const QString tip = QString(62, QLatin1Char('a')) + face + QStringLiteral("end");
    tray->TrayTip(tip);
    ASSERT_EQ(area->calls.size(), 1u);
    EXPECT_EQ(*area->calls[0].tip, QString(62, QLatin1Char('a')));
    takeArea();

    // A pair that ends exactly at 63 stays.
    const QString fits = QString(61, QLatin1Char('a')) + face + QStringLiteral("end");
    // 61 letters and the two units of the pair make exactly 63, so here nothing of the pair is
    // lost and only "end" is cut off.
    tray->TrayTip(fits);
    EXPECT_EQ(*area->calls[0].tip, QString(61, QLatin1Char('a')) + face);
    EXPECT_EQ(tray->TrayTip(), fits);
}

// The two paths treat an empty text differently. An add leaves the tip out altogether, while a
// later change must send an empty string, since otherwise the area would go on showing the
// previous "x".
TEST_F(TrayTest, EmptyTipIsNoTipWhenAddedAndAnEmptyTipLater)
{
    tray->TrayTip(QString());
    tray->InTray(true);
    ASSERT_EQ(area->calls.size(), 1u);
    EXPECT_FALSE(area->calls[0].tip.has_value());
    takeArea();
    tray->TrayTip(QStringLiteral("x"));
    tray->TrayTip(QString());
    ASSERT_EQ(area->calls.size(), 2u);
    EXPECT_EQ(area->calls[1].op, QStringLiteral("tip"));
    EXPECT_EQ(area->calls[1].tip, std::optional<QString>(QString()));
}

// ---- the icon ----

TEST_F(TrayTest, OnlyIconPicturesAreTaken)
{
    tray->InTray(true);
    takeArea();
    takeReports();
    // A null pointer, a bitmap and a cursor are each refused silently: icon 7 stays, the area gets
    // no call and the site no report.
    for (const auto& refused : {TravinLib::PicturePtr(), picture(TravinLib::Picture::Kind::Bitmap, 20),
                                picture(TravinLib::Picture::Kind::Cursor, 21)}) {
        tray->TrayIcon(refused);
        EXPECT_EQ(tray->TrayIcon()->id(), 7);
        EXPECT_EQ(takeArea(), kNone);
        EXPECT_EQ(takeReports(), kNone);
    }
    tray->TrayIcon(icon(8));
    EXPECT_EQ(takeArea(), QStringList{QStringLiteral("icon 8")});
    EXPECT_EQ(takeReports(), QStringList{QStringLiteral("TrayIcon")});
    EXPECT_EQ(tray->TrayIcon()->id(), 8);
}

// Out of the tray a new icon is only stored; the next add picks it up.
TEST_F(TrayTest, IconSetOutOfTheTrayIsUsedWhenAdded)
{
    tray->TrayIcon(icon(11));
    EXPECT_EQ(takeArea(), kNone);
    tray->InTray(true);
    EXPECT_EQ(takeArea(), QStringList{QStringLiteral("add icon=11 tip=Pelmora")});
}

// ---- mouse messages ----

struct MouseCase {
    int32_t message;
    const char* event; // "" for none
};

std::ostream& operator<<(std::ostream& os, const MouseCase& c) { return os << std::hex << c.message; }

class TrayMouse : public TrayTest, public ::testing::WithParamInterface<MouseCase> {};

TEST_P(TrayMouse, MessageRaisesItsEvent)
{
    tray->InTray(true);
    area->Click(GetParam().message);
    const QString expected = QString::fromLatin1(GetParam().event);
    EXPECT_EQ(takeEvents(), expected.isEmpty() ? QStringList() : QStringList{expected});

    // Disabling stops the events but leaves the icon where it is. The area's log has not been
    // taken since the start, so finding just the one add at the end proves that Enabled made no
    // call of its own.
    tray->Enabled(false);
    area->Click(GetParam().message);
    EXPECT_EQ(takeEvents(), QStringList());
    EXPECT_TRUE(area->IsShown());
    EXPECT_EQ(takeArea(), QStringList{kAdd});
}

// Button 1 is left and 2 is right, and the last number is the icon's id, 0. The middle button's
// three messages raise nothing, and neither do two numbers that are no mouse messages: 0x100 and
// the callback number the icon is registered with.
INSTANTIATE_TEST_SUITE_P(Tray, TrayMouse,
                         ::testing::Values(MouseCase{0x200, "MouseMove 0"}, MouseCase{0x201, "MouseDown 1 0"},
                                           MouseCase{0x202, "MouseUp 1 0"}, MouseCase{0x203, "MouseDblClick 1 0"},
                                           MouseCase{0x204, "MouseDown 2 0"}, MouseCase{0x205, "MouseUp 2 0"},
                                           MouseCase{0x206, "MouseDblClick 2 0"}, MouseCase{0x207, ""},
                                           MouseCase{0x208, ""}, MouseCase{0x209, ""}, MouseCase{0x100, ""},
                                           MouseCase{kTrayCallbackMessage, ""}),
                         [](const ::testing::TestParamInfo<MouseCase>& i) {
                             // gtest allows only letters, digits and underscores in a case name
                             // and needs each one unique, so the message number in hex serves:
                             // 0x201 becomes "Message201".
                             return "Message" + QString::number(i.param.message, 16).toStdString();
                         });

TEST_F(TrayTest, EnabledAgainRestoresTheEvents)
{
    // Enabled is switched off and on again within one stay in the tray, so the event must come
    // back without the icon being added anew.
    tray->InTray(true);
    EXPECT_TRUE(tray->Enabled());
    tray->Enabled(false);
    EXPECT_FALSE(tray->Enabled());
    tray->Enabled(true);
    area->Click(WM_RBUTTONUP);
    EXPECT_EQ(takeEvents(), QStringList{QStringLiteral("MouseUp 2 0")});
    // A new control enables the shared state again.
    tray->Enabled(false);
    second = make(secondSite);
    EXPECT_TRUE(tray->Enabled());
}

// ---- the hotkey ----

TEST_F(TrayTest, HotkeyReplacesAndRemoves)
{
    tray->Hotkey(2, 49);
    EXPECT_EQ(takeHotkeys(), QStringList{QStringLiteral("register 2 49 -> 1")});
    tray->Hotkey(5, 0x70);
    // The old hotkey is given back before the new one is asked for. Shift 5 is Alt 1 plus Shift 4,
    // and 0x70 is logged as 112. The fake counts its ids up, so the second registration gets 2.
    EXPECT_EQ(takeHotkeys(), (QStringList{QStringLiteral("unregister 1"), QStringLiteral("register 5 112 -> 2")}));
    tray->Hotkey(0, 0);
    EXPECT_EQ(takeHotkeys(), QStringList{QStringLiteral("unregister 2")});
    EXPECT_TRUE(hotkeys->registered.empty());
    // Nothing is held any more, so a second removal makes no call, and removing is not logged as a
    // failure.
    tray->Hotkey(0, 0);
    EXPECT_EQ(takeHotkeys(), kNone);
    EXPECT_TRUE(log->entries().empty());
}

// A press raises the event only if three things hold: the control is in the tray, the id is the
// one it keeps, and it is enabled. Each is broken in turn here. A hotkey may be registered before
// the icon is shown; it just stays silent until then.
TEST_F(TrayTest, HotkeyPressedOnlyInTheTrayAndForTheKeptId)
{
    tray->Hotkey(2, 49);
    hotkeys->Press(1);
    EXPECT_EQ(takeEvents(), kNone) << "out of the tray";

    tray->InTray(true);
    hotkeys->Press(2);
    EXPECT_EQ(takeEvents(), kNone) << "another id";
    hotkeys->Press(1);
    EXPECT_EQ(takeEvents(), QStringList{QStringLiteral("HotkeyPressed")});

    tray->Enabled(false);
    hotkeys->Press(1);
    EXPECT_EQ(takeEvents(), kNone) << "disabled";
    tray->Enabled(true);

    takeHotkeys();
    // Leaving the tray gives the hotkey back and forgets it, so a host that shows the icon again
    // has to call Hotkey again.
    tray->InTray(false);
    EXPECT_EQ(takeHotkeys(), QStringList{QStringLiteral("unregister 1")});
    tray->InTray(true);
    EXPECT_EQ(takeHotkeys(), kNone) << "showing the icon again does not restore the hotkey";
    hotkeys->Press(1);
    EXPECT_EQ(takeEvents(), kNone);
}

struct FailCase {
    const char* name;
    int32_t shift;
    int32_t keycode;
    // Sets the fake's fail switch. The rows with false have to fail through their modifiers alone.
    bool seamRefuses;
    const char* logged;
};

std::ostream& operator<<(std::ostream& os, const FailCase& c) { return os << c.name; }

class TrayHotkeyFailure : public TrayTest, public ::testing::WithParamInterface<FailCase> {};

// After a failure the kept id is 0, meaning no hotkey. Press(0) checks that a message with id 0 is
// not taken for a match, and Press(1) that no id was kept from the failed attempt.
TEST_P(TrayHotkeyFailure, KeepsIdZeroRaisesNothingAndLogsOneLine)
{
    hotkeys->fail = GetParam().seamRefuses;
    tray->InTray(true);
    tray->Hotkey(GetParam().shift, GetParam().keycode);
    hotkeys->Press(0);
    hotkeys->Press(1);
    EXPECT_EQ(takeEvents(), kNone);
    ASSERT_EQ(log->entries().size(), 1u);
    EXPECT_EQ(log->entries()[0].level, win32::LogLevel::Information);
    EXPECT_EQ(log->entries()[0].source, QStringLiteral("TravinTray"));
    EXPECT_TRUE(log->entries()[0].text.contains(QString::fromLatin1(GetParam().logged))) << log->entries()[0].text.toStdString();
    // Nothing to take back later.
    takeHotkeys();
    // Removing must not try to unregister id 0, so no call is expected.
    tray->Hotkey(0, 0);
    EXPECT_EQ(takeHotkeys(), kNone);
}

// 16 and -1 lie just outside the valid range of 0 to 15. In the last row 12 is Windows key 8 plus
// Shift 4, and 0x7B is F12, which gives the name "Win+Shift+F12".
INSTANTIATE_TEST_SUITE_P(
    Tray, TrayHotkeyFailure,
    ::testing::Values(FailCase{"HeldElsewhere", 2, 49, true, "SysTray.Hotkey: Ctrl+1 (Shift 2, Keycode 49) was not registered: refused"},
                      FailCase{"ModifiersAbove15", 16, 49, false, "(Shift 16, Keycode 49) was not registered: the modifiers are outside 0 to 15"},
                      FailCase{"NegativeModifiers", -1, 65, false, "the modifiers are outside 0 to 15"},
                      FailCase{"WinShiftF12", 12, 0x7B, true, "Win+Shift+F12"}),
    [](const ::testing::TestParamInfo<FailCase>& i) { return std::string(i.param.name); });

// ---- an icon that waits for its area ----

TEST_F(TrayTest, IconAddedWithoutAnAreaAppearsWhenOneDoes)
{
    // Turning exists off and on plays a panel that is missing, starts and restarts; CheckArea runs
    // the check by hand in place of the timer.
    area->exists = false;
    EXPECT_FALSE(tray->TrayAvailable());
    tray->InTray(true);
    EXPECT_EQ(takeArea(), kNone);
    EXPECT_TRUE(area->IsAdded());
    EXPECT_FALSE(area->IsShown());
    EXPECT_TRUE(area->IsChecking());
    // A change made while waiting reaches no area but must not be lost: the add that comes later
    // carries "later", not the tip of the time InTray was set.
    tray->TrayTip(QStringLiteral("later"));
    EXPECT_EQ(takeArea(), kNone);

    area->CheckArea();
    EXPECT_EQ(takeArea(), kNone) << "still no area";
    area->exists = true;
    EXPECT_TRUE(tray->TrayAvailable());
    area->CheckArea();
    EXPECT_EQ(takeArea(), QStringList{QStringLiteral("add icon=7 tip=later")});
    area->Click(WM_LBUTTONDOWN);
    EXPECT_EQ(takeEvents(), QStringList{QStringLiteral("MouseDown 1 0")});

    // The panel restarts: the icon is noted lost and comes back with it.
    area->exists = false;
    // The icon is still wanted while the area is gone, so the check goes on and adds it again with
    // its current icon and tip. Only InTray(False) ends the check.
    area->CheckArea();
    EXPECT_EQ(takeArea(), QStringList{QStringLiteral("remove")});
    area->exists = true;
    area->CheckArea();
    EXPECT_EQ(takeArea(), QStringList{QStringLiteral("add icon=7 tip=later")});

    tray->InTray(false);
    EXPECT_FALSE(area->IsChecking());
}

TEST_F(TrayTest, TheCheckRunsEveryFiveSecondsWhileAdded)
{
    area->exists = false;
    tray->InTray(true);
    // The timer is found as a child of the area object, so this depends on the timer having that
    // parent.
    QTimer* check = area->findChild<QTimer*>();
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->interval(), 5000);
    EXPECT_TRUE(check->isActive());
    area->exists = true;
    // The timer's own signal, without waiting five seconds.
    ASSERT_TRUE(QMetaObject::invokeMethod(check, "timeout"));
    EXPECT_EQ(takeArea(), QStringList{kAdd});
}

// ---- stored properties ----

TEST_F(TrayTest, InitPropertiesGivesTheDefaults)
{
    tray->InitProperties();
    EXPECT_FALSE(tray->InTray());
    EXPECT_EQ(tray->TrayTip(), QStringLiteral("System Tray Icon Control"));
    EXPECT_EQ(tray->TrayIcon(), SysTray::BuiltinIcon());
    // InTray was already False and is not reported; the tip and the icon differ from the test's
    // own and are, the tip first.
    EXPECT_EQ(takeReports(), (QStringList{QStringLiteral("TrayTip"), QStringLiteral("TrayIcon")}));
    EXPECT_FALSE(SysTray::BuiltinIcon()->data().isEmpty());
}

// Values equal to the defaults are written as well, so a stored control always names all three.
// Enabled is not stored.
TEST_F(TrayTest, WritePropertiesAlwaysWritesAllThreeAndReadsThemBack)
{
    tray->InitProperties();
    PropertyBag bag;
    tray->WriteProperties(bag);
    EXPECT_EQ(bag.Names(), (QStringList{QStringLiteral("InTray"), QStringLiteral("TrayIcon"), QStringLiteral("TrayTip")}));
    EXPECT_FALSE(bag.Contains(QStringLiteral("Enabled")));

    tray->TrayTip(QStringLiteral("changed"));
    tray->TrayIcon(icon(12));
    tray->ReadProperties(bag);
    EXPECT_EQ(tray->TrayTip(), QStringLiteral("System Tray Icon Control"));
    EXPECT_EQ(tray->TrayIcon(), SysTray::BuiltinIcon());

    // A missing value falls back to its default instead of leaving the current one, so "changed"
    // is overwritten.
    PropertyBag empty;
    tray->TrayTip(QStringLiteral("changed"));
    tray->ReadProperties(empty);
    EXPECT_EQ(tray->TrayTip(), QStringLiteral("System Tray Icon Control"));
    EXPECT_FALSE(tray->InTray());
}

// The value that fails stands between two good ones in reading order, so the test shows that
// reading goes on after the failure. The icon keeps its current picture, 7, and is not set to the
// built-in one.
TEST_F(TrayTest, AFailingStoredValueSkipsOnlyItself)
{
    PropertyBag bag;
    bag.Put(QStringLiteral("InTray"), true);
    bag.Put(QStringLiteral("TrayTip"), QStringLiteral("kept"));
    bag.FailOn(QStringLiteral("TrayIcon"));
    tray->ReadProperties(bag);
    EXPECT_TRUE(tray->InTray());
    EXPECT_EQ(tray->TrayIcon()->id(), 7);
    EXPECT_EQ(tray->TrayTip(), QStringLiteral("kept"));
}

// ---- the face ----

TEST_F(TrayTest, SizeSnapsBackTo510Twips)
{
    {
        // At 15 twips per pixel the fixed 510 twips are 34 pixels. The control returns to that
        // size whether it is resized in pixels or through Width, which takes twips.
        VarnettaLib::ScopedScreenMetrics m({15.0f, 15.0f});
        tray->show(); // a hidden widget gets its resize event when shown
        tray->resize(100, 50);
        EXPECT_EQ(tray->size(), QSize(34, 34));
        tray->Width(2000);
        EXPECT_FLOAT_EQ(tray->Width(), 510.0f);
    }
    {
        // At 12 twips per pixel, 510 make 42.5 pixels, which is rounded up to 43.
        VarnettaLib::ScopedScreenMetrics m({12.0f, 12.0f});
        tray->Height(100);
        EXPECT_EQ(tray->size(), QSize(43, 43));
    }
}

TEST_F(TrayTest, DesignerFaceShowsTheIconInARaisedEdge)
{
    VarnettaLib::ScopedScreenMetrics m({15.0f, 15.0f});
    // The face is drawn only in a designer, so the site has to leave user mode before the grab.
    site.SetUserMode(false);
    tray->InitProperties();
    tray->resize(34, 34);
    const QImage face = tray->grab().toImage();
    const QString dir = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("screens"));
    QDir().mkpath(dir);
    // The picture is kept in a folder next to the test program, where it can be looked at after a
    // failure.
    ASSERT_TRUE(face.save(QDir(dir).filePath(QStringLiteral("SysTray.png"))));
    const QColor faceColor = common::toQColor(common::systemColor(common::vbButtonFace));
    // At 34 pixels the corners are 0 and 33. The exact system colours are checked first, then that
    // they really are darker and lighter than the face, without which the edge would not look
    // raised.
    EXPECT_EQ(face.pixel(33, 33), common::toQColor(common::systemColor(common::vb3DDKShadow)).rgb());
    EXPECT_EQ(face.pixel(0, 0), common::toQColor(common::systemColor(common::vb3DHighlight)).rgb());
    EXPECT_LT(face.pixelColor(33, 33).lightness(), faceColor.lightness()) << "dark bottom-right edge";
    EXPECT_GT(face.pixelColor(0, 0).lightness(), faceColor.lightness()) << "light top-left edge";
    // The built-in icon's panel strip is dark near the bottom middle.
    EXPECT_LT(face.pixelColor(10, 27).lightness(), 130);
}

TEST_F(TrayTest, RunTimeFaceTakesNoInput)
{
    // With this attribute Qt passes mouse events to whatever lies beneath the control, and without
    // a focus policy neither Tab nor a click can give it the focus.
    EXPECT_TRUE(tray->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(tray->focusPolicy(), Qt::NoFocus);
}

// ---- made by identifier ----

TEST_F(TrayTest, MadeByIdentifierWithoutAParent)
{
    // The program id and the class id must both lead to the same class.
    for (const char* id : {kSysTrayProgId, kSysTrayClsid}) {
        com::ObjectPtr obj = com::CreateObject(QString::fromLatin1(id));
        auto control = std::dynamic_pointer_cast<SysTray>(obj);
        ASSERT_TRUE(control) << id;
        EXPECT_EQ(control->parentWidget(), nullptr);
        QPointer<SysTray> watch(control.get());
        // obj and control share one object, so it is released only after both let go.
        obj.reset();
        control.reset();
        // No event loop runs here, so a deletion that was only posted has to be carried out by
        // hand before the pointer is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(watch.isNull()) << "released with its last reference";
    }
}

} // namespace
