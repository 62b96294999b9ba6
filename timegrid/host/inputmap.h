#pragma once
// The VB masks and codes that block-view controls hand to their hosts: Button (1 left, 2 right,
// 4 middle), Shift (1 Shift, 2 Ctrl, 4 Alt), and the Windows key codes of KeyDown and KeyUp.
#include <QKeyEvent>
#include <Qt>
#include <cstdint>

namespace VarnettaLib::host {

inline int16_t vbButton(Qt::MouseButtons b)
{
    return static_cast<int16_t>(((b & Qt::LeftButton) ? 1 : 0) | ((b & Qt::RightButton) ? 2 : 0) |
                                ((b & Qt::MiddleButton) ? 4 : 0));
}

inline int16_t vbShift(Qt::KeyboardModifiers m)
{
    return static_cast<int16_t>(((m & Qt::ShiftModifier) ? 1 : 0) | ((m & Qt::ControlModifier) ? 2 : 0) |
                                ((m & Qt::AltModifier) ? 4 : 0));
}

// The Windows key code of a key, 0 for a key without one.
int16_t vbKeyCode(int qtKey);

// What a key event hands the host: KeyCode and Shift for KeyDown and KeyUp, and KeyAscii for the
// KeyPress that follows KeyDown only when the key types one Latin-1 character.
struct KeyArgs {
    int16_t KeyCode = 0;
    int16_t Shift = 0;
    int16_t KeyAscii = 0;
    bool typesCharacter = false;
};
KeyArgs keyArgs(const QKeyEvent& e);

} // namespace VarnettaLib::host
