// The dialog library's self-registration: every command and dialog control as PelmoraDlg.<Class>.
#include "dialogs/arrange/ArrangeCommand.h"
#include "dialogs/arrange/ctlArrange.h"
#include "dialogs/events/EditEvents.h"
#include "dialogs/events/MoveEvents.h"
#include "dialogs/events/ctlEditEvents.h"
#include "dialogs/events/ctlMoveEvents.h"
#include "dialogs/groups/EditGroups.h"
#include "dialogs/groups/ctlEditGroups.h"
#include "dialogs/messages/InfoMessage.h"
#include "dialogs/messages/ShowMessage.h"
#include "dialogs/messages/ctlInfoMessage.h"
#include "dialogs/messages/ctlShowMessage.h"
#include "dialogs/names/EditNames.h"
#include "dialogs/names/ctlEditNames.h"
#include "dialogs/types/EditTypes.h"
#include "dialogs/types/ctlEditTypes.h"
#include "platform/com/classregistry.h"
#include "forms/widgetobject.h"

// Each call ties a name and a class identifier to a factory that builds a new object every time it
// runs. Nothing is constructed during registration itself. The names are looked up as strings: the
// arrange tests create a control from what the command's DialogClass returns, so renaming a class
// here without changing that string breaks the pair at run time, not at compile time.
PELMORA_REGISTER_SERVER(reg)
{
    using namespace PelmoraDlg;
    // Commands are built with make_shared and handed out as a com::ObjectPtr, so the caller shares
    // ownership through the base type and casts to the command it expects.
    reg.registerClass(QStringLiteral("PelmoraDlg.EditGroups"), QStringLiteral("{C7577DDE-5063-4EC9-BECC-75E9037C2A24}"),
                      [] { return com::ObjectPtr(std::make_shared<EditGroups>()); });
    // Controls go through MakeWidgetObject instead of make_shared, as do all the ctl classes
    // below. Building one creates a widget, which Qt allows only once a QApplication exists.
    reg.registerClass(QStringLiteral("PelmoraDlg.ctlEditGroups"), QStringLiteral("{4C1D2E8A-0B5F-4F8E-9A31-6E2D7C5B1A01}"),
                      [] { return forms::MakeWidgetObject<ctlEditGroups>(); });
    reg.registerClass(QStringLiteral("PelmoraDlg.EditEvents"), QStringLiteral("{5B0E7C21-3D4A-4F61-9C8E-2A7D1F0B6E31}"),
                      [] { return com::ObjectPtr(std::make_shared<EditEvents>()); });
    reg.registerClass(QStringLiteral("PelmoraDlg.ctlEditEvents"), QStringLiteral("{6F3B9D17-2A4C-4E88-8B1D-C5E7A9F30D26}"),
                      [] { return forms::MakeWidgetObject<ctlEditEvents>(); });
    reg.registerClass(QStringLiteral("PelmoraDlg.MoveEvents"), QStringLiteral("{8E2F4A63-1C7B-4D95-A0E4-6B3C9D1F7A52}"),
                      [] { return com::ObjectPtr(std::make_shared<MoveEvents>()); });
    reg.registerClass(QStringLiteral("PelmoraDlg.ctlMoveEvents"), QStringLiteral("{D41A6B8C-7E2F-4C03-B5D9-1F8E3A6C2B74}"),
                      [] { return forms::MakeWidgetObject<ctlMoveEvents>(); });

    // The three arrange commands are separate classes with identifiers of their own, though the
    // tests handle them all as ArrangeCommand. A new kind needs its command and its control
    // registered, or the lookup by name has nothing to build.
    reg.registerClass(QStringLiteral("PelmoraDlg.ArrangeNames"), QStringLiteral("{909CC2E5-8145-40F0-BC49-6B365F9CC106}"),
                      [] { return com::ObjectPtr(std::make_shared<ArrangeNames>()); });
    reg.registerClass(QStringLiteral("PelmoraDlg.ArrangeGroups"), QStringLiteral("{489EEF9D-874F-46C5-BA55-B97589F668E3}"),
                      [] { return com::ObjectPtr(std::make_shared<ArrangeGroups>()); });
    reg.registerClass(QStringLiteral("PelmoraDlg.ArrangeTypes"), QStringLiteral("{A6C99849-897C-46E7-B0AC-915AC3B4431C}"),
                      [] { return com::ObjectPtr(std::make_shared<ArrangeTypes>()); });
    // The suffix after ctlArrange matches the command's: PelmoraDlg.ArrangeNames goes with
    // PelmoraDlg.ctlArrangeNames. ArrangeRegistration checks this for each of the three kinds.
    reg.registerClass(QStringLiteral("PelmoraDlg.ctlArrangeNames"), QStringLiteral("{8E8CFBCC-CB76-4DA9-8A05-35AE24A7BA7A}"),
                      [] { return forms::MakeWidgetObject<ctlArrangeNames>(); });
    reg.registerClass(QStringLiteral("PelmoraDlg.ctlArrangeGroups"), QStringLiteral("{6E986A58-FFDF-4396-8C55-88A78E56F81A}"),
                      [] { return forms::MakeWidgetObject<ctlArrangeGroups>(); });
    reg.registerClass(QStringLiteral("PelmoraDlg.ctlArrangeTypes"), QStringLiteral("{402858C7-7ED5-4894-9AF7-C143C349E2B4}"),
                      [] { return forms::MakeWidgetObject<ctlArrangeTypes>(); });

    // Every entry needs an identifier that no other uses. When an entry is copied to add a class,
    // the name, the identifier and the type in the factory all have to change; the compiler
    // notices none of them.
    reg.registerClass(QStringLiteral("PelmoraDlg.ShowMessage"), QStringLiteral("{3F6B2D91-5A7C-4E08-9B14-C2D7E8A1F536}"),
                      [] { return com::ObjectPtr(std::make_shared<ShowMessage>()); });
    reg.registerClass(QStringLiteral("PelmoraDlg.ctlShowMessage"), QStringLiteral("{B7E41C2A-9D35-4F6E-8A02-5C1F7D3E9B48}"),
                      [] { return forms::MakeWidgetObject<ctlShowMessage>(); });
    reg.registerClass(QStringLiteral("PelmoraDlg.InfoMessage"), QStringLiteral("{6D2A9E47-1B8C-4F35-A7E0-93C5D1B4F862}"),
                      [] { return com::ObjectPtr(std::make_shared<InfoMessage>()); });
    reg.registerClass(QStringLiteral("PelmoraDlg.ctlInfoMessage"), QStringLiteral("{E19C7B53-4A2D-4E86-B3F1-0D6A8C5E2F97}"),
                      [] { return forms::MakeWidgetObject<ctlInfoMessage>(); });
    // The two commands come first and their two controls follow; each factory stands alone, so
    // none relies on another entry having been made before it.
    reg.registerClass(QStringLiteral("PelmoraDlg.EditNames"), QStringLiteral("{E36371BF-D991-4FD4-9DD7-523002F353CB}"),
                      [] { return com::ObjectPtr(std::make_shared<EditNames>()); });
    reg.registerClass(QStringLiteral("PelmoraDlg.EditTypes"), QStringLiteral("{8ACEBEEC-C7DE-4D30-A5D9-AE9B334E81C7}"),
                      [] { return com::ObjectPtr(std::make_shared<EditTypes>()); });
    reg.registerClass(QStringLiteral("PelmoraDlg.ctlEditNames"), QStringLiteral("{6B0E3D52-9A41-4C7F-8E25-3F1D7A9C4B02}"),
                      [] { return forms::MakeWidgetObject<ctlEditNames>(); });
    reg.registerClass(QStringLiteral("PelmoraDlg.ctlEditTypes"), QStringLiteral("{1F7C9A36-5D2B-4E80-B4A3-8C6E2D1F5B03}"),
                      [] { return forms::MakeWidgetObject<ctlEditTypes>(); });
}
