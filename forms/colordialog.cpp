/*
 * Routes a colour question to a replaceable service held in one process-wide slot. ChooseColor
 * asks colorDialogService, which takes the slot's service or, when the slot is empty, a built-in
 * Qt one.
 */
#include "forms/colordialog.h"

#include <QColorDialog>
#include <utility>

namespace forms {

namespace {
std::shared_ptr<ColorDialogService>& installed()
{
    static std::shared_ptr<ColorDialogService> service;
    return service;
}
} // namespace

ColorDialogService::~ColorDialogService() = default;

std::optional<QColor> QtColorDialogService::choose(QWidget* owner, const QColor& initial)
{
    QColorDialog dialog(initial, owner);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.selectedColor();
}

ColorDialogService& colorDialogService()
{
    // Kept apart from the slot, so clearing the slot is enough to return to it.
    static QtColorDialogService qtService;
    if (installed())
        return *installed();
    return qtService;
}

std::shared_ptr<ColorDialogService> setColorDialogService(std::shared_ptr<ColorDialogService> service)
{
    // Hands the old service to the caller, which is what lets the scoped class restore it.
    return std::exchange(installed(), std::move(service));
}

ScopedColorDialogService::ScopedColorDialogService(std::shared_ptr<ColorDialogService> service)
    : m_previous(setColorDialogService(std::move(service)))
{
}

ScopedColorDialogService::~ScopedColorDialogService()
{
    // Nested scopes must end in reverse order, since each puts back what it found.
    setColorDialogService(std::move(m_previous));
}

std::optional<QColor> ChooseColor(QWidget* Owner, const QColor& Initial)
{
    return colorDialogService().choose(Owner, Initial);
}

} // namespace forms
