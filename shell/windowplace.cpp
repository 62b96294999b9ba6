/*
 * Turns a stored place and size into one the present screens can show. PlaceOnScreens replaces
 * unusable numbers with the fallback's, bounds the size by the largest screen, picks the screen
 * the framed window belongs to, shrinks to that screen and then moves the frame inside it. The
 * order matters, because the choice of screen needs a bounded size and the move needs the final
 * one. ExpectedFrame and AvailableScreenAreas read from Qt the kind of frame and screens it takes.
 */
#include "shell/windowplace.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>

namespace PelmoraShell {

namespace {

// The X11 protocol's coordinates and sizes are 16-bit.
constexpr double kLimit = 32767;

std::optional<int> sizeOf(const std::optional<double>& v)
{
    // The range is tested before rounding, since a value such as 3.4e38 does not fit lround's
    // result.
    if (!v || !std::isfinite(*v) || *v < 1 || *v > kLimit)
        return std::nullopt;
    return static_cast<int>(std::lround(*v));
}

std::optional<int> placeOf(const std::optional<double>& v)
{
    if (!v || !std::isfinite(*v) || std::fabs(*v) > kLimit)
        return std::nullopt;
    return static_cast<int>(std::lround(*v));
}

int64_t overlap(const QRect& a, const QRect& b)
{
    const QRect i = a.intersected(b);
    return i.isEmpty() ? 0 : static_cast<int64_t>(i.width()) * i.height();
}

int64_t distance(const QRect& a, const QRect& b)
{
    // right() is the last column inside, so rectangles that touch are 1 apart, not 0; that is
    // enough for comparing screens.
    const int dx = std::max({0, b.left() - a.right(), a.left() - b.right()});
    const int dy = std::max({0, b.top() - a.bottom(), a.top() - b.bottom()});
    return static_cast<int64_t>(dx) * dx + static_cast<int64_t>(dy) * dy;
}

} // namespace

WindowPlace PlaceOnScreens(const StoredPlace& stored, const WindowPlace& fallback, const QMargins& frame,
                           const QList<QRect>& screens, QSize minimum)
{
    WindowPlace out;
    const int width = sizeOf(stored.width).value_or(fallback.client.width());
    const int height = sizeOf(stored.height).value_or(fallback.client.height());
    out.client = QSize(std::max(width, minimum.width()), std::max(height, minimum.height()));
    out.frame = QPoint(placeOf(stored.left).value_or(fallback.frame.x()), placeOf(stored.top).value_or(fallback.frame.y()));
    if (screens.isEmpty())
        return out;

    // The largest screen bounds the size, frame included.
    QSize largest(0, 0);
    for (const QRect& s : screens)
        largest = largest.expandedTo(s.size());
    const QSize room = largest.shrunkBy(frame).expandedTo(QSize(1, 1));
    out.client = out.client.boundedTo(room);

    QRect outer(out.frame, out.client.grownBy(frame));
    const QRect* best = nullptr;
    for (const QRect& s : screens) {
        // Strict comparisons keep the earlier screen on a tie, and distance decides just when
        // neither screen is overlapped.
        if (!best || overlap(outer, s) > overlap(outer, *best) ||
            (overlap(outer, s) == overlap(outer, *best) && overlap(outer, s) == 0 && distance(outer, s) < distance(outer, *best)))
            best = &s;
    }
    // The frame fits the screen it lands on (a smaller one than the largest may need it smaller).
    out.client = out.client.boundedTo(best->size().shrunkBy(frame).expandedTo(QSize(1, 1)));
    outer.setSize(out.client.grownBy(frame));
    // right() + 1 is the edge past the last column: 1279 + 1 - 802 = 478. The inner max keeps
    // clamp's upper bound from falling below its lower one when the frame is wider than the
    // screen.
    const int x = std::clamp(outer.left(), best->left(), std::max(best->left(), best->right() + 1 - outer.width()));
    const int y = std::clamp(outer.top(), best->top(), std::max(best->top(), best->bottom() + 1 - outer.height()));
    out.frame = QPoint(x, y);
    return out;
}

QMargins ExpectedFrame(const QWidget& window)
{
    // A handle that reports no margins falls through to the style's estimate.
    if (const QWindow* handle = window.windowHandle(); handle && window.isVisible() && !handle->frameMargins().isNull())
        return handle->frameMargins();
    const QStyle* style = window.style();
    const int border = std::max(1, style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, &window));
    const int title = std::max(18, style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window));
    return QMargins(border, title + border, border, border);
}

QList<QRect> AvailableScreenAreas()
{
    QList<QRect> areas;
    for (const QScreen* s : QGuiApplication::screens())
        areas << s->availableGeometry();
    return areas;
}

} // namespace PelmoraShell
