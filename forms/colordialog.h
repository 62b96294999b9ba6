#pragma once
// The colour dialog: every choice of a colour goes through the installed ColorDialogService; the
// default shows a QColorDialog and waits for the user. Tests install a scripted service
// (forms/tests/colordialogscript.h) that answers at once, so no test waits on a window.
#include <QColor>
#include <QWidget>
#include <memory>
#include <optional>

namespace forms {

class ColorDialogService {
public:
    virtual ~ColorDialogService();
    // The colour chosen, starting from initial; no colour when the user cancelled.
    virtual std::optional<QColor> choose(QWidget* owner, const QColor& initial) = 0;
};

// The default: a QColorDialog, modal to its owner.
class QtColorDialogService final : public ColorDialogService {
public:
    std::optional<QColor> choose(QWidget* owner, const QColor& initial) override;
};

// The service in use; the Qt one unless another was installed.
ColorDialogService& colorDialogService();
// Installs a service for the whole process (nullptr: back to the Qt one); returns the previous.
std::shared_ptr<ColorDialogService> setColorDialogService(std::shared_ptr<ColorDialogService> service);

// Installs a service while it lives, then puts the previous one back.
class ScopedColorDialogService {
public:
    explicit ScopedColorDialogService(std::shared_ptr<ColorDialogService> service);
    ~ScopedColorDialogService();
    ScopedColorDialogService(const ScopedColorDialogService&) = delete;
    ScopedColorDialogService& operator=(const ScopedColorDialogService&) = delete;

private:
    std::shared_ptr<ColorDialogService> m_previous;
};

// Asks the installed service for a colour.
std::optional<QColor> ChooseColor(QWidget* Owner, const QColor& Initial);

} // namespace forms
