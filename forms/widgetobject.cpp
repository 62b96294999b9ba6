/*
 * Deletes a widget later from the event loop, if it still exists.
 */
#include "forms/widgetobject.h"

namespace forms {

void ReleaseWidget(QPointer<QWidget> widget)
{
    if (widget)
        widget->deleteLater();
}

} // namespace forms
