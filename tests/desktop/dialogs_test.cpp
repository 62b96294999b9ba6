// The report dialogs of the real program on the desktop: the search dialog and the chart dialog
// opened from the main window's keys, each on the screen, fixed dialogs without the manager's
// resize strip; the chart printed to the "PDF file" device and read back with poppler, inside
// its margins.
#include "reports/tests/reporttesting.h"
#include "tests/desktop/desktop.h"
#include "tests/desktop/walk.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

using namespace pelmora::desktop;

using DesktopDialogs = DesktopTest;

TEST_F(DesktopDialogs, SearchAndChartDialogsAreWholeAndTheChartPrintsInsideItsMargins)
{
    // No system printer: the program offers its "PDF file" device.
    d.setEnv(QStringLiteral("CUPS_SERVER"), d.runtimeDir() + QStringLiteral("/no-cups.sock"));
    Program* p = nullptr;
    Window main;
    ASSERT_TRUE(startMain(p, main));

    // The search report's dialog (Ctrl+S): sizable, on the screen.
    ASSERT_TRUE(d.activate(main));
    d.key(QStringLiteral("ctrl+s"));
    Window search = d.waitForWindow(QStringLiteral("^Search$"), p->pid());
    ASSERT_TRUE(search.valid()) << d.describeWindows().toStdString();
    search = d.waitForSettled(search);
    EXPECT_EQ(windowProblems(d, search, false).join(QStringLiteral("; ")).toStdString(), "");
    d.save(d.waitForStill(search.frame), QStringLiteral("dialogs-01-search"));
    d.key(QStringLiteral("Escape"));
    ASSERT_TRUE(d.waitForWindowGone(search.id));

    // The chart's dialog (Ctrl+P): a fixed dialog, so no resize strip under it.
    ASSERT_TRUE(d.activate(main));
    // The dialog is built from the data first: on a busy machine it can take a while to appear,
    // and then it must hold the keyboard (Return below goes to it).
    d.key(QStringLiteral("ctrl+p"));
    Window chart = d.waitForNewWindow(p->pid(), {main}, 60000);
    ASSERT_TRUE(chart.valid()) << d.describeWindows().toStdString();
    ASSERT_TRUE(Desktop::waitUntil([&] { return d.activeWindow().id == chart.id; }, 30000))
        << "the chart dialog is shown but does not hold the keyboard\n" << d.describeWindows().toStdString();
    chart = d.waitForSettled(chart);
    EXPECT_EQ(windowProblems(d, chart, true).join(QStringLiteral("; ")).toStdString(), "");
    d.save(d.waitForStill(chart.frame), QStringLiteral("dialogs-02-chart"));

    // Print (the default button) to the "PDF file" device: its file dialog takes the path.
    const QString pdf = d.home() + QStringLiteral("/chart.pdf");
    d.key(QStringLiteral("Return"));
    Window files;
    ASSERT_TRUE(Desktop::waitUntil([&] {
        files = d.activeWindow();
        return files.valid() && files.id != chart.id && files.id != main.id;
    }, 30000)) << d.describeWindows().toStdString();
    d.save(d.waitForStill(files.frame), QStringLiteral("dialogs-03-pdf-file"));
    d.key(QStringLiteral("ctrl+a"));
    d.type(pdf);
    d.key(QStringLiteral("Return"));
    ASSERT_TRUE(Desktop::waitUntil([&] { return QFileInfo(pdf).size() > 0; }, 60000)) << p->output().toStdString();
    ASSERT_TRUE(Desktop::waitUntil([&] { return !rpttest::ReadPdf(pdf).empty(); }, 30000));

    // The chart keeps its margins: landscape, 10 mm at the left, 15 mm at the top.
    const auto pages = rpttest::ReadPdf(pdf);
    const double mm = 72.0 / 25.4;
    for (size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(i);
        const QImage page = rpttest::RenderPdfPage(pdf, static_cast<int>(i), 72);
        d.save(page, QStringLiteral("dialogs-04-chart-pdf-page-%1").arg(i + 1));
        const QRectF ink = rpttest::InkBoxPoints(page);
        EXPECT_NEAR(ink.left(), 10 * mm, 2);
        EXPECT_NEAR(ink.top(), 15 * mm, 2);
        EXPECT_LE(ink.right(), pages[i].sizePoints.width() - 10 * mm + 2);
        EXPECT_LE(ink.bottom(), pages[i].sizePoints.height() - 10 * mm + 2);
        EXPECT_FALSE(pages[i].text().isEmpty());
    }
    ASSERT_TRUE(d.quit(*p, main));
}

} // namespace
