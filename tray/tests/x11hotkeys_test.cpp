// The X11 hotkey back end on a private Xvfb: keys pressed through XTest reach the client that
// grabbed them, with and without Num Lock; a second client cannot take a held key and leaves
// nothing grabbed; the table of virtual-key codes.
#include "common/tests/xvfb.h"
#include "tray/x11hotkeys.h"

#include <gtest/gtest.h>
#include <memory>
#include <poll.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

using namespace TravinTray;

namespace {

// ---- the key table (no server needed) ----

struct KeysymCase {
    const char* name;
    int32_t vk;
    uint32_t keysym;
};

// GoogleTest prints a failing parameter through this operator; without it the message would show
// the raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const KeysymCase& c) { return os << c.name; }

class VirtualKeys : public ::testing::TestWithParam<KeysymCase> {};

TEST_P(VirtualKeys, MapToTheirKeysym)
{
    EXPECT_EQ(X11Hotkeys::KeysymOf(GetParam().vk), GetParam().keysym);
}

// Letters, F1 to F24 and the pad digits are tried at both ends of their ranges: F24 is 0x87, so
// 0xffbe + (0x87 - 0x70) = 0xffd5, while 0x88 is one past the range and gives 0. The lambda turns
// the case name into part of the test name, so names must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Tray, VirtualKeys,
    ::testing::Values(KeysymCase{"A", 'A', 0x61}, KeysymCase{"Z", 'Z', 0x7a}, KeysymCase{"Digit0", '0', 0x30},
                      KeysymCase{"Digit1", '1', 0x31}, KeysymCase{"F1", 0x70, 0xffbe}, KeysymCase{"F12", 0x7B, 0xffc9},
                      KeysymCase{"F24", 0x87, 0xffd5}, KeysymCase{"Pad0", 0x60, 0xffb0}, KeysymCase{"Pad9", 0x69, 0xffb9},
                      KeysymCase{"PadMultiply", 0x6A, 0xffaa}, KeysymCase{"PadDivide", 0x6F, 0xffaf},
                      KeysymCase{"PadDecimal", 0x6E, 0xffae}, KeysymCase{"Space", 0x20, 0x20},
                      KeysymCase{"Enter", 0x0D, 0xff0d}, KeysymCase{"Esc", 0x1B, 0xff1b}, KeysymCase{"Tab", 0x09, 0xff09},
                      KeysymCase{"Backspace", 0x08, 0xff08}, KeysymCase{"Insert", 0x2D, 0xff63},
                      KeysymCase{"Delete", 0x2E, 0xffff}, KeysymCase{"Home", 0x24, 0xff50}, KeysymCase{"End", 0x23, 0xff57},
                      KeysymCase{"PageUp", 0x21, 0xff55}, KeysymCase{"PageDown", 0x22, 0xff56},
                      KeysymCase{"Left", 0x25, 0xff51}, KeysymCase{"Up", 0x26, 0xff52}, KeysymCase{"Right", 0x27, 0xff53},
                      KeysymCase{"Down", 0x28, 0xff54},
                      // No mapping: a modifier key, the Windows key, a mouse button, 0, beyond the table.
                      KeysymCase{"ShiftKey", 0x10, 0}, KeysymCase{"WindowsKey", 0x5B, 0}, KeysymCase{"MouseLeft", 0x01, 0},
                      KeysymCase{"Zero", 0, 0}, KeysymCase{"F25", 0x88, 0}),
    [](const ::testing::TestParamInfo<KeysymCase>& i) { return std::string(i.param.name); });

// ---- on a private server ----

constexpr uint32_t XK_Control_L = 0xffe3;
constexpr uint32_t XK_1 = 0x31;
// The back end has the same constant in an unnamed namespace of its own source file, so it has to
// be repeated here.
constexpr uint32_t XK_Num_Lock = 0xff7f;

// Owns one client connection. Anything that uses c has to be destroyed before it, so hotkey
// objects are declared after their Connection.
struct Connection {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;
    explicit Connection(const QString& display)
    {
        c = xcb_connect(display.toLocal8Bit().constData(), nullptr);
        // xcb_connect returns an object even when it fails, so the error has to be asked for; root
        // then stays 0 and the setup data is not touched.
        if (!xcb_connection_has_error(c))
            root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    }
    ~Connection() { xcb_disconnect(c); }
    // Waits until the server has handled everything sent so far.
    void sync() { free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }
};

// The fixture's own connection plays the keyboard, while the tests open others as hotkey owners,
// so presses and grabs come from different clients.
class X11Hotkey : public ::testing::Test {
protected:
    // One server serves the whole suite, so keyboard state outlives a test: a key left down or Num
    // Lock left on would reach the next one.
    static void SetUpTestSuite() { server = new testsupport::PrivateXvfb(); }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }

    void SetUp() override
    {
        // A skip or a failed ASSERT here keeps the test body from running, so the bodies can rely
        // on a working connection and on non-zero keycodes for Control and 1.
        if (server->display().isEmpty())
            GTEST_SKIP() << server->reason().toStdString();
        input = std::make_unique<Connection>(server->display());
        ASSERT_FALSE(xcb_connection_has_error(input->c));
        // This instance registers nothing; it serves to look up keycodes in the server's keyboard
        // map.
        keys = std::make_unique<X11Hotkeys>(input->c, input->root);
        control = keys->KeycodeOf(XK_Control_L);
        one = keys->KeycodeOf(XK_1);
        numLock = keys->KeycodeOf(XK_Num_Lock);
        ASSERT_NE(control, 0);
        ASSERT_NE(one, 0);
    }

    void key(uint8_t type, uint8_t code)
    {
        // XTest input is handled like input from a device, so it sets off passive grabs and
        // updates the modifier state. The request stays in xcb's buffer until something flushes
        // it, which is why the callers end with sync().
        xcb_test_fake_input(input->c, type, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }
    void tap(uint8_t code)
    {
        key(XCB_KEY_PRESS, code);
        key(XCB_KEY_RELEASE, code);
        input->sync();
    }
    // Control goes down first because a key press carries the modifiers held just before it, and
    // the grab is matched against those. Both keys are released again so that nothing stays down
    // for later presses.
    void pressCtrlOne()
    {
        key(XCB_KEY_PRESS, control);
        key(XCB_KEY_PRESS, one);
        key(XCB_KEY_RELEASE, one);
        key(XCB_KEY_RELEASE, control);
        input->sync();
    }

    // The first hotkey id the client's events press within the time; 0 when none. The state of
    // the reporting key press goes to *state, and every key press seen is counted.
    static int32_t waitPressed(Connection& client, const X11Hotkeys& hotkeys, int timeoutMs, uint16_t* state = nullptr,
                               int* keyPresses = nullptr)
    {
        pollfd p{xcb_get_file_descriptor(client.c), POLLIN, 0};
        // Only quiet polls of 50 ms count towards the limit, so 300 means seven of them (waited 0,
        // 50, ... 300), about 350 ms when nothing arrives.
        for (int waited = 0; waited <= timeoutMs;) {
            // The queue is emptied before polling because an earlier round trip, such as sync(),
            // may already have moved events from the socket into xcb's memory, where poll would
            // not see them.
            while (xcb_generic_event_t* ev = xcb_poll_for_event(client.c)) {
                const bool press = (ev->response_type & 0x7f) == XCB_KEY_PRESS;
                if (press && keyPresses)
                    ++*keyPresses;
                const int32_t id = hotkeys.Pressed(ev);
                // The state has to be copied out before the event is freed.
                if (id && state)
                    *state = reinterpret_cast<xcb_key_press_event_t*>(ev)->state;
                free(ev);
                if (id)
                    return id;
            }
            if (poll(&p, 1, 50) == 0)
                waited += 50;
        }
        return 0;
    }

    static testsupport::PrivateXvfb* server;
    // Members are destroyed in reverse order, so keys goes first and can still use this connection
    // in its destructor.
    std::unique_ptr<Connection> input;
    std::unique_ptr<X11Hotkeys> keys;
    uint8_t control = 0;
    uint8_t one = 0;
    uint8_t numLock = 0;
};

testsupport::PrivateXvfb* X11Hotkey::server = nullptr;

TEST_F(X11Hotkey, CtrlOneIsReportedWithItsIdWithAndWithoutNumLock)
{
    Connection client(server->display());
    X11Hotkeys hotkeys(client.c, client.root);
    QString failure;
    // Modifier 2 is Control, mask 0x04. With Num Lock on Mod2 (0x10) the grabs cover the states
    // 0x04, 0x06, 0x14 and 0x16, so the same id is expected whether Num Lock is on or off.
    const int32_t id = hotkeys.Register(2, '1', &failure);
    ASSERT_NE(id, 0) << failure.toStdString();
    client.sync();

    pressCtrlOne();
    uint16_t state = 0;
    EXPECT_EQ(waitPressed(client, hotkeys, 3000, &state), id);
    ASSERT_NE(hotkeys.NumLockMask(), 0) << "the server's keyboard has Num Lock on a modifier";
    EXPECT_EQ(state & hotkeys.NumLockMask(), 0);

    ASSERT_NE(numLock, 0);
    // One press and release toggles the lock, and it stays set in the server's modifier state for
    // the presses that follow.
    tap(numLock); // on
    pressCtrlOne();
    // Cleared so that the check below sees the state of the new press and not the earlier one.
    state = 0;
    EXPECT_EQ(waitPressed(client, hotkeys, 3000, &state), id);
    EXPECT_NE(state & hotkeys.NumLockMask(), 0) << "the press carried Num Lock";
    tap(numLock); // off again

    // The 1 alone is not the hotkey.
    tap(one);
    EXPECT_EQ(waitPressed(client, hotkeys, 300), 0);

    hotkeys.Unregister(id);
    // Unregister flushes but does not wait. The keys travel over another connection, and the
    // server promises no order between two connections, so the release must be confirmed before
    // they are pressed.
    client.sync();
    pressCtrlOne();
    EXPECT_EQ(waitPressed(client, hotkeys, 300), 0) << "given back";
}

TEST_F(X11Hotkey, ASecondClientCannotTakeAHeldKeyAndGrabsNothing)
{
    Connection first(server->display());
    Connection second(server->display());
    X11Hotkeys firstKeys(first.c, first.root);
    X11Hotkeys secondKeys(second.c, second.root);
    const int32_t id = firstKeys.Register(2, '1');
    ASSERT_NE(id, 0);
    first.sync();

    QString failure;
    // The first client holds all the lock variants, so each of the second client's grabs is
    // refused and no id is given.
    EXPECT_EQ(secondKeys.Register(2, '1', &failure), 0);
    EXPECT_EQ(failure, QStringLiteral("another program holds the key"));
    second.sync();

    pressCtrlOne();
    EXPECT_EQ(waitPressed(first, firstKeys, 3000), id) << "the first keeps its key";

    firstKeys.Unregister(id);
    first.sync();
    pressCtrlOne();
    // secondKeys has no registered hotkey, so Pressed would return 0 even if a grab had been left
    // behind. Counting raw key presses is what reveals a leftover grab.
    int presses = 0;
    EXPECT_EQ(waitPressed(second, secondKeys, 300, nullptr, &presses), 0);
    EXPECT_EQ(presses, 0) << "the refused client holds no grab of its own";

    // With the first client's grabs gone, the same request from the client that was refused now
    // succeeds.
    const int32_t secondId = secondKeys.Register(2, '1', &failure);
    ASSERT_NE(secondId, 0) << failure.toStdString();
    second.sync();
    pressCtrlOne();
    EXPECT_EQ(waitPressed(second, secondKeys, 3000), secondId);
}

TEST_F(X11Hotkey, BadKeysFailWithTheirReason)
{
    Connection client(server->display());
    X11Hotkeys hotkeys(client.c, client.root);
    QString failure;
    EXPECT_EQ(hotkeys.Register(16, '1', &failure), 0);
    EXPECT_EQ(failure, QStringLiteral("the modifiers are outside 0 to 15"));
    // 0x5B has no keysym in the table, so this fails before any request to grab is sent.
    EXPECT_EQ(hotkeys.Register(2, 0x5B, &failure), 0);
    EXPECT_EQ(failure, QStringLiteral("the key code has no mapping"));
    // Every letter, digit and function key the table knows has a key on this keyboard.
    for (int32_t vk : {int32_t('A'), int32_t('Q'), int32_t('9'), 0x70, 0x7B, 0x60, 0x25, 0x2E}) {
        const int32_t id = hotkeys.Register(8 | 1, vk, &failure);
        EXPECT_NE(id, 0) << vk << ": " << failure.toStdString();
        // After a failed Register the id is 0, which is never handed out, so this call does
        // nothing.
        hotkeys.Unregister(id);
    }
}

TEST_F(X11Hotkey, GrabsAreGivenBackWhenTheObjectGoes)
{
    {
        Connection client(server->display());
        X11Hotkeys hotkeys(client.c, client.root);
        ASSERT_NE(hotkeys.Register(4 | 2, 'K'), 0);
        client.sync();
        // Destroyed with the connection still open: its grabs are given back first.
        Connection other(server->display());
        X11Hotkeys otherKeys(other.c, other.root);
        {
            // Shares the connection with hotkeys. Closing a connection would release its grabs
            // anyway, so it stays open here to show that the destructor does the releasing.
            X11Hotkeys scoped(client.c, client.root);
            ASSERT_NE(scoped.Register(1, 'J'), 0);
        }
        // The destructor only flushes its requests; this waits until the server has carried them
        // out before the other client tries the key.
        client.sync();
        EXPECT_NE(otherKeys.Register(1, 'J'), 0) << "the ended owner left its grab";
        // Ending scoped must release its own J and leave the K grab of the other object on that
        // connection in place.
        EXPECT_EQ(otherKeys.Register(4 | 2, 'K'), 0);
    }
}

} // namespace
