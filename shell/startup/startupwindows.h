#pragma once
// What the program's own start-up windows (first use, setup) share: their design as a table of
// controls in twips, placed at the screen's twips per pixel, with the design-time string numbers
// that the caption pass replaces, the tab order, and the program's message font with the
// "gM" rescale.
#include "interfaces/FontObject.h"

#include <QFont>
#include <QWidget>
#include <cstdint>
#include <span>

namespace PelmoraShell {

struct DesignControl {
    const char* name; // objectName of a control made before PlaceDesign
    int left, top, width, height; // twips, inside its parent
    int32_t text;     // string number of its caption; 0: none
    int tabIndex;     // -1: not in the tab order
};

// Places each control of the design, gives it its string number, sets the tab order, sizes the
// window's inner area, holds the caption's string number; then Localize.
void PlaceDesign(QWidget* window, std::span<const DesignControl> design, int width, int height,
                 int32_t caption);

// The form's load: the window takes the program's MessageFont when one is set, every control
// takes the window's font and is rescaled about the window's origin by the "gM" ratio of the
// two fonts; then the caption pass over the window's controls and its title. Failures are
// passed over.
void Localize(QWidget* window);

// The font a FontObject describes.
QFont QFontOf(const TravinLib::FontObject& font);

} // namespace PelmoraShell
