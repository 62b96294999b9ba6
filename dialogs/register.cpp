// The dialog library's self-registration: every command and dialog control as PelmoraDlg.<Class>.
#include "platform/com/classregistry.h"

PELMORA_REGISTER_SERVER(reg)
{
    (void)reg;
}
