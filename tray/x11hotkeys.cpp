/*
 * Turns a Windows-style key and modifier request into passive grabs on the root window, and turns
 * key press events back into hotkey ids. The constructor reads the keyboard map and finds the Num
 * Lock modifier once; registration then translates virtual key to keysym to keycode and grabs
 * every lock variant. The grab table links the two directions: registration fills it, event
 * matching searches it, and unregistering and destruction use it to release the same variants.
 */
#include "tray/x11hotkeys.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace TravinTray {

namespace {

constexpr uint32_t XK_Num_Lock = 0xff7f;

// The four modifiers a hotkey can name.
constexpr uint16_t kNamedMask = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

// xcb replies and errors are allocated with malloc, so they must go through free and not delete.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeDeleter>;

} // namespace

uint32_t X11Hotkeys::KeysymOf(int32_t vk)
{
    if (vk >= 'A' && vk <= 'Z')
        return static_cast<uint32_t>(vk - 'A' + 'a'); // the unshifted letter
    if (vk >= '0' && vk <= '9')
        return static_cast<uint32_t>(vk);
    // F12 is 0x7B, so 0xffbe + 0x0B = 0xffc9.
    if (vk >= 0x70 && vk <= 0x87) // F1 to F24
        return 0xffbe + static_cast<uint32_t>(vk - 0x70);
    if (vk >= 0x60 && vk <= 0x69) // numeric pad 0 to 9
        return 0xffb0 + static_cast<uint32_t>(vk - 0x60);
    switch (vk) {
    case 0x6A: return 0xffaa; // pad *
    case 0x6B: return 0xffab; // pad +
    case 0x6C: return 0xffac; // pad separator
    case 0x6D: return 0xffad; // pad -
    case 0x6E: return 0xffae; // pad decimal sign
    case 0x6F: return 0xffaf; // pad /
    case 0x20: return 0x0020; // Space
    case 0x0D: return 0xff0d; // Enter
    case 0x1B: return 0xff1b; // Esc
    case 0x09: return 0xff09; // Tab
    case 0x08: return 0xff08; // Backspace
    case 0x2D: return 0xff63; // Insert
    case 0x2E: return 0xffff; // Delete
    case 0x24: return 0xff50; // Home
    case 0x23: return 0xff57; // End
    case 0x21: return 0xff55; // Page Up
    case 0x22: return 0xff56; // Page Down
    case 0x25: return 0xff51; // Left
    case 0x26: return 0xff52; // Up
    case 0x27: return 0xff53; // Right
    case 0x28: return 0xff54; // Down
    default: return 0;
    }
}

X11Hotkeys::X11Hotkeys(xcb_connection_t* connection, uint32_t root) : m_conn(connection), m_root(root)
{
    loadKeyboard();
}

X11Hotkeys::~X11Hotkeys()
{
    // Nothing can be sent on a broken connection, and the server drops a client's grabs when its
    // connection ends.
    if (xcb_connection_has_error(m_conn))
        return;
    for (const auto& [id, g] : m_grabs)
        ungrab(g, lockVariants(g.modifiers));
    // The connection belongs to the caller and may live on, so the requests must not be left
    // waiting in the buffer.
    xcb_flush(m_conn);
}

// If a reply is missing, the fields keep their zero defaults: without a map KeycodeOf finds
// nothing, and without a Num Lock modifier only the Caps Lock variants are grabbed.
void X11Hotkeys::loadKeyboard()
{
    if (xcb_connection_has_error(m_conn))
        return;
    const xcb_setup_t* setup = xcb_get_setup(m_conn);
    m_minKeycode = setup->min_keycode;
    const uint8_t count = static_cast<uint8_t>(setup->max_keycode - setup->min_keycode + 1);
    Reply<xcb_get_keyboard_mapping_reply_t> map(
        xcb_get_keyboard_mapping_reply(m_conn, xcb_get_keyboard_mapping(m_conn, m_minKeycode, count), nullptr));
    if (!map)
        return;
    m_keysymsPerKeycode = map->keysyms_per_keycode;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
    // Copied because the array lies inside the reply, which is freed on return. It must be filled
    // before KeycodeOf is called below.
    m_keysyms.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(map.get()));

    // Num Lock is whichever modifier carries the Num_Lock key (Mod2 on most servers).
    const uint8_t numLockKey = KeycodeOf(XK_Num_Lock);
    Reply<xcb_get_modifier_mapping_reply_t> mods(
        xcb_get_modifier_mapping_reply(m_conn, xcb_get_modifier_mapping(m_conn), nullptr));
    if (!mods || numLockKey == 0)
        return;
    // The reply holds eight rows in mask bit order, Shift, Lock, Control, then Mod1 to Mod5. A
    // match in row 4 is Mod2 and gives 1 << 4 = 0x10.
    const xcb_keycode_t* keys = xcb_get_modifier_mapping_keycodes(mods.get());
    const int perModifier = mods->keycodes_per_modifier;
    for (int m = 0; m < 8; ++m)
        for (int k = 0; k < perModifier; ++k)
            if (keys[m * perModifier + k] == numLockKey)
                m_numLock = static_cast<uint16_t>(1u << m);
}

uint8_t X11Hotkeys::KeycodeOf(uint32_t keysym) const
{
    // The second test also guards the division below when no map was loaded.
    if (keysym == 0 || m_keysymsPerKeycode == 0)
        return 0;
    // The map is stored key by key. With 7 keysyms per key and a lowest keycode of 8, index 14 is
    // column 0 of key 2, which is keycode 10.
    const size_t keys = m_keysyms.size() / m_keysymsPerKeycode;
    // The plain level first, so a key that also carries the keysym shifted does not win.
    for (size_t column = 0; column < m_keysymsPerKeycode; ++column)
        for (size_t k = 0; k < keys; ++k)
            if (m_keysyms[k * m_keysymsPerKeycode + column] == keysym)
                return static_cast<uint8_t>(m_minKeycode + k);
    return 0;
}

std::vector<uint16_t> X11Hotkeys::lockVariants(uint16_t modifiers) const
{
    // A grab matches the modifier state exactly, so each lock combination needs its own. Control
    // (0x04) with Num Lock on 0x10 gives 0x04, 0x06, 0x14 and 0x16.
    std::vector<uint16_t> v{modifiers, static_cast<uint16_t>(modifiers | XCB_MOD_MASK_LOCK)};
    if (m_numLock) {
        v.push_back(static_cast<uint16_t>(modifiers | m_numLock));
        v.push_back(static_cast<uint16_t>(modifiers | m_numLock | XCB_MOD_MASK_LOCK));
    }
    return v;
}

void X11Hotkeys::ungrab(const Grab& g, const std::vector<uint16_t>& variants)
{
    for (uint16_t mods : variants)
        xcb_ungrab_key(m_conn, g.keycode, m_root, mods);
}

int32_t X11Hotkeys::Register(int32_t modifiers, int32_t keycode, QString* failure)
{
    auto fail = [&](const QString& why) {
        if (failure)
            *failure = why;
        return 0;
    };
    if (xcb_connection_has_error(m_conn))
        return fail(QStringLiteral("the X connection is broken"));
    if (modifiers < 0 || modifiers > 15)
        return fail(QStringLiteral("the modifiers are outside 0 to 15"));
    const uint8_t key = KeycodeOf(KeysymOf(keycode));
    // A zero keycode has two causes, told apart by asking for the keysym again: not in the table,
    // or not on this keyboard.
    if (key == 0)
        return fail(KeysymOf(keycode) ? QStringLiteral("the keyboard has no such key")
                                      : QStringLiteral("the key code has no mapping"));
    // The request's bits are ordered differently from X's: 6 (Control and Shift) becomes 0x04 |
    // 0x01 = 0x05.
    uint16_t mods = 0;
    if (modifiers & 1)
        mods |= XCB_MOD_MASK_1;
    if (modifiers & 2)
        mods |= XCB_MOD_MASK_CONTROL;
    if (modifiers & 4)
        mods |= XCB_MOD_MASK_SHIFT;
    if (modifiers & 8)
        mods |= XCB_MOD_MASK_4;

    const std::vector<uint16_t> variants = lockVariants(mods);
    std::vector<xcb_void_cookie_t> cookies;
    // All grabs are sent before any is checked, so they can travel together. The asynchronous
    // modes keep keyboard and pointer from freezing when the key is pressed.
    for (uint16_t v : variants)
        cookies.push_back(xcb_grab_key_checked(m_conn, 1, m_root, v, key, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    // Remembers which variants were granted, so that a partial refusal undoes exactly those.
    std::vector<uint16_t> held;
    bool refused = false;
    for (size_t i = 0; i < cookies.size(); ++i) {
        Reply<xcb_generic_error_t> error(xcb_request_check(m_conn, cookies[i]));
        if (error)
            refused = true;
        else
            held.push_back(variants[i]);
    }
    const Grab grab{key, mods};
    if (refused) {
        ungrab(grab, held);
        xcb_flush(m_conn);
        return fail(QStringLiteral("another program holds the key"));
    }
    // Ids start at 1, which leaves 0 free to mean failure.
    const int32_t id = m_next++;
    m_grabs[id] = grab;
    return id;
}

void X11Hotkeys::Unregister(int32_t id)
{
    const auto it = m_grabs.find(id);
    if (it == m_grabs.end())
        return;
    ungrab(it->second, lockVariants(it->second.modifiers));
    m_grabs.erase(it);
    xcb_flush(m_conn);
}

int32_t X11Hotkeys::Pressed(const xcb_generic_event_t* event) const
{
    // The top bit marks events sent by another client and is masked off to compare the type alone.
    if (!event || (event->response_type & 0x7f) != XCB_KEY_PRESS)
        return 0;
    const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
    if (press->root != m_root)
        return 0;
    // Lock and pointer button bits are ignored: a state of 0x14 is Control with Num Lock, and
    // masking leaves 0x04, the value stored for Control alone. An extra named modifier such as
    // Shift still prevents a match.
    for (const auto& [id, g] : m_grabs)
        if (g.keycode == press->detail && (press->state & kNamedMask) == g.modifiers)
            return id;
    return 0;
}

} // namespace TravinTray
