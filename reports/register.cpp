// The report library's self-registration: its commands and dialog controls as PelmoraRpt.<Class>.
#include "platform/com/classregistry.h"

PELMORA_REGISTER_SERVER(reg)
{
    (void)reg;
}
