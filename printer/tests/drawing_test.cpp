// The printer as a drawing object: its scale, drawing state, pages and documents, on devices that
// record their pages.
#include "platform/com/comerror.h"
#include "printer/printer.h"
#include "platform/com/tests/errorof.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <functional>

namespace {

using printer::DeviceInfo;
using printer::DrawOp;

// QGuiApplication keeps references to argc and argv, so they are static. The object is never
// deleted and serves every later test; the font metrics and QPainter text need it.
void ensureApplication()
{
    static int argc = 1;
    static char name[] = "printer_drawing_tests";
    static char* argv[] = {name, nullptr};
    if (!qApp)
        new QGuiApplication(argc, argv);
}

using comtest::errorOf;

// Neither Native nor WritesPdf is set, so the device records its pages. The margins are left and
// right 240, top and bottom 360 twips.
DeviceInfo recorder(bool fixed)
{
    DeviceInfo d;
    d.DeviceName = QStringLiteral("Recorder");
    d.DefaultPaperSize = 9;
    d.DefaultResolution = 600;
    d.Resolutions = {300, 600};
    d.UnprintableTwips = QMarginsF(240, 360, 240, 360);
    d.FixedMetrics = fixed;
    return d;
}

class PrinterDrawingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureApplication(); }
    // Two devices: the first with fixed metrics, the second measuring through the font. The order
    // of these three members matters: the backend must exist before the scope installs it and
    // outlive the scope's destructor, and p has to be fetched while the scope is in force.
    printer::TestPrinterBackend backend{{recorder(true), [] { DeviceInfo d = recorder(false); d.DeviceName = QStringLiteral("Measured"); return d; }()}};
    printer::ScopedPrinterBackend scope{backend};
    printer::Printer& p = *printer::Printers().front();
};

TEST_F(PrinterDrawingTest, ScaleIsThePrintableAreaInTheChosenUnit)
{
    EXPECT_TRUE(p.RecordsPages());
    // A4 is 11906 x 16838 twips, so 11426 x 16118 remain inside the margins.
    EXPECT_EQ(p.PrintableTwips(), QRectF(240, 360, 11906 - 480, 16838 - 720));
    EXPECT_EQ(p.ScaleMode(), 1);
    EXPECT_FLOAT_EQ(p.ScaleWidth(), 11906 - 480);
    // 1440 twips an inch over 600 dots.
    EXPECT_DOUBLE_EQ(p.TwipsPerPixelX(), 2.4);
    p.ScaleMode(5);
    EXPECT_NEAR(p.ScaleHeight(), (16838 - 720) / 1440.0, 1e-4);
    // Mode 0 stands for the printer's own scale, inches since the call above, so 1 becomes 1440
    // twips.
    EXPECT_FLOAT_EQ(p.ScaleX(1, 0, 1), 1440);
    // Mode 3 is pixels: 4.8 x 2.4 = 11.52 twips.
    EXPECT_FLOAT_EQ(p.ScaleX(4.8f, 3, 1), 11.52f);
    EXPECT_EQ(errorOf([&] { p.ScaleMode(0); }), com::vbeInvalidPropertyValue);
    // An unknown mode is an invalid call as an argument here, but an invalid property value when
    // set as the scale.
    EXPECT_EQ(errorOf([&] { p.ScaleX(1, 9, 1); }), com::vbeInvalidCall);
    // Landscape swaps the sides of the page, so the width is now 16838 less the left and right
    // margins.
    p.Orientation(2);
    p.ScaleMode(1);
    EXPECT_FLOAT_EQ(p.ScaleWidth(), 16838 - 480);
}

TEST_F(PrinterDrawingTest, DrawingStateRefusesValuesWithoutMeaning)
{
    EXPECT_EQ(errorOf([&] { p.FillStyle(8); }), com::vbeInvalidPropertyValue);
    EXPECT_EQ(errorOf([&] { p.DrawStyle(-1); }), com::vbeInvalidPropertyValue);
    EXPECT_EQ(errorOf([&] { p.DrawMode(0); }), com::vbeInvalidPropertyValue);
    EXPECT_EQ(errorOf([&] { p.DrawWidth(0); }), com::vbeInvalidPropertyValue);
    EXPECT_EQ(errorOf([&] { p.Font(nullptr); }), com::vbeObjectNotSet);
    // A refused value leaves the previous one in place.
    EXPECT_EQ(p.FillStyle(), 1);
    EXPECT_EQ(p.DrawWidth(), 1);
    EXPECT_NE(p.Font(), nullptr);
}

TEST_F(PrinterDrawingTest, TextMetricsAreFixedOrTheFontsAtTheDevicesResolution)
{
    p.Font(std::make_shared<TravinLib::FontObject>(QStringLiteral("DejaVu Sans"), 10));
    // Three characters of 0.6 x 10 points, 120 twips each.
    EXPECT_FLOAT_EQ(p.TextWidth(QStringLiteral("abc")), 360);
    EXPECT_FLOAT_EQ(p.TextHeight(QStringLiteral("abc")), 240);
    EXPECT_FLOAT_EQ(p.TextHeight(QStringLiteral("a\nb")), 480);
    printer::Printer& measured = *printer::Printers()[1];
    // Both printers now hold the same font object, which the size change below relies on.
    measured.Font(p.Font());
    const float w = measured.TextWidth(QStringLiteral("Meeting room"));
    const float h = measured.TextHeight(QStringLiteral("Meeting room"));
    // A 10-point line is about a sixth of an inch high; the text several times wider.
    EXPECT_GT(h, 200);
    EXPECT_LT(h, 320);
    EXPECT_GT(w, 3 * h);
    // Changed through p's font, yet the second printer must notice it and measure again. The width
    // doubles only roughly, hence the tolerance of a tenth.
    p.Font()->Size(20);
    EXPECT_NEAR(measured.TextWidth(QStringLiteral("Meeting room")), 2 * w, w * 0.1);
}

TEST_F(PrinterDrawingTest, ADocumentStartsAtItsFirstOutput)
{
    // Turning a page counts it but is no output, so nothing is recorded yet. The first Print then
    // has to supply the blank first page as well.
    p.NewPage();
    EXPECT_EQ(p.Page(), 2);
    EXPECT_TRUE(p.RecordedPages().empty());
    p.CurrentX(100);
    p.CurrentY(200);
    p.Print(QStringLiteral("second page"));
    EXPECT_FLOAT_EQ(p.CurrentY(), 200 + 8.25f * 24); // one line of the default 8.25-point font
    EXPECT_FLOAT_EQ(p.CurrentX(), 0);
    ASSERT_EQ(p.RecordedPages().size(), 2u);
    EXPECT_TRUE(p.RecordedPages()[0].Ops.empty());
    ASSERT_EQ(p.RecordedPages()[1].Ops.size(), 1u);
    // Positions are kept relative to the printable area; the page carries that area's offset
    // separately.
    EXPECT_EQ(p.RecordedPages()[1].Ops[0].P0, QPointF(100, 200));
    EXPECT_EQ(p.RecordedPages()[1].PrintableOrigin, QPointF(240, 360));
    p.NewPage();
    p.Line(0, 0, 1000, 1000);
    p.EndDoc();
    EXPECT_EQ(p.Page(), 1);
    EXPECT_EQ(p.DocumentsEnded(), 1);
    EXPECT_EQ(p.RecordedPages().size(), 3u); // kept after the end
    // Nothing drawn: nothing handed over, and no pages kept.
    p.NewPage();
    // Turning a page is not enough to make a document. Ending this one also clears the three pages
    // kept from the document before.
    p.EndDoc();
    EXPECT_EQ(p.DocumentsEnded(), 1);
    EXPECT_TRUE(p.RecordedPages().empty());
    // A cancelled document keeps no pages.
    p.Box(0, 0, 100, 100, true);
    p.KillDoc();
    EXPECT_TRUE(p.RecordedPages().empty());
    EXPECT_EQ(p.DocumentsEnded(), 1);
}

TEST_F(PrinterDrawingTest, CallsKeepTheirPenFillAndFont)
{
    p.ForeColor(0x0000FF);
    p.FillColor(0x00FF00);
    p.FillStyle(6);
    p.DrawStyle(2);
    p.DrawWidth(5);
    p.Box(10, 20, 30, 40, false);
    p.Circle(100, 100, 50, 0.5f);
    p.Circle(100, 100, 50, 2.0f, 0.0f, 1.0f);
    const auto& ops = p.RecordedPages().back().Ops;
    ASSERT_EQ(ops.size(), 3u);
    EXPECT_EQ(ops[0].kind, DrawOp::Kind::Box);
    EXPECT_EQ(ops[0].ForeColor, 0x0000FFu);
    EXPECT_EQ(ops[0].FillColor, 0x00FF00u);
    EXPECT_EQ(ops[0].FillStyle, 6);
    EXPECT_EQ(ops[0].DrawStyle, 2);
    // 5 pixels x 2.4 twips.
    EXPECT_DOUBLE_EQ(ops[0].PenTwips, 12.0);
    // An aspect below 1 makes the radius horizontal: 50 across and 50 x 0.5 = 25 down, giving the
    // bounding box 50 to 150 by 75 to 125.
    EXPECT_EQ(ops[1].P0, QPointF(50, 75));
    EXPECT_EQ(ops[1].P1, QPointF(150, 125));
    EXPECT_TRUE(ops[2].IsArc);
    // With aspect 2 the radius of 50 is the vertical one and the horizontal is 25, so the box
    // starts at 100 - 25, 100 - 50.
    EXPECT_EQ(ops[2].P0, QPointF(75, 50));
}

TEST_F(PrinterDrawingTest, ARecorderStandsForItsPrinter)
{
    printer::Printer& measured = *printer::Printers()[1];
    measured.Orientation(2);
    measured.Font(std::make_shared<TravinLib::FontObject>(QStringLiteral("DejaVu Sans"), 11));
    const auto copy = measured.MakeRecorder();
    EXPECT_TRUE(copy->RecordsPages());
    EXPECT_EQ(copy->DeviceName(), measured.DeviceName());
    EXPECT_EQ(copy->PrintableTwips(), measured.PrintableTwips());
    EXPECT_EQ(copy->Width(), measured.Width());
    // The font object itself is shared, not copied, so a later change to it reaches both printers.
    EXPECT_EQ(copy->Font(), measured.Font());
    EXPECT_FLOAT_EQ(copy->TextWidth(QStringLiteral("Same width")), measured.TextWidth(QStringLiteral("Same width")));
    for (const auto& listed : printer::Printers())
        EXPECT_NE(listed, copy);
}

TEST_F(PrinterDrawingTest, ARecordedPageReplaysOntoAnyPainter)
{
    p.ForeColor(0x000000);
    // 24 pixels are 57.6 twips, about one pixel wide in the image below; a thinner pen could come
    // out too faint to find.
    p.DrawWidth(24);
    p.Line(0, 0, 5000, 5000);
    p.Font()->Size(40);
    p.CurrentX(6000);
    p.CurrentY(1000);
    p.Print(QStringLiteral("Replayed"));
    // A4's proportions at about 0.0168 pixels a twip. A new QImage holds undefined pixels, so it
    // is filled first.
    QImage img(200, 283, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter painter(&img);
        p.RecordedPages().back().Replay(painter, QRectF(0, 0, 200, 283));
    }
    // The line runs from the printable corner (240, 360 twips: about (4, 6) pixels here).
    int darkest = 255;
    // The line passes near (10, 12); the neighbours are searched too, since rounding and smoothing
    // can shift or lighten it.
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            darkest = std::min(darkest, qGray(img.pixel(10 + dx, 12 + dy)));
    EXPECT_LT(darkest, 200);
    // Above the text and far from the line, so it must still be the white fill.
    EXPECT_EQ(img.pixel(190, 10), qRgb(255, 255, 255));
    int dark = 0;
    // The text starts at 6240, 1360 twips on the page, about pixel (105, 23), and its line is some
    // 16 pixels high.
    for (int x = 100; x < 200; ++x)
        for (int y = 20; y < 40; ++y)
            dark += qGray(img.pixel(x, y)) < 128;
    EXPECT_GT(dark, 5); // the text
}

} // namespace
