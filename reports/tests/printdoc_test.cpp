// Documents through the printer target: on the "PDF file" device (read back with poppler) and on
// recorded pages, the sample sheet of nested page windows.
#include "platform/com/comerror.h"
#include "forms/tests/filedialogscript.h"
#include "printer/printer.h"
#include "reports/PrintRenderTarget.h"
#include "reports/tests/reporttesting.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <numbers>

namespace {

using PelmoraRpt::PrintRenderTarget;

// Drives whole documents through PrintRenderTarget and checks the pages that come out. The
// fixture's backend lists no devices, so the current printer writes a PDF, and the scripted file
// dialogs supply its path. Output follows one order: Init, BeginDoc, Window, drawing, then EndDoc
// or KillDoc. The file name is asked for at the first output that lands inside the window, not at
// BeginDoc, so an answer must be queued before that. The sample sheet is one drawing routine run
// against both a PDF printer and a recording one.
class PdfDocumentTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { rpttest::EnsureApplication(); }

    printer::TestPrinterBackend backend; // no devices: the "PDF file" device stands in
    // Declared after backend because its initialiser uses it; members are destroyed in reverse
    // order, so the scope ends while the backend still exists.
    printer::ScopedPrinterBackend scope{backend};
    forms::ScriptedFileDialogs files;
    QTemporaryDir dir;
    // Needs dir to be built first; the file disappears with the temporary folder.
    QString pdf = dir.filePath(QStringLiteral("report.pdf"));

    // A fatal failure here makes gtest skip the test body, so no test writes to a path in a folder
    // that was never created.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
};

TEST_F(PdfDocumentTest, ThreePagesWithTheirTextsWhereTheyWereDrawn)
{
    files.answer(pdf);
    PrintRenderTarget target;
    ASSERT_NE(target.Host(), nullptr);
    EXPECT_TRUE(printer::CurrentPrinter()->WritesPdf());
    target.Init();
    target.Font(std::make_shared<TravinLib::FontObject>(QStringLiteral("DejaVu Sans"), 12));
    target.BeginDoc();
    for (int page = 1; page <= 3; ++page) {
        // NewPage is called only between pages: two calls give three pages.
        if (page > 1)
            target.NewPage();
        EXPECT_EQ(target.Page(), page);
        // The window moves down one inch (1440 twips) per page. On page 2 it runs from 2880 to
        // 4320, so text at its corner must come back 144 points from the top.
        target.Window(1440, 1440 * page, 1440 * 6, 1440 * (page + 1));
        ASSERT_NE(target.Text(0, 0, QStringLiteral("Page%1").arg(page)), nullptr);
        target.Line(0, 700, 2000, 700);
    }
    target.EndDoc();
    EXPECT_EQ(target.Page(), 1);
    // Three pages still ask for one file name.
    ASSERT_EQ(files.requests().size(), 1u);
    EXPECT_TRUE(files.requests()[0].forSaving);
    EXPECT_TRUE(files.requests()[0].fileName.endsWith(QStringLiteral(".pdf")));

    const auto pages = rpttest::ReadPdf(pdf);
    ASSERT_EQ(pages.size(), 3u);
    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE(page);
        const rpttest::PdfPage& p = pages[page - 1];
        // The device's paper, the whole page printable: page twips are the page's points x 20.
        EXPECT_NEAR(p.sizePoints.width() * 20, printer::CurrentPrinter()->Width(), 20);
        const rpttest::PdfWord* word = p.find(QStringLiteral("Page%1").arg(page));
        ASSERT_NE(word, nullptr) << p.text().toStdString();
        // 1440 twips are 72 points. The looser limit on the top leaves room for the gap between
        // where the text is placed and the word box that is read back.
        EXPECT_NEAR(word->box.left(), 72.0, 2.0);
        EXPECT_NEAR(word->box.top(), 72.0 * page, 4.0);
        // Each word may stand on its own page only, which shows that NewPage separates the output.
        for (int other = 1; other <= 3; ++other)
            if (other != page) {
                EXPECT_EQ(p.find(QStringLiteral("Page%1").arg(other)), nullptr);
            }
    }
}

TEST_F(PdfDocumentTest, ADocumentWithoutOutputWritesNoFile)
{
    PrintRenderTarget target;
    target.Init();
    target.BeginDoc();
    target.Window(0, 0, 1000, 1000);
    // Starts 10 twips left of the window, so Text returns null and draws nothing. The line below
    // lies wholly beyond the corner. Neither counts as output, so no file is asked for.
    EXPECT_EQ(target.Text(-10, 0, QStringLiteral("left out")), nullptr);
    target.Line(-10, -10, -5, -5);
    target.EndDoc();
    EXPECT_TRUE(files.requests().empty());
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST_F(PdfDocumentTest, KillDocLeavesNoFile)
{
    files.answer(pdf);
    PrintRenderTarget target;
    target.Init();
    target.BeginDoc();
    target.Window(0, 0, 5000, 5000);
    target.Text(100, 100, QStringLiteral("Half done"));
    // The document is dropped after its second page has begun, so the page number has to fall back
    // from 2 to 1.
    target.NewPage();
    target.Text(100, 100, QStringLiteral("More"));
    EXPECT_NO_THROW(target.KillDoc());
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_EQ(target.Page(), 1);
}

TEST_F(PdfDocumentTest, ACancelledFileChoiceDropsTheDocumentQuietly)
{
    files.answer(QString());
    PrintRenderTarget target;
    target.Init();
    target.BeginDoc();
    target.Window(0, 0, 5000, 5000);
    // The dialog is cancelled during this call. The rest of the document is then swallowed without
    // an error or a second question.
    EXPECT_NO_THROW(target.Text(100, 100, QStringLiteral("Nobody reads this")));
    EXPECT_NO_THROW(target.NewPage());
    EXPECT_NO_THROW(target.Line(0, 0, 100, 100));
    EXPECT_NO_THROW(target.EndDoc());
    EXPECT_EQ(files.requests().size(), 1u);
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    // The next document asks again.
    files.answer(pdf);
    // The same target starts again without another Init, so the effect of a cancel must end with
    // its document.
    target.BeginDoc();
    target.Text(100, 100, QStringLiteral("Second"));
    target.EndDoc();
    EXPECT_TRUE(QFile::exists(pdf));
}

TEST_F(PdfDocumentTest, AnUnwritableFileRaisesTheFileErrorAndLeavesNothing)
{
    const QString bad = dir.filePath(QStringLiteral("missing/folder/report.pdf"));
    files.answer(bad);
    PrintRenderTarget target;
    target.Init();
    target.BeginDoc();
    target.Window(0, 0, 5000, 5000);
    // The error comes out of Text, since the first visible output is what opens the file.
    try {
        target.Text(100, 100, QStringLiteral("x"));
        FAIL() << "no error";
    } catch (const com::ComError& e) {
        EXPECT_EQ(e.number(), printer::kPathFileAccessError);
        EXPECT_TRUE(e.description().contains(bad)) << e.description().toStdString();
    }
    EXPECT_FALSE(QFile::exists(bad));
}

TEST_F(PdfDocumentTest, PaperFollowsTheMeasurementSystem)
{
    // qgetenv gives a null array for an unset variable and an empty one for a variable set to
    // nothing; the restore at the end relies on that difference. The checks in between are
    // EXPECTs, which carry on after a failure, so the restore is still reached.
    const QByteArray all = qgetenv("LC_ALL");
    qputenv("LC_ALL", "en_US.UTF-8");
    {
        // A new backend is built after each change of LC_ALL, because the fixture's own was made
        // under the earlier value.
        printer::TestPrinterBackend fresh;
        printer::ScopedPrinterBackend inner(fresh);
        EXPECT_EQ(printer::CurrentPrinter()->PaperSize(), 1); // Letter
    }
    qputenv("LC_ALL", "da_DK.UTF-8");
    {
        printer::TestPrinterBackend fresh;
        printer::ScopedPrinterBackend inner(fresh);
        EXPECT_EQ(printer::CurrentPrinter()->PaperSize(), 9); // A4
        // 210 x 297 mm in twips, starting at 0, 0: this device has no unprintable margin.
        EXPECT_EQ(printer::CurrentPrinter()->PrintableTwips(), QRectF(0, 0, 11906, 16838));
    }
    if (all.isNull())
        qunsetenv("LC_ALL");
    else
        qputenv("LC_ALL", all);
}

// --- the sample sheet ------------------------------------------------------------------------

// Nested page windows with lines running out of them, boxes over their edges and texts at them.
void DrawSampleSheet(PrintRenderTarget& t)
{
    t.Init();
    t.BeginDoc();
    auto font = std::make_shared<TravinLib::FontObject>(QStringLiteral("Verdana"), 10);
    t.Font(font);
    t.Host(t.Host()); // the whole printable area
    // Read from the printer, so the sheet adapts to whichever paper it is drawn on.
    const float pw = t.ScaleWidth(), ph = t.ScaleHeight();
    t.ForeColor(0x000000);
    t.LineWeight(1);
    t.Box(0, 0, pw, ph, false);
    font->Bold(true);
    font->Size(14);
    t.Text(360, 360, QStringLiteral("Printer target sample sheet"));
    font->Bold(false);
    font->Size(10);
    t.Text(360, 720, QStringLiteral("Each frame is a page window; everything drawn is cut at its edges."));

    struct Frame {
        float x0, y0, x1, y1;
        uint32_t color;
    };
    // Red is in the low byte: 0x0060E0 is the orange of the legend and 0xC00000 the blue. Each
    // frame lies inside the one before it.
    const Frame frames[] = {{720, 1440, pw - 720, 8640, 0x0060E0}, {1800, 2520, pw - 1800, 7560, 0x008000},
                            {3240, 3600, pw - 3240, 6480, 0xC00000}};
    for (const Frame& f : frames) {
        t.Window(f.x0, f.y0, f.x1, f.y1);
        // Must follow Window, which resets the user scale. From here on coordinates are
        // percentages of the frame.
        t.Scales(0, 0, 100, 100);
        t.ForeColor(f.color);
        t.LineWeight(1);
        t.Box(0, 0, 100, 100, false);
        // The lines share the start (-30, 50) and end at x = 130, with y going from -60 to 160 in
        // steps of 27.5; the middle one is level.
        t.LineWeight(2);
        // A fan of lines from outside the window, cut at its edges.
        for (int i = 0; i <= 8; ++i)
            t.Line(-30, 50, 130, static_cast<float>(-60 + i * 27.5));
        t.LineWeight(1);
        t.FillColor(f.color);
        t.FillStyle(TravinLib::fsDiagonalCross);
        t.Box(-20, -20, 15, 15, false);   // over the top-left corner: clamped
        t.Box(90, 80, 140, 95, true);     // over the right edge: clamped
        t.Box(-50, 40, -10, 60, true);    // wholly left: not drawn
        // Switched back so that the hatching does not fill the ellipse.
        t.FillStyle(TravinLib::fsTransparent);
        t.Ellipse(50, 50, 8, 1, 0, static_cast<float>(2 * std::numbers::pi));
        // Measured in the current user scale, so 100 - tw puts the end of the text exactly on the
        // right edge.
        const float tw = t.TextWidth(QStringLiteral("bottom right")), th = t.TextHeight(QStringLiteral("Ag"));
        t.Text(0, 0, QStringLiteral("top left"));
        t.Text(100 - tw, 100 - th, QStringLiteral("bottom right"));
        t.Text(100 - tw + 1, 50, QStringLiteral("bottom right")); // one unit over: left out
    }
    t.Window(720, 9000, pw - 720, ph - 720);
    // The whole window is now one unit high, so the line height below is a fraction of it and can
    // be added to y directly.
    t.Scales(0, 0, 1, 1);
    t.ForeColor(0x404040);
    const float lh = t.TextHeight(QStringLiteral("Ag"));
    const QString lines[] = {QStringLiteral("Orange frame: the outer window, with the fan cut at all four edges."),
                             QStringLiteral("Green and blue frames: smaller windows inside it, each with its own user scale."),
                             QStringLiteral("Hatched boxes over a corner and an edge are clamped to the window."),
                             QStringLiteral("A box wholly beyond an edge and a text one unit too wide are left out.")};
    float y = 0;
    for (const QString& line : lines) {
        t.Text(0, y, line);
        y += lh;
    }
    t.EndDoc();
}

TEST(SampleSheet, PrintedToPdfAndToRecordedPages)
{
    rpttest::EnsureApplication();
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("sheet.pdf"));
    {
        // The inner block ends this backend and its scope before the recording printer is
        // installed.
        printer::TestPrinterBackend backend;
        printer::ScopedPrinterBackend scope(backend);
        forms::ScriptedFileDialogs files;
        files.answer(pdf);
        PrintRenderTarget target;
        DrawSampleSheet(target);
        const auto pages = rpttest::ReadPdf(pdf);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_TRUE(pages[0].text().contains(QStringLiteral("sample sheet"))) << pages[0].text().toStdString();
        EXPECT_EQ(pages[0].text().count(QStringLiteral("right")), 3); // once per frame, the too wide ones left out
    }
    printer::TestPrinterBackend backend{{rpttest::A4Portrait600()}};
    printer::ScopedPrinterBackend scope(backend);
    PrintRenderTarget target;
    DrawSampleSheet(target);
    const auto& pages = printer::CurrentPrinter()->RecordedPages();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(printer::CurrentPrinter()->DocumentsEnded(), 1);
    const QRectF printable = printer::CurrentPrinter()->PrintableTwips();
    // Recorded points count from the corner of the printable area, so its width and height are the
    // limits.
    for (const printer::DrawOp& op : pages[0].Ops) {
        EXPECT_GE(op.P0.x(), 0);
        EXPECT_GE(op.P0.y(), 0);
        EXPECT_LE(op.P0.x(), printable.width());
        EXPECT_LE(op.P0.y(), printable.height());
    }
    const QString png = rpttest::SavePage(pages[0], QStringLiteral("print-target-sheet"), 110);
    EXPECT_TRUE(QFile::exists(png));
}

} // namespace
