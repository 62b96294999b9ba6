/*
 * Offers print devices as Printer objects with numbered properties on top of QPrinter. Printers()
 * asks the active backend for its devices and reuses the object already made for a name, so
 * settings survive from call to call; FindPrinter and CurrentPrinter go through it each time.
 * Backend, objects and current choice live in one process-wide State, which ScopedPrinterBackend
 * switches and clears.
 */
#include "platform/printer/printer.h"

#include "platform/com/comerror.h"

#include <QPrinterInfo>
#include <cmath>
#include <algorithm>

namespace printer {

namespace {

const QString kSource = QStringLiteral("Printer");

[[noreturn]] void invalidValue() { com::raiseVb(com::vbeInvalidPropertyValue, kSource); }
[[noreturn]] void notSupported() { com::raiseVb(com::vbePrinterProperty, kSource); }

bool has(const std::vector<int32_t>& list, int32_t v) { return std::find(list.begin(), list.end(), v) != list.end(); }

// The preferred value when the device has it, else the device's first; nothing for an empty list.
int32_t preferred(const std::vector<int32_t>& list, int32_t wanted)
{
    // An empty list means the device reports nothing for the property, so the wanted number is
    // kept.
    if (list.empty() || has(list, wanted))
        return wanted;
    return list.front();
}

DeviceInfo pdfFileDevice()
{
    DeviceInfo d;
    d.DeviceName = PdfFileDeviceName();
    d.DriverName = QStringLiteral("PDF");
    d.Port = QStringLiteral("FILE:");
    d.IsDefault = true;
    d.DuplexModes = {1};
    d.ColorModes = {1, 2};
    d.PaperBins = {7};
    d.WritesPdf = true;
    return d;
}

// made grows until a ScopedPrinterBackend clears it. A device that disappears keeps its entry and
// gets the same object back when its name returns.
struct State {
    PrinterBackend* backend = nullptr;
    std::vector<PrinterPtr> made; // every device met so far, one object each
    PrinterPtr current;
};

State& state()
{
    static State s;
    return s;
}

SystemPrinterBackend& systemBackend()
{
    static SystemPrinterBackend b;
    return b;
}

} // namespace

QString PdfFileDeviceName() { return QStringLiteral("PDF file"); }

std::vector<DeviceInfo> SystemPrinterBackend::Devices()
{
    std::vector<DeviceInfo> result;
    for (const QPrinterInfo& info : QPrinterInfo::availablePrinters()) {
        DeviceInfo d;
        d.DeviceName = info.printerName();
        d.DriverName = info.makeAndModel();
        d.Port = info.location();
        d.IsDefault = info.isDefault();
        d.Native = true;
        d.DuplexModes.clear();
        // The automatic mode is skipped, and has() keeps a number from being listed twice.
        for (QPrinter::DuplexMode m : info.supportedDuplexModes())
            if (m != QPrinter::DuplexAuto && !has(d.DuplexModes, DuplexNumber(m)))
                d.DuplexModes.push_back(DuplexNumber(m));
        d.ColorModes.clear();
        for (QPrinter::ColorMode m : info.supportedColorModes())
            if (!has(d.ColorModes, ColorModeNumber(m)))
                d.ColorModes.push_back(ColorModeNumber(m));
        d.DefaultColorMode = ColorModeNumber(info.defaultColorMode());
        // Qt reports a device's paper sources only on an open printer; automatic is always there.
        d.PaperBins = {7};
        // Paper is chosen by number here, so a size without a positive number could not be
        // selected and is left out.
        for (const QPageSize& size : info.supportedPageSizes())
            if (const int32_t n = PaperSizeNumber(size); n > 0 && !has(d.PaperSizes, n))
                d.PaperSizes.push_back(n);
        if (const int32_t n = PaperSizeNumber(info.defaultPageSize()); n > 0)
            d.DefaultPaperSize = n;
        for (int dpi : info.supportedResolutions())
            d.Resolutions.push_back(dpi);
        // The last resolution listed becomes the default; with none reported, DeviceInfo's own
        // default stays.
        if (!d.Resolutions.empty())
            d.DefaultResolution = d.Resolutions.back();
        result.push_back(std::move(d));
    }
    return result;
}

Printer::Printer(DeviceInfo device) : m_device(std::move(device)), m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    if (m_device.Native)
        m_printer->setPrinterName(m_device.DeviceName);
    else
        m_printer->setOutputFormat(QPrinter::PdfFormat);
    m_orientation = 1;
    m_duplex = preferred(m_device.DuplexModes, 1);
    m_colorMode = preferred(m_device.ColorModes, m_device.DefaultColorMode);
    m_paperBin = preferred(m_device.PaperBins, 7);
    // m_paperSize must always have a Qt page size, because the code below, Width and Height
    // dereference the lookup without a test. The PaperSize setter keeps the same rule.
    m_paperSize = QtPageSize(m_device.DefaultPaperSize) ? m_device.DefaultPaperSize : 9;
    m_copies = 1;
    m_quality = m_device.DefaultResolution > 0 ? m_device.DefaultResolution : 600;

    m_printer->setPageOrientation(QPageLayout::Portrait);
    m_printer->setPageSize(QPageSize(*QtPageSize(m_paperSize)));
    m_printer->setCopyCount(1);
    m_printer->setResolution(m_quality);
    // Qt is given a duplex or colour mode only when the device lists some.
    if (!m_device.DuplexModes.empty())
        m_printer->setDuplex(*QtDuplex(m_duplex));
    if (!m_device.ColorModes.empty())
        m_printer->setColorMode(*QtColorMode(m_colorMode));
}

Printer::~Printer() = default;

void Printer::Orientation(int32_t v)
{
    const auto o = QtOrientation(v);
    if (!o)
        invalidValue();
    m_orientation = v;
    m_printer->setPageOrientation(*o);
}

int32_t Printer::Duplex() const
{
    if (m_device.DuplexModes.empty())
        notSupported();
    return m_duplex;
}

// Two errors are kept apart: a number without a Qt mode is an invalid value, a known mode that the
// device lacks is not supported. Both tests come before the store, so a refused value changes
// neither the member nor the QPrinter. ColorMode and PaperBin follow the same order.
void Printer::Duplex(int32_t v)
{
    const auto d = QtDuplex(v);
    if (!d)
        invalidValue();
    if (!has(m_device.DuplexModes, v))
        notSupported();
    m_duplex = v;
    m_printer->setDuplex(*d);
}

int32_t Printer::ColorMode() const
{
    if (m_device.ColorModes.empty())
        notSupported();
    return m_colorMode;
}

void Printer::ColorMode(int32_t v)
{
    const auto c = QtColorMode(v);
    if (!c)
        invalidValue();
    if (!has(m_device.ColorModes, v))
        notSupported();
    m_colorMode = v;
    m_printer->setColorMode(*c);
}

int32_t Printer::PaperBin() const
{
    if (m_device.PaperBins.empty())
        notSupported();
    return m_paperBin;
}

void Printer::PaperBin(int32_t v)
{
    const auto s = QtPaperSource(v);
    if (!s)
        invalidValue();
    if (!has(m_device.PaperBins, v))
        notSupported();
    m_paperBin = v;
    // Other devices only remember the number, for the getter and Settings.
    if (m_device.Native)
        m_printer->setPaperSource(*s);
}

void Printer::PaperSize(int32_t v)
{
    const auto id = QtPageSize(v);
    if (!id)
        invalidValue();
    // Unlike with duplex, colour and bins, an empty list is no restriction: any size known to Qt
    // is then accepted.
    if (!m_device.PaperSizes.empty() && !has(m_device.PaperSizes, v))
        notSupported();
    m_paperSize = v;
    m_printer->setPageSize(QPageSize(*id));
}

void Printer::Copies(int32_t v)
{
    if (v < 1)
        invalidValue();
    m_copies = v;
    m_printer->setCopyCount(v);
}

void Printer::PrintQuality(int32_t v)
{
    if (!IsQualityNumber(v))
        invalidValue();
    // Positive values are resolutions and must be on the device's list if it has one. Other
    // quality numbers are remembered but not passed on, so the QPrinter keeps its last resolution.
    if (v > 0 && !m_device.Resolutions.empty() && !has(m_device.Resolutions, v))
        notSupported();
    m_quality = v;
    if (v > 0)
        m_printer->setResolution(v);
}

// Measured at 1440 units to the inch: 210 mm gives 210 * 1440 / 25.4, rounded to 11906.
// Orientation 2 swaps the sides, here and in Height.
int32_t Printer::Width() const
{
    const QSizeF mm = QPageSize(*QtPageSize(m_paperSize)).size(QPageSize::Millimeter);
    const double w = m_orientation == 2 ? mm.height() : mm.width();
    return static_cast<int32_t>(std::lround(w * 1440.0 / 25.4));
}

int32_t Printer::Height() const
{
    const QSizeF mm = QPageSize(*QtPageSize(m_paperSize)).size(QPageSize::Millimeter);
    const double h = m_orientation == 2 ? mm.width() : mm.height();
    return static_cast<int32_t>(std::lround(h * 1440.0 / 25.4));
}

PrinterSettings Printer::Settings() const
{
    PrinterSettings s;
    s.DeviceName = DeviceName();
    s.Orientation = m_orientation;
    s.PaperSize = m_paperSize;
    s.Copies = m_copies;
    s.PrintQuality = m_quality;
    // Reads the members directly because the getters raise for a property the device lacks; such a
    // property is reported as 0.
    s.PaperBin = m_device.PaperBins.empty() ? 0 : m_paperBin;
    s.ColorMode = m_device.ColorModes.empty() ? 0 : m_colorMode;
    s.Duplex = m_device.DuplexModes.empty() ? 0 : m_duplex;
    return s;
}

PrinterBackend& Backend()
{
    State& s = state();
    return s.backend ? *s.backend : systemBackend();
}

std::vector<PrinterPtr> Printers()
{
    PrinterBackend& backend = Backend();
    std::vector<DeviceInfo> devices = backend.Devices();
    // The PDF device appears only when there is no other and the backend allows it, so the list
    // can still be empty.
    if (devices.empty() && backend.OffersPdfFile())
        devices.push_back(pdfFileDevice());
    State& s = state();
    std::vector<PrinterPtr> result;
    for (const DeviceInfo& d : devices) {
        // The name is a device's identity. A known printer keeps its object and is handed the
        // fresh device data, so pointers held by callers stay current.
        auto it = std::find_if(s.made.begin(), s.made.end(),
                               [&](const PrinterPtr& p) { return p->DeviceName() == d.DeviceName; });
        if (it == s.made.end()) {
            s.made.push_back(std::make_shared<Printer>(d));
            result.push_back(s.made.back());
        } else {
            (*it)->UpdateDevice(d);
            result.push_back(*it);
        }
    }
    return result;
}

PrinterPtr FindPrinter(const QString& deviceName)
{
    for (const PrinterPtr& p : Printers())
        if (p->DeviceName() == deviceName)
            return p;
    return nullptr;
}

// The stored choice holds while its object is still listed. Otherwise the first device marked
// default is taken, then the first of all, and null when there is none. The result is stored, so a
// later change of the default does not replace a printer that is still present.
PrinterPtr CurrentPrinter()
{
    const std::vector<PrinterPtr> all = Printers();
    State& s = state();
    if (s.current && std::find(all.begin(), all.end(), s.current) != all.end())
        return s.current;
    s.current = nullptr;
    for (const PrinterPtr& p : all)
        if (p->Device().IsDefault) {
            s.current = p;
            break;
        }
    if (!s.current && !all.empty())
        s.current = all.front();
    return s.current;
}

// Nothing is checked here: CurrentPrinter drops a printer that is not listed, and null makes it
// choose again.
void SetCurrentPrinter(PrinterPtr printer) { state().current = std::move(printer); }

// Holds the backend by address, so it must outlive the scope. Printers are cleared because a
// device of the same name would otherwise get the object made for the other backend.
ScopedPrinterBackend::ScopedPrinterBackend(PrinterBackend& backend) : m_previous(state().backend)
{
    State& s = state();
    s.backend = &backend;
    s.made.clear();
    s.current = nullptr;
}

// Restoring the remembered backend lets scopes nest, provided they end in reverse order. Printers
// made before the scope do not come back; the next listing builds new ones with default settings.
ScopedPrinterBackend::~ScopedPrinterBackend()
{
    State& s = state();
    s.backend = m_previous;
    s.made.clear();
    s.current = nullptr;
}

} // namespace printer
