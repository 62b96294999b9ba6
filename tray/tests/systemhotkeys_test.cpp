// The control with its default seams in a Qt program on X11 (a private Xvfb): Ctrl+1 pressed
// through XTest raises HotkeyPressed through Qt's own connection and the native event filter.
// Xvfb has no notification area, so the icon waits for one and TrayAvailable is false. Its own
// process: the toolkit runs on xcb here, not offscreen.
#include "common/tests/xvfb.h"
#include "tray/hotkeys.h"
#include "tray/systray.h"
#include "tray/x11hotkeys.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

using namespace TravinTray;

namespace {

TEST(SystemHotkeys, CtrlOneRaisesHotkeyPressedInAQtProgramOnX11)
{
    testsupport::PrivateXvfb server;
    if (server.display().isEmpty())
        GTEST_SKIP() << server.reason().toStdString();
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("DISPLAY", server.display().toLocal8Bit());
    int argc = 1;
    char name[] = "tray_systemhotkeys_tests";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    {
        SysTray tray;
        int pressed = 0;
        QObject::connect(&tray, &SysTray::HotkeyPressed, [&] { ++pressed; });
        EXPECT_FALSE(tray.TrayAvailable()) << "Xvfb runs no panel";
        tray.InTray(true);
        tray.Hotkey(2, '1');

        xcb_connection_t* input = xcb_connect(server.display().toLocal8Bit().constData(), nullptr);
        ASSERT_FALSE(xcb_connection_has_error(input));
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(input)).data->root;
        {
            X11Hotkeys map(input, root); // only to look up keycodes, and to try the key later
            const uint8_t ctrl = map.KeycodeOf(0xffe3);
            const uint8_t one = map.KeycodeOf(0x31);
            const std::pair<uint8_t, uint8_t> strokes[] = {
                {XCB_KEY_PRESS, ctrl}, {XCB_KEY_PRESS, one}, {XCB_KEY_RELEASE, one}, {XCB_KEY_RELEASE, ctrl}};
            for (const auto& [type, code] : strokes)
                xcb_test_fake_input(input, type, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            xcb_flush(input);
            EXPECT_TRUE(QTest::qWaitFor([&] { return pressed > 0; }, 5000));
            EXPECT_EQ(pressed, 1);

            // Out of the tray the hotkey is given back: another client can take it.
            tray.InTray(false);
            QCoreApplication::processEvents();
            EXPECT_TRUE(QTest::qWaitFor([&] { return map.Register(2, '1') != 0; }, 2000));
        }
        xcb_disconnect(input);
    }
    InstallHotkeys(nullptr);
}

} // namespace
