#pragma once
// modWin32: the main program's Windows helpers. The registry key handles and value readers are
// the data layer's (data/modWin32.h), used here as they are; opening documents and programs and
// the computer name come from platform/win32.
#include "data/modWin32.h"
#include "platform/win32/names.h"
#include "platform/win32/shellopen.h"

#include <QString>

namespace PelmoraShell {

using PelmoraData::HKEY_CURRENT_USER;
using PelmoraData::HKEY_LOCAL_MACHINE;
using PelmoraData::RegKey;

using PelmoraData::CloseRegKey;
using PelmoraData::EnumRegValue;
using PelmoraData::OpenRegKey;
using PelmoraData::ReadRegString;

using win32::ShellOpen;
using win32::ShellOpenWait;

// The computer's name: the host name up to its first dot.
inline QString ComputerName()
{
    return win32::computerName();
}

} // namespace PelmoraShell
