/*
 * Lets the user change the current printer through the print dialog. ChoosePrinter edits a local
 * set of settings, switches the current printer when another device was picked, and then pushes
 * the values through apply.
 */
#include "shell/commands/modPrint.h"

#include "platform/com/comerror.h"
#include "forms/printdialog.h"
#include "printer/printer.h"

#include <functional>

namespace PelmoraShell {

namespace {
// A setting the device refuses is passed over; the others still apply.
void apply(const std::function<void()>& set)
{
    // Only ComError is swallowed; another exception type would still reach the caller.
    try {
        set();
    } catch (const com::ComError&) {
    }
}
} // namespace

bool ChoosePrinter(QWidget* Owner, int32_t Flags)
{
    printer::PrinterPtr inUse = printer::CurrentPrinter();
    if (!inUse)
        throw com::ComError(482, QStringLiteral("Printer"), QStringLiteral("Printer error"));
    // Settings the device cannot report cross as 0.
    printer::PrinterSettings s = inUse->Settings();
    if (!forms::PrintDialogService::current().Choose(Owner, s, Flags))
        return false;

    // The switch comes before p is bound, so the settings below go to the newly chosen device and
    // not to the one the dialog opened with.
    if (s.DeviceName != inUse->DeviceName()) {
        if (printer::PrinterPtr chosen = printer::FindPrinter(s.DeviceName)) {
            printer::SetCurrentPrinter(chosen);
            inUse = chosen;
        }
    }
    printer::Printer& p = *inUse;
    apply([&] { p.Copies(s.Copies); });
    apply([&] { p.Duplex(s.Duplex); });
    apply([&] { p.Orientation(s.Orientation); });
    apply([&] { p.ColorMode(s.ColorMode); });
    apply([&] { p.PaperBin(s.PaperBin); });
    apply([&] { p.PaperSize(s.PaperSize); });
    apply([&] { p.PrintQuality(s.PrintQuality); });
    return true;
}

} // namespace PelmoraShell
