// The dialog library's self-registration: every command and dialog control as PelmoraDlg.<Class>.
#include "dialogs/groups/EditGroups.h"
#include "dialogs/groups/ctlEditGroups.h"
#include "platform/com/classregistry.h"
#include "platform/forms/widgetobject.h"

PELMORA_REGISTER_SERVER(reg)
{
    using namespace PelmoraDlg;
    reg.registerClass(QStringLiteral("PelmoraDlg.EditGroups"), QStringLiteral("{C7577DDE-5063-4EC9-BECC-75E9037C2A24}"),
                      [] { return com::ObjectPtr(std::make_shared<EditGroups>()); });
    reg.registerClass(QStringLiteral("PelmoraDlg.ctlEditGroups"), QStringLiteral("{4C1D2E8A-0B5F-4F8E-9A31-6E2D7C5B1A01}"),
                      [] { return forms::MakeWidgetObject<ctlEditGroups>(); });
}
