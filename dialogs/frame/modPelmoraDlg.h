#pragma once
// The dialog library's module: its application title, the resources slot every control and
// command of the library on this thread shares, its numbered errors and its list keys ("17~",
// never mixed with the "~17" keys of the main program and the data layer).
#include "interfaces/IResources.h"

#include <QString>
#include <cstdint>

namespace PelmoraDlg {

// The library's application title, the source of its errors.
inline constexpr const char* kAppTitle = "PelmoraDlg";

// The resources slot of this thread (nullptr until set or filled).
TravinLib::IResourcesPtr LibraryResources();
void setLibraryResources(TravinLib::IResourcesPtr resources);
// The slot, filled with the data layer's built-in string table when empty.
TravinLib::IResourcesPtr EnsureLibraryResources();

// Raises 0x80040000 + Number; an empty Source is "PelmoraDlg", an empty Description the string
// Number of the library's resources.
[[noreturn]] void RaiseAppError(int32_t Number, const QString& Source, const QString& Description);

// "17~" for 17.
QString KeyText(int32_t Number);
// The whole number before the key's last character; 13 when it is not one, 6 when it overflows.
int32_t IdOfKey(const QString& Key);

} // namespace PelmoraDlg
