// A window's stored place and size checked against the screens: where the user left it when
// that is on a screen, pulled back when not, sizes the screens can show.
#include "shell/windowplace.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

namespace {

using PelmoraShell::PlaceOnScreens;
using PelmoraShell::StoredPlace;
using PelmoraShell::WindowPlace;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Left 1, top 20, right 1, bottom 5: a frame adds 2 to a client's width and 25 to its height, so
// 800 by 600 takes up 802 by 625 on the screen.
const QMargins kFrame(1, 20, 1, 5); // openbox's frame
const WindowPlace kDesign{QPoint(0, 0), QSize(800, 600)};
const QList<QRect> kOne{QRect(0, 0, 1280, 1024)};
const QList<QRect> kTwo{QRect(0, 0, 1280, 1024), QRect(1280, 0, 1920, 1080)};
// The larger screen comes first so that a size can pass the bound of the largest screen and still
// be too big for the one it lands on.
const QList<QRect> kLargeThenSmall{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1024, 768)};

struct Case {
    const char* what;
    StoredPlace stored;
    QList<QRect> screens;
    QPoint frame;
    QSize client;
};

TEST(WindowPlace, StoredPlacesAndSizesAreKeptOnAScreenAndCheckedOtherwise)
{
    // In the case off every screen, the corner ends at 1280 - 802 = 478 and 1024 - 625 = 399,
    // which puts the frame's far edges on the screen's. In the case across both screens, the frame
    // covers 280 columns of the first and 522 of the second, so it moves to x 1280.
    const Case cases[] = {
        {"nothing stored: the design", {}, kOne, {0, 0}, {800, 600}},
        {"a place on the screen stays", {100, 50, 640, 480}, kOne, {100, 50}, {640, 480}},
        {"the frame's corner is the stored place", {0, 0, 800, 600}, kOne, {0, 0}, {800, 600}},
        {"a title bar above the screen comes down", {-1, -20, 800, 600}, kOne, {0, 0}, {800, 600}},
        {"off every screen comes back onto one", {5000, 4000, 800, 600}, kOne, {1280 - 802, 1024 - 625}, {800, 600}},
        {"far to the left comes back", {-3000, 200, 800, 600}, kTwo, {0, 200}, {800, 600}},
        {"on the second screen stays", {1500, 100, 800, 600}, kTwo, {1500, 100}, {800, 600}},
        {"across both screens goes onto the one it covers most", {1000, 100, 800, 600}, kTwo, {1280, 100}, {800, 600}},
        {"a huge size gives the design size", {10, 10, 3.4e38, 3.4e38}, kOne, {10, 10}, {800, 600}},
        {"a zero size gives the design size", {10, 10, 0, 0}, kOne, {10, 10}, {800, 600}},
        {"a negative size gives the design size", {10, 10, -5, -5}, kOne, {10, 10}, {800, 600}},
        {"not a number gives the design", {kNaN, kNaN, kNaN, kNaN}, kOne, {0, 0}, {800, 600}},
        {"larger than the screen shrinks to fit with its frame", {200, 200, 3000, 2000}, kOne, {0, 0}, {1278, 999}},
        {"larger than the smaller screen it lands on shrinks to that one", {2000, 100, 1600, 900}, kLargeThenSmall, {1920, 0}, {1022, 743}},
        {"a tiny size grows to the minimum", {10, 10, 20, 10}, kOne, {10, 10}, {160, 120}},
        {"a place beyond the window system's range gives the design place", {1e9, -1e9, 640, 480}, kOne, {0, 0}, {640, 480}},
        {"one coordinate that is no number gives the design's", {kNaN, 300, 640, 480}, kOne, {0, 300}, {640, 480}},
        {"no screens keeps the checked values", {-50, -60, 640, 480}, {}, {-50, -60}, {640, 480}},
    };
    for (const Case& c : cases) {
        // The minimum is left at its declared default of 160 by 120, which is what the tiny size
        // is expected to grow to.
        const WindowPlace p = PlaceOnScreens(c.stored, kDesign, kFrame, c.screens);
        EXPECT_EQ(p.frame, c.frame) << c.what;
        EXPECT_EQ(p.client, c.client) << c.what;
        // Besides the expected numbers, the whole frame has to lie inside a single screen; with no
        // screens there is nothing to hold it.
        if (!c.screens.isEmpty()) {
            bool onOne = false;
            for (const QRect& s : c.screens)
                onOne = onOne || s.contains(QRect(p.frame, p.client.grownBy(kFrame)));
            EXPECT_TRUE(onOne) << c.what;
        }
    }
}

} // namespace
