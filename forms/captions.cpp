/*
 * Serves a form in two passes over its child widgets: one puts resource strings in place of
 * numeric texts, the other refits geometry and fonts. OwnControls flattens the widget tree through
 * collect, and LocalizeCaptions sends the texts of each listed control through replace and lookup.
 * GMRatio supplies the factors that ScaleChildren applies; that pass recurses by itself because
 * each nesting level has its own origin. Both walks leave out child windows and stop at spin boxes
 * and combo boxes.
 */
#include "forms/captions.h"

#include "platform/com/comerror.h"
#include "platform/com/variant.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <cmath>
#include <optional>

namespace forms {

namespace {

// The inner widgets of these belong to them, not to the form.
bool ownsItsChildren(const QWidget* w)
{
    return qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QComboBox*>(w);
}

void collect(QWidget* parent, QList<QWidget*>& out)
{
    for (QObject* child : parent->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        // A dialog parented to the form is also among its children; it is left out together with
        // everything below it.
        if (!w || w->isWindow())
            continue;
        out.append(w);
        if (!ownsItsChildren(w))
            collect(w, out);
    }
}

// The string a design-time number stands for; nothing when the text is not a whole number.
std::optional<QString> lookup(TravinLib::IResources& resources, const QString& text)
{
    try {
        // For example, "1024" becomes GetString(1024). A failure in the conversion or in GetString
        // ends in the same catch, and the text stays.
        const int32_t id = com::CLng(com::Variant(text));
        return resources.GetString(id);
    } catch (...) {
        return std::nullopt;
    }
}

template <class Get, class Set>
void replace(TravinLib::IResources& resources, Get get, Set set)
{
    try {
        // The setter runs only when a string was found, so ordinary text causes no change in the
        // widget.
        if (auto s = lookup(resources, get()))
            set(*s);
    } catch (...) {
        // One property that cannot be set leaves the others to the pass.
    }
}

int scaled(int origin, int value, double f)
{
    // With origin 10, value 30 and factor 1.25 the distance 20 grows to 25 and the result is 35;
    // halves round away from zero.
    return origin + static_cast<int>(std::lround((value - origin) * f));
}

} // namespace

QFont FontOf(const TravinLib::FontObject& font)
{
    QFont q(font.Name());
    // Qt accepts only point sizes above zero, hence the fallback.
    q.setPointSizeF(font.Size() > 0 ? font.Size() : 8.25);
    q.setBold(font.Bold());
    q.setItalic(font.Italic());
    q.setUnderline(font.Underline());
    q.setStrikeOut(font.Strikethrough());
    return q;
}

QList<QWidget*> OwnControls(QWidget* form)
{
    QList<QWidget*> out;
    if (form)
        collect(form, out);
    return out;
}

void LocalizeCaptions(QWidget* form, TravinLib::IResources& resources)
{
    // The list is complete before the first text changes, so no setter runs while a children()
    // list is being walked.
    for (QWidget* w : OwnControls(form)) {
        if (auto* label = qobject_cast<QLabel*>(w))
            replace(resources, [&] { return label->text(); }, [&](const QString& s) { label->setText(s); });
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            replace(resources, [&] { return button->text(); }, [&](const QString& s) { button->setText(s); });
        else if (auto* group = qobject_cast<QGroupBox*>(w))
            replace(resources, [&] { return group->title(); }, [&](const QString& s) { group->setTitle(s); });
        else if (auto* edit = qobject_cast<QLineEdit*>(w))
            replace(resources, [&] { return edit->text(); }, [&](const QString& s) { edit->setText(s); });
        else if (auto* combo = qobject_cast<QComboBox*>(w); combo && combo->isEditable())
            replace(resources, [&] { return combo->currentText(); },
                    [&](const QString& s) { combo->setEditText(s); });
        // Outside the chain above, so controls of other types and combo boxes that are not
        // editable still get their tool tip.
        replace(resources, [&] { return w->toolTip(); }, [&](const QString& s) { w->setToolTip(s); });
    }
}

FontRatio GMRatio(const QFont& oldFont, const QFont& newFont)
{
    const QFontMetricsF before(oldFont);
    const QFontMetricsF after(newFont);
    const QString sample = QStringLiteral("gM");
    FontRatio r;
    // A zero measure keeps the ratio at 1.0 instead of dividing by it. An advance of 20 becoming
    // 25 gives 1.25.
    if (before.horizontalAdvance(sample) > 0)
        r.fx = after.horizontalAdvance(sample) / before.horizontalAdvance(sample);
    if (before.height() > 0)
        r.fy = after.height() / before.height();
    return r;
}

// Overwrites the geometry it reads, so a second call scales again. The parent must already have
// its new font, because that font is handed down.
void ScaleChildren(QWidget* parent, FontRatio ratio, QPoint origin)
{
    if (!parent)
        return;
    for (QObject* child : parent->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w || w->isWindow())
            continue;
        const QRect g = w->geometry();
        const int left = scaled(origin.x(), g.x(), ratio.fx);
        const int top = scaled(origin.y(), g.y(), ratio.fy);
        const int width = static_cast<int>(std::lround(g.width() * ratio.fx));
        const int height = static_cast<int>(std::lround(g.height() * ratio.fy));
        w->setGeometry(left, top, width, height);
        // Only a widget given a font explicitly carries this attribute; the others inherit. It is
        // done before the recursion, so deeper controls receive the new font too.
        if (w->testAttribute(Qt::WA_SetFont))
            w->setFont(parent->font());
        // Child geometry is relative to its direct parent, so the caller's origin applies to the
        // first level only.
        if (!ownsItsChildren(w))
            ScaleChildren(w, ratio, QPoint(0, 0));
    }
}

} // namespace forms
