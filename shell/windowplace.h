#pragma once
// Where a top-level window opens from its stored place and size: kept where the user left it
// when that is on a screen, pulled back onto one when it is not, with sizes the screens can show.
#include <QList>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>

class QWidget;

namespace PelmoraShell {

struct StoredPlace {
    // In pixels, as read from the settings; none when nothing is stored (or it did not read).
    std::optional<double> left, top;    // the frame's top-left corner (what x() and y() give)
    std::optional<double> width, height; // the client area (what width() and height() give)
};

struct WindowPlace {
    QPoint frame;   // where the frame's top-left corner goes (what move() takes)
    QSize client;   // the client area's size (what resize() takes)
};

// The stored values checked against the screens' available areas:
// - a size that is not a positive number of pixels a window can have (0, below 1, beyond the
//   window system's 32767) gives the fallback size; a size below minimum grows to it; a size
//   larger than the largest screen shrinks to fit it with its frame;
// - a coordinate of the place that is not a number of pixels a window can have gives the
//   fallback's coordinate;
// - the frame (the client grown by frame) then lies wholly on the screen it overlaps most (the
//   nearest when it overlaps none): where it did already it stays, else it moves the least
//   distance that puts it there.
// With no screen the values are kept as checked above.
WindowPlace PlaceOnScreens(const StoredPlace& stored, const WindowPlace& fallback, const QMargins& frame,
                           const QList<QRect>& screens, QSize minimum = QSize(160, 120));

// The frame the window manager puts around a top-level window: the real one once the window is
// shown, the style's estimate before.
QMargins ExpectedFrame(const QWidget& window);

// The available areas of the screens the application has.
QList<QRect> AvailableScreenAreas();

} // namespace PelmoraShell
