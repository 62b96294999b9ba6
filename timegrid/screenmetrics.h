#pragma once
// ScreenMetrics: twips per pixel of the screen, which turns line weights, outline borders and
// the non-user scale modes into pixels. Read from the primary screen once; tests and headless
// runs inject their own value (15 twips per pixel is 96 dots per inch).
#include <cstdint>

namespace VarnettaLib {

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

} // namespace VarnettaLib
