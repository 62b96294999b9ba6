#pragma once
// What every window and dialog control does with its design-time texts and its font.
//
// LocalizeCaptions: the design holds string numbers in captions, texts and tool tips; the pass
// replaces each one that converts with CLng by that string of the resources and leaves every
// other text as it stands. It walks the form's own controls in creation order and never the
// inner widgets of a spin box or a combo box. It never raises.
//
// FontRatio and ScaleChildren: a window designed for one font follows another by the ratio of the
// width and height of the sample text "gM" in the two fonts; positions are scaled about the
// window's origin.
#include "interfaces/FontObject.h"
#include "interfaces/IResources.h"

#include <QFont>
#include <QPoint>
#include <QWidget>

namespace forms {

// The Qt font of a font object (8.25 points when it has no size).
QFont FontOf(const TravinLib::FontObject& font);

// Captions (QLabel, buttons, QGroupBox title), texts (QLineEdit, an editable QComboBox) and tool
// tips of every control of form, in creation order.
void LocalizeCaptions(QWidget* form, TravinLib::IResources& resources);

// The controls LocalizeCaptions visits, in its order (depth first, creation order).
QList<QWidget*> OwnControls(QWidget* form);

struct FontRatio {
    double fx = 1.0;
    double fy = 1.0;
};

// "gM" measured in newFont against oldFont: width ratio and height ratio.
FontRatio GMRatio(const QFont& oldFont, const QFont& newFont);

// Scales every control of parent by the ratio: left = origin.x + (left - origin.x) * fx, width
// * fx, and likewise top and height; controls inside a frame are scaled about the frame's own
// origin. A control that had a font of its own takes parent's font.
void ScaleChildren(QWidget* parent, FontRatio ratio, QPoint origin = QPoint(0, 0));

} // namespace forms
