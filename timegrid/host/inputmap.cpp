/*
 * Turns Qt key events into the key codes, shift mask and character code that hosts expect. keyArgs
 * builds the whole set for one event, using vbKeyCode for the key and the event's text for the
 * character.
 */
#include "timegrid/host/inputmap.h"

namespace VarnettaLib::host {

int16_t vbKeyCode(int k)
{
    if ((k >= Qt::Key_A && k <= Qt::Key_Z) || (k >= Qt::Key_0 && k <= Qt::Key_9))
        return static_cast<int16_t>(k); // the same codes as ASCII capitals and digits
    // F1 to F24 run in sequence from 0x70, so F5 gives 0x74.
    if (k >= Qt::Key_F1 && k <= Qt::Key_F24)
        return static_cast<int16_t>(0x70 + (k - Qt::Key_F1));
    switch (k) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab: return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    case Qt::Key_Pause: return 19;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Space: return 32;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    default: return 0;
    }
}

KeyArgs keyArgs(const QKeyEvent& e)
{
    KeyArgs a;
    a.KeyCode = vbKeyCode(e.key());
    a.Shift = vbShift(e.modifiers());
    const QString text = e.text();
    // Text of several characters or beyond Latin-1 leaves KeyAscii at 0 and the flag false.
    // Control characters pass: Return types 13.
    if (text.size() == 1 && text[0].unicode() < 256) {
        a.KeyAscii = static_cast<int16_t>(text[0].unicode());
        a.typesCharacter = true;
    }
    return a;
}

} // namespace VarnettaLib::host
