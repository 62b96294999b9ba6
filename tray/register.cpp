// The control library's self-registration: SysTray is made by identifier without a parent and
// belongs to its creator.
#include "platform/com/classregistry.h"
#include "forms/widgetobject.h"
#include "tray/systray.h"

PELMORA_REGISTER_SERVER(reg)
{
    using namespace TravinTray;
    reg.registerClass(QString::fromLatin1(kSysTrayProgId), QString::fromLatin1(kSysTrayClsid),
                      [] { return forms::MakeWidgetObject<SysTray>(); });
}
