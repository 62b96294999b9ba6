// The dialog library's self-registration: every command and dialog control as PelmoraDlg.<Class>.
#include "dialogs/events/EditEvents.h"
#include "dialogs/events/MoveEvents.h"
#include "dialogs/events/ctlMoveEvents.h"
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
    reg.registerClass(QStringLiteral("PelmoraDlg.EditEvents"), QStringLiteral("{5B0E7C21-3D4A-4F61-9C8E-2A7D1F0B6E31}"),
                      [] { return com::ObjectPtr(std::make_shared<EditEvents>()); });
    reg.registerClass(QStringLiteral("PelmoraDlg.MoveEvents"), QStringLiteral("{8E2F4A63-1C7B-4D95-A0E4-6B3C9D1F7A52}"),
                      [] { return com::ObjectPtr(std::make_shared<MoveEvents>()); });
    reg.registerClass(QStringLiteral("PelmoraDlg.ctlMoveEvents"), QStringLiteral("{D41A6B8C-7E2F-4C03-B5D9-1F8E3A6C2B74}"),
                      [] { return forms::MakeWidgetObject<ctlMoveEvents>(); });
}
