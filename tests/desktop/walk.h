#pragma once
// Walk helpers of the desktop bench: what a user would see wrong with a window of a real program
// on the desktop, told from outside the program (the X server, the window manager, the picture).
//
//     const Window w = d.waitForWindow(QStringLiteral("^Search$"), p.pid());
//     EXPECT_EQ(windowProblems(d, w).join("; ").toStdString(), "");
//
// The controls inside a window are Qt's own (no X windows of their own); the offscreen suites walk
// them with forms::testing::CutControls. These helpers judge the window as a whole.
#include "tests/desktop/desktop.h"

#include <QSize>
#include <QStringList>
#include <optional>

namespace pelmora::desktop {

// The window's size limits from WM_NORMAL_HINTS (what the window manager is told).
struct SizeHints {
    std::optional<QSize> minimum;
    std::optional<QSize> maximum;
    // A window that cannot be resized: equal smallest and largest sizes.
    bool fixed() const { return minimum && maximum && *minimum == *maximum; }
};
SizeHints sizeHints(const Desktop& d, const Window& w);

// One line per fault: the frame leaves the screen; a window that keeps a fixed size still gets the
// manager's resize handle under it (its bottom frame thicker than its sides: the stray strip);
// and, when fixed is given, a window whose resizability is not the one expected.
QStringList windowProblems(const Desktop& d, const Window& w, std::optional<bool> fixed = std::nullopt);

} // namespace pelmora::desktop
