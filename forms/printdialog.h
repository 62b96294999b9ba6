#pragma once
// The print dialog behind a seam. Choose shows the dialog for the settings in inOut (device,
// orientation, paper size, copies, bin, quality, colour, duplex; 0 for a value the device cannot
// report) and, when the user confirms, writes back what was chosen and answers true; cancelled,
// inOut stays as it was and the answer is false. Flags are the Windows print-dialog flags the
// callers pass: 0x4 no selection, 0x8 no page range, 0x80000 no print to file (0x40000, copies
// kept in the device settings, is how this dialog always works).
//
// The default service runs a QPrintDialog on a scratch QPrinter, so the printers themselves only
// change through the caller. Tests install a scripted service.
#include "printer/printersettings.h"

#include <QWidget>
#include <cstdint>

namespace forms {

class PrintDialogService {
public:
    virtual ~PrintDialogService() = default;
    virtual bool Choose(QWidget* owner, printer::PrinterSettings& inOut, int32_t flags) = 0;

    // The service in force: the installed one, else the QPrintDialog one.
    static PrintDialogService& current();
};

// The Windows flags, by name.
enum PrintDialogFlags : int32_t {
    pdNoSelection = 0x4,
    pdNoPageNums = 0x8,
    pdUseDevModeCopies = 0x40000,
    pdDisablePrintToFile = 0x80000,
};

// The default: a modal QPrintDialog.
class QtPrintDialogService : public PrintDialogService {
public:
    bool Choose(QWidget* owner, printer::PrinterSettings& inOut, int32_t flags) override;
};

// Installs a service for a scope (tests); restores the previous one.
class ScopedPrintDialogService {
public:
    explicit ScopedPrintDialogService(PrintDialogService& service);
    ~ScopedPrintDialogService();
    ScopedPrintDialogService(const ScopedPrintDialogService&) = delete;
    ScopedPrintDialogService& operator=(const ScopedPrintDialogService&) = delete;

private:
    PrintDialogService* m_previous;
};

} // namespace forms
