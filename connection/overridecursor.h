#pragma once
// For GUI programs only (it needs Qt Gui; the Velkor library does not): shows the busy pointer as
// Qt's override cursor. It keeps to one override level: pushed on the first non-zero value,
// changed on later ones, popped at 0. Units of work on two Databases can end out of order, so
// pairing a push with every non-zero value would leave the stack unbalanced.
#include "connection/mousepointer.h"

#include <QCursor>
#include <QGuiApplication>
#include <memory>

namespace Velkor {

// The forms engine's pointer values as Qt cursor shapes.
inline Qt::CursorShape cursorShapeFor(int16_t pointer)
{
    switch (pointer) {
    case 2: return Qt::CrossCursor;
    case 3: return Qt::IBeamCursor;
    case 5: case 15: return Qt::SizeAllCursor;
    case 6: return Qt::SizeBDiagCursor;
    case 7: return Qt::SizeVerCursor;
    case 8: return Qt::SizeFDiagCursor;
    case 9: return Qt::SizeHorCursor;
    case 10: return Qt::UpArrowCursor;
    case vbHourglass: return Qt::WaitCursor;
    case 12: return Qt::ForbiddenCursor;
    case 13: return Qt::BusyCursor;
    case 14: return Qt::WhatsThisCursor;
    default: return Qt::ArrowCursor;
    }
}

// Call once after the QGuiApplication exists.
inline void installOverrideCursorPointer()
{
    auto shown = std::make_shared<int16_t>(vbDefault);
    setMousePointerHook({[shown] { return *shown; },
                         [shown](int16_t value) {
                             if (value == *shown)
                                 return;
                             if (value == vbDefault)
                                 QGuiApplication::restoreOverrideCursor();
                             else if (*shown == vbDefault)
                                 QGuiApplication::setOverrideCursor(QCursor(cursorShapeFor(value)));
                             else
                                 QGuiApplication::changeOverrideCursor(QCursor(cursorShapeFor(value)));
                             *shown = value;
                         }});
}

} // namespace Velkor
