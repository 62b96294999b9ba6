#pragma once
// clsProfile: the profile-file class of platform/win32, which the configuration tool shares.
#include "platform/win32/profile.h"

namespace PelmoraShell {

using win32::clsProfile;

} // namespace PelmoraShell
