#pragma once
// ScreenMetrics: twips per pixel of the screen. Windows, dialogs and controls all turn their
// twips into pixels through this one value, so a test injects it once for everything. Read from
// the primary screen's logical DPI (never the device pixel ratio); 15 twips per pixel (96 dots
// per inch) without a screen.
#include <QRect>

#include <cstdint>

namespace forms {

struct ScreenMetrics {
    float TwipsPerPixelX = 15.0f;
    float TwipsPerPixelY = 15.0f;

    // The metrics in force: the injected ones, else the primary screen's (15 without a screen).
    static ScreenMetrics current();
    // Replaces the metrics for the whole process (tests); reset() returns to the screen's.
    static void inject(ScreenMetrics m);
    static void reset();
};

// Scope guard for tests: injects metrics and restores the previous state on exit.
class ScopedScreenMetrics {
public:
    explicit ScopedScreenMetrics(ScreenMetrics m);
    ~ScopedScreenMetrics();
    ScopedScreenMetrics(const ScopedScreenMetrics&) = delete;
    ScopedScreenMetrics& operator=(const ScopedScreenMetrics&) = delete;

private:
    bool m_hadInjected;
    ScreenMetrics m_previous;
};

// Twips to whole pixels (rounded) and back, through the metrics in force.
int PixelsX(double twips);
int PixelsY(double twips);
double TwipsX(double pixels);
double TwipsY(double pixels);

// A control's place in a window's design, in twips.
struct TwipsRect {
    int left, top, width, height;
};
// The design place in whole pixels, through the metrics in force.
QRect Pixels(const TwipsRect& r);

} // namespace forms
