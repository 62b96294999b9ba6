/*
 * Converts between twips and pixels with one ratio per axis, looked up afresh on each call so that
 * a new value takes effect at once. A single process-wide optional decides the source: filled, it
 * wins outright; empty, the primary screen is asked. The scope guard saves and restores that
 * optional, so nested guards must end in the reverse order of their start.
 */
#include "forms/screenmetrics.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>
#include <optional>

namespace forms {

namespace {
std::optional<ScreenMetrics>& injected()
{
    static std::optional<ScreenMetrics> m;
    return m;
}
} // namespace

ScreenMetrics ScreenMetrics::current()
{
    if (injected())
        return *injected();
    ScreenMetrics m;
    // The cast gives null without an application or with a plain QCoreApplication, so the defaults
    // stay. An axis with no positive DPI keeps its default too; 120 dots per inch gives 1440 / 120
    // = 12.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (QScreen* s = QGuiApplication::primaryScreen()) {
            const double dpiX = s->logicalDotsPerInchX();
            const double dpiY = s->logicalDotsPerInchY();
            if (dpiX > 0)
                m.TwipsPerPixelX = static_cast<float>(1440.0 / dpiX);
            if (dpiY > 0)
                m.TwipsPerPixelY = static_cast<float>(1440.0 / dpiY);
        }
    }
    return m;
}

void ScreenMetrics::inject(ScreenMetrics m) { injected() = m; }

void ScreenMetrics::reset() { injected().reset(); }

// The flag is kept because a default ScreenMetrics alone could not tell "nothing injected" from
// "15 injected".
ScopedScreenMetrics::ScopedScreenMetrics(ScreenMetrics m)
    : m_hadInjected(injected().has_value()), m_previous(injected().value_or(ScreenMetrics{}))
{
    ScreenMetrics::inject(m);
}

ScopedScreenMetrics::~ScopedScreenMetrics()
{
    if (m_hadInjected)
        ScreenMetrics::inject(m_previous);
    else
        ScreenMetrics::reset();
}

int PixelsX(double twips) { return static_cast<int>(std::lround(twips / ScreenMetrics::current().TwipsPerPixelX)); }
int PixelsY(double twips) { return static_cast<int>(std::lround(twips / ScreenMetrics::current().TwipsPerPixelY)); }
double TwipsX(double pixels) { return pixels * ScreenMetrics::current().TwipsPerPixelX; }
double TwipsY(double pixels) { return pixels * ScreenMetrics::current().TwipsPerPixelY; }

// Position and size are rounded separately: at 15 twips per pixel, left 8 and width 8 give 1 and
// 1, so the right edge lands on 2 although 16 twips round to 1.
QRect Pixels(const TwipsRect& r) { return QRect(PixelsX(r.left), PixelsY(r.top), PixelsX(r.width), PixelsY(r.height)); }

} // namespace forms
