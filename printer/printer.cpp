/*
 * Keeps the settings of one print device and sends its drawing calls either to a QPrinter or into
 * a list of recorded pages. The drawing methods build a DrawOp in twips from the current pen, font
 * and scale and pass it to output(), which opens the document on first use through
 * ensureDocument(). A document goes from Idle to Open, or to Dropped when no file name is chosen,
 * and EndDoc or KillDoc returns it to Idle. The functions at the end keep one Printer per device
 * name in shared state, which a ScopedPrinterBackend switches and clears.
 */
#include "printer/printer.h"

#include "interfaces/ScaleUnits.h"
#include "platform/com/comerror.h"
#include "platform/win32/localeinfo.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinterInfo>
#include <QStandardPaths>
#include <algorithm>
#include <cmath>

namespace printer {

namespace {

const QString kSource = QStringLiteral("Printer");

// The setters raise this for a number that is not known at all, and notSupported() for a known one
// that the device lacks. Neither returns, so the code after a check may dereference the converted
// value.
[[noreturn]] void invalidValue() { com::raiseVb(com::vbeInvalidPropertyValue, kSource); }
[[noreturn]] void notSupported() { com::raiseVb(com::vbePrinterProperty, kSource); }

bool has(const std::vector<int32_t>& list, int32_t v) { return std::find(list.begin(), list.end(), v) != list.end(); }

// The preferred value when the device has it, else the device's first; nothing for an empty list.
int32_t preferred(const std::vector<int32_t>& list, int32_t wanted)
{
    // For an empty list the wanted number comes back although the device does not support it; the
    // getters raise an error in that case instead of reporting it.
    if (list.empty() || has(list, wanted))
        return wanted;
    return list.front();
}

// The device Printers() offers when the backend lists none and allows a PDF file.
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
    d.DefaultPaperSize = win32::userMeasurementSystem() == win32::kMeasureUS ? 1 : 9; // Letter, A4
    d.WritesPdf = true;
    return d;
}

PdfFileChooser& pdfFileChooser()
{
    // Created on first use, so it also works when called while other static objects are being set
    // up.
    static PdfFileChooser chooser;
    return chooser;
}

RecordedFont fontKey(const TravinLib::FontObject& f)
{
    // A size of 0 or less becomes 8.25, the same fallback textExtentTwips() uses, so measured and
    // drawn text agree.
    return RecordedFont{f.Name(), f.Size() > 0 ? f.Size() : 8.25, f.Bold(), f.Italic(), f.Underline(), f.Strikethrough()};
}

// A null backend stands for the system's. The backend is not owned, while the printers in made are
// kept alive here together with their settings.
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

QString& pdfFileDeviceName()
{
    static QString name = QStringLiteral("PDF file");
    return name;
}

} // namespace

QString PdfFileDeviceName() { return pdfFileDeviceName(); }

void SetPdfFileDeviceName(const QString& name)
{
    // An empty name restores the default, so the device is never nameless.
    pdfFileDeviceName() = name.isEmpty() ? QStringLiteral("PDF file") : name;
}

// With an empty chooser, the first output to a PDF device raises an error in ensureDocument().
void SetPdfFileChooser(PdfFileChooser chooser) { pdfFileChooser() = std::move(chooser); }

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
        // The automatic mode is left out, and each number is entered once even if several Qt modes
        // map to it.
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
        // Sizes without a number of their own are skipped, as a program could not select them.
        for (const QPageSize& size : info.supportedPageSizes())
            if (const int32_t n = PaperSizeNumber(size); n > 0 && !has(d.PaperSizes, n))
                d.PaperSizes.push_back(n);
        if (const int32_t n = PaperSizeNumber(info.defaultPageSize()); n > 0)
            d.DefaultPaperSize = n;
        for (int dpi : info.supportedResolutions())
            d.Resolutions.push_back(dpi);
        // The last resolution in Qt's order becomes the default: for 300, 600, 1200 that is 1200.
        if (!d.Resolutions.empty())
            d.DefaultResolution = d.Resolutions.back();
        result.push_back(std::move(d));
    }
    return result;
}

Printer::Printer(DeviceInfo device)
    : m_device(std::move(device)), m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution)),
      m_font(std::make_shared<TravinLib::FontObject>())
{
    // A device that is neither native nor a PDF writer only records. It still gets a QPrinter,
    // which is never painted on but supplies resolution and font metrics.
    m_recording = !m_device.Native && !m_device.WritesPdf;
    if (m_device.Native)
        m_printer->setPrinterName(m_device.DeviceName);
    else
        m_printer->setOutputFormat(QPrinter::PdfFormat);
    // Puts the painter's origin at the paper's corner, matching PrintableTwips(), which reports
    // the whole page for such a device.
    if (m_device.WritesPdf)
        m_printer->setFullPage(true);
    m_orientation = 1;
    m_duplex = preferred(m_device.DuplexModes, 1);
    m_colorMode = preferred(m_device.ColorModes, m_device.DefaultColorMode);
    m_paperBin = preferred(m_device.PaperBins, 7);
    // m_paperSize must always be a number QtPageSize() knows, because Width() and Height()
    // dereference its result unchecked. This fallback and the check in PaperSize() keep it so.
    m_paperSize = QtPageSize(m_device.DefaultPaperSize) ? m_device.DefaultPaperSize : 9;
    m_copies = 1;
    m_quality = m_device.DefaultResolution > 0 ? m_device.DefaultResolution : 600;

    m_printer->setPageOrientation(QPageLayout::Portrait);
    m_printer->setPageSize(QPageSize(*QtPageSize(m_paperSize)));
    m_printer->setCopyCount(1);
    m_printer->setResolution(m_quality);
    // Without listed modes m_duplex is only a nominal value, so the QPrinter keeps its own
    // setting.
    if (!m_device.DuplexModes.empty())
        m_printer->setDuplex(*QtDuplex(m_duplex));
    if (!m_device.ColorModes.empty())
        m_printer->setColorMode(*QtColorMode(m_colorMode));
}

Printer::~Printer()
{
    // A document still open when the program ends is not handed over half done.
    if (m_painter && m_painter->isActive()) {
        // abort() comes before end(), because end() would finish the job normally.
        m_printer->abort();
        m_painter->end();
        if (m_device.WritesPdf && !m_outputFile.isEmpty())
            QFile::remove(m_outputFile);
    }
}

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
    // An empty list means the device has no such setting, so reading it is an error too.
    if (m_device.DuplexModes.empty())
        notSupported();
    return m_duplex;
}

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
    // Other devices only remember the number.
    if (m_device.Native)
        m_printer->setPaperSource(*s);
}

void Printer::PaperSize(int32_t v)
{
    const auto id = QtPageSize(v);
    if (!id)
        invalidValue();
    // Here an empty list means that the device does not name its sizes, so any known size is
    // accepted; for duplex, colour and bins an empty list refuses every value.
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
    // Only positive values are resolutions in dots per inch and are compared with the device's
    // list. Other accepted quality numbers are stored and leave the QPrinter's resolution as it
    // is.
    if (v > 0 && !m_device.Resolutions.empty() && !has(m_device.Resolutions, v))
        notSupported();
    m_quality = v;
    if (v > 0)
        m_printer->setResolution(v);
}

int32_t Printer::Width() const
{
    const QSizeF mm = QPageSize(*QtPageSize(m_paperSize)).size(QPageSize::Millimeter);
    // Qt gives the size upright, so orientation 2 swaps the sides.
    const double w = m_orientation == 2 ? mm.height() : mm.width();
    // An inch is 1440 twips or 25.4 mm: the 210 mm of A4 give 11905.5, rounded to 11906.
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
    // Reports 0 for a setting the device lacks, where the getter would raise an error.
    s.PaperBin = m_device.PaperBins.empty() ? 0 : m_paperBin;
    s.ColorMode = m_device.ColorModes.empty() ? 0 : m_colorMode;
    s.Duplex = m_device.DuplexModes.empty() ? 0 : m_duplex;
    return s;
}

// --- the drawing object ----------------------------------------------------------------------

QRectF Printer::pageRectTwips() const { return QRectF(0, 0, Width(), Height()); }

// The area is the whole page for a PDF file, the page less the device's stated margins for other
// non-native devices, and Qt's paint rectangle for native ones. That last one comes in points of
// 20 twips, so an 18 point margin is 360 twips.
QRectF Printer::PrintableTwips() const
{
    const QRectF page = pageRectTwips();
    if (m_device.WritesPdf)
        return page;
    if (!m_device.Native) {
        const QMarginsF& m = m_device.UnprintableTwips;
        return page.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
    }
    const QRectF points = m_printer->pageLayout().paintRect(QPageLayout::Point);
    return QRectF(points.left() * 20.0, points.top() * 20.0, points.width() * 20.0, points.height() * 20.0);
}

// At 600 dpi a dot is 2.4 twips. The lower bound of 1 avoids a division by zero.
double Printer::TwipsPerPixelX() const { return 1440.0 / std::max(1, m_printer->resolution()); }
double Printer::TwipsPerPixelY() const { return 1440.0 / std::max(1, m_printer->resolution()); }

// Mode 0 stands for the printer's current scale mode, which lets callers of ScaleX() and ScaleY()
// leave a scale unnamed. An unknown mode raises an error.
double Printer::unitTwips(int32_t mode, bool horizontal) const
{
    if (mode == 0)
        mode = m_scaleMode;
    const auto twips = TravinLib::TwipsPerScaleUnit(mode, horizontal, TwipsPerPixelX(), TwipsPerPixelY());
    if (!twips)
        com::raiseVb(com::vbeInvalidCall, kSource);
    return *twips;
}

void Printer::ScaleMode(int16_t v)
{
    // Only whether the mode is known matters here, so the pixel sizes of 1 are arbitrary.
    if (!TravinLib::TwipsPerScaleUnit(v, true, 1, 1))
        invalidValue();
    m_scaleMode = v;
}

float Printer::ScaleWidth() const { return static_cast<float>(PrintableTwips().width() / unitTwips(m_scaleMode, true)); }
float Printer::ScaleHeight() const { return static_cast<float>(PrintableTwips().height() / unitTwips(m_scaleMode, false)); }

float Printer::ScaleX(float size, int32_t fromScale, int32_t toScale) const
{
    // Converts by way of twips: 2 units of 1440 twips into units of 20 twips gives 2 * 1440 / 20 =
    // 144.
    return static_cast<float>(size * unitTwips(fromScale, true) / unitTwips(toScale, true));
}

float Printer::ScaleY(float size, int32_t fromScale, int32_t toScale) const
{
    return static_cast<float>(size * unitTwips(fromScale, false) / unitTwips(toScale, false));
}

void Printer::Font(const TravinLib::FontObjectPtr& v)
{
    if (!v)
        com::raiseVb(com::vbeObjectNotSet, kSource);
    // The font object is shared with the caller, not copied, so later changes to it affect what is
    // printed next.
    m_font = v;
}

void Printer::FillStyle(int16_t v)
{
    if (v < 0 || v > 7)
        invalidValue();
    m_fillStyle = v;
}

void Printer::DrawStyle(int16_t v)
{
    if (v < 0 || v > 6)
        invalidValue();
    m_drawStyle = v;
}

void Printer::DrawMode(int16_t v)
{
    if (v < 1 || v > 16)
        invalidValue();
    m_drawMode = v;
}

void Printer::DrawWidth(int16_t v)
{
    // The width counts device dots; opWithPen() turns it into twips.
    if (v < 1)
        invalidValue();
    m_drawWidth = v;
}

// The font object can change without the printer being told, so its values are compared with those
// the cached metrics were built from. Fetch the reference anew for each use, as a rebuild destroys
// the old object.
const QFontMetricsF& Printer::metrics() const
{
    const RecordedFont key = fontKey(*m_font);
    if (!m_metrics || !(key == m_metricsKey)) {
        m_metricsKey = key;
        m_qfont = std::make_unique<QFont>(key.Name);
        m_qfont->setPointSizeF(key.Size);
        m_qfont->setBold(key.Bold);
        m_qfont->setItalic(key.Italic);
        m_qfont->setUnderline(key.Underline);
        m_qfont->setStrikeOut(key.Strikethrough);
        m_metrics = std::make_unique<QFontMetricsF>(*m_qfont, m_printer.get());
    }
    return *m_metrics;
}

// Measures text as Print() lays it out: as wide as its longest line and as high as its number of
// lines.
QSizeF Printer::textExtentTwips(const QString& text) const
{
    // Empty text still counts as one line, and a trailing line feed adds one: "a\nb\n" has three.
    const auto lines = std::max<qsizetype>(1, text.count(QLatin1Char('\n')) + 1);
    if (m_device.FixedMetrics) {
        const double size = m_font->Size() > 0 ? m_font->Size() : 8.25;
        qsizetype longest = 0;
        for (const QString& line : text.split(QLatin1Char('\n')))
            longest = std::max(longest, line.size());
        // Counts 0.6 of the font size per character and 1.2 per line, independent of installed
        // fonts. At size 10, "abc" is 3 * 10 * 12 = 360 twips wide and 240 high.
        return QSizeF(longest * size * 12.0, lines * size * 24.0);
    }
    const QFontMetricsF& fm = metrics();
    qreal widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, fm.horizontalAdvance(line));
    // The metrics were made for the QPrinter, so they are in its dots and need converting.
    return QSizeF(widest * TwipsPerPixelX(), lines * fm.height() * TwipsPerPixelY());
}

float Printer::TextWidth(const QString& text) const
{
    return static_cast<float>(textExtentTwips(text).width() / unitTwips(m_scaleMode, true));
}

float Printer::TextHeight(const QString& text) const
{
    return static_cast<float>(textExtentTwips(text).height() / unitTwips(m_scaleMode, false));
}

// Size and origin are taken when the page begins, so a later change of paper or orientation shows
// from the next recorded page on.
RecordedPage Printer::blankPage() const
{
    RecordedPage page;
    page.PageTwips = pageRectTwips().size();
    page.PrintableOrigin = PrintableTwips().topLeft();
    return page;
}

bool Printer::RecordsPages() const { return m_recording; }

// Opens the document at the first output. False means that the document was dropped and the caller
// must draw nothing; failures raise errors and leave the state Idle, so the next output tries
// again.
bool Printer::ensureDocument()
{
    if (m_docState == DocState::Open)
        return true;
    if (m_docState == DocState::Dropped)
        return false;
    if (m_recording) {
        // Pages of the previous document stay readable until here. One page is made per page
        // number reached: if NewPage() was called twice before drawing, m_page is 3 and two blank
        // pages come before the current one. This also ensures output() finds a last page.
        m_recorded.clear();
        for (int32_t i = 0; i < m_page; ++i)
            m_recorded.push_back(blankPage());
        m_docState = DocState::Open;
        return true;
    }
    if (m_device.WritesPdf) {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        const QString proposed = QDir(folder.isEmpty() ? QDir::homePath() : folder).filePath(QStringLiteral("Pelmora.pdf"));
        if (!pdfFileChooser())
            com::raiseVb(com::vbeInvalidCall, kSource);
        const QString file = pdfFileChooser()(proposed);
        // Dropped is remembered so that the user is not asked again at each drawing call; EndDoc()
        // or KillDoc() ends that state.
        if (file.isEmpty()) {
            m_docState = DocState::Dropped;
            return false;
        }
        m_outputFile = file;
        m_printer->setOutputFileName(file);
    }
    m_painter = std::make_unique<QPainter>();
    if (!m_painter->begin(m_printer.get())) {
        m_painter.reset();
        if (m_device.WritesPdf) {
            QFile::remove(m_outputFile);
            throw com::ComError(kPathFileAccessError, kSource,
                                com::vbErrorText(kPathFileAccessError) + QStringLiteral(": ") + m_outputFile);
        }
        throw com::ComError(482, kSource, QStringLiteral("Printer error: ") + DeviceName());
    }
    m_docState = DocState::Open;
    // Pages stepped over before the first output are blank sheets of the document.
    for (int32_t i = 1; i < m_page; ++i)
        m_printer->newPage();
    return true;
}

// The op is in printable-area twips. A recorder stores it unscaled on its last page; otherwise it
// is drawn at once, and at 600 dpi 1440 twips become 1440 / 2.4 = 600 dots.
void Printer::output(DrawOp op)
{
    if (!ensureDocument())
        return;
    if (m_recording) {
        m_recorded.back().Ops.push_back(std::move(op));
        return;
    }
    // The painter's origin is the printable area's corner, its unit the device's dot.
    PaintOp(*m_painter, op, 1.0 / TwipsPerPixelX(), QPointF(0, 0));
}

DrawOp Printer::opWithPen(DrawOp::Kind kind) const
{
    DrawOp op;
    op.kind = kind;
    op.ForeColor = m_foreColor;
    op.FillColor = m_fillColor;
    op.FillStyle = m_fillStyle;
    op.DrawStyle = m_drawStyle;
    // Stored in twips so that a replay at another size scales the line too: a width of 1 at 600
    // dpi is 2.4 twips.
    op.PenTwips = m_drawWidth * TwipsPerPixelX();
    return op;
}

void Printer::Print(const QString& text)
{
    DrawOp op = opWithPen(DrawOp::Kind::Text);
    op.P0 = QPointF(twipsX(m_currentX), twipsY(m_currentY));
    op.Text = text;
    op.Font = fontKey(*m_font);
    op.OpaqueBackground = !m_transparent;
    // The position moves only after output() returns, so an error there leaves it unchanged. X
    // then goes back to 0 and Y down by the text's height in scale units: 240 twips in a scale of
    // 20 twips per unit is 12.
    const QSizeF extent = textExtentTwips(text);
    output(std::move(op));
    m_currentY = static_cast<float>(m_currentY + extent.height() / unitTwips(m_scaleMode, false));
    m_currentX = 0;
}

void Printer::Line(float x0, float y0, float x1, float y1)
{
    DrawOp op = opWithPen(DrawOp::Kind::Line);
    op.P0 = QPointF(twipsX(x0), twipsY(y0));
    op.P1 = QPointF(twipsX(x1), twipsY(y1));
    // The end point becomes the current position even if the document is dropped, so a program's
    // layout runs on the same way.
    m_currentX = x1;
    m_currentY = y1;
    output(std::move(op));
}

void Printer::Box(float x0, float y0, float x1, float y1, bool fill)
{
    DrawOp op = opWithPen(DrawOp::Kind::Box);
    op.P0 = QPointF(twipsX(x0), twipsY(y0));
    op.P1 = QPointF(twipsX(x1), twipsY(y1));
    op.Fill = fill;
    m_currentX = x1;
    m_currentY = y1;
    output(std::move(op));
}

void Printer::Circle(float x, float y, float radius, float aspect, std::optional<float> arcBegin, std::optional<float> arcEnd)
{
    DrawOp op = opWithPen(DrawOp::Kind::Ellipse);
    // The radius is the larger of the two: horizontal below an aspect of 1, vertical above.
    double rx = std::abs(radius) * unitTwips(m_scaleMode, true);
    // The radius is measured in horizontal units for both axes, so the circle stays round where
    // the vertical unit differs. With 1000 twips, aspect 0.5 gives 1000 by 500 and aspect 2 gives
    // 500 by 1000; 1, 0 or a negative aspect gives a circle.
    double ry = rx;
    if (aspect > 0 && aspect < 1)
        ry = rx * aspect;
    else if (aspect > 1)
        rx = ry / aspect;
    const double cx = twipsX(x), cy = twipsY(y);
    op.P0 = QPointF(cx - rx, cy - ry);
    op.P1 = QPointF(cx + rx, cy + ry);
    // One given angle is enough for an arc; the other counts as 0. With only a begin of pi/2,
    // PaintOp() gets a span of -pi/2 and wraps it to 3/2 pi.
    if (arcBegin || arcEnd) {
        op.IsArc = true;
        op.ArcBegin = std::abs(arcBegin.value_or(0));
        op.ArcEnd = std::abs(arcEnd.value_or(0));
    }
    // The centre, not a point on the curve, becomes the current position.
    m_currentX = x;
    m_currentY = y;
    output(std::move(op));
}

void Printer::PaintPicture(const TravinLib::PicturePtr& pict, float x, float y, float width, float height)
{
    if (!pict)
        com::raiseVb(com::vbeObjectNotSet, kSource);
    // Decoded once just to check it, so a bad picture raises an error here, before a document is
    // opened. The op keeps the encoded bytes, and the current position does not move.
    if (QImage::fromData(pict->data()).isNull())
        throw com::ComError(481, kSource, QStringLiteral("Invalid picture"));
    DrawOp op = opWithPen(DrawOp::Kind::Picture);
    op.P0 = QPointF(twipsX(x), twipsY(y));
    op.P1 = QPointF(twipsX(x + width), twipsY(y + height));
    op.PictureData = pict->data();
    output(std::move(op));
}

void Printer::NewPage()
{
    // With no open document only the page number rises; ensureDocument() adds the skipped pages
    // later. If the device refuses a page, the error leaves number and position unchanged.
    if (m_docState == DocState::Open) {
        if (m_recording)
            m_recorded.push_back(blankPage());
        else if (!m_printer->newPage())
            throw com::ComError(482, kSource, QStringLiteral("Printer error: ") + DeviceName());
    }
    ++m_page;
    m_currentX = 0;
    m_currentY = 0;
}

// Leaves the recorded pages alone, since they are read after EndDoc().
void Printer::resetDocument()
{
    m_docState = DocState::Idle;
    m_page = 1;
    m_currentX = 0;
    m_currentY = 0;
}

void Printer::EndDoc()
{
    const DocState state = m_docState;
    // Reset first, so that the printer is ready for a new document even if an error is raised
    // below.
    resetDocument();
    if (state != DocState::Open) {
        // A document that drew nothing has no pages: a recorder forgets the previous one's.
        if (m_recording && state == DocState::Idle)
            m_recorded.clear();
        return;
    }
    // Counts only documents that were opened by some output, recorded ones included.
    ++m_documentsEnded;
    if (m_recording)
        return;
    // The result is kept so that the painter can be released before an error is raised.
    const bool ended = m_painter->end();
    m_painter.reset();
    if (!ended) {
        if (m_device.WritesPdf) {
            QFile::remove(m_outputFile);
            throw com::ComError(kPathFileAccessError, kSource,
                                com::vbErrorText(kPathFileAccessError) + QStringLiteral(": ") + m_outputFile);
        }
        throw com::ComError(482, kSource, QStringLiteral("Printer error: ") + DeviceName());
    }
}

void Printer::KillDoc()
{
    const DocState state = m_docState;
    resetDocument();
    // Unlike EndDoc(), this leaves a recorder's earlier pages in place when no document is open.
    if (state != DocState::Open)
        return;
    if (m_recording) {
        m_recorded.clear();
        return;
    }
    m_printer->abort();
    m_painter->end();
    m_painter.reset();
    if (m_device.WritesPdf)
        QFile::remove(m_outputFile);
}

// Makes a printer with the same device and settings that records instead of printing. Page number,
// position and recorded pages are not carried over, so it starts a document of its own.
std::shared_ptr<Printer> Printer::MakeRecorder() const
{
    auto copy = std::make_shared<Printer>(m_device);
    // Set by hand because the constructor would let a native or PDF device print.
    copy->m_recording = true;
    // Page layout and resolution must match the source, as printable area, dot size and text
    // measurements depend on them.
    copy->m_printer->setFullPage(m_printer->fullPage());
    copy->m_printer->setPageLayout(m_printer->pageLayout());
    copy->m_printer->setResolution(m_printer->resolution());
    copy->m_orientation = m_orientation;
    copy->m_duplex = m_duplex;
    copy->m_colorMode = m_colorMode;
    copy->m_paperBin = m_paperBin;
    copy->m_paperSize = m_paperSize;
    copy->m_copies = m_copies;
    copy->m_quality = m_quality;
    copy->m_scaleMode = m_scaleMode;
    // Both printers share this font object, so a change to it shows in both.
    copy->m_font = m_font;
    copy->m_foreColor = m_foreColor;
    copy->m_fillColor = m_fillColor;
    copy->m_fillStyle = m_fillStyle;
    copy->m_drawStyle = m_drawStyle;
    copy->m_drawMode = m_drawMode;
    copy->m_drawWidth = m_drawWidth;
    copy->m_transparent = m_transparent;
    return copy;
}

PrinterBackend& Backend()
{
    State& s = state();
    return s.backend ? *s.backend : systemBackend();
}

// Asks the backend afresh on each call but reuses the Printer made earlier for a device name, so
// its settings and pointer survive. A device that disappears stays in made and returns as the same
// object.
std::vector<PrinterPtr> Printers()
{
    PrinterBackend& backend = Backend();
    std::vector<DeviceInfo> devices = backend.Devices();
    if (devices.empty() && backend.OffersPdfFile())
        devices.push_back(pdfFileDevice());
    State& s = state();
    std::vector<PrinterPtr> result;
    for (const DeviceInfo& d : devices) {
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

// The name must match exactly, including case; null when no device has it.
PrinterPtr FindPrinter(const QString& deviceName)
{
    for (const PrinterPtr& p : Printers())
        if (p->DeviceName() == deviceName)
            return p;
    return nullptr;
}

PrinterPtr CurrentPrinter()
{
    const std::vector<PrinterPtr> all = Printers();
    State& s = state();
    // Compares pointers, which works because Printers() returns the same object for the same
    // device. A current printer whose device is gone gives way to the default one, else to the
    // first; the result is null only without devices.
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

// A printer that Printers() does not return, such as one from MakeRecorder(), is replaced at the
// next CurrentPrinter() call.
void SetCurrentPrinter(PrinterPtr printer) { state().current = std::move(printer); }

// The backend is kept by address and must outlive this object. Known printers are forgotten
// because they describe the other backend's devices; pointers held elsewhere remain valid. Nested
// scopes must end in reverse order, as each restores the backend it found.
ScopedPrinterBackend::ScopedPrinterBackend(PrinterBackend& backend) : m_previous(state().backend)
{
    State& s = state();
    s.backend = &backend;
    s.made.clear();
    s.current = nullptr;
}

// Only the backend is restored; the printers known before the scope are made anew with default
// settings.
ScopedPrinterBackend::~ScopedPrinterBackend()
{
    State& s = state();
    s.backend = m_previous;
    s.made.clear();
    s.current = nullptr;
}

} // namespace printer
