/*
 * Lets the user edit printer settings in a dialog, by way of a temporary QPrinter. Choose copies
 * the settings into it with fill, runs the dialog on it and copies the result back with read.
 * PrintDialogService::current gives the service to ask: the one a ScopedPrintDialogService has put
 * in the slot, else the Qt one.
 */
#include "forms/printdialog.h"

#include "printer/printercodes.h"

#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace forms {

namespace {
// A plain pointer without ownership: the installed service must outlive the scope that installed
// it.
PrintDialogService*& installed()
{
    static PrintDialogService* s = nullptr;
    return s;
}

QtPrintDialogService& qtService()
{
    static QtPrintDialogService s;
    return s;
}

// The scratch printer carries the settings into the dialog; values it cannot take stay Qt's.
void fill(QPrinter& p, const printer::PrinterSettings& s)
{
    // A name the system does not know turns the scratch printer to PDF output instead of failing.
    if (QPrinterInfo::printerInfo(s.DeviceName).isNull())
        p.setOutputFormat(QPrinter::PdfFormat);
    else
        p.setPrinterName(s.DeviceName);
    if (auto o = printer::QtOrientation(s.Orientation))
        p.setPageOrientation(*o);
    if (auto size = printer::QtPageSize(s.PaperSize))
        p.setPageSize(QPageSize(*size));
    if (s.Copies > 0)
        p.setCopyCount(s.Copies);
    if (auto bin = printer::QtPaperSource(s.PaperBin))
        p.setPaperSource(*bin);
    if (s.PrintQuality > 0)
        p.setResolution(s.PrintQuality);
    if (auto c = printer::QtColorMode(s.ColorMode))
        p.setColorMode(*c);
    if (auto d = printer::QtDuplex(s.Duplex))
        p.setDuplex(*d);
}

void read(const QPrinter& p, printer::PrinterSettings& s)
{
    // With PDF output there is no native printer to name, so the name passed in stays.
    if (p.outputFormat() == QPrinter::NativeFormat)
        s.DeviceName = p.printerName();
    s.Orientation = printer::OrientationNumber(p.pageLayout().orientation());
    // A size without a number keeps the earlier one; the paper bin below follows the same rule.
    if (const int32_t n = printer::PaperSizeNumber(p.pageLayout().pageSize()); n > 0)
        s.PaperSize = n;
    s.Copies = p.copyCount();
    if (const int32_t bin = printer::PaperBinNumber(p.paperSource()); bin > 0)
        s.PaperBin = bin;
    s.PrintQuality = p.resolution();
    s.ColorMode = printer::ColorModeNumber(p.colorMode());
    // A Duplex of 0 stays 0 while the printer reports no duplex. Once it is nonzero, or the user
    // picks duplex, the printer's value is written.
    if (s.Duplex != 0 || p.duplex() != QPrinter::DuplexNone)
        s.Duplex = printer::DuplexNumber(p.duplex());
}
} // namespace

PrintDialogService& PrintDialogService::current()
{
    return installed() ? *installed() : static_cast<PrintDialogService&>(qtService());
}

bool QtPrintDialogService::Choose(QWidget* owner, printer::PrinterSettings& inOut, int32_t flags)
{
    QPrinter scratch(QPrinter::HighResolution);
    fill(scratch, inOut);
    QPrintDialog dialog(&scratch, owner);
    // Flags only take options away from the dialog's own set; they never add one.
    QAbstractPrintDialog::PrintDialogOptions options = dialog.options();
    if (flags & pdNoSelection)
        options &= ~QAbstractPrintDialog::PrintSelection;
    if (flags & pdNoPageNums)
        options &= ~QAbstractPrintDialog::PrintPageRange;
    if (flags & pdDisablePrintToFile)
        options &= ~QAbstractPrintDialog::PrintToFile;
    dialog.setOptions(options);
    // On cancel inOut is left untouched, since read has not run.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    read(scratch, inOut);
    return true;
}

ScopedPrintDialogService::ScopedPrintDialogService(PrintDialogService& service) : m_previous(installed())
{
    installed() = &service;
}

// Restores the pointer saved before installation, so nested scopes must end in reverse order.
ScopedPrintDialogService::~ScopedPrintDialogService() { installed() = m_previous; }

} // namespace forms
