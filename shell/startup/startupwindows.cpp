/*
 * Builds a start-up window from a table of controls, then gives it its font and texts. PlaceDesign
 * finds controls by object name, turns twips into pixels and writes string numbers where captions
 * belong; it ends in Localize, which first rescales for the message font and then replaces the
 * numbers with texts. That order matters: Localize scales from the font and geometry it finds on
 * the window, and reads the title back as a number.
 */
#include "shell/startup/startupwindows.h"

#include "platform/com/comerror.h"
#include "platform/com/variant.h"
#include "forms/captions.h"
#include "forms/screenmetrics.h"
#include "shell/modPelmoraShell.h"
#include "data/resources/resources.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <map>
#include <memory>

namespace PelmoraShell {

QFont QFontOf(const TravinLib::FontObject& f)
{
    QFont font(f.Name());
    // Qt refuses a point size that is not positive, so zero or less becomes 8.25.
    font.setPointSizeF(f.Size() > 0 ? f.Size() : 8.25);
    font.setBold(f.Bold());
    font.setItalic(f.Italic());
    font.setUnderline(f.Underline());
    font.setStrikeOut(f.Strikethrough());
    return font;
}

void PlaceDesign(QWidget* window, std::span<const DesignControl> design, int width, int height, int32_t caption)
{
    // Sorted by tab index, so the rows may stand in any order; when two rows share an index,
    // emplace keeps the first.
    std::map<int, QWidget*> tabOrder;
    for (const DesignControl& d : design) {
        auto* w = window->findChild<QWidget*>(QString::fromLatin1(d.name));
        if (!w)
            continue;
        w->setGeometry(forms::PixelsX(d.left), forms::PixelsY(d.top), forms::PixelsX(d.width),
                       forms::PixelsY(d.height));
        if (d.text != 0) {
            const QString number = QString::number(d.text);
            if (auto* label = qobject_cast<QLabel*>(w))
                label->setText(number);
            else if (auto* button = qobject_cast<QAbstractButton*>(w))
                button->setText(number);
            else if (auto* group = qobject_cast<QGroupBox*>(w))
                group->setTitle(number);
        }
        if (d.tabIndex >= 0 && w->focusPolicy() != Qt::NoFocus)
            tabOrder.emplace(d.tabIndex, w);
    }
    QWidget* previous = nullptr;
    for (const auto& [index, w] : tabOrder) {
        if (previous)
            QWidget::setTabOrder(previous, w);
        previous = w;
    }
    window->resize(forms::PixelsX(width), forms::PixelsY(height));
    window->setWindowTitle(QString::number(caption));
    Localize(window);
}

void Localize(QWidget* window)
{
    try {
        if (const std::shared_ptr<TravinLib::FontObject> message = State().MessageFont) {
            const QFont before = window->font();
            const QFont after = QFontOf(*message);
            // Measured against the font the window had before the change; the children are scaled
            // by this same ratio.
            const forms::FontRatio ratio = forms::GMRatio(before, after);
            window->setFont(after);
            window->resize(static_cast<int>(window->width() * ratio.fx), static_cast<int>(window->height() * ratio.fy));
            forms::ScaleChildren(window, ratio);
        }
    } catch (...) {
        // the design font stays
    }
    // A block of its own, so a failure with the font does not cost the captions.
    try {
        // Before start-up has the program's resources, the data layer's built-in texts.
        TravinLib::IResourcesPtr res = State().Resources;
        if (!res)
            res = std::make_shared<PelmoraData::Resources>();
        forms::LocalizeCaptions(window, *res);
        bool ok = false;
        // A title that does not parse as a number stays as it is.
        const int id = window->windowTitle().toInt(&ok);
        if (ok)
            window->setWindowTitle(AppText(id));
    } catch (...) {
        // a text that cannot be had keeps its number
    }
}

} // namespace PelmoraShell
