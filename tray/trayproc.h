#pragma once
// The tray's window procedure: where the seams hand mouse messages and hotkey presses to the
// control that added the icon (none while no control is in the tray). Internal to the library.
#include <cstdint>

namespace TravinTray::detail {

void TrayWindowMouse(int32_t message);
void TrayWindowHotkey(int32_t id);

} // namespace TravinTray::detail
