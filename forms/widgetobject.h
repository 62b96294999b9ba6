#pragma once
// A widget handed out as a com::ObjectPtr (dialog controls and controls made by identifier).
// The pointer does not own the widget the way a shared object would: releasing the last
// reference schedules the widget's deletion with deleteLater(), unless Qt has already deleted it
// (its parent went first). So a widget busy in one of its own handlers is never deleted there.
#include "platform/com/object.h"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <type_traits>

namespace forms {

// Schedules deletion of a widget that may already be gone.
void ReleaseWidget(QPointer<QWidget> widget);

template <class T, class... Args>
std::shared_ptr<T> MakeWidgetShared(Args&&... args)
{
    static_assert(std::is_base_of_v<QWidget, T>, "MakeWidgetObject makes widgets");
    T* widget = new T(std::forward<Args>(args)...);
    QPointer<QWidget> guard(widget);
    return std::shared_ptr<T>(widget, [guard](T*) { ReleaseWidget(guard); });
}

// The factory form the class registry takes: the widget seen as com::Object.
template <class T, class... Args>
com::ObjectPtr MakeWidgetObject(Args&&... args)
{
    static_assert(std::is_base_of_v<com::Object, T>, "a widget object implements com::Object");
    return std::static_pointer_cast<com::Object>(MakeWidgetShared<T>(std::forward<Args>(args)...));
}

} // namespace forms
