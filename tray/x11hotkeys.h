#pragma once
// X11Hotkeys: system-wide hotkeys on an X server, over any xcb connection and root window (Qt's
// own in the program; a private one in tests). A hotkey is a passive grab of one key on the
// root window with its modifiers (1 Alt as Mod1, 2 Control, 4 Shift, 8 Windows key as Mod4) in
// every combination with Caps Lock and Num Lock, so the lock keys do not get in the way. The
// key comes from the Windows virtual-key code through a table of keysyms (letters, digits, F1 to
// F24, the numeric pad, Space, Enter, Esc, Tab, Backspace, Insert, Delete, Home, End, Page Up,
// Page Down and the arrows); the keysym's keycode comes from the server's keyboard map.
// Every grab is checked: when another client holds one of the combinations, registration
// fails and the grabs already made are released, so nothing stays grabbed.
// It does not read events itself: the owner of the connection hands each one to Pressed.
#include <QString>
#include <cstdint>
#include <map>
#include <vector>
#include <xcb/xcb.h>

namespace TravinTray {

class X11Hotkeys {
public:
    X11Hotkeys(xcb_connection_t* connection, uint32_t root);
    // Releases every grab still held.
    ~X11Hotkeys();
    X11Hotkeys(const X11Hotkeys&) = delete;
    X11Hotkeys& operator=(const X11Hotkeys&) = delete;

    // A non-zero id, or 0 with the reason in *failure.
    int32_t Register(int32_t modifiers, int32_t keycode, QString* failure = nullptr);
    void Unregister(int32_t id);
    // The id of the hotkey an event presses; 0 for anything else.
    int32_t Pressed(const xcb_generic_event_t* event) const;

    // The keysym of a virtual-key code; 0 when the table has none.
    static uint32_t KeysymOf(int32_t keycode);
    // The server's keycode of a keysym; 0 when the keyboard map has none.
    uint8_t KeycodeOf(uint32_t keysym) const;
    // The modifier mask Num Lock sets on this server (0 when no modifier carries it).
    uint16_t NumLockMask() const { return m_numLock; }

private:
    struct Grab {
        uint8_t keycode;
        uint16_t modifiers;
    };
    void loadKeyboard();
    void ungrab(const Grab& g, const std::vector<uint16_t>& variants);
    std::vector<uint16_t> lockVariants(uint16_t modifiers) const;

    xcb_connection_t* m_conn;
    uint32_t m_root;
    uint8_t m_minKeycode = 0;
    uint8_t m_keysymsPerKeycode = 0;
    std::vector<uint32_t> m_keysyms;
    uint16_t m_numLock = 0;
    std::map<int32_t, Grab> m_grabs;
    int32_t m_next = 1;
};

} // namespace TravinTray
