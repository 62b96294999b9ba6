// The control library's self-registration: the time-window manager is created by name.
#include "platform/com/classregistry.h"
#include "timegrid/viewports.h"

PELMORA_REGISTER_SERVER(reg)
{
    using namespace VarnettaLib;
    reg.registerClass(QString::fromLatin1(kViewportsProgId), QString::fromLatin1(kViewportsClsid),
                      [] { return std::make_shared<Viewports>(); });
}
