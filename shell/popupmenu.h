#pragma once
// Pop-up menus of the program's windows: PopupMenu shows a menu at a point of the screen and
// returns once it has closed (QMenu::exec). Tests install a handler that looks at the menu
// instead, so no test waits on a menu's own event loop.
#include <QPoint>
#include <functional>

class QMenu;

namespace PelmoraShell {

using PopupMenuHandler = std::function<void(QMenu& Menu, const QPoint& Global)>;

void PopupMenu(QMenu& Menu, const QPoint& Global);

// Installs a handler of every pop-up while it lives, then restores the previous one.
class ScopedPopupMenuHandler {
public:
    explicit ScopedPopupMenuHandler(PopupMenuHandler handler);
    ~ScopedPopupMenuHandler();
    ScopedPopupMenuHandler(const ScopedPopupMenuHandler&) = delete;
    ScopedPopupMenuHandler& operator=(const ScopedPopupMenuHandler&) = delete;

private:
    PopupMenuHandler m_previous;
};

} // namespace PelmoraShell
