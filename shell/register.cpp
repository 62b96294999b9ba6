// The main program's self-registration: the PelmoraShell.* classes. The class registry finds this
// function by the identifier's first part, and the program calls it at start-up.
#include "platform/com/classregistry.h"
#include "shell/commands/ctlCommandControls.h"

PELMORA_REGISTER_SERVER(reg)
{
    PelmoraShell::RegisterCommandControls(reg);
}
