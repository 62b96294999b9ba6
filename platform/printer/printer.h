#pragma once
// The program's printers: the printers collection and the printer object of the forms engine the
// Parts were written for, over Qt PrintSupport. One Printer object per device for the program's
// life, in the system's order; the printer in use is first the system's default.
//
// Settings are Windows device-mode numbers (see printersettings.h). Setting a number that has no
// meaning raises 380; a setting the device cannot take, or cannot report (a printer without
// duplex has no duplex mode to read), raises 483. The printer keeps the numbers it was given and
// hands them on to its QPrinter, which the reports draw on.
//
// Where the system lists no printer at all there is one device, "PDF file", which writes a PDF;
// the reports ask for its file when a document begins. Tests install a backend with a fixed list
// of devices and their capabilities in place of the system's; an empty list gives the "PDF file"
// device too, and the backend can take that device away for the case of no device at all.
// Not done: a printer's status, jobs, forms and custom paper sizes.
#include "platform/com/object.h"
#include "platform/printer/printercodes.h"
#include "platform/printer/printersettings.h"

#include <QPrinter>
#include <QString>
#include <memory>
#include <vector>

namespace printer {

// One device as the backend describes it. Capability lists hold Windows numbers; an empty
// duplex, colour or bin list means the device cannot report that setting; empty paper sizes or
// resolutions mean any.
struct DeviceInfo {
    QString DeviceName;
    QString DriverName;
    QString Port;
    bool IsDefault = false;
    std::vector<int32_t> DuplexModes{1};
    std::vector<int32_t> ColorModes{1, 2};
    std::vector<int32_t> PaperBins{7};
    std::vector<int32_t> PaperSizes;
    std::vector<int32_t> Resolutions;
    int32_t DefaultPaperSize = 9;  // A4
    int32_t DefaultColorMode = 2;
    int32_t DefaultResolution = 600;
    bool Native = false;    // a system printer: the QPrinter is given its name
    bool WritesPdf = false; // the "PDF file" device
};

// The name of the device that stands in when the system has no printer.
QString PdfFileDeviceName();

class PrinterBackend {
public:
    virtual ~PrinterBackend() = default;
    // The devices in the system's order.
    virtual std::vector<DeviceInfo> Devices() = 0;
    // Whether an empty list is answered with the "PDF file" device.
    virtual bool OffersPdfFile() const { return true; }
};

// The system's printers through QPrinterInfo.
class SystemPrinterBackend : public PrinterBackend {
public:
    std::vector<DeviceInfo> Devices() override;
};

// A fixed list of devices for tests. NoDevice takes the "PDF file" device away as well.
class TestPrinterBackend : public PrinterBackend {
public:
    explicit TestPrinterBackend(std::vector<DeviceInfo> devices = {}) : m_devices(std::move(devices)) {}
    std::vector<DeviceInfo> Devices() override { return m_devices; }
    bool OffersPdfFile() const override { return !NoDevice; }
    std::vector<DeviceInfo>& devices() { return m_devices; }
    bool NoDevice = false;

private:
    std::vector<DeviceInfo> m_devices;
};

class Printer : public virtual com::Object {
public:
    explicit Printer(DeviceInfo device);
    ~Printer() override;
    Printer(const Printer&) = delete;
    Printer& operator=(const Printer&) = delete;

    QString DeviceName() const { return m_device.DeviceName; }
    QString DriverName() const { return m_device.DriverName; }
    QString Port() const { return m_device.Port; }

    int32_t Orientation() const { return m_orientation; }
    void Orientation(int32_t v);
    int32_t Duplex() const;
    void Duplex(int32_t v);
    int32_t ColorMode() const;
    void ColorMode(int32_t v);
    int32_t PaperBin() const;
    void PaperBin(int32_t v);
    int32_t PaperSize() const { return m_paperSize; }
    void PaperSize(int32_t v);
    int32_t Copies() const { return m_copies; }
    void Copies(int32_t v);
    int32_t PrintQuality() const { return m_quality; }
    void PrintQuality(int32_t v);
    // The page in twips, as oriented.
    int32_t Width() const;
    int32_t Height() const;

    // The settings that the device can report; 0 for the others.
    PrinterSettings Settings() const;

    const DeviceInfo& Device() const { return m_device; }
    bool WritesPdf() const { return m_device.WritesPdf; }
    // The Qt printer the reports draw on, kept in step with the settings above.
    QPrinter& QtPrinter() { return *m_printer; }

    // The backend gave a new description of the same device.
    void UpdateDevice(const DeviceInfo& device) { m_device = device; }

private:
    DeviceInfo m_device;
    std::unique_ptr<QPrinter> m_printer;
    int32_t m_orientation = 1;
    int32_t m_duplex = 1;
    int32_t m_colorMode = 1;
    int32_t m_paperBin = 7;
    int32_t m_paperSize = 9;
    int32_t m_copies = 1;
    int32_t m_quality = 600;
};

using PrinterPtr = std::shared_ptr<Printer>;

// The installed printers in the system's order; the same object for a device at every call.
std::vector<PrinterPtr> Printers();
// The first installed printer with that device name, compared exactly; nullptr when none.
PrinterPtr FindPrinter(const QString& deviceName);
// The printer in use: the one last set, else the system's default, else the first; nullptr when
// there is no device at all.
PrinterPtr CurrentPrinter();
void SetCurrentPrinter(PrinterPtr printer);

// The backend in force (the system's unless a test installed one).
PrinterBackend& Backend();

// Installs a backend for a test; the printer objects and the printer in use start afresh, and
// again when the guard restores the previous backend.
class ScopedPrinterBackend {
public:
    explicit ScopedPrinterBackend(PrinterBackend& backend);
    ~ScopedPrinterBackend();
    ScopedPrinterBackend(const ScopedPrinterBackend&) = delete;
    ScopedPrinterBackend& operator=(const ScopedPrinterBackend&) = delete;

private:
    PrinterBackend* m_previous;
};

} // namespace printer
