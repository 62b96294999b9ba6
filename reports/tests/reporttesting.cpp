/*
 * Gives the report tests their fixtures and measuring tools: descriptions of recording printers, a
 * painter that turns a recorded page into a PNG, and poppler readers that take a PDF back apart.
 * ReadPdf yields words with their boxes, while RenderPdfPage yields pixels that InkBoxPoints can
 * turn into a measured extent. Those two must be given the same dpi, or the points come out at the
 * wrong scale. SavePage and a named RenderPdfPage write into the same screens folder beside the
 * executable, so they should not share a name.
 */
#include "reports/tests/reporttesting.h"

#include "forms/tests/formstesting.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <poppler-document.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <algorithm>
#include <memory>

namespace rpttest {

void EnsureApplication() { forms::testing::EnsureApplication(); }

namespace {
printer::DeviceInfo recorded(const char* name, int32_t paper, int32_t dpi, bool fixedMetrics)
{
    printer::DeviceInfo d;
    d.DeviceName = QString::fromLatin1(name);
    d.DriverName = QStringLiteral("Recorder");
    d.Port = QStringLiteral("LPT1:");
    d.DuplexModes = {1, 2, 3};
    d.ColorModes = {1, 2};
    d.PaperBins = {1, 7};
    d.PaperSizes = {1, 9, 11};
    d.Resolutions = {300, 600};
    d.DefaultPaperSize = paper;
    d.DefaultResolution = dpi;
    d.UnprintableTwips = QMarginsF(360, 360, 360, 360);
    d.FixedMetrics = fixedMetrics;
    return d;
}
} // namespace

printer::DeviceInfo A4Portrait600(bool fixedMetrics) { return recorded("A4 recorder", 9, 600, fixedMetrics); }
printer::DeviceInfo LetterLandscape300(bool fixedMetrics) { return recorded("Letter recorder", 1, 300, fixedMetrics); }

QString SavePage(const printer::RecordedPage& page, const QString& name, double dpi)
{
    // A twip is 1/1440 inch, so k is pixels per twip. At 96 dpi it is 1/15, and a page 12240 twips
    // wide becomes 816 pixels.
    const double k = dpi / 1440.0;
    const QSize pagePx(qRound(page.PageTwips.width() * k), qRound(page.PageTwips.height() * k));
    const int border = 16;
    QImage img(pagePx + QSize(2 * border, 2 * border), QImage::Format_RGB32);
    img.fill(QColor(204, 204, 204));
    {
        // The inner block ends the painter before the image is saved below.
        QPainter p(&img);
        const QRectF pageRect(border, border, pagePx.width(), pagePx.height());
        p.fillRect(pageRect, Qt::white);
        p.setPen(QPen(QColor(128, 128, 128), 1));
        // The outline is centred half a pixel outside the page, so it frames the paper instead of
        // covering its edge.
        p.drawRect(pageRect.adjusted(-0.5, -0.5, 0.5, 0.5));
        page.Replay(p, pageRect);
    }
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screens");
    // mkpath also succeeds when the folder already exists.
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    img.save(path);
    return path;
}

QString PdfPage::text() const
{
    QStringList all;
    for (const PdfWord& w : words)
        all << w.text;
    return all.join(QLatin1Char(' '));
}

// Compares the whole word, case included. The pointer refers into words, so it holds only while
// this page lives and its words are not changed.
const PdfWord* PdfPage::find(const QString& text) const
{
    for (const PdfWord& w : words)
        if (w.text == text)
            return &w;
    return nullptr;
}

std::vector<PdfPage> ReadPdf(const QString& path)
{
    std::vector<PdfPage> result;
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(path.toStdString()));
    if (!doc)
        return result;
    for (int i = 0; i < doc->pages(); ++i) {
        std::unique_ptr<poppler::page> page(doc->create_page(i));
        PdfPage out;
        const poppler::rectf r = page->page_rect();
        out.sizePoints = QSizeF(r.width(), r.height());
        for (const poppler::text_box& box : page->text_list()) {
            // The byte array carries no terminating zero, so its length must be passed along.
            const poppler::byte_array utf8 = box.text().to_utf8();
            const poppler::rectf b = box.bbox();
            out.words.push_back(PdfWord{QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())),
                                        QRectF(b.x(), b.y(), b.width(), b.height())});
        }
        result.push_back(std::move(out));
    }
    return result;
}

QImage RenderPdfPage(const QString& path, int index, double dpi, const QString& name)
{
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(path.toStdString()));
    if (!doc || index < 0 || index >= doc->pages())
        return {};
    std::unique_ptr<poppler::page> page(doc->create_page(index));
    poppler::page_renderer renderer;
    renderer.set_image_format(poppler::image::format_argb32);
    // Opaque white paper is what lets InkBoxPoints tell ink from background.
    renderer.set_paper_color(0xffffffff);
    const poppler::image img = renderer.render_page(page.get(), dpi, dpi);
    if (!img.is_valid())
        return {};
    // This QImage constructor only wraps poppler's buffer, which is freed with img on return;
    // copy() gives the result pixels of its own.
    QImage out = QImage(reinterpret_cast<const uchar*>(img.const_data()), img.width(), img.height(), img.bytes_per_row(),
                        QImage::Format_ARGB32)
                     .copy();
    if (!name.isEmpty()) {
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screens");
        QDir().mkpath(folder);
        out.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
    return out;
}

QRectF InkBoxPoints(const QImage& page, double dpi)
{
    // The extents start inside out, so the first ink pixel sets all four. If right is still -1
    // after the scan, the page is blank or the image is null.
    int left = page.width(), top = page.height(), right = -1, bottom = -1;
    for (int y = 0; y < page.height(); ++y) {
        // Reading a line as QRgb needs an image of 32 bits a pixel, as RenderPdfPage returns.
        const auto* line = reinterpret_cast<const QRgb*>(page.constScanLine(y));
        for (int x = 0; x < page.width(); ++x) {
            // The mask drops alpha. Even a faintly grey smoothing pixel counts as ink.
            if ((line[x] & 0xffffff) == 0xffffff)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < 0)
        return {};
    const double k = 72.0 / dpi;
    // right and bottom are the last inked pixels, hence the + 1. At 144 dpi k is 0.5, so columns
    // 10 to 19 give a left of 5 and a width of 5 points.
    return QRectF(left * k, top * k, (right + 1 - left) * k, (bottom + 1 - top) * k);
}

} // namespace rpttest
