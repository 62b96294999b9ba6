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
// Where the system lists no printer at all there is one device, "PDF file", which writes a PDF
// on the locale's paper (Letter under the U.S. measurement system, else A4), the whole page
// printable; its file is asked for at a document's first output, and cancelling that question
// drops the document without a word. Tests install a backend with a fixed list of devices and
// their capabilities in place of the system's; an empty list gives the "PDF file" device too, and
// the backend can take that device away for the case of no device at all. The test backend's
// devices record their pages instead of printing them (pagerecord.h), with the text metrics of
// their resolution or, asked for, fixed ones.
//
// Drawing is the forms engine's: a scale (twips, or another fixed unit, from the printable area's
// top-left corner), a font, colours, fill and line styles, a pen width in device pixels, text at
// the current position, lines, boxes, circles and arcs, pictures, pages and documents. A document
// starts at its first output, so a document that draws nothing sends no sheet and writes no file.
// DrawMode is kept but printers and PDF draw with the copy pen only. Fonts are fontconfig's:
// "Verdana" comes out as its substitute unless installed.
// Not done: a printer's status, jobs, forms and custom paper sizes; a user scale of the printer's
// own (the reports keep their page windows themselves).
#include "interfaces/FontObject.h"
#include "platform/com/object.h"
#include "printer/pagerecord.h"
#include "printer/printercodes.h"
#include "printer/printersettings.h"

#include <QMarginsF>
#include <QPrinter>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QFont;
class QFontMetricsF;
class QPainter;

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
    // A device that is neither records its pages. Its unprintable margins in twips, as oriented.
    QMarginsF UnprintableTwips;
    // Recorded devices only: text measured as 0.6 x size wide a character and 1.2 x size high a
    // line (120 x 240 twips at 10 points) instead of through the font.
    bool FixedMetrics = false;
};

// The error of a file that cannot be written (the "PDF file" device's), with the file's name.
inline constexpr int32_t kPathFileAccessError = 75;

// The name of the device that stands in when the system has no printer: "PDF file" until the
// program names it in its language. An empty name goes back to "PDF file".
QString PdfFileDeviceName();
void SetPdfFileDeviceName(const QString& name);

// The question for the "PDF file" device's file: the proposed path in, the chosen one out, ""
// when the user cancels. The forms layer installs the file dialog's question.
using PdfFileChooser = std::function<QString(const QString& proposed)>;
void SetPdfFileChooser(PdfFileChooser chooser);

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

    // --- the drawing object ------------------------------------------------------------------
    // The printable area on the physical page, in twips, as oriented.
    QRectF PrintableTwips() const;
    // The device's dots: twips per pixel (1440 / resolution).
    double TwipsPerPixelX() const;
    double TwipsPerPixelY() const;

    // The scale: a fixed unit (1 twips to 7 centimetres; 0 and others raise 380) with the origin
    // at the printable area's top-left corner; ScaleWidth and ScaleHeight are the printable area
    // in that unit.
    int16_t ScaleMode() const { return m_scaleMode; }
    void ScaleMode(int16_t v);
    float ScaleLeft() const { return 0; }
    float ScaleTop() const { return 0; }
    float ScaleWidth() const;
    float ScaleHeight() const;
    // A length converted between scale modes; 0 stands for the printer's own. Unknown modes: 5.
    float ScaleX(float size, int32_t fromScale, int32_t toScale) const;
    float ScaleY(float size, int32_t fromScale, int32_t toScale) const;

    // The font object, read again at every text call; nullptr raises 91.
    const TravinLib::FontObjectPtr& Font() const { return m_font; }
    void Font(const TravinLib::FontObjectPtr& v);
    // Colours are OLE colours; FillStyle 0 to 7, DrawStyle 0 to 6, DrawMode 1 to 16, DrawWidth
    // (pixels of the device) at least 1: anything else raises 380.
    uint32_t ForeColor() const { return m_foreColor; }
    void ForeColor(uint32_t v) { m_foreColor = v; }
    uint32_t FillColor() const { return m_fillColor; }
    void FillColor(uint32_t v) { m_fillColor = v; }
    int16_t FillStyle() const { return m_fillStyle; }
    void FillStyle(int16_t v);
    int16_t DrawStyle() const { return m_drawStyle; }
    void DrawStyle(int16_t v);
    int16_t DrawMode() const { return m_drawMode; }
    void DrawMode(int16_t v);
    int16_t DrawWidth() const { return m_drawWidth; }
    void DrawWidth(int16_t v);
    // The background mode of the drawing context: transparent text leaves what lies under it.
    bool BackgroundTransparent() const { return m_transparent; }
    void BackgroundTransparent(bool v) { m_transparent = v; }
    float CurrentX() const { return m_currentX; }
    void CurrentX(float v) { m_currentX = v; }
    float CurrentY() const { return m_currentY; }
    void CurrentY(float v) { m_currentY = v; }

    // The extent of a text in the font, in the scale's unit (lines counted by line feeds).
    float TextWidth(const QString& text) const;
    float TextHeight(const QString& text) const;
    // Prints the text with its top-left corner at the current position; the position moves to
    // the start of the next line.
    void Print(const QString& text);
    // A line with the pen (ForeColor, DrawWidth, DrawStyle).
    void Line(float x0, float y0, float x1, float y1);
    // A rectangle: Fill paints it solid in FillColor, else its outline with the pen and its inside
    // by FillStyle in FillColor.
    void Box(float x0, float y0, float x1, float y1, bool fill);
    // A circle or ellipse (Aspect: vertical over horizontal radius, Radius the larger one), or an
    // arc from arcBegin to arcEnd radians when both are given.
    void Circle(float x, float y, float radius, float aspect, std::optional<float> arcBegin = {},
                std::optional<float> arcEnd = {});
    // The whole picture scaled into the rectangle; nullptr raises 91, bytes that are no image 481.
    void PaintPicture(const TravinLib::PicturePtr& pict, float x, float y, float width, float height);

    // Pages and documents. Page counts from 1; NewPage ends the page and starts the next;
    // EndDoc hands the document over; KillDoc cancels it (the "PDF file" device removes its file).
    int32_t Page() const { return m_page; }
    void NewPage();
    void EndDoc();
    void KillDoc();

    // Whether the device records its pages, and the pages of the document in progress, else of
    // the last one ended (empty after KillDoc).
    bool RecordsPages() const;
    const std::vector<RecordedPage>& RecordedPages() const { return m_recorded; }
    // Documents handed over since the printer was made (tests).
    int DocumentsEnded() const { return m_documentsEnded; }
    // The "PDF file" device: the file of the document in progress or the last one.
    QString OutputFileName() const { return m_outputFile; }

    // A printer that stands for this one (same device, settings, font and drawing state, same
    // page and text metrics) but records its pages; it is in no printer list.
    std::shared_ptr<Printer> MakeRecorder() const;

private:
    enum class DocState { Idle, Open, Dropped };
    bool ensureDocument();
    void output(DrawOp op);
    DrawOp opWithPen(DrawOp::Kind kind) const;
    RecordedPage blankPage() const;
    double unitTwips(int32_t mode, bool horizontal) const;
    double twipsX(float v) const { return v * unitTwips(m_scaleMode, true); }
    double twipsY(float v) const { return v * unitTwips(m_scaleMode, false); }
    QRectF pageRectTwips() const;
    const QFontMetricsF& metrics() const;
    QSizeF textExtentTwips(const QString& text) const;
    void resetDocument();

    DeviceInfo m_device;
    std::unique_ptr<QPrinter> m_printer;
    bool m_recording = false;
    std::unique_ptr<QPainter> m_painter;
    DocState m_docState = DocState::Idle;
    int32_t m_page = 1;
    std::vector<RecordedPage> m_recorded;
    int m_documentsEnded = 0;
    QString m_outputFile;

    int16_t m_scaleMode = 1;
    TravinLib::FontObjectPtr m_font;
    uint32_t m_foreColor = 0;
    uint32_t m_fillColor = 0;
    int16_t m_fillStyle = 1;
    int16_t m_drawStyle = 0;
    int16_t m_drawMode = 13;
    int16_t m_drawWidth = 1;
    bool m_transparent = true;
    float m_currentX = 0;
    float m_currentY = 0;
    // The toolkit font and its metrics on the device, made again when the font object changes.
    mutable RecordedFont m_metricsKey;
    mutable std::unique_ptr<QFont> m_qfont;
    mutable std::unique_ptr<QFontMetricsF> m_metrics;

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
