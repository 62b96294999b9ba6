#pragma once
// modPrint: the print dialog for the printer in use. Confirmed, the device the user chose becomes
// the printer in use (that exact device) and the chosen settings are applied to it one by one,
// each skipped silently when the device refuses it; cancelled, nothing changes.
#include <QWidget>
#include <cstdint>

namespace PelmoraShell {

// Flags are the print dialog's (the dialog host passes 0xC000C). True when confirmed and
// applied, False when cancelled. Without a printer in use it raises 482.
bool ChoosePrinter(QWidget* Owner, int32_t Flags);

} // namespace PelmoraShell
