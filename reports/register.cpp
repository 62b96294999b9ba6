// The report library's self-registration: its commands and dialog controls as PelmoraRpt.<Class>.
#include "platform/com/classregistry.h"
#include "forms/widgetobject.h"
#include "reports/RepDefault.h"
#include "reports/RepGraphic.h"
#include "reports/ctlRepDefault.h"
#include "reports/ctlRepGraphic.h"

// Enters the library's two reports and their two dialog controls in the class registry, each with
// a name, a class id and a factory that builds a new object at each call. Callers can create them
// by name without linking the library, so a changed name or id breaks them.
PELMORA_REGISTER_SERVER(reg)
{
    using namespace PelmoraRpt;
    reg.registerClass(QStringLiteral("PelmoraRpt.RepDefault"), QStringLiteral("{5E0B7C51-2A4D-4F7E-8C36-91D2A6B3E401}"),
                      [] { return com::ObjectPtr(std::make_shared<RepDefault>()); });
    // A control is a widget, so forms::MakeWidgetObject builds it, not std::make_shared.
    reg.registerClass(QStringLiteral("PelmoraRpt.ctlRepDefault"), QStringLiteral("{5E0B7C51-2A4D-4F7E-8C36-91D2A6B3E402}"),
                      [] { return forms::MakeWidgetObject<ctlRepDefault>(); });
    reg.registerClass(QStringLiteral("PelmoraRpt.RepGraphic"), QStringLiteral("{8F3B382A-3D5D-4C65-A34F-F5BC23A09A0C}"),
                      [] { return com::ObjectPtr(std::make_shared<RepGraphic>()); });
    reg.registerClass(QStringLiteral("PelmoraRpt.ctlRepGraphic"), QStringLiteral("{DA461089-793A-4ABF-B6BA-64B4D46B75B3}"),
                      [] { return forms::MakeWidgetObject<ctlRepGraphic>(); });
}
