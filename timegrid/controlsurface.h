#pragma once
// Helpers the label list and the date-time scale share on their window: the VB mouse pointer
// codes as cursors, and pixels of the window to user units of the surface.
#include "interfaces/IResources.h"
#include "timegrid/drawingsurface.h"

#include <QCursor>
#include <QPointF>

class QWidget;

namespace VarnettaLib {

// The cursor of a VB MousePointer value (99 takes the mouse icon); 0 and unknown values give
// the widget's default.
void applyMousePointer(QWidget& w, int16_t pointer, const TravinLib::PicturePtr& icon);

// A point of the window in the surface's user units.
QPointF surfaceUserPoint(const DrawingSurface& s, QPointF pixels);

} // namespace VarnettaLib
