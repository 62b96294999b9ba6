#pragma once
// Test support of the report library: printers that record their pages, pictures of recorded
// pages, and the text of a PDF file as poppler reads it.
#include "printer/printer.h"

#include <QImage>
#include <QRectF>
#include <QString>
#include <vector>

namespace rpttest {

// A QApplication with the pinned test font (forms::testing::EnsureApplication).
void EnsureApplication();

// Recorded-page devices: A4 portrait at 600 dots per inch and Letter landscape at 300, each with
// quarter-inch unprintable margins; fixed text metrics when asked (120 x 240 twips a character
// at 10 points).
printer::DeviceInfo A4Portrait600(bool fixedMetrics = false);
printer::DeviceInfo LetterLandscape300(bool fixedMetrics = false);

// Saves a recorded page as build/bin/screens/<name>.png (the page in white on grey, the
// unprintable margins shaded) at the given pixels per inch; answers the path.
QString SavePage(const printer::RecordedPage& page, const QString& name, double dpi = 96);

// One word of a PDF page: its text and box in points from the page's top-left corner.
struct PdfWord {
    QString text;
    QRectF box;
};
struct PdfPage {
    QSizeF sizePoints;
    std::vector<PdfWord> words;
    QString text() const; // the words joined by spaces
    // The first word equal to text (nullptr when none).
    const PdfWord* find(const QString& text) const;
};
// The pages of a PDF file; empty when it cannot be read.
std::vector<PdfPage> ReadPdf(const QString& path);

// Page `index` of a PDF file drawn at the given pixels per inch, saved as
// build/bin/screens/<name>.png when a name is given; a null image when it cannot be read.
QImage RenderPdfPage(const QString& path, int index, double dpi = 72, const QString& name = {});
// The box around everything drawn on a rendered page (any pixel not white), in points from the
// page's top-left corner; empty for a blank page.
QRectF InkBoxPoints(const QImage& page, double dpi = 72);

} // namespace rpttest
