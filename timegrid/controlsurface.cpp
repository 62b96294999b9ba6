/*
 * Turns mouse pointer codes into widget cursors and window pixels into a drawing surface's user
 * units; both functions work from their arguments alone and keep nothing between calls.
 */
#include "timegrid/controlsurface.h"

#include <QImage>
#include <QPixmap>
#include <QWidget>

namespace VarnettaLib {

void applyMousePointer(QWidget& w, int16_t pointer, const TravinLib::PicturePtr& icon)
{
    Qt::CursorShape shape = Qt::ArrowCursor;
    switch (pointer) {
    case 1: shape = Qt::ArrowCursor; break;
    case 2: shape = Qt::CrossCursor; break;
    case 3: shape = Qt::IBeamCursor; break;
    case 5: shape = Qt::SizeAllCursor; break;
    case 6: shape = Qt::SizeBDiagCursor; break;
    case 7: shape = Qt::SizeVerCursor; break;
    case 8: shape = Qt::SizeFDiagCursor; break;
    case 9: shape = Qt::SizeHorCursor; break;
    case 10: shape = Qt::UpArrowCursor; break;
    case 11: shape = Qt::WaitCursor; break;
    case 12: shape = Qt::ForbiddenCursor; break;
    case 13: shape = Qt::BusyCursor; break;
    case 14: shape = Qt::WhatsThisCursor; break;
    case 15: shape = Qt::SizeAllCursor; break;
    // Without an icon, or when its bytes do not decode to an image, the widget goes back to its
    // default cursor.
    case 99:
        if (icon) {
            const QImage img = QImage::fromData(icon->data());
            if (!img.isNull()) {
                w.setCursor(QCursor(QPixmap::fromImage(img), icon->hotX(), icon->hotY()));
                return;
            }
        }
        w.unsetCursor();
        return;
    // Code 4 has no case of its own and ends here with 0.
    default:
        w.unsetCursor();
        return;
    }
    w.setCursor(QCursor(shape));
}

QPointF surfaceUserPoint(const DrawingSurface& s, QPointF p)
{
    const QSize size = s.PixelSize();
    // Linear in each axis: 200 pixels showing 0 to 4 put pixel 50 at 1. A surface without extent
    // gives its origin instead of dividing by zero.
    const double x = size.width() > 0 ? s.ScaleLeft() + p.x() * s.ScaleWidth() / size.width() : s.ScaleLeft();
    const double y = size.height() > 0 ? s.ScaleTop() + p.y() * s.ScaleHeight() / size.height() : s.ScaleTop();
    return {x, y};
}

} // namespace VarnettaLib
