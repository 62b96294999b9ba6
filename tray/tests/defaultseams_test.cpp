// The default seams where the platform has neither a notification area nor X11 (offscreen): the
// toolkit's activations as mouse-message sequences, an icon that waits for an area, and a hotkey
// that cannot be registered.
#include "platform/win32/applog.h"
#include "tray/hotkeys.h"
#include "tray/notifyarea.h"
#include "tray/systray.h"

#include <QApplication>
#include <gtest/gtest.h>

using namespace TravinTray;

namespace {

// One row of the table: the toolkit's reason and the exact messages, in order, that it must turn
// into. An empty list means the reason yields no message at all.
struct ActivationCase {
    const char* name;
    QSystemTrayIcon::ActivationReason reason;
    std::vector<int32_t> messages;
};

// gtest prints the parameter through this when a case fails; without it the struct would appear as
// raw bytes.
std::ostream& operator<<(std::ostream& os, const ActivationCase& c) { return os << c.name; }

class Activation : public ::testing::TestWithParam<ActivationCase> {};

TEST_P(Activation, GivesItsMouseMessages)
{
    EXPECT_EQ(ActivationMessages(GetParam().reason), GetParam().messages);
}

INSTANTIATE_TEST_SUITE_P(
    Tray, Activation,
    ::testing::Values(ActivationCase{"Trigger", QSystemTrayIcon::Trigger, {WM_LBUTTONDOWN, WM_LBUTTONUP}},
                      ActivationCase{"Context", QSystemTrayIcon::Context, {WM_RBUTTONDOWN, WM_RBUTTONUP}},
                      ActivationCase{"DoubleClick", QSystemTrayIcon::DoubleClick, {WM_LBUTTONDBLCLK}},
                      ActivationCase{"MiddleClick", QSystemTrayIcon::MiddleClick, {WM_MBUTTONDOWN}},
                      ActivationCase{"Unknown", QSystemTrayIcon::Unknown, {}}),
    [](const ::testing::TestParamInfo<ActivationCase>& i) { return std::string(i.param.name); });

// The activations reach the control as its events: the middle button raises nothing.
TEST(QtNotifyArea, ActivationsRaiseTheControlsEvents)
{
    // QApplication keeps referring to argc and argv, so both are declared before it and outlive
    // it.
    int argc = 1;
    char name[] = "tray_notifyarea_tests";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    {
        // Locals go in reverse order: the control first, then the scope, then this reference, so
        // the control's destructor still has its area.
        auto area = std::make_shared<QtNotifyArea>();
        ScopedNotifyArea scoped(area);
        SysTray tray;
        EXPECT_FALSE(tray.TrayAvailable()) << "the offscreen platform has no notification area";
        tray.InTray(true);
        // Added but not shown: the wish to be in the tray is kept, and the check stays on until an
        // area turns up.
        EXPECT_TRUE(area->IsAdded());
        EXPECT_FALSE(area->IsShown());
        EXPECT_TRUE(area->IsChecking());

        QStringList events;
        QObject::connect(&tray, &SysTray::MouseDown, [&](int16_t& b, int32_t&) { events << QStringLiteral("down %1").arg(b); });
        QObject::connect(&tray, &SysTray::MouseUp, [&](int16_t& b, int32_t&) { events << QStringLiteral("up %1").arg(b); });
        QObject::connect(&tray, &SysTray::MouseDblClick, [&](int16_t& b, int32_t&) { events << QStringLiteral("dbl %1").arg(b); });
        // No real click can arrive offscreen, so the test takes the toolkit icon from among the
        // area's children and emits its signal itself.
        auto* icon = area->findChild<QSystemTrayIcon*>();
        ASSERT_NE(icon, nullptr);
        for (auto reason : {QSystemTrayIcon::Trigger, QSystemTrayIcon::Context, QSystemTrayIcon::DoubleClick,
                            QSystemTrayIcon::MiddleClick})
            emit icon->activated(reason);
        // Five events from four activations: Trigger and Context give a press and a release each,
        // DoubleClick gives only "dbl 1", and MiddleClick becomes WM_MBUTTONDOWN, which has no
        // event.
        EXPECT_EQ(events, (QStringList{"down 1", "up 1", "down 2", "up 2", "dbl 1"}));

        tray.InTray(false);
        EXPECT_FALSE(area->IsAdded());
        EXPECT_FALSE(area->IsChecking());
    }

    // No X11 here: the default hotkeys refuse, and the control says so in one log line.
    auto log = std::make_shared<win32::MemoryLogSink>();
    // The sink must be in place before Hotkey is called, or the failure line would not reach this
    // log.
    win32::ScopedAppLogSink scopedLog(log);
    {
        auto hotkeys = std::make_shared<SystemHotkeys>();
        ScopedHotkeys scoped(hotkeys);
        SysTray tray;
        int pressed = 0;
        QObject::connect(&tray, &SysTray::HotkeyPressed, [&] { ++pressed; });
        tray.InTray(true);
        // Shift 2 is Control and '1' is character code 49, which is why the line reads "Ctrl+1
        // (Shift 2, Keycode 49)".
        tray.Hotkey(2, '1');
        EXPECT_EQ(hotkeys->FailureText(), QStringLiteral("system-wide hotkeys need an X11 session (the display runs on offscreen)"));
        ASSERT_EQ(log->entries().size(), 1u);
        EXPECT_EQ(log->entries()[0].text,
                  QStringLiteral("SysTray.Hotkey: Ctrl+1 (Shift 2, Keycode 49) was not registered: system-wide hotkeys "
                                 "need an X11 session (the display runs on offscreen)"));
        tray.InTray(false);
        EXPECT_EQ(pressed, 0);
    }
}

} // namespace
